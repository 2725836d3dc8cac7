// The three-phase flash's equations, in the order the host receives them:
//   1. the frame: phase fractions and the required vapour fraction;
//   2. an equation basis ("Equation", "SmoothEquation"): the balances and the
//      phase-existence relations, then
//      3. rigorous mode: the liquid locks (coefficient routine or zero), the
//         vapour properties, molar densities and molecular weights, and
//      4. the liquid properties, K-values and equilibrium relations;
//      5. or local mode: the coefficient routine and the local models;
//   6. any other basis: the phase-existence relations and one flash routine,
//      7. then the densities, K-values and molecular weights.
#include "props/flash3.h"

#include <array>

#include "frame/exports.h"

using frame::Each;
using frame::Expr;
using frame::ProcArg;
using frame::ProcedureCall;
using frame::Var;
using props::MolarDensity;

namespace {
// These go in as the second argument of each equation and call: one value for the phase fractions,
// one for the required vapour fraction, and a shared one for everything after them.
constexpr int kFractions = 20;
constexpr int kRequiredVF = 21;
constexpr int kBlocks = 22;
}  // namespace

void KZ_PROPS_FLASH3::SizeArrays() {
    // KEYCOMPSA has its own internal index set, not the component list. Assignments fills that set
    // from KEYCOMPS, so its size follows the chosen key components.
    KEYCOMPSA.SetDim(KZ_KEYCOMPSA_SET1);
    for (auto* array : {&X1, &X2, &Y, &Z}) array->SetDim(ComponentList());
    EFF1.SetDim(ComponentList());
    EFF2.SetDim(ComponentList());
    YIN.SetDim(ComponentList());
    RESID.SetDim(ComponentList());
    K1.SetDim(ComponentList());
    K2.SetDim(ComponentList());
    SFLOWC.SetDim(SEGMENTS);
}

void KZ_PROPS_FLASH3::Assignments(frame::Assign& assign) {
    // These globals need their defaults before the loop, where PROPMODE, FLASHBASIS, PROPDAMPING,
    // FLASHSMOOTHTOL and LLSTABILITYCHECK are each filled from the global of the same name.
    assign.Value(1, GLOBALFLASHBASIS.ptr(), "Equation");
    assign.Value(2, GLOBALFLASHSMOOTHTOL.ptr(), 1e-6);
    assign.Value(3, GLOBALLLSTABILITYCHECK.ptr(), "On");
    assign.Value(4, GLOBALPROPDAMPING.ptr(), "Off");
    assign.Value(5, GLOBALPROPMODE.ptr(), "Rigorous");
    const props::Limits limits{P_MAX, P_MIN, T_MAX, T_MIN};
    props::AssignLimitDefaults(assign, 6, limits);
    // Two sweeps: the key-component index set is initialised at the top of
    // each, so the second sees KEYCOMPS as the first sweep left it.
    for (int sweep = 0; sweep < 2; ++sweep) {
        // This set is built under number 10, between the limits, which take 6 to 9, and the first
        // assignment of the loop, 11.
        const KZ_Value keys(props::KeyComponentSet(KEYCOMPS.v()), assign.b(), assign.a(), 10);
        InitialiseInternalIndexSet(KZ_KEYCOMPSA_SET1, keys, sweep);
        // The second pass only refreshes the index set. The full course is therefore initialise,
        // assign everything once, initialise again; without the break, every default would be
        // assigned twice.
        if (sweep == 1) break;
        props::AssignText(assign, 11, PROPMODE, GLOBALPROPMODE.ptr());
        assign.Value(12, &EFFTYPE, "Vaporization");
        props::AssignText(assign, 13, FLASHBASIS, GLOBALFLASHBASIS.ptr());
        assign.Value(14, &RIGOR, "FULL");
        props::AssignText(assign, 15, PROPDAMPING, GLOBALPROPDAMPING.ptr());
        props::AssignReal(assign, 16, FLASHSMOOTHTOL, GLOBALFLASHSMOOTHTOL.ptr());
        props::AssignText(assign, 17, LLSTABILITYCHECK, GLOBALLLSTABILITYCHECK.ptr());
        // By default there are no key components, in which case the next loop assigns nothing.
        // With KEYCOMPS holding A and B, it sets KEYCOMPSA(A) to "A" and KEYCOMPSA(B) to "B", so
        // each element holds its own name for the routines to read.
        assign.Value(18, &KEYCOMPS, KZ_SetValue());
        for (const std::string& k : KEYCOMPS.v().Members()) assign.Value(19, KEYCOMPSA(k.c_str()), k.c_str());
        assign.Value(20, &VALIDPHASES, "Vapor-Liquid-Liquid");
        props::AssignBounds(assign, 21, limits, T, P);
        props::AssignEvenComposition(assign, 25, *this, X1);
        props::AssignEvenComposition(assign, 26, *this, X2);
        props::AssignEvenComposition(assign, 27, *this, Y);
        props::AssignEvenComposition(assign, 28, *this, Z);
        // The range matches Required_VF: -1 when VF is 0 and VFACTOR is 1, and 1001 when VF and
        // both liquid factors are 1.
        assign.Lower(29, &VFR, -1);
        assign.Upper(30, &VFR, 1001);
        const TWValue& components = ComponentList().v();
        // Each statement number has a loop of its own, so that one statement is finished for all
        // components before the next begins. Both liquids have a full efficiency array in this
        // model, and a fixed value of 1 means plain equilibrium.
        for (KZ_StringSetIter it(components); it.Next();) assign.Spec(31, EFF1(it.v()), KZ_SPEC_FIXED);
        for (KZ_StringSetIter it(components); it.Next();) assign.Value(32, EFF1(it.v()), 1.0);
        for (KZ_StringSetIter it(components); it.Next();) assign.Spec(33, EFF2(it.v()), KZ_SPEC_FIXED);
        for (KZ_StringSetIter it(components); it.Next();) assign.Value(34, EFF2(it.v()), 1.0);
        // One RESID per component serves the equilibrium calls of both liquids. It has to stay
        // fixed at 0 for both conditions to hold; if it were freed, the two liquids would share
        // the same mismatch.
        for (KZ_StringSetIter it(components); it.Next();) assign.Spec(35, RESID(it.v()), KZ_SPEC_FIXED);
        for (KZ_StringSetIter it(components); it.Next();) assign.Value(36, RESID(it.v()), 0.0);
        assign.Value(37, &POLYMERPROP, "No");
        // This needs POLYMERPROP and PROPMODE to have their defaults already, so it closes the
        // list.
        props::AssignRigorousForPolymer(assign, 38, POLYMERPROP, PROPMODE);
    }
}

