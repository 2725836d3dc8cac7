/*
 * Sets up a vapour-liquid flash: array sizes, default statements and the equations and routine
 * calls that tie its variables together. The option texts that Assignments writes are what
 * Equations later branches on: FLASHBASIS chooses between balances solved as equations and a flash
 * routine, PROPMODE between full and local property routines, and POLYMERPROP whether the liquid
 * routines also receive the segment data. The blocks share the model's variables and m_phases,
 * which pairs up the vapour and the liquid. Equations alone decides which blocks run, and the
 * block methods rely on the choices it has already made.
 */
#include "props/flash2.h"

#include "frame/exports.h"

using frame::Each;
using frame::Expr;
using frame::ProcArg;
using frame::ProcedureCall;
using frame::Var;

void KZ_PROPS_FLASH2::SizeArrays() {
    for (auto* array : {&X, &Y, &Z, &YIN}) array->SetDim(ComponentList());
    EFF.SetDim(ComponentList());
    RESID.SetDim(ComponentList());
    K.SetDim(ComponentList());
    // The one array indexed by segments instead of components, so its size follows SEGMENTS, which
    // statement 29 fills from the component list's option.
    SFLOWC.SetDim(SEGMENTS);
}

void KZ_PROPS_FLASH2::Assignments(frame::Assign& assign) {
    // Order matters throughout this method: the globals get their defaults before the model's own
    // options copy them, and the limits are set in statements 5 to 8 before 14 to 17 read them
    // back as bounds. A new statement must keep each source ahead of its reader and needs a number
    // of its own.
    props::AssignFlashGlobals(assign, *this);
    const props::Limits limits{P_MAX, P_MIN, T_MAX, T_MIN};
    props::AssignLimitDefaults(assign, 5, limits);
    props::AssignText(assign, 9, PROPMODE, GLOBALPROPMODE.ptr());
    assign.Value(10, &EFFTYPE, "Vaporization");
    props::AssignText(assign, 11, FLASHBASIS, GLOBALFLASHBASIS.ptr());
    props::AssignText(assign, 12, PROPDAMPING, GLOBALPROPDAMPING.ptr());
    props::AssignReal(assign, 13, FLASHSMOOTHTOL, GLOBALFLASHSMOOTHTOL.ptr());
    props::AssignBounds(assign, 14, limits, T, P);
    props::AssignEvenComposition(assign, 18, *this, X);
    props::AssignEvenComposition(assign, 19, *this, Y);
    props::AssignEvenComposition(assign, 20, *this, Z);
    // VFR may leave the physical range 0 to 1 by one unit on either side, which gives it room to
    // show how far the state lies beyond a phase boundary.
    assign.Lower(21, &VFR, -1);
    assign.Upper(22, &VFR, 2);
    // Efficiencies and residuals are inputs, not unknowns: both are fixed, at 1 and 0, so that by
    // default they do not alter the equilibrium relations they are passed to.
    props::SpecEach(assign, 23, *this, EFF, KZ_SPEC_FIXED);
    props::AssignEach(assign, 24, *this, EFF, 1.0);
    props::AssignEvenComposition(assign, 25, *this, YIN);
    props::SpecEach(assign, 26, *this, RESID, KZ_SPEC_FIXED);
    props::AssignEach(assign, 27, *this, RESID, 0.0);
    assign.Value(28, &POLYMERPROP, "No");
    assign.Value(29, &SEGMENTS, props::SegmentsOption(*this));
    // The same text that the PFLASH2 row in props/arrays.h is matched on; here it is also an
    // argument of the rigorous equilibrium routines.
    assign.Value(30, &VALIDPHASES, "Vapor-Liquid");
    // Must follow statement 28, because it reads POLYMERPROP back. With the default "No" it does
    // nothing and PROPMODE keeps the value from statement 9.
    props::AssignRigorousForPolymer(assign, 31, POLYMERPROP, PROPMODE);
}

