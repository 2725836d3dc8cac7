/*
 * Builds the equations of a liquid split into a first liquid and free water. The phase equations
 * come first on every road: they divide Z, H and the total amount between the phases through LF1
 * and LF2. After them either the rigorous or the local routines supply the enthalpies, densities,
 * molecular weight and KLW that the split uses. Both roads work on the same variables, so the
 * phase equations need not know the choice. The set is simultaneous: KLW depends on the state of
 * the phases and also helps to fix it.
 */
#include "props/lwe.h"

#include "frame/exports.h"
#include "props/flash_common.h"

using frame::Each;
using frame::Expr;
using frame::ProcedureCall;
using frame::Var;
using props::MolarDensity;
using props::SmoothedFactor;

// The three compositions run over the same component list, so one component name indexes X1, X2
// and Z alike in the balances below.
void KZ_PROPS_LWE::SizeArrays() {
    X1.SetDim(ComponentList());
    X2.SetDim(ComponentList());
    Z.SetDim(ComponentList());
    SFLOWC.SetDim(SEGMENTS);
}

void KZ_PROPS_LWE::Assignments(frame::Assign& assign) {
    // The GLOBAL values come first because the assignments from 10 on take them as sources for the
    // values of this block.
    assign.Value(1, GLOBALFLASHBASIS.ptr(), "Equation");
    assign.Value(2, GLOBALFLASHSMOOTHTOL.ptr(), 1e-6);
    assign.Value(3, GLOBALPROPMODE.ptr(), "Rigorous");
    assign.Value(4, MWW.ptr(), 18.01528);
    const props::Limits limits{P_MAX, P_MIN, T_MAX, T_MIN};
    // A helper that covers several assignments is given its first number only. The four limits
    // take 5 to 8, so the next number is 9; the bounds at 13 likewise leave room up to 16. Keep
    // these gaps when adding a statement.
    props::AssignLimitDefaults(assign, 5, limits);
    assign.Value(9, WATERID.ptr(), "Water");
    props::AssignText(assign, 10, PROPMODE, GLOBALPROPMODE.ptr());
    props::AssignText(assign, 11, FLASHBASIS, GLOBALFLASHBASIS.ptr());
    props::AssignReal(assign, 12, FLASHSMOOTHTOL, GLOBALFLASHSMOOTHTOL.ptr());
    props::AssignBounds(assign, 13, limits, T, P);
    props::AssignEvenComposition(assign, 17, *this, X1);
    props::AssignEvenComposition(assign, 18, *this, X2);
    props::AssignEvenComposition(assign, 19, *this, Z);
    props::AssignReal(assign, 20, MWL2, MWW.ptr());
    assign.Spec(21, &EFF, KZ_SPEC_FIXED);
    assign.Value(22, &EFF, 1.0);
    assign.Value(23, &POLYMERPROP, "No");
    // Takes POLYMERPROP as its input, so it stands after the default set in 23.
    props::AssignRigorousForPolymer(assign, 24, POLYMERPROP, PROPMODE);
}

void KZ_PROPS_LWE::Equations(frame::EquationWalk& walk) {
    const TWValue& components = props::Components(walk, *this);
    PhaseEquations(walk, components);
    if (walk.is(PROPMODE, "Rigorous")) {
        RigorousProperties(walk, components);
    } else {
        LocalProperties(walk, components);
    }
}