void KZ_PROPS_FLASH3::Equations(frame::EquationWalk& walk) {
    const TWValue& components = props::Components(walk, *this);
    // The same function builds the index set in Assignments, so the keys walked here are the ones
    // for which KEYCOMPSA has elements.
    const KZ_SetValue keys = props::KeyComponentSet(walk.value(KEYCOMPS));
    // Reads 1 - (VF + LF1 + LF2). The flash routines are handed VF and LF2 but not LF1, so on
    // those bases this equation supplies LF1: 0.5 when VF is 0.3 and LF2 is 0.2.
    walk.Equation("Phase_fractions", kFractions, {EOp_Minus, 1.0, EOp_Plus, EOp_Plus, &VF, &LF1, &LF2});
    // VFR reads the phase present: VF when all are, shifted when a phase factor rises.
    walk.Equation("Required_VF", kRequiredVF,
                  {EOp_Minus, &VFR, EOp_Plus, EOp_Minus, &VF, &VFACTOR, EOp_Times, 1000, EOp_Times, &L1FACTOR,
                   &L2FACTOR});
    // The two equation bases must return before the procedure calls, since both paths determine
    // the same compositions and fractions.
    if (walk.is(FLASHBASIS, "Equation") || walk.is(FLASHBASIS, "SmoothEquation")) {
        EquationBalances(walk, components);
        if (walk.is(PROPMODE, "Rigorous")) {
            RigorousLocksAndVapour(walk, components, keys);
            RigorousLiquids(walk, components);
        } else {
            LocalProperties(walk, components, keys);
        }
        return;
    }
    ProcedureFlash(walk, components, keys);
    ProcedureProperties(walk, components);
}

// The enthalpy balance over the three phases.
static Expr EnthalpyBalance(KZ_PROPS_FLASH3& m) {
    // Reads H - (VF * HV + LF1 * HL1 + LF2 * HL2). Fractions of 0.5, 0.3 and 0.2 with enthalpies
    // of 40, 10 and 5 give H = 20 + 3 + 1 = 24. A phase with zero fraction drops out, whatever its
    // enthalpy.
    return {EOp_Minus, &m.H, EOp_Plus, EOp_Plus, EOp_Times, &m.VF, &m.HV, EOp_Times, &m.LF1, &m.HL1,
            EOp_Times, &m.LF2, &m.HL2};
}

