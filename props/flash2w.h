// The vapour-liquid-free-water flash sub-model: a feed Z at T and P splits
// into a vapour (Y, VF), a first liquid (X1, LF1) and free water (X2, LF2),
// the water component named by the global WATERID. As in the two-phase
// model the split comes from equations closed by rigorous or local property
// routines, or from a flash routine, here one that decants the free water.
#pragma once
#include "frame/skeleton.h"
#include "props/flash_common.h"

class KZ_PROPS_FLASH2W : public KZ_Generated<KZ_PROPS_FLASH2W, KZ_GENERICMODEL> {
public:
    KZ_PROPS_FLASH2W(bool construct, KZ_Container* container) : KZ_Generated(construct, container) {
        Finish(construct, container);
    }
    static const char* TypeNameText() { return "Model PROPS_FLASH2W\tV12"; }

    template <class V>
    void VisitMembers(V&& v) {
        v(GLOBALFLASHBASIS, "GLOBALFLASHBASIS", "Global flash calculation method");
        v(GLOBALFLASHSMOOTHTOL, "GLOBALFLASHSMOOTHTOL", "Global tolerance for SmoothEquation flash");
        v(GLOBALPROPDAMPING, "GLOBALPROPDAMPING", "Flag for damping local property coefficients");
        v(GLOBALPROPMODE, "GLOBALPROPMODE", "Global property mode");
        v(MWW, "MWW");
        v(P_MAX, "P_MAX", "Pressure upper limit (bar)");
        v(P_MIN, "P_MIN", "Pressure lower limit (bar)");
        v(T_MAX, "T_MAX", "Temperature upper limit (C)");
        v(T_MIN, "T_MIN", "Temperature lower limit (C)");
        v(WATERID, "WATERID", "Water component ID");
        v(PROPMODE, "PROPMODE", "Property calculation method");
        v(EFFTYPE, "EFFTYPE", "Efficiency type");
        v(FLASHBASIS, "FLASHBASIS", "Basis for solving flash");
        v(RIGOR, "RIGOR");
        v(PROPDAMPING, "PROPDAMPING", "Local property damping flag");
        v(FLASHSMOOTHTOL, "FLASHSMOOTHTOL", "Tolerance for SmoothEquation Flash");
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
        v(K1W, "K1W");
        v(K2W, "K2W");
        v(RHOML1, "RHOML1");
        v(RHOML2, "RHOML2");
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
    KZ_Global<KZ_ONOFF> GLOBALPROPDAMPING;
    KZ_Global<KZ_PROPERTYMODE> GLOBALPROPMODE;
    KZ_Global<KZ_REALPARAMETER> MWW;
    KZ_Global<KZ_REALPARAMETER> P_MAX;
    KZ_Global<KZ_REALPARAMETER> P_MIN;
    KZ_Global<KZ_REALPARAMETER> T_MAX;
    KZ_Global<KZ_REALPARAMETER> T_MIN;
    KZ_Global<KZ_STRINGPARAMETER> WATERID;
    KZ_PROPERTYMODE PROPMODE{true};
    KZ_EFFICTYPE EFFTYPE{true};
    KZ_FLASHMODE FLASHBASIS{true};
    KZ_STRINGPARAMETER RIGOR{true};
    KZ_ONOFF PROPDAMPING{true};
    KZ_FLASHSMOOTHTOL FLASHSMOOTHTOL{true};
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
    KZ_POS_SMALL EFF2{true};
    KZ_ARRAY_S<KZ_MOLEFRACTION> YIN;
    KZ_ARRAY_S<KZ_NOTYPE> RESID;
    KZ_ARRAY_S<KZ_K_VALUE> K1;
    KZ_K_VALUE K1W{true};
    KZ_K_VALUE K2W{true};
    KZ_DENS_MASS_LIQ RHOML1{true};
    KZ_DENS_MASS_LIQ RHOML2{true};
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
    // Vapour, liquid 1, free water: the order of every sum over the phases.
    const props::FlashPhase m_phases[3] = {
        {&VF, &VFACTOR, &HV, &Y}, {&LF1, &L1FACTOR, &HL1, &X1}, {&LF2, &L2FACTOR, &HL2, &X2}};

    void Balances(frame::EquationWalk& walk, const TWValue& components);
    void ProcedureBases(frame::EquationWalk& walk, const TWValue& components);
    void ProcedureProperties(frame::EquationWalk& walk, const TWValue& components);
    void RigorousProperties(frame::EquationWalk& walk, const TWValue& components);
    void LocalProperties(frame::EquationWalk& walk, const TWValue& components);
    // The equilibrium of water between vapour and free water, over the water
    // set: vaporization efficiency (product first) or Murphree.
    void WaterEquilibrium(frame::EquationWalk& walk, const frame::EqnName& name, bool vaporization,
                          bool productFirst);
};