// The blocks, in the order both walks take them:
//   A  phase fractions and the wide vapour fraction (always);
//   B  balances and phase existence, when the flash is solved by equations,
//      then C (rigorous properties) or D (local properties);
//   E  otherwise: phase existence, a flash routine and property routines.
void KZ_PROPS_FLASH2::Equations(frame::EquationWalk& walk) {
    const TWValue& components = props::Components(walk, *this);
    walk.Equation("Phase_fractions", 13, props::FractionSum(m_phases));
    // Reads as VFR - ((VF - VFACTOR) + LFACTOR), so VFR equals VF while both factors are 0. With
    // VF 1 and LFACTOR 0.3, the liquid being absent, VFR is 1.3; with VF 0 and VFACTOR 0.2 it is
    // -0.2.
    walk.Equation("Required_VF", 14, {EOp_Minus, &VFR, EOp_Plus, EOp_Minus, &VF, &VFACTOR, &LFACTOR});
    // Only these two texts select the equation form; every other value of FLASHBASIS goes to the
    // flash routines, which makes that the fallback for a text not listed here.
    if (!walk.is(FLASHBASIS, "Equation") && !walk.is(FLASHBASIS, "SmoothEquation")) {
        ProcedureBases(walk, components);
        return;
    }
    Balances(walk, components);
    // Both property blocks complete the same balances, so exactly one of them may run. Any
    // PROPMODE other than "Rigorous" takes the local one.
    if (walk.is(PROPMODE, "Rigorous")) {
        RigorousProperties(walk, components);
    } else {
        LocalProperties(walk, components);
    }
}

// Block B: energy and component balances, the sum condition, phase existence.
void KZ_PROPS_FLASH2::Balances(frame::EquationWalk& walk, const TWValue& components) {
    // Binds by position: m_phases has to hold the vapour first and the liquid second, or the sum
    // condition and the existence sites below would swap phases.
    const auto& [vapour, liquid] = m_phases;
    walk.Equation("Enth_constraint", 15, props::EnthalpyBalance(&H, m_phases));
    for (KZ_StringSetIter it(components); it.Next();)
        walk.Equation("Comp_constraint", 15, props::ComponentBalance(Z(it.String()), it.String(), m_phases));
    walk.Equation("Equilibrium2", 15, props::SumCondition(components, vapour, liquid));
    // Equations lets only two bases through to this method, so the else arm means
    // "SmoothEquation". That arm needs FLASHSMOOTHTOL for its smoothing, while the "Equation" arm
    // works through routine calls and ZFACTOR.
    if (walk.is(FLASHBASIS, "Equation")) {
        const props::ExistenceSite sites[] = {{"Equilibrium3", &liquid, 355512976}, {"Equilibrium4", &vapour, 355513088}};
        props::PhaseExistenceCalls(walk, 15, sites, &ZFACTOR, "Equilibrium5");
    } else {
        const props::ExistenceSite sites[] = {{"Equilibrium3", &liquid, 0}, {"Equilibrium4", &vapour, 0}};
        props::SmoothedPhaseExistence(walk, 15, sites, &FLASHSMOOTHTOL);
    }
}