// Balances of the equation basis; the phase-existence relations by routine
// ("Equation") or smoothed ("SmoothEquation").
void KZ_PROPS_FLASH3::EquationBalances(frame::EquationWalk& walk, const TWValue& components) {
    walk.Equation("Enth_constraint", kBlocks, EnthalpyBalance(*this));
    for (KZ_StringSetIter it(components); it.Next();) {
        const char* i = it.String();
        // Reads Z - (VF * Y + LF1 * X1 + LF2 * X2) for one component. With fractions 0.5, 0.3, 0.2
        // and mole fractions 0.6, 0.2, 0.1, the feed holds 0.3 + 0.06 + 0.02 = 0.38.
        walk.Equation("Comp_constraint", kBlocks,
                      {EOp_Minus, Z(i), EOp_Plus, EOp_Plus, EOp_Times, &VF, Y(i), EOp_Times, &LF1, X1(i),
                       EOp_Times, &LF2, X2(i)});
    }
    // Gives the sum of a composition as an expression fragment that can stand as one operand
    // inside a larger prefix expression.
    const auto sum = [&components](props::Composition& x) {
        return frame::SumOver(components, [&x](const char* i) { return Expr{x(i)}; });
    };
    // Reads (VFACTOR + sum of Y) - (L1FACTOR + sum of X1). With both phases present the factors
    // are 0 and the sums agree. When a phase vanishes its fractions may add up to less than 1 and
    // its factor fills the gap: a Y sum of 0.8 against an X1 sum of 1 needs VFACTOR = 0.2.
    walk.Equation("Equilibrium3", kBlocks,
                  {EOp_Minus, EOp_Plus, &VFACTOR, sum(Y), EOp_Plus, &L1FACTOR, sum(X1)});
    walk.Equation("Equilibrium4", kBlocks,
                  {EOp_Minus, EOp_Plus, &VFACTOR, sum(Y), EOp_Plus, &L2FACTOR, sum(X2)});
    if (walk.is(FLASHBASIS, "Equation")) {
        // The sites are in the order PhaseExistence reads them: liquid 1, liquid 2, vapour.
        PhaseExistence(walk, {357725440, 357723648, 357721856});
        return;
    }
    // The smoothed relations link each factor to its phase fraction directly, so neither ZFACTOR
    // nor Equilibrium8 appears on this path.
    walk.Equation("Equilibrium5", kBlocks, props::SmoothedFactor(&L1FACTOR, &LF1, &FLASHSMOOTHTOL));
    walk.Equation("Equilibrium6", kBlocks, props::SmoothedFactor(&L2FACTOR, &LF2, &FLASHSMOOTHTOL));
    walk.Equation("Equilibrium7", kBlocks, props::SmoothedFactor(&VFACTOR, &VF, &FLASHSMOOTHTOL));
}

// Each phase present or its factor up: the phase-existence routine of
// liquid 1, liquid 2 and the vapour equal to ZFACTOR, which is 1.
void KZ_PROPS_FLASH3::PhaseExistence(frame::EquationWalk& walk, const std::array<std::int32_t, 3>& sites) {
    ProcedureCall<KZProc_PPHASEFAC>(walk, "Equilibrium5", kBlocks, sites[0],
                                    {Var(&LF1), Var(&L1FACTOR), Var(&ZFACTOR)});
    ProcedureCall<KZProc_PPHASEFAC>(walk, "Equilibrium6", kBlocks, sites[1],
                                    {Var(&LF2), Var(&L2FACTOR), Var(&ZFACTOR)});
    ProcedureCall<KZProc_PPHASEFAC>(walk, "Equilibrium7", kBlocks, sites[2],
                                    {Var(&VF), Var(&VFACTOR), Var(&ZFACTOR)});
    walk.Equation("Equilibrium8", kBlocks, {EOp_Plus, -1.0, &ZFACTOR});
}

// The coefficient routine: DSID and the liquid locks from the whole state,
// undamped (integer 0) when PROPDAMPING is "Off", else damped (1).
void KZ_PROPS_FLASH3::CoefficientCall(frame::EquationWalk& walk, const TWValue& components, const TWValue& keys,
                                      std::int32_t undampedSite, std::int32_t dampedSite) {
    // The flag picks the call site as well as the integer argument, so the two must be chosen
    // together. The rigorous and the local caller each bring their own pair of sites, while the
    // equation name is the same for both.
    const bool undamped = walk.is(PROPDAMPING, "Off");
    // The last three arguments, DSID, LOCK1 and LOCK2, are the results. The key components are
    // passed by their own set and not by the component list, and may be none at all.
    ProcedureCall<KZProc_PFLASH3KC_PAR>(
        walk, "Loc_flash3_par", kBlocks, undamped ? undampedSite : dampedSite,
        {Var(&T), Var(&P), Each(components, X1), Each(components, X2), Each(components, Y), Var(&LF1), Var(&LF2),
         Each(components, K1), Each(components, K2), Var(&HL1), Var(&HL2), Var(&HV), Var(&RHOML1), Var(&RHOML2),
         Var(&RHOL1), Var(&RHOL2), Var(&RHOV), Var(&MWL1), Var(&MWL2), Var(&MWV), ProcArg::Int(undamped ? 0 : 1),
         Var(&LIQIDMETHOD), Each(keys, KEYCOMPSA), Var(&DSID), Var(&LOCK1), Var(&LOCK2)});
}

