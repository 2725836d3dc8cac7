/*
 * Describes one liquid phase to the framework in three steps: array sizes, default assignments and
 * the equation list. The list branches on PROPMODE and, on the rigorous road, again on
 * POLYMERPROP. Whichever road is taken, H, MW, RHO and RHOM each get a relation, so the rest of
 * the model need not know which one ran. The roads differ in which density the external routine
 * supplies; one shared expression ties it to the other.
 */
#include "props/liquid.h"

#include "frame/exports.h"

using frame::Each;
using frame::Var;

void KZ_PROPS_LIQUID::SizeArrays() {
    X.SetDim(ComponentList());
    SFLOWC.SetDim(SEGMENTS);
}

void KZ_PROPS_LIQUID::Assignments(frame::Assign& assign) { props::AssignSinglePhaseDefaults(assign, *this, X); }

void KZ_PROPS_LIQUID::Equations(frame::EquationWalk& walk) {
    const TWValue& components = props::Components(walk, *this);
    // RHOM / MW = RHO: gives RHOM on the rigorous road, RHO on the local one.
    const frame::Expr density{EOp_Minus, EOp_Divide, &RHOM, &MW, &RHO};
    if (walk.is(PROPMODE, "Rigorous")) {
        if (walk.is(POLYMERPROP, "No")) {
            frame::ProcedureCall<KZProc_PENTH_MOL_LIQ>(walk, "Rig_enth_mol_liq", 3, 355496960,
                                                       {Var(&T), Var(&P), Each(components, X), Var(&H)});
            frame::ProcedureCall<KZProc_PDENS_MOL_LIQ>(walk, "Rig_dens_mol_liq", 3, 355497184,
                                                       {Var(&T), Var(&P), Each(components, X), Var(&RHO)});
        } else {
            // Any POLYMERPROP other than "No" comes here. These two calls stand in for the pair
            // above, with the same results H and RHO, but also take ZMOMC, SMOMC and one SFLOWC
            // per segment.
            const TWValue& segments = walk.value(SEGMENTS);
            frame::ProcedureCall<KZProc_PENTH_MOL_LIQP>(
                walk, 3, 3, 355497296,
                {Var(&T), Var(&P), Each(components, X), Var(&ZMOMC), Each(segments, SFLOWC), Var(&SMOMC), Var(&H)});
            frame::ProcedureCall<KZProc_PDENS_MOL_LIQP>(
                walk, 4, 3, 355498192,
                {Var(&T), Var(&P), Each(components, X), Var(&ZMOMC), Each(segments, SFLOWC), Var(&SMOMC), Var(&RHO)});
        }
        frame::ProcedureCall<KZProc_PMOLWEIGHT>(walk, "Rig_molweight", 3, 355498304, {Each(components, X), Var(&MW)});
        walk.Equation("Rig_dens_mass_liq", 3, density);
    } else {
        // DSID links the local routines: it closes this argument list and is passed to the three
        // calls below. The density call therefore needs no mole fractions of its own.
        frame::ProcedureCall<KZProc_PLIQUID_PAR>(walk, "Loc_Params", 3, 355497408,
                                                 {Var(&T), Var(&P), Each(components, X), Var(&DSID)});
        frame::ProcedureCall<KZProc_PENTH_MOL_LIQL>(
            walk, "Loc_enth_mol_liq", 3, 355497744,
            {Var(&T), Each(components, X), Var(&DSID), frame::ProcArg::Int(1), Var(&H)});
        frame::ProcedureCall<KZProc_PDENS_MASS_LIQL>(walk, "Loc_dens_mass_liq", 3, 355497856,
                                                     {Var(&T), Var(&DSID), frame::ProcArg::Int(1), Var(&RHOM)});
        frame::ProcedureCall<KZProc_PMOLWEIGHTL>(walk, "Loc_molweight", 3, 355498976,
                                                 {Each(components, X), Var(&DSID), Var(&MW)});
        walk.Equation("Loc_dens_mol_liq", 3, density);
    }
}

KZ_MODEL_EXPORTS(PROPS_LIQUID, KZ_PROPS_LIQUID);