// Block E: the flash routine that FLASHBASIS and POLYMERPROP choose, with the
// property routines the flash does not cover.
void KZ_PROPS_FLASH2::ProcedureBases(frame::EquationWalk& walk, const TWValue& components) {
    const auto& [vapour, liquid] = m_phases;
    const props::ExistenceSite sites[] = {{"Equilibrium3", &liquid, 355520144}, {"Equilibrium4", &vapour, 355517680}};
    props::PhaseExistenceCalls(walk, 15, sites, &ZFACTOR, "Equilibrium5");

    const TWValue& segments = walk.value(SEGMENTS);
    // Each row holds the plain routine and then its polymer counterpart, and the rows run in the
    // same order as the class pairs given to FlashClasses below. The two lists match by position,
    // so a row and its pair of classes have to move together.
    static constexpr props::FlashCallNames kFlashes[4] = {{"Proc_flashPH", 355517008, "Proc_flashPHPol", 355522720},
                                                          {"Proc_flashPV", 355522160, "Proc_flashPVOL", 355522048},
                                                          {"Proc_flashTV", 355516336, "Proc_flashTVOL", 355516448},
                                                          {"Proc_flash", 355517904, "Proc_flashPol", 355516560}};
    // The phase lists put the vapour first: Y goes with HV and X with HL. The braces are
    // positional, so the empty list has to stay in its place.
    const props::FlashBinding binding{&T, &P, &H, &VF, Each(components, Z), {},
                                      {Var(&ZMOMC), Each(segments, SFLOWC), Var(&SMOMC)},
                                      {Each(components, Y), Each(components, X)}, {Var(&HV), Var(&HL)}};
    props::ProcedureFlash(
        walk, 15,
        props::FlashClasses<KZProc_PFLASHPH, KZProc_PFLASHPHP, KZProc_PFLASHPV, KZProc_PFLASHPVP, KZProc_PFLASHTV,
                            KZProc_PFLASHTVP, KZProc_PFLASH, KZProc_PFLASHP_MOL>{},
        FLASHBASIS, POLYMERPROP, kFlashes, binding,
        [&] { walk.Equation("Enth_constraint", 15, props::EnthalpyBalance(&H, m_phases)); });

    // The binding above carries no densities, molecular weights or K-values, so the calls from
    // here on supply them. POLYMERPROP affects only the liquid density and the K-values; the
    // vapour density and both molecular weights are the same for either setting.
    if (walk.is(POLYMERPROP, "No")) {
        ProcedureCall<KZProc_PDENS_MOL_LIQ>(walk, "Proc_dens_mol_liq", 15, 355520704,
                                            {Var(&T), Var(&P), Each(components, X), Var(&RHOL)});
        ProcedureCall<KZProc_PKVALUES>(walk, "Proc_kvalues", 15, 355518016,
                                       {Var(&T), Var(&P), Each(components, X), Each(components, Y), Each(components, K)});
    } else {
        ProcedureCall<KZProc_PDENS_MOL_LIQP>(walk, "Proc_dens_mol_liqPol", 15, 355518464,
                                             {Var(&T), Var(&P), Each(components, X), Var(&ZMOMC),
                                              Each(segments, SFLOWC), Var(&SMOMC), Var(&RHOL)});
        ProcedureCall<KZProc_PKVALUESP_MOL>(walk, "Proc_kvaluesPol", 15, 355521376,
                                            {Var(&T), Var(&P), Each(components, X), Var(&ZMOMC),
                                             Each(segments, SFLOWC), Var(&SMOMC), Each(components, Y),
                                             Each(components, K)});
    }
    ProcedureCall<KZProc_PDENS_MOL_VAP>(walk, "Proc_dens_mol_vap", 15, 355516784,
                                        {Var(&T), Var(&P), Each(components, Y), Var(&RHOV)});
    // Gives the mass density from the molar one: RHOL 10 and MWL 50 make RHOML 500. MWL itself
    // comes from the call that follows.
    walk.Equation("Proc_mole_dens_liq", 15, props::MolarDensity(&RHOML, &MWL, &RHOL));
    ProcedureCall<KZProc_PMOLWEIGHT>(walk, "Proc_MW_liq", 15, 355517344, {Each(components, X), Var(&MWL)});
    ProcedureCall<KZProc_PMOLWEIGHT>(walk, "Proc_MW_vap", 15, 355521488, {Each(components, Y), Var(&MWV)});
}