// Statements 1 to 12 of the equation list: the split of the liquid into the two phases.
void KZ_PROPS_LWE::PhaseEquations(frame::EquationWalk& walk, const TWValue& components) {
    // The water component's elements are missing when WATERID names no
    // component of the list; the walk then skips "Equilibrium1".
    const char* water = props::WaterId(walk, WATERID);

    // Equations are written in prefix form, operator before operands, with an outer minus for left
    // side less right side. This one reads MWW = MWL2.
    walk.Equation(1, 4, {EOp_Minus, MWW.ptr(), &MWL2});
    for (KZ_StringSetIter it(components); it.Next();) {
        const char* i = it.String();
        // Reads Z = LF1 * X1 + LF2 * X2 for one component. With LF1 = 0.9, X1 = 0.1, LF2 = 0.1 and
        // X2 = 1, Z is 0.09 + 0.1 = 0.19.
        walk.Equation("Comp_constraint", 5,
                      {EOp_Minus, Z(i), EOp_Plus, EOp_Times, &LF1, X1(i), EOp_Times, &LF2, X2(i)});
    }
    walk.Equation("Enth_constraint", 6, {EOp_Minus, &H, EOp_Plus, EOp_Times, &LF1, &HL1, EOp_Times, &LF2, &HL2});
    walk.Equation("Phase_fractions", 7, {EOp_Minus, 1.0, EOp_Plus, &LF1, &LF2});
    // Reads X2 = KLW * EFF * X1 for water alone. EFF is fixed at 1.0 by default, which leaves KLW
    // as the plain ratio: KLW = 50 and X1 = 0.02 give X2 = 1.
    walk.Equation("Equilibrium1", 8, {EOp_Minus, X2(water), EOp_Times, EOp_Times, &KLW, &EFF, X1(water)});
    auto sumX1 = frame::SumOver(components, [this](const char* i) { return Expr{X1(i)}; });
    auto sumX2 = frame::SumOver(components, [this](const char* i) { return Expr{X2(i)}; });
    // Both sides add a phase factor to the sum of that phase's mole fractions. With both factors
    // at zero the two sums must agree; a factor different from zero lets the sums differ, as
    // needed when a phase is absent.
    walk.Equation("Equilibrium2", 9, {EOp_Minus, EOp_Plus, &L1FACTOR, sumX1, EOp_Plus, &L2FACTOR, sumX2});
    // Both roads relate each factor to its own phase fraction. The smooth one does it with an
    // equation and a tolerance, the other with an external routine that also takes ZFACTOR.
    if (walk.is(FLASHBASIS, "SmoothEquation")) {
        walk.Equation("Equilibrium3", 10, SmoothedFactor(&L1FACTOR, &LF1, &FLASHSMOOTHTOL));
        walk.Equation("Equilibrium4", 10, SmoothedFactor(&L2FACTOR, &LF2, &FLASHSMOOTHTOL));
    } else {
        ProcedureCall<KZProc_PPHASEFAC>(walk, "Equilibrium3", 10, 357798128,
                                        {Var(&LF1), Var(&L1FACTOR), Var(&ZFACTOR)});
        ProcedureCall<KZProc_PPHASEFAC>(walk, "Equilibrium4", 10, 357798240,
                                        {Var(&LF2), Var(&L2FACTOR), Var(&ZFACTOR)});
        // Reads ZFACTOR = 1. It belongs to this road only, since the smooth equations do not use
        // ZFACTOR.
        walk.Equation("Equilibrium5", 10, {EOp_Plus, -1.0, &ZFACTOR});
    }
    const KZ_SetValue others = props::ComponentsBesides(components, water);
    // Sets X2 to zero for each component other than water, so the component balance puts their
    // whole amount in the first liquid.
    for (KZ_StringSetIter it(others); it.Next();) walk.Equation("FW_constraint", 11, {EOp_Negate, X2(it.String())});
}

