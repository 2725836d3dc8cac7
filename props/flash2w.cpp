/*
 * Builds the equations for a feed that splits into vapour, a first liquid and free water.
 * SizeArrays gives the arrays their index sets, Assignments fills in defaults, and Equations
 * chooses a path from FLASHBASIS and PROPMODE, with EFFTYPE and POLYMERPROP selecting variants
 * inside the blocks. The methods return nothing: they write to the walk they are handed and meet
 * in the model's shared variables, so a variable used in one equation is often determined by
 * another, perhaps in a different method. The free water is treated as pure, so its properties
 * need no composition, and WaterEquilibrium sets its balance with the vapour on the equation
 * bases.
 */
#include "props/flash2w.h"

#include "frame/exports.h"

using frame::Each;
using frame::Expr;
using frame::ProcArg;
using frame::ProcedureCall;
using frame::Var;

// EFF2, K1W and K2W are absent because they are single variables that concern water alone. SFLOWC
// is the one array here indexed by SEGMENTS, and it is read only by the polymer forms of the
// calls.
void KZ_PROPS_FLASH2W::SizeArrays() {
    for (auto* array : {&X1, &X2, &Y, &Z}) array->SetDim(ComponentList());
    EFF1.SetDim(ComponentList());
    YIN.SetDim(ComponentList());
    RESID.SetDim(ComponentList());
    K1.SetDim(ComponentList());
    SFLOWC.SetDim(SEGMENTS);
}

void KZ_PROPS_FLASH2W::Assignments(frame::Assign& assign) {
    // The global defaults go first because PROPMODE, FLASHBASIS, PROPDAMPING and FLASHSMOOTHTOL
    // are filled from them further down. The statement numbers must stay in step: a helper that
    // covers several assignments uses up several numbers, so AssignLimitDefaults starts at 6 with
    // four limits and the next statement is 10.
    props::AssignFlashGlobals(assign, *this);
    // This must be set before statement 27, which starts MWL2 from it. The density relation of the
    // free water also reads MWW directly, not MWL2.
    assign.Value(5, MWW.ptr(), 18.01528);
    const props::Limits limits{P_MAX, P_MIN, T_MAX, T_MIN};
    props::AssignLimitDefaults(assign, 6, limits);
    assign.Value(10, WATERID.ptr(), "Water");
    props::AssignText(assign, 11, PROPMODE, GLOBALPROPMODE.ptr());
    assign.Value(12, &EFFTYPE, "Vaporization");
    props::AssignText(assign, 13, FLASHBASIS, GLOBALFLASHBASIS.ptr());
    assign.Value(14, &RIGOR, "DECANT");
    props::AssignText(assign, 15, PROPDAMPING, GLOBALPROPDAMPING.ptr());
    props::AssignReal(assign, 16, FLASHSMOOTHTOL, GLOBALFLASHSMOOTHTOL.ptr());
    props::AssignBounds(assign, 17, limits, T, P);
    props::AssignEvenComposition(assign, 21, *this, X1);
    props::AssignEvenComposition(assign, 22, *this, X2);
    props::AssignEvenComposition(assign, 23, *this, Y);
    props::AssignEvenComposition(assign, 24, *this, Z);
    // The bounds are the extremes that Required_VF can give. With no vapour and VFACTOR at 1, VFR
    // is 0 - 1 = -1; with VF at 1 and both liquid factors at 1 it is 1 + 1000 * 1 = 1001.
    assign.Lower(25, &VFR, -1);
    assign.Upper(26, &VFR, 1001);
    props::AssignReal(assign, 27, MWL2, MWW.ptr());
    // Fixed at 1, the efficiencies reduce both the vaporization and the Murphree form to Y = K *
    // X, that is, to plain equilibrium. EFF1 has one value per component for liquid 1; EFF2 is a
    // single value for water in the free-water phase.
    props::SpecEach(assign, 28, *this, EFF1, KZ_SPEC_FIXED);
    props::AssignEach(assign, 29, *this, EFF1, 1.0);
    assign.Spec(30, &EFF2, KZ_SPEC_FIXED);
    assign.Value(31, &EFF2, 1.0);
    // RESID is the last argument of the liquid 1 equilibrium routines. Holding it fixed at 0 makes
    // each of those calls a condition to be met; a free RESID would absorb the mismatch and leave
    // the equilibrium unenforced.
    props::SpecEach(assign, 32, *this, RESID, KZ_SPEC_FIXED);
    props::AssignEach(assign, 33, *this, RESID, 0.0);
    assign.Value(34, &POLYMERPROP, "No");
    // This comes last because it is handed both POLYMERPROP, which has its default only from the
    // statement before, and PROPMODE from statement 11.
    props::AssignRigorousForPolymer(assign, 35, POLYMERPROP, PROPMODE);
}