// Block C: every property and the equilibrium from the full routines.
void KZ_PROPS_FLASH2::RigorousProperties(frame::EquationWalk& walk, const TWValue& components) {
    ProcedureCall<KZProc_PENTH_MOL_VAP>(walk, "Rig_enth_mol_vap", 15, 355510512,
                                        {Var(&T), Var(&P), Each(components, Y), Var(&HV)});
    ProcedureCall<KZProc_PDENS_MOL_VAP>(walk, "Rig_dens_mol_vap", 15, 355514096,
                                        {Var(&T), Var(&P), Each(components, Y), Var(&RHOV)});
    walk.Equation("Rig_mole_dens_liq", 15, props::MolarDensity(&RHOML, &MWL, &RHOL));
    ProcedureCall<KZProc_PMOLWEIGHT>(walk, "Rig_MW_liq", 15, 355512304, {Each(components, X), Var(&MWL)});
    ProcedureCall<KZProc_PMOLWEIGHT>(walk, "Rig_MW_vap", 15, 355513648, {Each(components, Y), Var(&MWV)});
    // Read ahead of the polymer split because both arms choose their equilibrium form by it. Any
    // text other than "Vaporization" means the Murphree form.
    const bool vaporization = walk.is(EFFTYPE, "Vaporization");
    if (walk.is(POLYMERPROP, "No")) {
        ProcedureCall<KZProc_PENTH_MOL_LIQ>(walk, "Rig_enth_mol_liq", 15, 355513312,
                                            {Var(&T), Var(&P), Each(components, X), Var(&HL)});
        ProcedureCall<KZProc_PDENS_MOL_LIQ>(walk, "Rig_dens_mol_liq", 15, 355513760,
                                            {Var(&T), Var(&P), Each(components, X), Var(&RHOL)});
        if (vaporization) {
            ProcedureCall<KZProc_PYKX>(walk, "Rig_Equilibrium1a", 15, 355514208,
                                       {Each(components, Y), Each(components, X), Each(components, EFF),
                                        ProcArg::Real(0.0), Var(&T), Var(&P), Var(&VALIDPHASES),
                                        Each(components, RESID)});
        } else {
            // Unlike the vaporization form, this one also needs YIN, placed between the constant
            // 0.0 and T; arguments are matched by position.
            ProcedureCall<KZProc_PYKX_MURPHREE>(walk, "Rig_Equilibrium1b", 15, 355515440,
                                                {Each(components, Y), Each(components, X), Each(components, EFF),
                                                 ProcArg::Real(0.0), Each(components, YIN), Var(&T), Var(&P),
                                                 Var(&VALIDPHASES), Each(components, RESID)});
        }
        // Ends the non-polymer arm, so everything below may count on POLYMERPROP being something
        // other than "No".
        return;
    }
    const TWValue& segments = walk.value(SEGMENTS);
    ProcedureCall<KZProc_PENTH_MOL_LIQP>(walk, 20, 15, 355514320,
                                         {Var(&T), Var(&P), Each(components, X), Var(&ZMOMC),
                                          Each(segments, SFLOWC), Var(&SMOMC), Var(&HL)});
    ProcedureCall<KZProc_PDENS_MOL_LIQP>(walk, 21, 15, 355514656,
                                         {Var(&T), Var(&P), Each(components, X), Var(&ZMOMC),
                                          Each(segments, SFLOWC), Var(&SMOMC), Var(&RHOL)});
    // The non-polymer arm above has no such call. Here K must be tied to a routine, because the
    // Murphree relation at the end of the method uses it as a variable.
    ProcedureCall<KZProc_PKVALUESP_MOL>(walk, 22, 15, 355514768,
                                        {Var(&T), Var(&P), Each(components, X), Var(&ZMOMC),
                                         Each(segments, SFLOWC), Var(&SMOMC), Each(components, Y),
                                         Each(components, K)});
    if (vaporization) {
        ProcedureCall<KZProc_PYKXP>(walk, "Rig_Equilibrium1a", 15, 355508720,
                                    {Each(components, Y), Each(components, X), Each(components, EFF),
                                     ProcArg::Real(0.0), Var(&T), Var(&P), Var(&ZMOMC), Each(segments, SFLOWC),
                                     Var(&SMOMC), Var(&VALIDPHASES), Each(components, RESID)});
        return;
    }
    // The Murphree relation of the polymer arm, from the K-values above.
    for (KZ_StringSetIter it(components); it.Next();) {
        const char* i = it.String();
        walk.Equation("Rig_Equilibrium1b", 15, props::MurphreeRelation(Y(i), YIN(i), EFF(i), K(i), X(i)));
    }
}

