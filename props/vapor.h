// The property sub-model of a single vapour phase: enthalpy, molar density
// and molecular weight from T, P and the mole fractions, every one through
// an external property routine.
#pragma once
#include "frame/skeleton.h"
#include "props/common.h"

class KZ_PROPS_VAPOR : public KZ_Generated<KZ_PROPS_VAPOR, KZ_GENERICMODEL> {
public:
    KZ_PROPS_VAPOR(bool construct, KZ_Container* container) : KZ_Generated(construct, container) {
        Finish(construct, container);
    }
    static const char* TypeNameText() { return "Model PROPS_VAPOR\tV12"; }

    template <class V>
    void VisitMembers(V&& v) {
        v(GLOBALPROPMODE, "GLOBALPROPMODE", "Global property mode");
        v(P_MAX, "P_MAX", "Pressure upper limit (bar)");
        v(P_MIN, "P_MIN", "Pressure lower limit (bar)");
        v(T_MAX, "T_MAX", "Temperature upper limit (C)");
        v(T_MIN, "T_MIN", "Temperature lower limit (C)");
        v(PROPMODE, "PROPMODE", "Property calculation method");
        v(T, "T");
        v(P, "P");
        v(Y, "Y");
        v(H, "H");
        v(RHO, "RHO");
        v(MW, "MW");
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

    KZ_Global<KZ_PROPERTYMODE> GLOBALPROPMODE;
    KZ_Global<KZ_REALPARAMETER> P_MAX;
    KZ_Global<KZ_REALPARAMETER> P_MIN;
    KZ_Global<KZ_REALPARAMETER> T_MAX;
    KZ_Global<KZ_REALPARAMETER> T_MIN;
    KZ_PROPERTYMODE PROPMODE{true};
    KZ_TEMPERATURE T{true};
    KZ_PRESSURE P{true};
    KZ_ARRAY_S<KZ_MOLEFRACTION> Y;
    KZ_ENTH_MOL_VAP H{true};
    KZ_DENS_MOL_VAP RHO{true};
    KZ_MOLWEIGHT MW{true};
    KZ_NOTYPE DSID{true};
    KZ_YESNO POLYMERPROP{true};
    KZ_STRINGSET SEGMENTS{true};
    KZ_ZMOM_MASS ZMOMC{true};
    KZ_ARRAY_S<KZ_SEG_MASS> SFLOWC;
    KZ_SMOM_MASS SMOMC{true};
};