// The blocks, in the order both walks take them:
//   A  phase fractions, the wide vapour fraction, the free water's molecular
//      weight (always);
//   B  balances, phase existence and the free-water constraint, when the
//      flash is solved by equations, then C (rigorous) or D (local properties);
//   E  otherwise: phase existence, a decanting flash routine and property routines.
void KZ_PROPS_FLASH2W::Equations(frame::EquationWalk& walk) {
    const TWValue& components = props::Components(walk, *this);
    // On a procedure basis this relation is what gives LF1, since the flash binding carries VF and
    // LF2 but not LF1. With VF at 0.3 and LF2 at 0.2, LF1 must be 0.5.
    walk.Equation("Phase_fractions", 16, props::FractionSum(m_phases));
    // Expressions are in prefix form, each operator ahead of its operands. This one reads VFR -
    // ((VF - VFACTOR) + 1000 * L1FACTOR * L2FACTOR). The product means that one missing liquid
    // does not shift VFR: both factors must rise. With VF at 1 and factors of 0.1 and 0.2, VFR is
    // 1 + 1000 * 0.02 = 21.
    walk.Equation("Required_VF", 17,
                  {EOp_Minus, &VFR, EOp_Plus, EOp_Minus, &VF, &VFACTOR, EOp_Times, 1000, EOp_Times, &L1FACTOR,
                   &L2FACTOR});
    walk.Equation(3, 18, {EOp_Minus, MWW.ptr(), &MWL2});
    // The procedure path takes every basis text other than these two, and PROPMODE and EFFTYPE are
    // not consulted on it.
    if (!walk.is(FLASHBASIS, "Equation") && !walk.is(FLASHBASIS, "SmoothEquation")) {
        ProcedureBases(walk, components);
        return;
    }
    Balances(walk, components);
    if (walk.is(PROPMODE, "Rigorous")) {
        RigorousProperties(walk, components);
    } else {
        LocalProperties(walk, components);
    }
}

// Block B. Every component but water is held out of the free water, so the
// constraint runs over the list less the water set: over every component
// when WATERID names none of the list.
void KZ_PROPS_FLASH2W::Balances(frame::EquationWalk& walk, const TWValue& components) {
    // The names bind by position to m_phases, so the order in the header matters here: swapping
    // two entries there would compile and quietly exchange the phases.
    const auto& [vapour, liquid1, liquid2] = m_phases;
    walk.Equation("Enth_constraint", 19, props::EnthalpyBalance(&H, m_phases));
    for (KZ_StringSetIter it(components); it.Next();)
        walk.Equation("Mole_fractions", 19, props::ComponentBalance(Z(it.String()), it.String(), m_phases));
    // Both liquids are compared with the vapour and not with each other, which ties all three
    // phases together with two equations.
    walk.Equation("Equilibrium3", 19, props::SumCondition(components, vapour, liquid1));
    walk.Equation("Equilibrium4", 19, props::SumCondition(components, vapour, liquid2));
    if (walk.is(FLASHBASIS, "Equation")) {
        // The routine form needs ZFACTOR and the extra relation Equilibrium8. The sites are listed
        // as liquid 1, free water, vapour, which is not the order of m_phases.
        const props::ExistenceSite sites[] = {{"Equilibrium5", &liquid1, 357764192},
                                              {"Equilibrium6", &liquid2, 357769120},
                                              {"Equilibrium7", &vapour, 357763968}};
        props::PhaseExistenceCalls(walk, 19, sites, &ZFACTOR, "Equilibrium8");
    } else {
        // The same three relations in smoothed form, with FLASHSMOOTHTOL in place of ZFACTOR. The
        // site numbers are 0 because this form is given no routine call to identify.
        const props::ExistenceSite sites[] = {
            {"Equilibrium5", &liquid1, 0}, {"Equilibrium6", &liquid2, 0}, {"Equilibrium7", &vapour, 0}};
        props::SmoothedPhaseExistence(walk, 19, sites, &FLASHSMOOTHTOL);
    }
    // For a list of Water, A and B this writes -X2(A) = 0 and -X2(B) = 0 and leaves X2(Water) to
    // the other equations.
    const KZ_SetValue others = props::ComponentsBesides(components, props::WaterId(walk, WATERID));
    for (KZ_StringSetIter it(others); it.Next();) walk.Equation("FW_Constraint", 19, {EOp_Negate, X2(it.String())});
}

