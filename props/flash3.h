// The vapour-liquid-liquid property sub-model: the three-phase state of a
// stream (vapour fraction, two liquid fractions, the three phase
// compositions and properties, K-values of both liquids, phase-existence
// factors and liquid locks) from its temperature, pressure and overall
// composition, by explicit balances with property routines in rigorous or
// local mode, or by an external three-phase flash routine.
#pragma once
#include <array>
#include <cstdint>

#include "frame/skeleton.h"
#include "props/common.h"

class KZ_PROPS_FLASH3 : public KZ_Generated<KZ_PROPS_FLASH3, KZ_GENERICMODEL> {
public:
    KZ_PROPS_FLASH3(bool construct, KZ_Container* container) : KZ_Generated(construct, container) {
        Finish(construct, container);
    }
    static const char* TypeNameText() { return "Model PROPS_FLASH3\tV12"; }

    // An array's index set is declared just before the array.
    template <class V>
    void VisitMembers(V&& v) {
        v(GLOBALFLASHBASIS, "GLOBALFLASHBASIS", "Global flash calculation method");
        v(GLOBALFLASHSMOOTHTOL, "GLOBALFLASHSMOOTHTOL", "Global tolerance for SmoothEquation flash");
        v(GLOBALLLSTABILITYCHECK, "GLOBALLLSTABILITYCHECK", "Check for liquid-liquid stability - requires tearing = Update");
        v(GLOBALPROPDAMPING, "GLOBALPROPDAMPING", "Flag for damping local property coefficients");
        v(GLOBALPROPMODE, "GLOBALPROPMODE", "Global property mode");
        v(P_MAX, "P_MAX", "Pressure upper limit (bar)");
        v(P_MIN, "P_MIN", "Pressure lower limit (bar)");
        v(T_MAX, "T_MAX", "Temperature upper limit (C)");
        v(T_MIN, "T_MIN", "Temperature lower limit (C)");
        v(PROPMODE, "PROPMODE", "Property calculation method");
        v(EFFTYPE, "EFFTYPE", "Efficiency type");
        v(FLASHBASIS, "FLASHBASIS", "Basis for solving flash");
        v(RIGOR, "RIGOR");
        v(PROPDAMPING, "PROPDAMPING", "Local property damping flag");
        v(FLASHSMOOTHTOL, "FLASHSMOOTHTOL", "Tolerance for SmoothEquation Flash");
        v(LLSTABILITYCHECK, "LLSTABILITYCHECK", "Check for liquid-liquid stability");
        v(KEYCOMPS, "KEYCOMPS", "Key components");
        v(KZ_KEYCOMPSA_SET1, "KZ_KEYCOMPSA_SET1");
        v(KEYCOMPSA, "KEYCOMPSA");
        v(LIQIDMETHOD, "LIQIDMETHOD", "Liquid phase identification method");
        v(VALIDPHASES, "VALIDPHASES");
        v(T, "T");
        v(P, "P");
        v(X1, "X1");
        v(X2, "X2");
        v(Y, "Y");
        v(Z, "Z");
        v(LF1, "LF1");
        v(LF2, "LF2");
        v(VF, "VF");
        v(VFR, "VFR");
        v(H, "H");
        v(HL1, "HL1");
        v(HL2, "HL2");
        v(HV, "HV");
        v(RHOL1, "RHOL1");
        v(RHOL2, "RHOL2");
        v(RHOV, "RHOV");
        v(MWL1, "MWL1");
        v(MWL2, "MWL2");
        v(MWV, "MWV");
        v(EFF1, "EFF1", "Liquid 1 component efficiency");
        v(EFF2, "EFF2", "Liquid 2 component efficiency");
        v(YIN, "YIN");
        v(RESID, "RESID");
        v(K1, "K1");
        v(K2, "K2");
        v(RHOML1, "RHOML1");
        v(RHOML2, "RHOML2");
        v(LOCK1, "LOCK1");
        v(LOCK2, "LOCK2");
        v(VFACTOR, "VFACTOR");
        v(L1FACTOR, "L1FACTOR");
        v(L2FACTOR, "L2FACTOR");
        v(ZFACTOR, "ZFACTOR");
        v(DSID, "DSID");
        v(POLYMERPROP, "POLYMERPROP");
        v(SEGMENTS, "SEGMENTS");
        v(ZMOMC, "ZMOMC");
        v(SFLOWC, "SFLOWC");
        v(SMOMC, "SMOMC");
    }
    void SizeArrays();
    void Assignments(frame::Assign& assign);
    void Equations(frame::EquationWalk& walk);