// Rigorous mode, first half: locks computed when the stability check is on
// (never with polymer), else held at zero; vapour properties, the liquids'
// molar densities and the three molecular weights.
void KZ_PROPS_FLASH3::RigorousLocksAndVapour(frame::EquationWalk& walk, const TWValue& components,
                                             const TWValue& keys) {
    // Either branch determines both locks, which the equilibrium relations of the liquids go on to
    // use. Dropping the two zero equations would leave LOCK1 and LOCK2 undetermined whenever the
    // routine is not called.
    if (walk.is(POLYMERPROP, "No") && walk.is(LLSTABILITYCHECK, "On")) {
        CoefficientCall(walk, components, keys, 357724432, 357722416);
    } else {
        walk.Equation(16, kBlocks, {EOp_Negate, &LOCK1});
        walk.Equation(17, kBlocks, {EOp_Negate, &LOCK2});
    }
    ProcedureCall<KZProc_PENTH_MOL_VAP>(walk, "Rig_enth_mol_vap", kBlocks, 357724544,
                                        {Var(&T), Var(&P), Each(components, Y), Var(&HV)});
    ProcedureCall<KZProc_PDENS_MOL_VAP>(walk, "Rig_dens_mol_vap", kBlocks, 357723760,
                                        {Var(&T), Var(&P), Each(components, Y), Var(&RHOV)});
    // RHOL1 and RHOL2 come from the density routines in RigorousLiquids, so these relations yield
    // the mass densities. A molar density of 50 with a molecular weight of 18 corresponds to a
    // mass density of 900.
    walk.Equation("Rig_mole_dens_liq1", kBlocks, MolarDensity(&RHOML1, &MWL1, &RHOL1));
    walk.Equation("Rig_mole_dens_liq2", kBlocks, MolarDensity(&RHOML2, &MWL2, &RHOL2));
    ProcedureCall<KZProc_PMOLWEIGHT>(walk, "Rig_MW_liq1", kBlocks, 357725664, {Each(components, X1), Var(&MWL1)});
    ProcedureCall<KZProc_PMOLWEIGHT>(walk, "Rig_MW_liq2", kBlocks, 357727120, {Each(components, X2), Var(&MWL2)});
    ProcedureCall<KZProc_PMOLWEIGHT>(walk, "Rig_MW_vap", kBlocks, 357726448, {Each(components, Y), Var(&MWV)});
}

// A liquid's enthalpy or molar density, from T, P and its composition, with
// the polymer attributes when POLYMERPROP is not "No".
template <class Plain, class Polymer>
void KZ_PROPS_FLASH3::LiquidProperty(frame::EquationWalk& walk, const PolymerState& s, const CallSite& site,
                                     props::Composition& x, KZ_VarParam& out) {
    if (s.plain) {
        // The result is always the last argument, which lets this one template serve enthalpy and
        // density alike. Only the routine classes, the call site and the output variable change
        // from one use to the next.
        ProcedureCall<Plain>(walk, site.plain, kBlocks, site.plainSite,
                             {Var(&T), Var(&P), Each(s.components, x), Var(&out)});
    } else {
        ProcedureCall<Polymer>(walk, site.Polymer(), kBlocks, site.polymerSite,
                               {Var(&T), Var(&P), Each(s.components, x), Var(&ZMOMC), Each(s.segments, SFLOWC),
                                Var(&SMOMC), Var(&out)});
    }
}

// A liquid's K-values against the vapour.
void KZ_PROPS_FLASH3::LiquidKValues(frame::EquationWalk& walk, const PolymerState& s,
                                    const CallSite& site, const Liquid& l) {
    const TWValue& c = s.components;
    if (s.plain) {
        // The K-values go to the liquid's own array, K1 or K2, through l.k. The vapour composition
        // is an argument as well, since these K-values may depend on both phases.
        ProcedureCall<KZProc_PKVALUES>(walk, site.plain, kBlocks, site.plainSite,
                                       {Var(&T), Var(&P), Each(c, l.x), Each(c, Y), Each(c, l.k)});
    } else {
        ProcedureCall<KZProc_PKVALUESP_MOL>(walk, site.Polymer(), kBlocks, site.polymerSite,
                                            {Var(&T), Var(&P), Each(c, l.x), Var(&ZMOMC), Each(s.segments, SFLOWC),
                                             Var(&SMOMC), Each(c, Y), Each(c, l.k)});
    }
}

