/*
 * Describes one vapour phase to the framework: array sizes, default assignments and the equation
 * list. PROPMODE chooses between rigorous and local routines for H and RHO, and POLYMERPROP
 * chooses the plain or polymer form of the rigorous ones. MW stands outside the branches, so each
 * road yields the same three results from T, P and Y.
 */
#include "props/vapor.h"

#include "frame/exports.h"

using frame::Each;
using frame::Var;

void KZ_PROPS_VAPOR::SizeArrays() {
    Y.SetDim(ComponentList());
    SFLOWC.SetDim(SEGMENTS);
}

void KZ_PROPS_VAPOR::Assignments(frame::Assign& assign) { props::AssignSinglePhaseDefaults(assign, *this, Y); }

void KZ_PROPS_VAPOR::Equations(frame::EquationWalk& walk) {
    const TWValue& components = props::Components(walk, *this);
    if (walk.is(PROPMODE, "Rigorous")) {
        if (walk.is(POLYMERPROP, "No")) {
            frame::ProcedureCall<KZProc_PENTH_MOL_VAP>(walk, "Rig_enth_mol_vap", 1, 355507600,
                                                       {Var(&T), Var(&P), Each(components, Y), Var(&H)});
            frame::ProcedureCall<KZProc_PDENS_MOL_VAP>(walk, "Rig_dens_mol_vap", 1, 355503008,
                                                       {Var(&T), Var(&P), Each(components, Y), Var(&RHO)});
        } else {
            // Reached for any POLYMERPROP other than "No". The calls keep the results H and RHO of
            // the plain pair and add ZMOMC, SMOMC and one SFLOWC per segment to the arguments.
            const TWValue& segments = walk.value(SEGMENTS);
            frame::ProcedureCall<KZProc_PENTH_MOL_VAPP>(
                walk, 3, 1, 355503232,
                {Var(&T), Var(&P), Each(components, Y), Var(&ZMOMC), Each(segments, SFLOWC), Var(&SMOMC), Var(&H)});
            frame::ProcedureCall<KZProc_PDENS_MOL_VAPP>(
                walk, 4, 1, 355504576,
                {Var(&T), Var(&P), Each(components, Y), Var(&ZMOMC), Each(segments, SFLOWC), Var(&SMOMC), Var(&RHO)});
        }
    } else {
        // DSID passes from this call to the two below. The density call takes no mole fractions,
        // so composition can reach it only through DSID, while the enthalpy call takes Y as well.
        frame::ProcedureCall<KZProc_PVAPOR_PAR>(walk, "Loc_vapor_par", 1, 355510400,
                                                {Var(&T), Var(&P), Each(components, Y), Var(&DSID)});
        frame::ProcedureCall<KZProc_PENTH_MOL_VAPL>(walk, "Loc_enth_mol_vap", 1, 355510848,
                                                    {Var(&T), Var(&P), Each(components, Y), Var(&DSID), Var(&H)});
        frame::ProcedureCall<KZProc_PDENS_MOL_VAPL>(walk, "Loc_dens_mol_vap", 1, 355514432,
                                                    {Var(&T), Var(&P), Var(&DSID), Var(&RHO)});
    }
    // The molecular weight keeps its rigorous name on every road.
    frame::ProcedureCall<KZProc_PMOLWEIGHT>(walk, "Rig_molweight", 2, 355512080, {Each(components, Y), Var(&MW)});
}

KZ_MODEL_EXPORTS(PROPS_VAPOR, KZ_PROPS_VAPOR);