// Block E: phase existence, the decanting flash of the basis, then the
// properties the flash does not give.
void KZ_PROPS_FLASH2W::ProcedureBases(frame::EquationWalk& walk, const TWValue& components) {
    const auto& [vapour, liquid1, liquid2] = m_phases;
    // The equation names match those in Balances, which cannot clash because a walk goes through
    // one of the two methods, not both. The site numbers differ, so they must not be copied from
    // one to the other.
    const props::ExistenceSite sites[] = {{"Equilibrium5", &liquid1, 357765760},
                                          {"Equilibrium6", &liquid2, 357763856},
                                          {"Equilibrium7", &vapour, 357770016}};
    props::PhaseExistenceCalls(walk, 19, sites, &ZFACTOR, "Equilibrium8");

    const TWValue& segments = walk.value(SEGMENTS);
    // The rows run PH, PV, TV, then T and P given, each with its plain and its polymer call. The
    // class list passed to ProcedureFlash follows the same sequence, so a row moved here must be
    // moved there too.
    static constexpr props::FlashCallNames kFlashes[4] = {{"Proc_flashPH", 357763296, "Proc_flashPHPol", 357764976},
                                                          {"Proc_flashPV", 357765088, "Proc_flashPVPol", 357766432},
                                                          {"Proc_flashTV", 357766096, "Proc_flashTVPol", 357766208},
                                                          {"Proc_flash", 357766656, "Proc_flashPol", 357772144}};
    // The binding is positional. The groups are the state and feed, the option of the plain
    // routines, the three attributes of the polymer routines, the phase compositions, and last the
    // remaining fraction and enthalpies.
    const props::FlashBinding binding{&T, &P, &H, &VF, Each(components, Z), {Var(&RIGOR)},
                                      {Var(&ZMOMC), Each(segments, SFLOWC), Var(&SMOMC)},
                                      {Each(components, Y), Each(components, X1), Each(components, X2)},
                                      {Var(&LF2), Var(&HV), Var(&HL1), Var(&HL2)}};
    // The enthalpy balance is passed as a callable so that the helper can decide, from the basis,
    // whether to write it. A basis that takes H as given has no need of it to find H.
    props::ProcedureFlash(
        walk, 19,
        props::FlashClasses<KZProc_PFLASH3PH, KZProc_PFLASH3PHP, KZProc_PFLASH3PV, KZProc_PFLASH3PVP,
                            KZProc_PFLASH3TV, KZProc_PFLASH3TVP, KZProc_PFLASH3, KZProc_PFLASH3P_MOL>{},
        FLASHBASIS, POLYMERPROP, kFlashes, binding,
        [&] { walk.Equation("Enth_constraint", 19, props::EnthalpyBalance(&H, m_phases)); });
    ProcedureProperties(walk, components);
}