// A liquid's equilibrium with the vapour by vaporization efficiency.
void KZ_PROPS_FLASH3::LiquidVaporization(frame::EquationWalk& walk, const PolymerState& s,
                                         const CallSite& site, const Liquid& l) {
    const TWValue& c = s.components;
    if (s.plain) {
        // No K-values are passed here, so K1 and K2 do not feed this relation. The lock and
        // VALIDPHASES go in with the state, and RESID, fixed at 0, makes the call a condition for
        // every component.
        ProcedureCall<KZProc_PYKX>(walk, site.plain, kBlocks, site.plainSite,
                                   {Each(c, Y), Each(c, l.x), Each(c, l.eff), Var(&l.lock), Var(&T), Var(&P),
                                    Var(&VALIDPHASES), Each(c, RESID)});
    } else {
        ProcedureCall<KZProc_PYKXP>(walk, site.Polymer(), kBlocks, site.polymerSite,
                                    {Each(c, Y), Each(c, l.x), Each(c, l.eff), Var(&l.lock), Var(&T), Var(&P),
                                     Var(&ZMOMC), Each(s.segments, SFLOWC), Var(&SMOMC), Var(&VALIDPHASES),
                                     Each(c, RESID)});
    }
}

// A liquid's equilibrium with the vapour by Murphree efficiency: a routine
// without polymer, per-component equations with it, the lock factor
// (1 + LOCK) on the K-value.
void KZ_PROPS_FLASH3::LiquidMurphree(frame::EquationWalk& walk, const PolymerState& s,
                                     const CallSite& site, const Liquid& l) {
    const TWValue& c = s.components;
    if (s.plain) {
        ProcedureCall<KZProc_PYKX_MURPHREE>(walk, site.plain, kBlocks, site.plainSite,
                                            {Each(c, Y), Each(c, l.x), Each(c, l.eff), Var(&l.lock), Each(c, YIN),
                                             Var(&T), Var(&P), Var(&VALIDPHASES), Each(c, RESID)});
        return;
    }
    for (KZ_StringSetIter it(c); it.Next();) {
        const char* i = it.String();
        // Reads Y - (YIN + EFF * ((1 + LOCK) * K * X - YIN)). With YIN at 0.2, an efficiency of
        // 0.5, no lock, K at 2 and X at 0.3, Y is 0.2 + 0.5 * (0.6 - 0.2) = 0.4. An efficiency of
        // 0 would leave Y equal to YIN. With polymer the locks are held at zero, so the factor on
        // K is then 1.
        walk.Equation(site.Polymer(), kBlocks,
                      {EOp_Minus, Y(i), EOp_Plus, YIN(i), EOp_Times, l.eff(i), EOp_Minus, EOp_Times, EOp_Times,
                       EOp_Plus, 1, &l.lock, l.k(i), l.x(i), YIN(i)});
    }
}

// Rigorous mode, second half: each liquid's enthalpy and molar density, the
// K-values of both liquids, then each liquid's equilibrium with the vapour.
void KZ_PROPS_FLASH3::RigorousLiquids(frame::EquationWalk& walk, const TWValue& components) {
    // Each table is indexed by liquid. An entry gives the plain name and site, then the number and
    // site of the polymer form.
    static constexpr CallSite enthalpy[2] = {{"Rig_enth_mol_liq1", 357720848, 35, 357725216},
                                       {"Rig_enth_mol_liq2", 357726784, 37, 357727008}};
    static constexpr CallSite density[2] = {{"Rig_dens_mol_liq1", 357725888, 36, 357722976},
                                      {"Rig_dens_mol_liq2", 357722528, 38, 357721520}};
    static constexpr CallSite kValues[2] = {{"Rig_kvalues1", 357726000, 39, 357724880},
                                      {"Rig_kvalues2", 357726896, 40, 357722640}};
    // Here the polymer form has a text name, given as the fifth entry, so the number is left at 0.
    static constexpr CallSite vaporization[2] = {{"Rig_Equilibrium1a", 357722864, 0, 357720176, "Rig_Equilibrium1a"},
                                           {"Rig_Equilibrium2a", 357723984, 0, 357721968, "Rig_Equilibrium2a"}};
    // The polymer site is 0 because that form is written as equations and calls no routine.
    static constexpr CallSite murphree[2] = {{"Rig_Equilibrium1b", 357720960, 43, 0},
                                       {"Rig_Equilibrium2b", 357721408, 44, 0}};
    const Liquid liquids[2] = {Liquid1(), Liquid2()};
    const PolymerState s{walk.is(POLYMERPROP, "No"), components, walk.value(SEGMENTS)};
    // Enthalpy and density alternate within one loop so that the polymer numbers come out in
    // sequence: 35 and 36 for liquid 1, 37 and 38 for liquid 2. The K-values have a separate loop
    // because 39 and 40 follow both liquids.
    for (int l = 0; l < 2; ++l) {
        LiquidProperty<KZProc_PENTH_MOL_LIQ, KZProc_PENTH_MOL_LIQP>(walk, s, enthalpy[l], liquids[l].x,
                                                                    liquids[l].h);
        LiquidProperty<KZProc_PDENS_MOL_LIQ, KZProc_PDENS_MOL_LIQP>(walk, s, density[l], liquids[l].x,
                                                                    liquids[l].rho);
    }
    for (int l = 0; l < 2; ++l) LiquidKValues(walk, s, kValues[l], liquids[l]);
    const bool byVaporization = walk.is(EFFTYPE, "Vaporization");
    for (int l = 0; l < 2; ++l) {
        if (byVaporization) {
            LiquidVaporization(walk, s, vaporization[l], liquids[l]);
        } else {
            LiquidMurphree(walk, s, murphree[l], liquids[l]);
        }
    }
}

