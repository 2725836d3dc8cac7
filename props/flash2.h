// The vapour-liquid flash sub-model: a feed Z at T and P splits into a vapour
// (Y, VF) and one liquid (X, LF), each phase with a factor that lets it
// vanish, and carries both phases' properties. The split comes from
// equations (FLASHBASIS "Equation" or "SmoothEquation"), closed by rigorous
// or local property routines, or from a flash routine (the procedure bases).
#pragma once
#include "frame/skeleton.h"
#include "props/flash_common.h"

class KZ_PROPS_FLASH2 : public KZ_Generated<KZ_PROPS_FLASH2, KZ_GENERICMODEL> {
public:
    KZ_PROPS_FLASH2(bool construct, KZ_Container* container) : KZ_Generated(construct, container) {
        Finish(construct, container);
    }
    static const char* TypeNameText() { return "Model PROPS_FLASH2\tV12"; }

    template <class V>
    void VisitMembers(V&& v) {
        v(GLOBALFLASHBASIS, "GLOBALFLASHBASIS", "Global flash calculation method");
        v(GLOBALFLASHSMOOTHTOL, "GLOBALFLASHSMOOTHTOL", "Global tolerance for SmoothEquation flash");
        v(GLOBALPROPDAMPING, "GLOBALPROPDAMPING", "Flag for damping local property coefficients");
        v(GLOBALPROPMODE, "GLOBALPROPMODE", "Global property mode");
        v(P_MAX, "P_MAX", "Pressure upper limit (bar)");
        v(P_MIN, "P_MIN", "Pressure lower limit (bar)");
        v(T_MAX, "T_MAX", "Temperature upper limit (C)");
        v(T_MIN, "T_MIN", "Temperature lower limit (C)");
        v(PROPMODE, "PROPMODE", "Property calculation method");
        v(EFFTYPE, "EFFTYPE", "Efficiency type");
        v(FLASHBASIS, "FLASHBASIS", "Basis for solving flash");
        v(PROPDAMPING, "PROPDAMPING", "Local property damping flag");
        v(FLASHSMOOTHTOL, "FLASHSMOOTHTOL", "Tolerance for SmoothEquation Flash");
        v(T, "T");
        v(P, "P");
        v(X, "X");
        v(Y, "Y");
        v(Z, "Z");
        v(LF, "LF");
        v(VF, "VF");
        v(VFR, "VFR");
        v(H, "H");
        v(HL, "HL");
        v(HV, "HV");
        v(RHOL, "RHOL");
        v(RHOV, "RHOV");
        v(MWL, "MWL");
        v(MWV, "MWV");
        v(EFF, "EFF", "Component VLE efficiency");
        v(YIN, "YIN");
        v(RESID, "RESID");
        v(K, "K");
        v(RHOML, "RHOML");
        v(VFACTOR, "VFACTOR");
        v(LFACTOR, "LFACTOR");
        v(ZFACTOR, "ZFACTOR");
        v(DSID, "DSID");
        v(POLYMERPROP, "POLYMERPROP");
        v(SEGMENTS, "SEGMENTS");
        v(ZMOMC, "ZMOMC");
        v(SFLOWC, "SFLOWC");
        v(SMOMC, "SMOMC");
        v(VALIDPHASES, "VALIDPHASES");
    }
    void SizeArrays();
    void Assignments(frame::Assign& assign);
    void Equations(frame::EquationWalk& walk);

    KZ_Global<KZ_FLASHMODE> GLOBALFLASHBASIS;
    KZ_Global<KZ_FLASHSMOOTHTOL> GLOBALFLASHSMOOTHTOL;
    KZ_Global<KZ_ONOFF> GLOBALPROPDAMPING;
    KZ_Global<KZ_PROPERTYMODE> GLOBALPROPMODE;
    KZ_Global<KZ_REALPARAMETER> P_MAX;
    KZ_Global<KZ_REALPARAMETER> P_MIN;
    KZ_Global<KZ_REALPARAMETER> T_MAX;
    KZ_Global<KZ_REALPARAMETER> T_MIN;
    KZ_PROPERTYMODE PROPMODE{true};
    KZ_EFFICTYPE EFFTYPE{true};
    KZ_FLASHMODE FLASHBASIS{true};
    KZ_ONOFF PROPDAMPING{true};
    KZ_FLASHSMOOTHTOL FLASHSMOOTHTOL{true};
    KZ_TEMPERATURE T{true};
    KZ_PRESSURE P{true};
    KZ_ARRAY_S<KZ_MOLEFRACTION> X;
    KZ_ARRAY_S<KZ_MOLEFRACTION> Y;
    KZ_ARRAY_S<KZ_MOLEFRACTION> Z;
    KZ_LIQFRACTION LF{true};
    KZ_VAPFRACTION VF{true};
    KZ_VAPFRACTION_WIDE VFR{true};
    KZ_ENTH_MOL H{true};
    KZ_ENTH_MOL_LIQ HL{true};
    KZ_ENTH_MOL_VAP HV{true};
    KZ_DENS_MOL_LIQ RHOL{true};
    KZ_DENS_MOL_VAP RHOV{true};
    KZ_MOLWEIGHT MWL{true};
    KZ_MOLWEIGHT MWV{true};
    KZ_ARRAY_S<KZ_POS_SMALL> EFF;
    KZ_ARRAY_S<KZ_MOLEFRACTION> YIN;
    KZ_ARRAY_S<KZ_NOTYPE> RESID;
    KZ_ARRAY_S<KZ_K_VALUE> K;
    KZ_DENS_MASS_LIQ RHOML{true};
    KZ_PHASEFACTOR VFACTOR{true};
    KZ_PHASEFACTOR LFACTOR{true};
    KZ_NOTYPE ZFACTOR{true};
    KZ_NOTYPE DSID{true};
    KZ_YESNO POLYMERPROP{true};
    KZ_STRINGSET SEGMENTS{true};
    KZ_ZMOM_MASS ZMOMC{true};
    KZ_ARRAY_S<KZ_SEG_MASS> SFLOWC;
    KZ_SMOM_MASS SMOMC{true};
    KZ_STRINGPARAMETER VALIDPHASES{true};

private:
    // Vapour first, then the liquid: the order of every sum over the phases.
    const props::FlashPhase m_phases[2] = {{&VF, &VFACTOR, &HV, &Y}, {&LF, &LFACTOR, &HL, &X}};

    void Balances(frame::EquationWalk& walk, const TWValue& components);
    void ProcedureBases(frame::EquationWalk& walk, const TWValue& components);
    void RigorousProperties(frame::EquationWalk& walk, const TWValue& components);
    void LocalProperties(frame::EquationWalk& walk, const TWValue& components);
};