    KZ_Global<KZ_FLASHMODE> GLOBALFLASHBASIS;
    KZ_Global<KZ_FLASHSMOOTHTOL> GLOBALFLASHSMOOTHTOL;
    KZ_Global<KZ_ONOFF> GLOBALLLSTABILITYCHECK;
    KZ_Global<KZ_ONOFF> GLOBALPROPDAMPING;
    KZ_Global<KZ_PROPERTYMODE> GLOBALPROPMODE;
    KZ_Global<KZ_REALPARAMETER> P_MAX;
    KZ_Global<KZ_REALPARAMETER> P_MIN;
    KZ_Global<KZ_REALPARAMETER> T_MAX;
    KZ_Global<KZ_REALPARAMETER> T_MIN;
    KZ_PROPERTYMODE PROPMODE{true};
    KZ_EFFICTYPE EFFTYPE{true};
    KZ_FLASHMODE FLASHBASIS{true};
    KZ_STRINGPARAMETER RIGOR{true};
    KZ_ONOFF PROPDAMPING{true};
    KZ_FLASHSMOOTHTOL FLASHSMOOTHTOL{true};
    KZ_ONOFF LLSTABILITYCHECK{true};
    KZ_STRINGSET KEYCOMPS{true};
    KZ_ARRAY_S<KZ_STRINGPARAMETER> KEYCOMPSA;
    KZ_STRINGSET KZ_KEYCOMPSA_SET1{true};
    KZ_LIQIDMETHODPARAM LIQIDMETHOD{true};
    KZ_STRINGPARAMETER VALIDPHASES{true};
    KZ_TEMPERATURE T{true};
    KZ_PRESSURE P{true};
    KZ_ARRAY_S<KZ_MOLEFRACTION> X1;
    KZ_ARRAY_S<KZ_MOLEFRACTION> X2;
    KZ_ARRAY_S<KZ_MOLEFRACTION> Y;
    KZ_ARRAY_S<KZ_MOLEFRACTION> Z;
    KZ_LIQFRACTION LF1{true};
    KZ_LIQFRACTION LF2{true};
    KZ_VAPFRACTION VF{true};
    KZ_VAPFRACTION_WIDE VFR{true};
    KZ_ENTH_MOL H{true};
    KZ_ENTH_MOL_LIQ HL1{true};
    KZ_ENTH_MOL_LIQ HL2{true};
    KZ_ENTH_MOL_VAP HV{true};
    KZ_DENS_MOL_LIQ RHOL1{true};
    KZ_DENS_MOL_LIQ RHOL2{true};
    KZ_DENS_MOL_VAP RHOV{true};
    KZ_MOLWEIGHT MWL1{true};
    KZ_MOLWEIGHT MWL2{true};
    KZ_MOLWEIGHT MWV{true};
    KZ_ARRAY_S<KZ_POS_SMALL> EFF1;
    KZ_ARRAY_S<KZ_POS_SMALL> EFF2;
    KZ_ARRAY_S<KZ_MOLEFRACTION> YIN;
    KZ_ARRAY_S<KZ_NOTYPE> RESID;
    KZ_ARRAY_S<KZ_K_VALUE> K1;
    KZ_ARRAY_S<KZ_K_VALUE> K2;
    KZ_DENS_MASS_LIQ RHOML1{true};
    KZ_DENS_MASS_LIQ RHOML2{true};
    KZ_NOTYPE LOCK1{true};
    KZ_NOTYPE LOCK2{true};
    KZ_PHASEFACTOR VFACTOR{true};
    KZ_PHASEFACTOR L1FACTOR{true};
    KZ_PHASEFACTOR L2FACTOR{true};
    KZ_NOTYPE ZFACTOR{true};
    KZ_NOTYPE DSID{true};
    KZ_YESNO POLYMERPROP{true};
    KZ_STRINGSET SEGMENTS{true};
    KZ_ZMOM_MASS ZMOMC{true};
    KZ_ARRAY_S<KZ_SEG_MASS> SFLOWC;
    KZ_SMOM_MASS SMOMC{true};

private:
    // One liquid's members, as its property and equilibrium calls bind them.
    struct Liquid {
        props::Composition& x;
        KZ_VarParam& h;
        KZ_VarParam& rho;
        KZ_ARRAY_S<KZ_K_VALUE>& k;
        KZ_ARRAY_S<KZ_POS_SMALL>& eff;
        KZ_VarParam& lock;
    };
    // A call's name and call site with the plain routine and with the
    // polymer one; a polymer call without a name of its own is named by its
    // statement number.
    struct CallSite {
        const char* plain;
        std::int32_t plainSite;
        int polymerStatement;
        std::int32_t polymerSite;
        const char* polymerName = nullptr;
        frame::EqnName Polymer() const {
            return polymerName ? frame::EqnName(polymerName) : frame::EqnName(polymerStatement);
        }
    };
    // Whether the plain routines serve, and the sets their arrays run over.
    struct PolymerState {
        bool plain;
        const TWValue& components;
        const TWValue& segments;
    };
    void PhaseExistence(frame::EquationWalk& walk, const std::array<std::int32_t, 3>& sites);
    void EquationBalances(frame::EquationWalk& walk, const TWValue& components);
    void CoefficientCall(frame::EquationWalk& walk, const TWValue& components, const TWValue& keys,
                         std::int32_t undampedSite, std::int32_t dampedSite);
    void RigorousLocksAndVapour(frame::EquationWalk& walk, const TWValue& components, const TWValue& keys);
    void RigorousLiquids(frame::EquationWalk& walk, const TWValue& components);
    void LocalProperties(frame::EquationWalk& walk, const TWValue& components, const TWValue& keys);
    void ProcedureFlash(frame::EquationWalk& walk, const TWValue& components, const TWValue& keys);
    void ProcedureProperties(frame::EquationWalk& walk, const TWValue& components);
    Liquid Liquid1() { return {X1, HL1, RHOL1, K1, EFF1, LOCK1}; }
    Liquid Liquid2() { return {X2, HL2, RHOL2, K2, EFF2, LOCK2}; }
    template <class Plain, class Polymer>
    void LiquidProperty(frame::EquationWalk& walk, const PolymerState& s, const CallSite& site,
                        props::Composition& x, KZ_VarParam& out);
    void LiquidKValues(frame::EquationWalk& walk, const PolymerState& s, const CallSite& site,
                       const Liquid& l);
    void LiquidVaporization(frame::EquationWalk& walk, const PolymerState& s, const CallSite& site,
                            const Liquid& l);
    void LiquidMurphree(frame::EquationWalk& walk, const PolymerState& s, const CallSite& site,
                        const Liquid& l);
};