// The flash has already supplied compositions, fractions and phase enthalpies, so only densities,
// molecular weights and K-values remain. No enthalpy routine may be added here without giving HV,
// HL1 or HL2 a second source.
void KZ_PROPS_FLASH2W::ProcedureProperties(frame::EquationWalk& walk, const TWValue& components) {
    ProcedureCall<KZProc_PDENS_MOL_VAP>(walk, "Proc_dens_mol_vap", 19, 357776736,
                                        {Var(&T), Var(&P), Each(components, Y), Var(&RHOV)});
    ProcedureCall<KZProc_PDENS_MOL_WAT>(walk, "Proc_dens_mol_liq2", 19, 357774944, {Var(&T), Var(&P), Var(&RHOL2)});
    // The routines on this path return molar density, so the relation serves to find the mass
    // density RHOML1. It uses MWL1 ahead of the call that yields it, which is fine because these
    // are simultaneous equations and not assignments run in turn.
    walk.Equation("Proc_mole_dens_liq1", 19, props::MolarDensity(&RHOML1, &MWL1, &RHOL1));
    walk.Equation("Proc_mole_dens_liq2", 19, props::MolarDensity(&RHOML2, MWW.ptr(), &RHOL2));
    ProcedureCall<KZProc_PMOLWEIGHT>(walk, "Proc_MW_liq1", 19, 357776848, {Each(components, X1), Var(&MWL1)});
    ProcedureCall<KZProc_PMOLWEIGHT>(walk, "Proc_MW_vap", 19, 357771024, {Each(components, Y), Var(&MWV)});
    if (walk.is(POLYMERPROP, "No")) {
        ProcedureCall<KZProc_PDENS_MOL_LIQ>(walk, "Proc_dens_mol_liq1", 19, 357770912,
                                            {Var(&T), Var(&P), Each(components, X1), Var(&RHOL1)});
        ProcedureCall<KZProc_PKVALUES>(walk, "Proc_kvalues1", 19, 357771920,
                                       {Var(&T), Var(&P), Each(components, X1), Each(components, Y),
                                        Each(components, K1)});
        // K1W and K2W come from one call: water's K-value against liquid 1 and against the free
        // water.
        ProcedureCall<KZProc_PKVALUES_WAT>(walk, "Proc_kvalues2", 19, 357773376,
                                           {Var(&T), Var(&P), Each(components, X1), Each(components, Y), Var(&K1W),
                                            Var(&K2W)});
        return;
    }
    const TWValue& segments = walk.value(SEGMENTS);
    // The polymer calls carry numbers instead of text names, and insert ZMOMC, SFLOWC and SMOMC
    // straight after the liquid composition. In the K-value calls Y therefore follows those three
    // instead of X1.
    ProcedureCall<KZProc_PDENS_MOL_LIQP>(walk, 82, 19, 357770352,
                                         {Var(&T), Var(&P), Each(components, X1), Var(&ZMOMC),
                                          Each(segments, SFLOWC), Var(&SMOMC), Var(&RHOL1)});
    ProcedureCall<KZProc_PKVALUESP_MOL>(walk, 83, 19, 357771808,
                                        {Var(&T), Var(&P), Each(components, X1), Var(&ZMOMC),
                                         Each(segments, SFLOWC), Var(&SMOMC), Each(components, Y),
                                         Each(components, K1)});
    ProcedureCall<KZProc_PKVALUESP_WAT>(walk, 84, 19, 357775952,
                                        {Var(&T), Var(&P), Each(components, X1), Var(&ZMOMC),
                                         Each(segments, SFLOWC), Var(&SMOMC), Each(components, Y), Var(&K1W),
                                         Var(&K2W)});
}

// The water equations run over a one-name set built from WATERID and read
// water's elements; when the list has no such component those elements are
// missing and both walks skip the equation alike.
void KZ_PROPS_FLASH2W::WaterEquilibrium(frame::EquationWalk& walk, const frame::EqnName& name, bool vaporization,
                                        bool productFirst) {
    const TWValue water = props::WaterSet(props::WaterId(walk, WATERID), vaporization ? 2 : 4);
    for (KZ_StringSetIter it(water); it.Next();) {
        const char* w = it.String();
        // The Murphree form ignores productFirst, which has an effect only on the vaporization
        // form.
        if (!vaporization) {
            walk.Equation(name, 19, props::MurphreeRelation(Y(w), YIN(w), &EFF2, &K2W, X2(w)));
            continue;
        }
        // Builds either Y - EFF2 * K2W * X2 or the same with the operands exchanged. Both have the
        // same solution and differ only in the sign of the residual. The product is itself a
        // complete prefix expression, so it has to be inserted whole as one operand of the minus.
        Expr e{EOp_Minus};
        const Expr product = props::EfficiencyProduct(&EFF2, &K2W, X2(w));
        if (!productFirst) e.push_back(Y(w));
        e.insert(e.end(), product.begin(), product.end());
        if (productFirst) e.push_back(Y(w));
        walk.Equation(name, 19, e);
    }
}

