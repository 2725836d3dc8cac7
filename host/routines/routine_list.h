// The routines of the stand-in libraries, one row each, in the order of the
// procedure classes that call them:
//   ROUTINE(library, routine, inputs, outputs, derivatives, evaluator)
// library: as the procedures spell it (libraries.h maps it to a file);
// routine: the entry point is TW55IF_<routine>;
// inputs, outputs: one letter per argument: r real, i integer, s string
//   (one 40-byte field), C real array with one value per component of the
//   call's component list, R any other real array, S string array (arrays
//   one-dimensional);
// derivatives: 1 when a values-and-derivatives call also fills argument 11;
// evaluator: the type in evaluators.h that maps the arguments to closed_forms.h.
// No include guard: the includer defines ROUTINE.

ROUTINE(hqx, gpidlkx, "rrC", "r", 1, LiquidConductivityE)                  // PCOND_LIQ
ROUTINE(hqx, GPIPLKX, "rrCrRr", "r", 0, Polymer<LiquidConductivityE>)      // PCOND_LIQP
ROUTINE(hqx, gpidvkx, "rrC", "r", 1, VapourConductivityE)                  // PCOND_VAP
ROUTINE(tessary, spcopy1, "r", "r", 0, Copy)                               // PCOPY1
ROUTINE(tessary, spcopyz, "R", "R", 0, Copy)                               // PCOPYZ
ROUTINE(hqx, gpidlcp, "rrC", "r", 1, HeatCapacityE)                        // PCP_MOL_LIQ
ROUTINE(hqx, gpipcp, "rrCrRr", "r", 0, Polymer<HeatCapacityE>)             // PCP_MOL_LIQP
ROUTINE(hqx, gpidvcp, "rrC", "r", 1, HeatCapacityE)                        // PCP_MOL_VAP
ROUTINE(hqx, GPICRP, "Ci", "r", 0, CriticalPressureE)                      // PCRIT_PRESS
ROUTINE(hqx, GPICRT, "Ci", "r", 0, CriticalTemperatureE)                   // PCRIT_TEMP
ROUTINE(DUVuviRev, gppldx, "rri", "r", 1, LocalLiquidMassDensityE)         // PDENS_MASS_LIQL
ROUTINE(DUVuviRev, gppwdx, "rr", "r", 1, LocalWaterMassDensityE)           // PDENS_MASS_WATL
ROUTINE(hqx, gpidlmx, "rrC", "r", 1, LiquidDensityE)                       // PDENS_MOL_LIQ
ROUTINE(hqx, gpipden, "rrCrRr", "r", 0, Polymer<LiquidDensityE>)           // PDENS_MOL_LIQP
ROUTINE(hqx, gpidvmx, "rrC", "r", 1, VapourDensityE)                       // PDENS_MOL_VAP
ROUTINE(DUVuviRev, gppvmx, "rrr", "r", 1, LocalVapourDensityE)             // PDENS_MOL_VAPL
ROUTINE(hqx, gpipdenv, "rrCrRr", "r", 0, Polymer<VapourDensityE>)          // PDENS_MOL_VAPP
ROUTINE(hqx, gpidlmw, "rr", "r", 1, WaterDensityE)                         // PDENS_MOL_WAT
ROUTINE(hqx, gpidtx, "rC", "r", 0, DewTemperatureE)                        // PDEWT
ROUTINE(hqx, gpidlhx, "rrC", "r", 1, LiquidEnthalpyE)                      // PENTH_MOL_LIQ
ROUTINE(DUVuviRev, gpplex, "rCri", "r", 1, LocalLiquidEnthalpyE)           // PENTH_MOL_LIQL
ROUTINE(hqx, gpipenth, "rrCrRr", "r", 0, Polymer<LiquidEnthalpyE>)         // PENTH_MOL_LIQP
ROUTINE(hqx, gpidvhx, "rrC", "r", 1, VapourEnthalpyE)                      // PENTH_MOL_VAP
ROUTINE(DUVuviRev, gppvex, "rrCr", "r", 1, LocalVapourEnthalpyE)           // PENTH_MOL_VAPL
ROUTINE(hqx, gpipenthv, "rrCrRr", "r", 0, Polymer<VapourEnthalpyE>)        // PENTH_MOL_VAPP
ROUTINE(hqx, gpidlhw, "rr", "r", 1, WaterEnthalpyE)                        // PENTH_MOL_WAT
ROUTINE(DUVuviRev, gppwex, "rr", "r", 1, LocalWaterEnthalpyE)              // PENTH_MOL_WATL
ROUTINE(hqx, gpidlsx, "rrC", "r", 1, LiquidEntropyE)                       // PENTR_MOL_LIQ
ROUTINE(hqx, gpipent, "rrCrRr", "r", 0, Polymer<LiquidEntropyE>)           // PENTR_MOL_LIQP
ROUTINE(hqx, gpidvsx, "rrC", "r", 1, VapourEntropyE)                       // PENTR_MOL_VAP
ROUTINE(hqx, gpi2fe, "rrC", "CCrrr", 0, Flash2<kTP>)                       // PFLASH
ROUTINE(DUVuviRev, gpl2pw, "rrCCrrCrrrrrrrrrrr", "r", 0, ParameterSet)     // PFLASH2W_PAR
ROUTINE(DUVuviRev, gpl2pf, "rrCCrCrrrrrri", "r", 0, ParameterSet)          // PFLASH2_PAR
ROUTINE(hqx, gpi3fh, "rrCs", "CCCrrrrr", 0, PlainFlash3<kTP>)                   // PFLASH3
ROUTINE(hqx, gpi3fhkc, "rrCssS", "CCCrrrrr", 0, KeyedFlash3<kTP>)          // PFLASH3KC
ROUTINE(DUVuviRev, gpl3pfkc, "rrCCCrrCCrrrrrrrrrrrisS", "rrr", 0, ThreePhaseParameterSet)  // PFLASH3KC_PAR
ROUTINE(hqx, gpi3ph, "rrCs", "rrCCCrrrr", 0, PlainFlash3<kPH>)                  // PFLASH3PH
ROUTINE(hqx, gpi3phkc, "rrCssS", "rrCCCrrrr", 0, KeyedFlash3<kPH>)         // PFLASH3PHKC
ROUTINE(hqx, gpip3ph, "rrCrRr", "rrCCCrrrr", 0, PolymerFlash3<kPH>)         // PFLASH3PHP
ROUTINE(hqx, gpi3pv, "rrCs", "rCCCrrrr", 0, PlainFlash3<kPV>)                   // PFLASH3PV
ROUTINE(hqx, gpi3pvkc, "rrCssS", "rCCCrrrr", 0, KeyedFlash3<kPV>)          // PFLASH3PVKC
ROUTINE(hqx, gpip3pv, "rrCrRr", "rCCCrrrr", 0, PolymerFlash3<kPV>)          // PFLASH3PVP
ROUTINE(hqx, gpipfl3, "rrCrRr", "CCCrrrrr", 0, PolymerFlash3<kTP>)          // PFLASH3P_MOL
ROUTINE(hqx, gpi3tv, "rrCs", "rCCCrrrr", 0, PlainFlash3<kTV>)                   // PFLASH3TV
ROUTINE(hqx, gpi3tvkc, "rrCssS", "rCCCrrrr", 0, KeyedFlash3<kTV>)          // PFLASH3TVKC
ROUTINE(hqx, gpip3tv, "rrCrRr", "rCCCrrrr", 0, PolymerFlash3<kTV>)          // PFLASH3TVP
ROUTINE(hqx, gpi2ph, "rrC", "rrCCrr", 0, Flash2<kPH>)                      // PFLASHPH
ROUTINE(hqx, gpip2ph, "rrCrRr", "rrCCrr", 0, PolymerFlash2<kPH>)            // PFLASHPHP
ROUTINE(hqx, gpi2pv, "rrC", "rCCrr", 0, Flash2<kPV>)                       // PFLASHPV
ROUTINE(hqx, gpip2pv, "rrCrRr", "rCCrr", 0, PolymerFlash2<kPV>)             // PFLASHPVP
ROUTINE(hqx, gpipfl2, "rrCrRr", "CCrrr", 0, PolymerFlash2<kTP>)             // PFLASHP_MOL
ROUTINE(hqx, gpi2tv, "rrC", "rCCrr", 0, Flash2<kTV>)                       // PFLASHTV
ROUTINE(hqx, gpip2tv, "rrCrRr", "rCCrr", 0, PolymerFlash2<kTV>)             // PFLASHTVP
ROUTINE(DUVuviRev, gppklw, "rr", "r", 1, FreeWaterDistributionE)           // PKLWVALUEL
ROUTINE(hqx, gpiklw, "rrC", "r", 0, FreeWaterDistributionE)                // PKLWVALUES
ROUTINE(hqx, gpipklw, "rrCrRr", "r", 0, FreeWaterDistributionE)            // PKLWVALUESP
ROUTINE(hqx, gpid0kx, "rrCC", "C", 1, KValuesE)                            // PKVALUES
ROUTINE(DUVuviRev, gpp0kx, "rrri", "C", 1, LocalKValuesE)                  // PKVALUESL
ROUTINE(hqx, gpipkvl, "rrCrRrC", "C", 0, PolymerKValuesE)                  // PKVALUESP_MOL
ROUTINE(hqx, gpipkvw, "rrCrRrC", "rr", 0, PolymerWaterKValuesE)            // PKVALUESP_WAT
ROUTINE(hqx, gpikvw, "rrCC", "rr", 0, WaterKValuesE)                       // PKVALUES_WAT
ROUTINE(DUVuviRev, gpp0kw, "rrr", "r", 1, LocalFreeWaterKValueE)           // PKVALUES_WATL
ROUTINE(DUVuviRev, gpllpr, "rrC", "r", 0, ParameterSet)                    // PLIQUID_PAR
ROUTINE(DUVuviRev, gpllwe, "rrCrrrrrrrrrr", "r", 0, ParameterSet)          // PLWE_PAR
ROUTINE(hqx, gpi0wx, "C", "r", 0, MolWeightE)                              // PMOLWEIGHT
ROUTINE(DUVuviRev, gpp0wx, "Cr", "r", 1, LocalMolWeightE)                  // PMOLWEIGHTL
ROUTINE(hqx, gpizw0, "", "C", 0, ComponentMolWeightsE)                     // PMOLWEIGHTS
ROUTINE(hqx, gpizsp, "", "R", 0, SegmentMolWeightsE)                       // PMOLWEIGHTS_SEG
ROUTINE(hqx, gpiph, "rrC", "r", 0, AcidityE)                               // PPH
ROUTINE(Tessary, spphasef, "rr", "r", 1, PhaseFactorE)                     // PPHASEFAC
ROUTINE(hqx, gpipz, "sC", "r", 0, StreamPropertyE)                         // PPROPZ
ROUTINE(hqx, gpipzu, "sCr", "r", 0, StreamPropertyE)                       // PPROPZPCT
ROUTINE(hqx, gpipzpu, "sCrr", "r", 0, StreamPropertyE)                     // PPROPZPPCT
ROUTINE(tessary, spsolmod, "", "r", 0, SolutionModeE)                      // PSOLMODE
ROUTINE(hqx, gpitrvls, "rrC", "CCRrrr", 0, TrueComponentsE)                // PTRUECMPVLS
ROUTINE(DUVuviRev, gplvpr, "rrC", "r", 0, ParameterSet)                    // PVAPOR_PAR
ROUTINE(hqx, gpi0px, "rC", "r", 0, VapourPressureE)                        // PVAP_PRESSURE
ROUTINE(hqx, gpidlvx, "rrC", "r", 1, LiquidViscosityE)                     // PVISC_LIQ
ROUTINE(hqx, gpipvisc, "rrCrRr", "r", 0, Polymer<LiquidViscosityE>)        // PVISC_MOL_LIQP
ROUTINE(hqx, gpidvvx, "rrC", "r", 1, VapourViscosityE)                     // PVISC_VAP
ROUTINE(DUVuviRev, spykxD, "CCCrrrs", "C", 1, VaporizationResiduals)       // PYKX
ROUTINE(DUVuviRev, spykxl, "rrrrrrsri", "r", 1, LocalVaporizationResidual)  // PYKXL
ROUTINE(hqx, spykxp, "CCCrrrrRrs", "C", 0, PolymerVaporizationResiduals)   // PYKXP
ROUTINE(DUVuviRev, spykx_murphreeD, "CCCrCrrs", "C", 1, MurphreeResiduals)  // PYKX_MURPHREE
ROUTINE(DUVuviRev, spykx_murphreel, "rrrrrrrsri", "r", 1, LocalMurphreeResidual)  // PYKX_MURPHREEL
ROUTINE(DUVuviRev, spykx_murphreew, "CCCCrr", "C", 0, WaterMurphreeResiduals)  // PYKX_MURPHREE_WAT
ROUTINE(DUVuviRev, spykxw, "CCCrr", "C", 0, WaterVaporizationResiduals)    // PYKX_WAT