// Statements 13 to 23: the rigorous routines, plain or with the polymer attributes.
void KZ_PROPS_LWE::RigorousProperties(frame::EquationWalk& walk, const TWValue& components) {
    // Free water is treated as pure, so its two routines take T and P but no composition.
    ProcedureCall<KZProc_PENTH_MOL_WAT>(walk, "Rig_enth_mol_liq2", 12, 357792976, {Var(&T), Var(&P), Var(&HL2)});
    ProcedureCall<KZProc_PDENS_MOL_WAT>(walk, "Rig_dens_mol_liq2", 12, 357793648, {Var(&T), Var(&P), Var(&RHOL2)});
    ProcedureCall<KZProc_PMOLWEIGHT>(walk, "Rig_molweight1", 12, 357795888, {Each(components, X1), Var(&MWL1)});
    walk.Equation("Rig_mole_dens_liq1", 12, MolarDensity(&RHOML1, &MWL1, &RHOL1));
    // MWW serves directly as the molecular weight of the water phase; the first equation makes
    // MWL2 equal to it.
    walk.Equation("Rig_mole_dens_liq2", 12, MolarDensity(&RHOML2, MWW.ptr(), &RHOL2));
    if (walk.is(POLYMERPROP, "No")) {
        ProcedureCall<KZProc_PENTH_MOL_LIQ>(walk, "Rig_enth_mol_liq1", 12, 357796672,
                                            {Var(&T), Var(&P), Each(components, X1), Var(&HL1)});
        ProcedureCall<KZProc_PDENS_MOL_LIQ>(walk, "Rig_dens_mol_liq1", 12, 357796784,
                                            {Var(&T), Var(&P), Each(components, X1), Var(&RHOL1)});
        ProcedureCall<KZProc_PKLWVALUES>(walk, "Rig_klwvalues", 12, 357798464,
                                         {Var(&T), Var(&P), Each(components, X1), Var(&KLW)});
        // The polymer calls below give HL1, RHOL1 and KLW again, so running on would define each
        // of them twice.
        return;
    }
    const TWValue& segments = walk.value(SEGMENTS);
    ProcedureCall<KZProc_PENTH_MOL_LIQP>(
        walk, 21, 12, 357796000,
        {Var(&T), Var(&P), Each(components, X1), Var(&ZMOMC), Each(segments, SFLOWC), Var(&SMOMC), Var(&HL1)});
    ProcedureCall<KZProc_PDENS_MOL_LIQP>(
        walk, 22, 12, 357792192,
        {Var(&T), Var(&P), Each(components, X1), Var(&ZMOMC), Each(segments, SFLOWC), Var(&SMOMC), Var(&RHOL1)});
    ProcedureCall<KZProc_PKLWVALUESP>(
        walk, 23, 12, 357796224,
        {Var(&T), Var(&P), Each(components, X1), Var(&ZMOMC), Each(segments, SFLOWC), Var(&SMOMC), Var(&KLW)});
}

// Statements 24 to 32: the local routines, all working from the parameter set DSID.
void KZ_PROPS_LWE::LocalProperties(frame::EquationWalk& walk, const TWValue& components) {
    // Besides T, P and X1 this call takes the phase fractions, KLW and the properties of both
    // phases, which the calls below also determine. The parameter set and the properties are thus
    // coupled and have to be solved together.
    ProcedureCall<KZProc_PLWE_PAR>(walk, "Loc_lwe_par", 12, 357793536,
                                   {Var(&T), Var(&P), Each(components, X1), Var(&LF1), Var(&LF2), Var(&KLW),
                                    Var(&HL1), Var(&HL2), Var(&RHOML1), Var(&RHOML2), Var(&RHOL1), Var(&RHOL2),
                                    Var(&MWL1), Var(&DSID)});
    ProcedureCall<KZProc_PENTH_MOL_LIQL>(
        walk, "Loc_enth_mol_liq1", 12, 357792304,
        {Var(&T), Each(components, X1), Var(&DSID), frame::ProcArg::Int(1), Var(&HL1)});
    // The local routines work with mass density where the rigorous ones work with molar density.
    // The same MolarDensity relation then serves in the other direction, from RHOML1 to RHOL1.
    ProcedureCall<KZProc_PDENS_MASS_LIQL>(walk, "Loc_dens_mass_liq1", 12, 357798912,
                                          {Var(&T), Var(&DSID), frame::ProcArg::Int(1), Var(&RHOML1)});
    ProcedureCall<KZProc_PMOLWEIGHTL>(walk, "Loc_molewt_liq1", 12, 357792528,
                                      {Each(components, X1), Var(&DSID), Var(&MWL1)});
    walk.Equation("Loc_mole_dens_liq1", 12, MolarDensity(&RHOML1, &MWL1, &RHOL1));
    ProcedureCall<KZProc_PENTH_MOL_WATL>(walk, "Loc_enth_mol_liq2", 12, 357792752, {Var(&T), Var(&DSID), Var(&HL2)});
    ProcedureCall<KZProc_PDENS_MASS_WATL>(walk, "Loc_dens_mass_liq2", 12, 357793088,
                                          {Var(&T), Var(&DSID), Var(&RHOML2)});
    walk.Equation("Loc_mole_dens_liq2", 12, MolarDensity(&RHOML2, MWW.ptr(), &RHOL2));
    ProcedureCall<KZProc_PKLWVALUEL>(walk, "Loc_klwvalues", 12, 357793312, {Var(&T), Var(&DSID), Var(&KLW)});
}

KZ_MODEL_EXPORTS(PROPS_LWE, KZ_PROPS_LWE);