// Local mode: the coefficient routine, then every property from its
// coefficients DSID; the equilibrium per component and liquid, named to the
// routine.
void KZ_PROPS_FLASH3::LocalProperties(frame::EquationWalk& walk, const TWValue& components, const TWValue& keys) {
    // This call is made whatever LLSTABILITYCHECK says, because the local models cannot do without
    // DSID. The locks come from it too, so no zero equations are needed in this mode.
    CoefficientCall(walk, components, keys, 357723312, 357723872);
    const bool byVaporization = walk.is(EFFTYPE, "Vaporization");
    const Liquid liquids[2] = {Liquid1(), Liquid2()};
    for (KZ_StringSetIter it(components); it.Next();) {
        const char* i = it.String();
        for (int l = 0; l < 2; ++l) {
            const Liquid& q = liquids[l];
            if (byVaporization) {
                // The liquid index l runs from 0 but the routine counts from 1, hence l + 1. For
                // each component liquid 1 comes before liquid 2, and both calls end in the same
                // RESID element.
                ProcedureCall<KZProc_PYKXL>(walk, l == 0 ? "Loc_Equilibrium1a" : "Loc_Equilibrium2a", kBlocks,
                                            l == 0 ? 357726224 : 357725104,
                                            {Var(Y(i)), Var(q.x(i)), Var(q.eff(i)), Var(&q.lock), Var(&T), Var(&P),
                                             ProcArg::Element(i), Var(&DSID), ProcArg::Int(l + 1), Var(RESID(i))});
            } else {
                ProcedureCall<KZProc_PYKX_MURPHREEL>(
                    walk, l == 0 ? "Loc_Equilibrium1b" : "Loc_Equilibrium2b", kBlocks, l == 0 ? 357722192 : 357728688,
                    {Var(Y(i)), Var(q.x(i)), Var(q.eff(i)), Var(&q.lock), Var(YIN(i)), Var(&T), Var(&P),
                     ProcArg::Element(i), Var(&DSID), ProcArg::Int(l + 1), Var(RESID(i))});
            }
        }
    }
    ProcedureCall<KZProc_PENTH_MOL_VAPL>(walk, "Loc_enth_mol_vap", kBlocks, 357733168,
                                         {Var(&T), Var(&P), Each(components, Y), Var(&DSID), Var(&HV)});
    ProcedureCall<KZProc_PDENS_MOL_VAPL>(walk, "Loc_dens_mol_vap", kBlocks, 357732496,
                                         {Var(&T), Var(&P), Var(&DSID), Var(&RHOV)});
    // Adds what Liquid does not supply in this method: the names, the sites, and the mass density
    // and molecular weight. The last two are references to the model's own variables, so the calls
    // bind to the variables and not to copies.
    struct LocalLiquid {
        const char *enthalpy, *massDensity, *molWeight, *molarDensity;
        std::int32_t enthalpySite, massDensitySite, molWeightSite;
        KZ_VarParam &massDensityVar, &molWeightVar;
    };
    const LocalLiquid local[2] = {
        {"Loc_enth_mol_liq1", "Loc_dens_mass_liq1", "Loc_MW_liq1", "Loc_mole_dens_liq1", 357731264, 357729920,
         357728464, RHOML1, MWL1},
        {"Loc_enth_mol_liq2", "Loc_dens_mass_liq2", "Loc_MW_liq2", "Loc_mole_dens_liq2", 357730592, 357732608,
         357730032, RHOML2, MWL2}};
    for (int l = 0; l < 2; ++l) {
        const LocalLiquid& q = local[l];
        const ProcArg liquid = ProcArg::Int(l + 1);
        ProcedureCall<KZProc_PENTH_MOL_LIQL>(walk, q.enthalpy, kBlocks, q.enthalpySite,
                                             {Var(&T), Each(components, liquids[l].x), Var(&DSID), liquid,
                                              Var(&liquids[l].h)});
        // The local density takes neither pressure nor composition as an argument, and the local
        // enthalpy takes no pressure; any such effect must already be contained in DSID.
        ProcedureCall<KZProc_PDENS_MASS_LIQL>(walk, q.massDensity, kBlocks, q.massDensitySite,
                                              {Var(&T), Var(&DSID), liquid, Var(&q.massDensityVar)});
        ProcedureCall<KZProc_PMOLWEIGHTL>(walk, q.molWeight, kBlocks, q.molWeightSite,
                                          {Each(components, liquids[l].x), Var(&DSID), Var(&q.molWeightVar)});
        // Here the mass density is the known side, coming from the local routine, and the relation
        // yields the molar density. In rigorous mode it works the other way round.
        walk.Equation(q.molarDensity, kBlocks, MolarDensity(&q.massDensityVar, &q.molWeightVar, &liquids[l].rho));
    }
    ProcedureCall<KZProc_PMOLWEIGHTL>(walk, "Loc_MW_vap", kBlocks, 357733280,
                                      {Each(components, Y), Var(&DSID), Var(&MWV)});
    // The argument before K1 or K2 is the liquid's number, and it has to agree with the array that
    // receives the values.
    ProcedureCall<KZProc_PKVALUESL>(walk, "Loc_kvalues1", kBlocks, 357730144,
                                    {Var(&T), Var(&P), Var(&DSID), ProcArg::Int(1), Each(components, K1)});
    ProcedureCall<KZProc_PKVALUESL>(walk, "Loc_kvalues2", kBlocks, 357731376,
                                    {Var(&T), Var(&P), Var(&DSID), ProcArg::Int(2), Each(components, K2)});
}

