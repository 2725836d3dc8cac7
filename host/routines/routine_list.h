// The routines of the stand-in libraries, one row each, in the order of the
// procedure classes that call them:
//   ROUTINE(library, routine, inputs, outputs, derivatives, evaluator)
// library: as the procedures spell it (libraries.h maps it to a file);
// routine: the entry point is TW55IF_<routine>;
// inputs, outputs: one letter per argument: r real, i integer, s string
//   (one 40-byte field), R real array, S string array (arrays one-dimensional);
// derivatives: 1 when a values-and-derivatives call also fills argument 11;
// evaluator: the type in evaluators.h that maps the arguments to closed_forms.h.
// No include guard: the includer defines ROUTINE.

ROUTINE(hqx, gpidlkx, "rrR", "r", 1, LiquidConductivityE)                  // PCOND_LIQ
ROUTINE(hqx, GPIPLKX, "rrRrRr", "r", 0, Polymer<LiquidConductivityE>)      // PCOND_LIQP
ROUTINE(hqx, gpidvkx, "rrR", "r", 1, VapourConductivityE)                  // PCOND_VAP
ROUTINE(tessary, spcopy1, "r", "r", 0, Copy)                               // PCOPY1
ROUTINE(tessary, spcopyz, "R", "R", 0, Copy)                               // PCOPYZ
ROUTINE(hqx, gpidlcp, "rrR", "r", 1, HeatCapacityE)                        // PCP_MOL_LIQ
ROUTINE(hqx, gpipcp, "rrRrRr", "r", 0, Polymer<HeatCapacityE>)             // PCP_MOL_LIQP
ROUTINE(hqx, gpidvcp, "rrR", "r", 1, HeatCapacityE)                        // PCP_MOL_VAP
ROUTINE(hqx, GPICRP, "Ri", "r", 0, CriticalPressureE)                      // PCRIT_PRESS
ROUTINE(hqx, GPICRT, "Ri", "r", 0, CriticalTemperatureE)                   // PCRIT_TEMP
ROUTINE(DUVuviRev, gppldx, "rri", "r", 1, LocalLiquidMassDensityE)         // PDENS_MASS_LIQL
ROUTINE(DUVuviRev, gppwdx, "rr", "r", 1, LocalWaterMassDensityE)           // PDENS_MASS_WATL
ROUTINE(hqx, gpidlmx, "rrR", "r", 1, LiquidDensityE)                       // PDENS_MOL_LIQ
ROUTINE(hqx, gpipden, "rrRrRr", "r", 0, Polymer<LiquidDensityE>)           // PDENS_MOL_LIQP
ROUTINE(hqx, gpidvmx, "rrR", "r", 1, VapourDensityE)                       // PDENS_MOL_VAP
ROUTINE(DUVuviRev, gppvmx, "rrr", "r", 1, LocalVapourDensityE)             // PDENS_MOL_VAPL
ROUTINE(hqx, gpipdenv, "rrRrRr", "r", 0, Polymer<VapourDensityE>)          // PDENS_MOL_VAPP
ROUTINE(hqx, gpidlmw, "rr", "r", 1, WaterDensityE)                         // PDENS_MOL_WAT
ROUTINE(hqx, gpidtx, "rR", "r", 0, DewTemperatureE)                        // PDEWT
ROUTINE(hqx, gpidlhx, "rrR", "r", 1, LiquidEnthalpyE)                      // PENTH_MOL_LIQ
ROUTINE(DUVuviRev, gpplex, "rRri", "r", 1, LocalLiquidEnthalpyE)           // PENTH_MOL_LIQL
ROUTINE(hqx, gpipenth, "rrRrRr", "r", 0, Polymer<LiquidEnthalpyE>)         // PENTH_MOL_LIQP
ROUTINE(hqx, gpidvhx, "rrR", "r", 1, VapourEnthalpyE)                      // PENTH_MOL_VAP
ROUTINE(DUVuviRev, gppvex, "rrRr", "r", 1, LocalVapourEnthalpyE)           // PENTH_MOL_VAPL
ROUTINE(hqx, gpipenthv, "rrRrRr", "r", 0, Polymer<VapourEnthalpyE>)        // PENTH_MOL_VAPP
ROUTINE(hqx, gpidlhw, "rr", "r", 1, WaterEnthalpyE)                        // PENTH_MOL_WAT
ROUTINE(DUVuviRev, gppwex, "rr", "r", 1, LocalWaterEnthalpyE)              // PENTH_MOL_WATL
ROUTINE(hqx, gpidlsx, "rrR", "r", 1, LiquidEntropyE)                       // PENTR_MOL_LIQ
ROUTINE(hqx, gpipent, "rrRrRr", "r", 0, Polymer<LiquidEntropyE>)           // PENTR_MOL_LIQP
ROUTINE(hqx, gpidvsx, "rrR", "r", 1, VapourEntropyE)                       // PENTR_MOL_VAP
ROUTINE(hqx, gpi2fe, "rrR", "RRrrr", 0, Flash2<kTP>)                       // PFLASH
ROUTINE(DUVuviRev, gpl2pw, "rrRRrrRrrrrrrrrrrr", "r", 0, ParameterSet)     // PFLASH2W_PAR
ROUTINE(DUVuviRev, gpl2pf, "rrRRrRrrrrrri", "r", 0, ParameterSet)          // PFLASH2_PAR
ROUTINE(hqx, gpi3fh, "rrRs", "RRRrrrrr", 0, PlainFlash3<kTP>)                   // PFLASH3
ROUTINE(hqx, gpi3fhkc, "rrRssS", "RRRrrrrr", 0, KeyedFlash3<kTP>)          // PFLASH3KC
ROUTINE(DUVuviRev, gpl3pfkc, "rrRRRrrRRrrrrrrrrrrrisS", "rrr", 0, ThreePhaseParameterSet)  // PFLASH3KC_PAR
ROUTINE(hqx, gpi3ph, "rrRs", "rrRRRrrrr", 0, PlainFlash3<kPH>)                  // PFLASH3PH
ROUTINE(hqx, gpi3phkc, "rrRssS", "rrRRRrrrr", 0, KeyedFlash3<kPH>)         // PFLASH3PHKC
ROUTINE(hqx, gpip3ph, "rrRrRr", "rrRRRrrrr", 0, PolymerFlash3<kPH>)         // PFLASH3PHP
ROUTINE(hqx, gpi3pv, "rrRs", "rRRRrrrr", 0, PlainFlash3<kPV>)                   // PFLASH3PV
ROUTINE(hqx, gpi3pvkc, "rrRssS", "rRRRrrrr", 0, KeyedFlash3<kPV>)          // PFLASH3PVKC
ROUTINE(hqx, gpip3pv, "rrRrRr", "rRRRrrrr", 0, PolymerFlash3<kPV>)          // PFLASH3PVP
ROUTINE(hqx, gpipfl3, "rrRrRr", "RRRrrrrr", 0, PolymerFlash3<kTP>)          // PFLASH3P_MOL
ROUTINE(hqx, gpi3tv, "rrRs", "rRRRrrrr", 0, PlainFlash3<kTV>)                   // PFLASH3TV
ROUTINE(hqx, gpi3tvkc, "rrRssS", "rRRRrrrr", 0, KeyedFlash3<kTV>)          // PFLASH3TVKC
ROUTINE(hqx, gpip3tv, "rrRrRr", "rRRRrrrr", 0, PolymerFlash3<kTV>)          // PFLASH3TVP
ROUTINE(hqx, gpi2ph, "rrR", "rrRRrr", 0, Flash2<kPH>)                      // PFLASHPH
ROUTINE(hqx, gpip2ph, "rrRrRr", "rrRRrr", 0, PolymerFlash2<kPH>)            // PFLASHPHP
ROUTINE(hqx, gpi2pv, "rrR", "rRRrr", 0, Flash2<kPV>)                       // PFLASHPV
ROUTINE(hqx, gpip2pv, "rrRrRr", "rRRrr", 0, PolymerFlash2<kPV>)             // PFLASHPVP
ROUTINE(hqx, gpipfl2, "rrRrRr", "RRrrr", 0, PolymerFlash2<kTP>)             // PFLASHP_MOL
ROUTINE(hqx, gpi2tv, "rrR", "rRRrr", 0, Flash2<kTV>)                       // PFLASHTV
ROUTINE(hqx, gpip2tv, "rrRrRr", "rRRrr", 0, PolymerFlash2<kTV>)             // PFLASHTVP
ROUTINE(DUVuviRev, gppklw, "rr", "r", 1, LocalWaterSolubilityE)            // PKLWVALUEL
ROUTINE(hqx, gpiklw, "rrR", "r", 0, WaterSolubilityE)                      // PKLWVALUES
ROUTINE(hqx, gpipklw, "rrRrRr", "r", 0, Polymer<WaterSolubilityE>)         // PKLWVALUESP
ROUTINE(hqx, gpid0kx, "rrRR", "R", 1, KValuesE)                            // PKVALUES
ROUTINE(DUVuviRev, gpp0kx, "rrri", "R", 1, LocalKValuesE)                  // PKVALUESL
ROUTINE(hqx, gpipkvl, "rrRrRrR", "R", 0, PolymerKValuesE)                  // PKVALUESP_MOL
ROUTINE(hqx, gpipkvw, "rrRrRrR", "rr", 0, PolymerWaterKValuesE)            // PKVALUESP_WAT
ROUTINE(hqx, gpikvw, "rrRR", "rr", 0, WaterKValuesE)                       // PKVALUES_WAT
ROUTINE(DUVuviRev, gpp0kw, "rrr", "r", 1, LocalFreeWaterKValueE)           // PKVALUES_WATL
ROUTINE(DUVuviRev, gpllpr, "rrR", "r", 0, ParameterSet)                    // PLIQUID_PAR
ROUTINE(DUVuviRev, gpllwe, "rrRrrrrrrrrrr", "r", 0, ParameterSet)          // PLWE_PAR
ROUTINE(hqx, gpi0wx, "R", "r", 0, MolWeightE)                              // PMOLWEIGHT
ROUTINE(DUVuviRev, gpp0wx, "Rr", "r", 1, LocalMolWeightE)                  // PMOLWEIGHTL
ROUTINE(hqx, gpizw0, "", "R", 0, ComponentMolWeightsE)                     // PMOLWEIGHTS
ROUTINE(hqx, gpizsp, "", "R", 0, SegmentMolWeightsE)                       // PMOLWEIGHTS_SEG
ROUTINE(hqx, gpiph, "rrR", "r", 0, AcidityE)                               // PPH
ROUTINE(Tessary, spphasef, "rr", "r", 1, PhaseFactorE)                     // PPHASEFAC
ROUTINE(hqx, gpipz, "sR", "r", 0, StreamPropertyE)                         // PPROPZ
ROUTINE(hqx, gpipzu, "sRr", "r", 0, StreamPropertyE)                       // PPROPZPCT
ROUTINE(hqx, gpipzpu, "sRrr", "r", 0, StreamPropertyE)                     // PPROPZPPCT
ROUTINE(tessary, spsolmod, "", "r", 0, SolutionModeE)                      // PSOLMODE
ROUTINE(hqx, gpitrvls, "rrR", "RRRrrr", 0, TrueComponentsE)                // PTRUECMPVLS
ROUTINE(DUVuviRev, gplvpr, "rrR", "r", 0, ParameterSet)                    // PVAPOR_PAR
ROUTINE(hqx, gpi0px, "rR", "r", 0, VapourPressureE)                        // PVAP_PRESSURE
ROUTINE(hqx, gpidlvx, "rrR", "r", 1, LiquidViscosityE)                     // PVISC_LIQ
ROUTINE(hqx, gpipvisc, "rrRrRr", "r", 0, Polymer<LiquidViscosityE>)        // PVISC_MOL_LIQP
ROUTINE(hqx, gpidvvx, "rrR", "r", 1, VapourViscosityE)                     // PVISC_VAP
ROUTINE(DUVuviRev, spykxD, "RRRrrrs", "R", 1, VaporizationResiduals)       // PYKX
ROUTINE(DUVuviRev, spykxl, "rrrrrrsri", "r", 1, LocalVaporizationResidual)  // PYKXL
ROUTINE(hqx, spykxp, "RRRrrrrRrs", "R", 0, PolymerVaporizationResiduals)   // PYKXP
ROUTINE(DUVuviRev, spykx_murphreeD, "RRRrRrrs", "R", 1, MurphreeResiduals)  // PYKX_MURPHREE
ROUTINE(DUVuviRev, spykx_murphreel, "rrrrrrrsri", "r", 1, LocalMurphreeResidual)  // PYKX_MURPHREEL
ROUTINE(DUVuviRev, spykx_murphreew, "RRRRrr", "R", 0, WaterMurphreeResiduals)  // PYKX_MURPHREE_WAT
ROUTINE(DUVuviRev, spykxw, "RRRrr", "R", 0, WaterVaporizationResiduals)    // PYKX_WAT
