// The property sub-model of a liquid that may carry a separate free-water
// phase: the liquid splits into a first liquid (suffix 1) and free water
// (suffix 2), water distributing between them through KLW and EFF, every
// other component held out of the water phase, and phase factors letting
// either phase vanish.
#pragma once
#include "frame/skeleton.h"
#include "props/common.h"

class KZ_PROPS_LWE : public KZ_Generated<KZ_PROPS_LWE, KZ_GENERICMODEL> {
public:
    KZ_PROPS_LWE(bool construct, KZ_Container* container) : KZ_Generated(construct, container) {
        Finish(construct, container);
    }
    static const char* TypeNameText() { return "Model PROPS_LWE\tV12"; }

    template <class V>
    void VisitMembers(V&& v) {
        v(GLOBALFLASHBASIS, "GLOBALFLASHBASIS", "Global flash calculation method");
        v(GLOBALFLASHSMOOTHTOL, "GLOBALFLASHSMOOTHTOL", "Global tolerance for SmoothEquation flash");
        v(GLOBALPROPMODE, "GLOBALPROPMODE", "Global property mode");
        v(MWW, "MWW");
        v(P_MAX, "P_MAX", "Pressure upper limit (bar)");
        v(P_MIN, "P_MIN", "Pressure lower limit (bar)");
        v(T_MAX, "T_MAX", "Temperature upper limit (C)");
        v(T_MIN, "T_MIN", "Temperature lower limit (C)");
        v(WATERID, "WATERID", "Water component ID");
        v(PROPMODE, "PROPMODE", "Physical property calculation method");
        v(FLASHBASIS, "FLASHBASIS", "Basis for solving flash");
        v(FLASHSMOOTHTOL, "FLASHSMOOTHTOL", "Tolerance for SmoothEquation Flash");
        v(T, "T");
        v(P, "P");
        v(X1, "X1");
        v(X2, "X2");
        v(Z, "Z");
        v(LF1, "LF1");
        v(LF2, "LF2");
        v(H, "H");
        v(HL1, "HL1");
        v(HL2, "HL2");
        v(RHOL1, "RHOL1");
        v(RHOL2, "RHOL2");
        v(MWL1, "MWL1");
        v(MWL2, "MWL2");
        v(EFF, "EFF", "Water equilibrium efficiency");
        v(KLW, "KLW");
        v(RHOML1, "RHOML1");
        v(RHOML2, "RHOML2");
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
    KZ_Global<KZ_PROPERTYMODE> GLOBALPROPMODE;
    KZ_Global<KZ_REALPARAMETER> MWW;
    KZ_Global<KZ_REALPARAMETER> P_MAX;
    KZ_Global<KZ_REALPARAMETER> P_MIN;
    KZ_Global<KZ_REALPARAMETER> T_MAX;
    KZ_Global<KZ_REALPARAMETER> T_MIN;
    KZ_Global<KZ_STRINGPARAMETER> WATERID;
    KZ_PROPERTYMODE PROPMODE{true};
    KZ_FLASHMODE FLASHBASIS{true};
    KZ_FLASHSMOOTHTOL FLASHSMOOTHTOL{true};
    KZ_TEMPERATURE T{true};
    KZ_PRESSURE P{true};
    KZ_ARRAY_S<KZ_MOLEFRACTION> X1;
    KZ_ARRAY_S<KZ_MOLEFRACTION> X2;
    KZ_ARRAY_S<KZ_MOLEFRACTION> Z;
    KZ_FRACTION LF1{true};
    KZ_FRACTION LF2{true};
    KZ_ENTH_MOL H{true};
    KZ_ENTH_MOL_LIQ HL1{true};
    KZ_ENTH_MOL_LIQ HL2{true};
    KZ_DENS_MOL_LIQ RHOL1{true};
    KZ_DENS_MOL_LIQ RHOL2{true};
    KZ_MOLWEIGHT MWL1{true};
    KZ_MOLWEIGHT MWL2{true};
    KZ_POS_SMALL EFF{true};
    KZ_K_VALUE KLW{true};
    KZ_DENS_MASS_LIQ RHOML1{true};
    KZ_DENS_MASS_LIQ RHOML2{true};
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
    void PhaseEquations(frame::EquationWalk& walk, const TWValue& components);
    void RigorousProperties(frame::EquationWalk& walk, const TWValue& components);
    void LocalProperties(frame::EquationWalk& walk, const TWValue& components);
};