// A procedure basis: the phase-existence relations, then the flash routine
// that the basis and POLYMERPROP select; T, P, H or VF, whichever the basis
// fixes, goes in, the rest of the state comes out.
void KZ_PROPS_FLASH3::ProcedureFlash(frame::EquationWalk& walk, const TWValue& components, const TWValue& keys) {
    PhaseExistence(walk, {357731488, 357731600, 357731712});
    const TWValue& c = components;
    const bool keyed = walk.is(POLYMERPROP, "No");
    const TWValue& segments = walk.value(SEGMENTS);
    // Arguments 4 to 6: the routine's options, or the polymer attributes.
    const ProcArg four = keyed ? Var(&RIGOR) : Var(&ZMOMC);
    // The two kinds of routine take different things in the same three places, so the argument
    // lists that follow can be written once for both.
    const ProcArg five = keyed ? Var(&LIQIDMETHOD) : Each(segments, SFLOWC);
    const ProcArg six = keyed ? Each(keys, KEYCOMPSA) : Var(&SMOMC);
    if (walk.is(FLASHBASIS, "ProcedurePH")) {
        // With auto, the braces form an initializer list, which requires every element to be of
        // one type and lives only as long as this scope. H is an input on this basis and T a
        // result, so the enthalpy balance is left out: it would restate what the routine has
        // solved.
        const auto args = {Var(&P), Var(&H), Each(c, Z), four, five, six, Var(&T), Var(&VF), Each(c, Y),
                           Each(c, X1), Each(c, X2), Var(&LF2), Var(&HV), Var(&HL1), Var(&HL2)};
        if (keyed) ProcedureCall<KZProc_PFLASH3PHKC>(walk, "Proc_flashPHKC", kBlocks, 357732272, args);
        else ProcedureCall<KZProc_PFLASH3PHP>(walk, "Proc_flashPHPol", kBlocks, 357732720, args);
        return;
    }
    // The flags are made mutually exclusive so that one basis at most is active. For a basis text
    // that matches none of them, neither the enthalpy balance nor a flash routine is written.
    const bool pv = walk.is(FLASHBASIS, "ProcedurePV");
    const bool tv = !pv && walk.is(FLASHBASIS, "ProcedureTV");
    const bool tp = !pv && !tv && walk.is(FLASHBASIS, "Procedure");
    if (!pv && !tv && !tp) return;
    // On the remaining bases H is not an argument of the routine, so this balance is what
    // determines it from the fractions and phase enthalpies that come back.
    walk.Equation("Enth_constraint", kBlocks, EnthalpyBalance(*this));
    if (tp) {
        // The order differs from the other bases: VF is a result here and comes after the
        // compositions, whereas for PV and TV it is the second input.
        const auto args = {Var(&T), Var(&P), Each(c, Z), four, five, six, Each(c, Y), Each(c, X1), Each(c, X2),
                           Var(&VF), Var(&LF2), Var(&HV), Var(&HL1), Var(&HL2)};
        if (keyed) ProcedureCall<KZProc_PFLASH3KC>(walk, "Proc_flashKC", kBlocks, 357730368, args);
        else ProcedureCall<KZProc_PFLASH3P_MOL>(walk, "Proc_flashPol", kBlocks, 357729584, args);
        return;
    }
    // PV: P and VF in, T out; TV: T and VF in, P out.
    KZ_VarParam& given = pv ? static_cast<KZ_VarParam&>(P) : T;
    // The cast gives both arms of the conditional the common base type, so the result refers to
    // the model's own T or P and not to a temporary. It must always be the opposite of the
    // variable chosen as given.
    KZ_VarParam& found = pv ? static_cast<KZ_VarParam&>(T) : P;
    const auto args = {Var(&given), Var(&VF), Each(c, Z), four, five, six, Var(&found), Each(c, Y), Each(c, X1),
                       Each(c, X2), Var(&LF2), Var(&HV), Var(&HL1), Var(&HL2)};
    // Exactly one of these four calls is made, since either pv or tv is set at this point and
    // keyed decides between its two routines.
    if (pv && keyed) ProcedureCall<KZProc_PFLASH3PVKC>(walk, "Proc_flashPVKC", kBlocks, 357730256, args);
    if (pv && !keyed) ProcedureCall<KZProc_PFLASH3PVP>(walk, "Proc_flashPVPol", kBlocks, 357729472, args);
    if (tv && keyed) ProcedureCall<KZProc_PFLASH3TVKC>(walk, "Proc_flashTVKC", kBlocks, 357729248, args);
    if (tv && !keyed) ProcedureCall<KZProc_PFLASH3TVP>(walk, "Proc_flashTVPol", kBlocks, 357731824, args);
}