// Block C: the full routines; the water equilibrium with the free water as
// equations over the water set.
void KZ_PROPS_FLASH2W::RigorousProperties(frame::EquationWalk& walk, const TWValue& components) {
    ProcedureCall<KZProc_PDENS_MOL_VAP>(walk, "Rig_dens_mol_vap", 19, 357765648,
                                        {Var(&T), Var(&P), Each(components, Y), Var(&RHOV)});
    walk.Equation("Rig_mole_dens_liq1", 19, props::MolarDensity(&RHOML1, &MWL1, &RHOL1));
    walk.Equation("Rig_mole_dens_liq2", 19, props::MolarDensity(&RHOML2, MWW.ptr(), &RHOL2));
    ProcedureCall<KZProc_PMOLWEIGHT>(walk, "Rig_MW_liq1", 19, 357763408, {Each(components, X1), Var(&MWL1)});
    ProcedureCall<KZProc_PMOLWEIGHT>(walk, "Rig_MW_vap", 19, 357768560, {Each(components, Y), Var(&MWV)});
    ProcedureCall<KZProc_PENTH_MOL_VAP>(walk, "Rig_enth_mol_vap", 19, 357767776,
                                        {Var(&T), Var(&P), Each(components, Y), Var(&HV)});
    ProcedureCall<KZProc_PDENS_MOL_WAT>(walk, "Rig_dens_mol_liq2", 19, 357768784, {Var(&T), Var(&P), Var(&RHOL2)});
    ProcedureCall<KZProc_PENTH_MOL_WAT>(walk, "Rig_enth_mol_liq2", 19, 357764864, {Var(&T), Var(&P), Var(&HL2)});
    // Any EFFTYPE other than "Vaporization" is taken as Murphree, here and in LocalProperties.
    const bool vaporization = walk.is(EFFTYPE, "Vaporization");
    if (walk.is(POLYMERPROP, "No")) {
        ProcedureCall<KZProc_PDENS_MOL_LIQ>(walk, "Rig_dens_mol_liq1", 19, 357766992,
                                            {Var(&T), Var(&P), Each(components, X1), Var(&RHOL1)});
        ProcedureCall<KZProc_PENTH_MOL_LIQ>(walk, "Rig_enth_mol_liq1", 19, 357763744,
                                            {Var(&T), Var(&P), Each(components, X1), Var(&HL1)});
        ProcedureCall<KZProc_PKVALUES>(walk, "Rig_kvalues1", 19, 357767888,
                                       {Var(&T), Var(&P), Each(components, X1), Each(components, Y),
                                        Each(components, K1)});
        ProcedureCall<KZProc_PKVALUES_WAT>(walk, "Rig_kvalues2", 19, 357764304,
                                           {Var(&T), Var(&P), Each(components, X1), Each(components, Y), Var(&K1W),
                                            Var(&K2W)});
        if (vaporization) {
            // One call covers liquid 1 for the whole component list. It is not given K1, so the
            // K-values computed just before are reported results here, whereas the polymer branch
            // uses K1 in its equations.
            ProcedureCall<KZProc_PYKX_WAT>(walk, "Rig_Equilibrium1a", 19, 357767328,
                                           {Each(components, Y), Each(components, X1), Each(components, EFF1),
                                            Var(&T), Var(&P), Each(components, RESID)});
            WaterEquilibrium(walk, "Rig_Equilibrium2a", true, true);
        } else {
            ProcedureCall<KZProc_PYKX_MURPHREE_WAT>(walk, "Rig_Equilibrium1b", 19, 357767104,
                                                    {Each(components, Y), Each(components, X1),
                                                     Each(components, EFF1), Each(components, YIN), Var(&T), Var(&P),
                                                     Each(components, RESID)});
            WaterEquilibrium(walk, "Rig_Equilibrium2b", false, false);
        }
        return;
    }
    const TWValue& segments = walk.value(SEGMENTS);
    ProcedureCall<KZProc_PDENS_MOL_LIQP>(walk, 32, 19, 357768000,
                                         {Var(&T), Var(&P), Each(components, X1), Var(&ZMOMC),
                                          Each(segments, SFLOWC), Var(&SMOMC), Var(&RHOL1)});
    ProcedureCall<KZProc_PENTH_MOL_LIQP>(walk, 33, 19, 357764416,
                                         {Var(&T), Var(&P), Each(components, X1), Var(&ZMOMC),
                                          Each(segments, SFLOWC), Var(&SMOMC), Var(&HL1)});
    ProcedureCall<KZProc_PKVALUESP_MOL>(walk, 34, 19, 357767216,
                                        {Var(&T), Var(&P), Each(components, X1), Var(&ZMOMC),
                                         Each(segments, SFLOWC), Var(&SMOMC), Each(components, Y),
                                         Each(components, K1)});
    ProcedureCall<KZProc_PKVALUESP_WAT>(walk, 35, 19, 357768672,
                                        {Var(&T), Var(&P), Each(components, X1), Var(&ZMOMC),
                                         Each(segments, SFLOWC), Var(&SMOMC), Each(components, Y), Var(&K1W),
                                         Var(&K2W)});
    // Every component's equilibrium with liquid 1, water included, from K1.
    for (KZ_StringSetIter it(components); it.Next();) {
        const char* i = it.String();
        // With polymer the equilibrium is written out per component and RESID plays no part. The
        // form is Y - EFF1 * K1 * X1: an efficiency of 1, a K-value of 2 and a liquid fraction of
        // 0.3 give Y = 0.6.
        if (vaporization) {
            Expr e{EOp_Minus, Y(i)};
            const Expr product = props::EfficiencyProduct(EFF1(i), K1(i), X1(i));
            e.insert(e.end(), product.begin(), product.end());
            walk.Equation(36, 19, e);
        } else {
            walk.Equation(38, 19, props::MurphreeRelation(Y(i), YIN(i), EFF1(i), K1(i), X1(i)));
        }
    }
    // The numbers keep each form's pair together: 36 and 37 for vaporization, 38 and 39 for
    // Murphree.
    WaterEquilibrium(walk, vaporization ? 37 : 39, vaporization, false);
}