// Block D: a parameter routine fits local models at the current state and
// hands them on through DSID to the local routines.
void KZ_PROPS_FLASH2::LocalProperties(frame::EquationWalk& walk, const TWValue& components) {
    // Every text except "Off" counts as damped. The flag picks the call's number and is also
    // passed to the routine as 1 or 0, so the two have to agree.
    const bool damped = !walk.is(PROPDAMPING, "Off");
    // Comes ahead of the other calls because each of them takes DSID, the last argument here.
    ProcedureCall<KZProc_PFLASH2_PAR>(walk, "Loc_flash2_par", 15, damped ? 355516896 : 355509616,
                                      {Var(&T), Var(&P), Each(components, X), Each(components, Y), Var(&LF),
                                       Each(components, K), Var(&HL), Var(&HV), Var(&RHOML), Var(&RHOV), Var(&MWL),
                                       Var(&MWV), ProcArg::Int(damped ? 1 : 0), Var(&DSID)});
    const bool vaporization = walk.is(EFFTYPE, "Vaporization");
    // The local equilibrium routines work on one component at a time, with the member argument
    // telling them which, so three components make three calls. The rigorous forms pass whole
    // arrays in a single call.
    for (KZ_StringSetIter it(components); it.Next();) {
        const char* i = it.String();
        if (vaporization) {
            ProcedureCall<KZProc_PYKXL>(walk, "Loc_Equilibrium1a", 15, 355520928,
                                        {Var(Y(i)), Var(X(i)), Var(EFF(i)), ProcArg::Real(0.0), Var(&T), Var(&P),
                                         ProcArg::Member(it), Var(&DSID), ProcArg::Int(1), Var(RESID(i))});
        } else {
            ProcedureCall<KZProc_PYKX_MURPHREEL>(walk, "Loc_Equilibrium1b", 15, 355520368,
                                                 {Var(Y(i)), Var(X(i)), Var(EFF(i)), ProcArg::Real(0.0),
                                                  Var(YIN(i)), Var(&T), Var(&P), ProcArg::Member(it), Var(&DSID),
                                                  ProcArg::Int(1), Var(RESID(i))});
        }
    }
    ProcedureCall<KZProc_PENTH_MOL_VAPL>(walk, "Loc_enth_mol_vap", 15, 355521600,
                                         {Var(&T), Var(&P), Each(components, Y), Var(&DSID), Var(&HV)});
    // Takes no composition, unlike its rigorous counterpart: any influence of Y on RHOV has to
    // come through DSID. The same holds for the liquid mass density and X.
    ProcedureCall<KZProc_PDENS_MOL_VAPL>(walk, "Loc_dens_mol_vap", 15, 355522832,
                                         {Var(&T), Var(&P), Var(&DSID), Var(&RHOV)});
    ProcedureCall<KZProc_PENTH_MOL_LIQL>(walk, "Loc_enth_mol_liq", 15, 355521040,
                                         {Var(&T), Each(components, X), Var(&DSID), ProcArg::Int(1), Var(&HL)});
    ProcedureCall<KZProc_PDENS_MASS_LIQL>(walk, "Loc_dens_mass_liq", 15, 355522608,
                                          {Var(&T), Var(&DSID), ProcArg::Int(1), Var(&RHOML)});
    ProcedureCall<KZProc_PMOLWEIGHTL>(walk, "Loc_MW_liq1", 15, 355517792,
                                      {Each(components, X), Var(&DSID), Var(&MWL)});
    // The same equation as in the other blocks, used in the opposite direction: the local routines
    // supply RHOML and MWL, and RHOL follows. RHOML 800 and MWL 40 give RHOL 20.
    walk.Equation("Loc_mole_dens_liq", 15, props::MolarDensity(&RHOML, &MWL, &RHOL));
    ProcedureCall<KZProc_PMOLWEIGHTL>(walk, "Loc_MW_vap", 15, 355516672,
                                      {Each(components, Y), Var(&DSID), Var(&MWV)});
    // Ties the K variables to the local models. The local equilibrium calls above do not take K as
    // an argument, but the parameter routine does, so K still needs its own relation here.
    ProcedureCall<KZProc_PKVALUESL>(walk, "Loc_kvalues1", 15, 355521152,
                                    {Var(&T), Var(&P), Var(&DSID), ProcArg::Int(1), Each(components, K)});
}

KZ_MODEL_EXPORTS(PROPS_FLASH2, KZ_PROPS_FLASH2);