// After any flash routine: the liquids' molar densities and K-values, plain
// or with polymer attributes, the vapour density, the liquids' molar
// densities from their mass densities and the three molecular weights.
void KZ_PROPS_FLASH3::ProcedureProperties(frame::EquationWalk& walk, const TWValue& components) {
    // The numbers run 83 to 86 with density and K-values alternating, which is why a single loop
    // handles both here, unlike in RigorousLiquids.
    static constexpr CallSite density[2] = {{"Proc_dens_mol_liq1", 357730704, 83, 357732048},
                                      {"Proc_dens_mol_liq2", 357733056, 85, 357733504}};
    static constexpr CallSite kValues[2] = {{"Proc_kvalues1", 357730816, 84, 357730928},
                                      {"Proc_kvalues2", 357731936, 86, 357731040}};
    const Liquid liquids[2] = {Liquid1(), Liquid2()};
    const PolymerState s{walk.is(POLYMERPROP, "No"), components, walk.value(SEGMENTS)};
    for (int l = 0; l < 2; ++l) {
        LiquidProperty<KZProc_PDENS_MOL_LIQ, KZProc_PDENS_MOL_LIQP>(walk, s, density[l], liquids[l].x,
                                                                    liquids[l].rho);
        LiquidKValues(walk, s, kValues[l], liquids[l]);
    }
    ProcedureCall<KZProc_PDENS_MOL_VAP>(walk, "Proc_dens_mol_vap", kBlocks, 357733840,
                                        {Var(&T), Var(&P), Each(components, Y), Var(&RHOV)});
    // The flash routines return no densities. The molar ones come from the calls before this, and
    // these relations add the mass densities.
    walk.Equation("Proc_mole_dens_liq1", kBlocks, MolarDensity(&RHOML1, &MWL1, &RHOL1));
    walk.Equation("Proc_mole_dens_liq2", kBlocks, MolarDensity(&RHOML2, &MWL2, &RHOL2));
    // The molecular weights are worked out from the compositions the flash returned; MWL1 and MWL2
    // also close the two density relations just written.
    ProcedureCall<KZProc_PMOLWEIGHT>(walk, "Proc_MW_liq1", kBlocks, 357732944, {Each(components, X1), Var(&MWL1)});
    ProcedureCall<KZProc_PMOLWEIGHT>(walk, "Proc_MW_liq2", kBlocks, 357732832, {Each(components, X2), Var(&MWL2)});
    ProcedureCall<KZProc_PMOLWEIGHT>(walk, "Proc_MW_vap", kBlocks, 357732160, {Each(components, Y), Var(&MWV)});
}

KZ_MODEL_EXPORTS(PROPS_FLASH3, KZ_PROPS_FLASH3);