// Block D: the parameter routine fits the local models; every local routine
// reads them through DSID.
void KZ_PROPS_FLASH2W::LocalProperties(frame::EquationWalk& walk, const TWValue& components) {
    const bool vaporization = walk.is(EFFTYPE, "Vaporization");
    for (KZ_StringSetIter it(components); it.Next();) {
        const char* i = it.String();
        if (vaporization) {
            // Only liquid 1 is handled by these calls, hence the liquid index 1. The constant 0.0
            // stands where the three-phase model passes its liquid lock, so no lock acts in this
            // model.
            ProcedureCall<KZProc_PYKXL>(walk, "Loc_Equilibrium1a", 19, 357764528,
                                        {Var(Y(i)), Var(X1(i)), Var(EFF1(i)), ProcArg::Real(0.0), Var(&T), Var(&P),
                                         ProcArg::Member(it), Var(&DSID), ProcArg::Int(1), Var(RESID(i))});
        } else {
            ProcedureCall<KZProc_PYKX_MURPHREEL>(walk, "Loc_Equilibrium1b", 19, 357763184,
                                                 {Var(Y(i)), Var(X1(i)), Var(EFF1(i)), ProcArg::Real(0.0),
                                                  Var(YIN(i)), Var(&T), Var(&P), ProcArg::Member(it), Var(&DSID),
                                                  ProcArg::Int(1), Var(RESID(i))});
        }
    }
    WaterEquilibrium(walk, vaporization ? "Loc_Equilibrium2a" : "Loc_Equilibrium2b", vaporization, true);
    // DSID, the last argument, is the result; the rest is the current state from which the models
    // are fitted. X2 is not passed, as the free water has no composition to describe.
    ProcedureCall<KZProc_PFLASH2W_PAR>(walk, "Loc_flash2w_par", 19, 357768224,
                                       {Var(&T), Var(&P), Each(components, X1), Each(components, Y), Var(&LF1),
                                        Var(&LF2), Each(components, K1), Var(&K2W), Var(&HL1), Var(&HL2), Var(&HV),
                                        Var(&RHOML1), Var(&RHOML2), Var(&RHOL1), Var(&RHOL2), Var(&RHOV),
                                        Var(&MWL1), Var(&MWV), Var(&DSID)});
    ProcedureCall<KZProc_PENTH_MOL_VAPL>(walk, "Loc_enth_mol_vap", 19, 357768896,
                                         {Var(&T), Var(&P), Each(components, Y), Var(&DSID), Var(&HV)});
    // Unlike the rigorous call, this one takes no Y: the effect of composition on the vapour
    // density enters only through DSID. The same holds for the K-value calls further down.
    ProcedureCall<KZProc_PDENS_MOL_VAPL>(walk, "Loc_dens_mol_vap", 19, 357769232,
                                         {Var(&T), Var(&P), Var(&DSID), Var(&RHOV)});
    ProcedureCall<KZProc_PENTH_MOL_LIQL>(walk, "Loc_enth_mol_liq1", 19, 357764640,
                                         {Var(&T), Each(components, X1), Var(&DSID), ProcArg::Int(1), Var(&HL1)});
    ProcedureCall<KZProc_PDENS_MASS_LIQL>(walk, "Loc_dens_mass_liq1", 19, 357769456,
                                          {Var(&T), Var(&DSID), ProcArg::Int(1), Var(&RHOML1)});
    ProcedureCall<KZProc_PMOLWEIGHTL>(walk, "Loc_molewt_liq1", 19, 357769568,
                                      {Each(components, X1), Var(&DSID), Var(&MWL1)});
    // The direction is the reverse of the rigorous path: the local routine gives the mass density
    // RHOML1, and this relation then gives the molar density RHOL1.
    walk.Equation("Loc_mole_dens_liq1", 19, props::MolarDensity(&RHOML1, &MWL1, &RHOL1));
    ProcedureCall<KZProc_PENTH_MOL_WATL>(walk, "Loc_enth_mol_liq2", 19, 357769680, {Var(&T), Var(&DSID), Var(&HL2)});
    ProcedureCall<KZProc_PDENS_MASS_WATL>(walk, "Loc_dens_mass_liq2", 19, 357765536,
                                          {Var(&T), Var(&DSID), Var(&RHOML2)});
    walk.Equation("Loc_mole_dens_liq2", 19, props::MolarDensity(&RHOML2, MWW.ptr(), &RHOL2));
    ProcedureCall<KZProc_PMOLWEIGHTL>(walk, "Loc_molewt_vap", 19, 357769792,
                                      {Each(components, Y), Var(&DSID), Var(&MWV)});
    ProcedureCall<KZProc_PKVALUESL>(walk, "Loc_kvalues1", 19, 357769904,
                                    {Var(&T), Var(&P), Var(&DSID), ProcArg::Int(1), Each(components, K1)});
    // The local K-value routine for water returns only K2W, so K1W is set equal to water's element
    // of K1, found by the preceding call. Without this equation K1W would have nothing to
    // determine it.
    const TWValue water = props::WaterSet(props::WaterId(walk, WATERID), 1);
    for (KZ_StringSetIter it(water); it.Next();) walk.Equation("Loc_K1W", 19, {EOp_Minus, &K1W, K1(it.String())});
    ProcedureCall<KZProc_PKVALUES_WATL>(walk, "Loc_kvalues2", 19, 357764752,
                                        {Var(&T), Var(&P), Var(&DSID), Var(&K2W)});
}

KZ_MODEL_EXPORTS(PROPS_FLASH2W, KZ_PROPS_FLASH2W);
