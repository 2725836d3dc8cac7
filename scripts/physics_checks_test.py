#!/usr/bin/env python3
"""The physics sweep's checks of one answer, without a driver: an answer of
PROPS_FLASH2 given P and H (T freed on its own basis) with a trace of
1.5e-146 in its feed, as a driver printed it with the trace left at 0 in
both phases, and the same answer mended or broken one value at a time.
Each case names the kinds of finding it must give, and none other.

Usage: physics_checks_test.py"""
import contextlib
import io
import sys
import unittest
from unittest import mock

import physics_reference as ref
import physics_sweep as sweep
import sweep_compare as compare
import sweep_cost as cost
import sweep_printed as printed
import sweep_report as report
import sweep_runs as runs
import sweep_scale as scale
import sweep_split as split
import sweep_states as states

NAMES = ["C12", "C8", "CAT", "A"]
Z = [0.3298041978184815, 0.5204479228620102, 0.14974787931950806, 1.5167829658010555e-146]
FIXES = {"P": 0.3584, "H": -0.0447673295542116}
# The answer as printed: the vapour all but absent (VF 3.2e-7), the trace of
# A at 0 in both phases with a warning that its row is met only to the
# tolerance.
PRINTED = {
    "T": 75.4498926119, "P": 0.3584, "H": -0.0447673295542116, "LF": 0.999999680416, "VF": 3.19583603423e-07,
    "X(C12)": 0.329804303218, "X(C8)": 0.520448088873, "X(CAT)": 0.149747857909, "X(A)": 0.0,
    "Y(C12)": 2.44613346459e-06, "Y(C8)": 0.000986335261324, "Y(CAT)": 0.216743800685, "Y(A)": 0.0,
    "HL": -0.0447673447516, "HV": 0.00278622208203, "RHOL": 6.81322818802, "RHOV": 0.0123653543681,
    "MWL": 128.98668893, "MWV": 51.3185176993, "RHOML": 878.815744896,
    "Z(C12)": Z[0], "Z(C8)": Z[1], "Z(CAT)": Z[2], "Z(A)": Z[3]}
# The trace where the split at the answer's own fractions puts it.
MENDED = {"X(A)": 1.51677045357e-146, "Y(A)": 4.06684476783e-145}

# (what the answer changes, the kinds of finding it gives)
CASES = [
    ("as printed", {}, {"own scale"}),
    ("mended", MENDED, set()),
    ("liquid density 0.1 % off", dict(MENDED, RHOL=6.81322818802 * 1.001), {"printed"}),
    ("vapour density 5e-7 off", dict(MENDED, RHOV=0.0123653543681 * (1 + 5e-7)), {"printed"}),
    ("mass density in other units", dict(MENDED, RHOML=878.815744896e-3), {"printed"}),
    # RHOML's row is 0.05 RHOML / MWL - 0.05 RHOL: met to the solver's 1e-10
    # it may leave RHOML 2.6e-7 off beside its 8.8e-7 of print and form
    ("mass density 1e-6 off, as its row may be met", dict(MENDED, RHOML=878.815744896 + 1e-6), set()),
    ("mass density 2e-6 off", dict(MENDED, RHOML=878.815744896 + 2e-6), {"printed"}),
    ("vapour's molar weight 1e-4 off", dict(MENDED, MWV=51.3185176993 * (1 + 1e-4)), {"printed"}),
    ("liquid's enthalpy of the wrong sign", dict(MENDED, HL=0.0447673447516), {"printed"}),
    # HV is 2.8e-3: its row, met to the solver's 1e-10, may leave it 3.6e-8 of itself off
    ("vapour's enthalpy 5e-11 off, as its row may be met", dict(MENDED, HV=0.00278622208203 + 5e-11), set()),
    ("vapour's enthalpy 5e-10 off", dict(MENDED, HV=0.00278622208203 + 5e-10), {"printed"}),
    ("P printed 1.5 times the P given", dict(MENDED, P=0.3584 * 1.5), {"given"}),
    ("the trace printed as 0 in the feed", dict(MENDED, **{"Z(A)": 0.0}), {"given"}),
]


def findings(changes, warnings=()):
    state = dict(model="PROPS_FLASH2", T=None, P=FIXES["P"], comp_basis=None, volumes={})
    values = dict(PRINTED, **changes)
    result = dict(names=NAMES, z=Z, zn=Z, basis=None, mode="Rigorous", fixes=FIXES, sensor=None,
                  values=values, out=dict(converged=True, warnings=list(warnings)))
    return scale.check_own_scale(state, result) + printed.check_printed(state, result)


# The trace left at 0, each phase's said held at its lower bound 0 where its
# equation gives a negative value: the split at the answer's own fractions
# puts both above 0, so the warnings set nothing aside.
HELD_AT_0 = ["X(A) is held at its lower bound 0.0, where its equation 'E' gives -1.5e-146",
             "Y(A) is held at its lower bound 0.0, where its equation 'E' gives -4.1e-145"]


def answer(changes, warnings=()):
    """A converged run of the fixture's command printing PRINTED changed by `changes`."""
    return dict(names=NAMES, z=Z, zn=Z, basis=None, mode="Rigorous", fixes=FIXES, sensor=None,
                values=dict(PRINTED, **changes), out=dict(converged=True, warnings=list(warnings)), args=["solve"])


FLASH2 = dict(model="PROPS_FLASH2", T=None, P=FIXES["P"], comp_basis=None, volumes={})


class Checks(unittest.TestCase):
    def test_each_case_gives_its_kinds_alone(self):
        for name, changes, kinds in CASES:
            with self.subTest(case=name):
                found = findings(changes)
                self.assertEqual({report.kind_of(f) for f in found}, kinds, found)

    def test_a_fraction_is_judged_as_far_as_its_equilibrium_row_is_met(self):
        # C8's rows are in its vapour fraction's units, 9.9e-4: met to the
        # solver's 1e-10, its liquid fraction may be 1e-7 of itself off; A's
        # rows lie below what the tolerance judges and hold it at its own scale.
        for name, value, factor, found in [("X(C8)", PRINTED["X(C8)"], 1 + 5e-8, False),
                                           ("X(C8)", PRINTED["X(C8)"], 1 + 3e-7, True),
                                           ("X(CAT)", PRINTED["X(CAT)"], 1 + 5e-9, True),
                                           ("X(A)", MENDED["X(A)"], 1 + 5e-8, True)]:
            with self.subTest(name=name, factor=factor):
                state = dict(model="PROPS_FLASH2", T=None, P=FIXES["P"], comp_basis=None, volumes={})
                values = dict(PRINTED, **dict(MENDED, **{name: value * factor}))
                result = dict(names=NAMES, z=Z, zn=Z, basis=None, mode="Rigorous", fixes=FIXES, sensor=None,
                              values=values, out=dict(converged=True, warnings=[]))
                self.assertEqual(bool(scale.check_own_scale(state, result)), found)

    def test_a_row_is_held_to_its_own_scale_only_where_the_solver_polishes_it(self):
        # The solver polishes a row whose terms sum below 1e-4: y and K x,
        # equal at the answer, and on the equation bases what the
        # routine's inputs carry. A lone C12's liquid 2 beside y = 6.8e-5
        # and beside y = 4.4e-5 was met 7e-8 of itself off, as the
        # tolerance allows; without the routine's terms the same rows
        # are polished.
        c12 = ref.component("C12")
        cases = [  # first phase's fraction, T, phases, the equation bases, off, found
            (6.8e-5, 207.4, ("V", "L1", "L2"), False, 7e-8, False),
            (6.8e-5, 207.4, ("V", "L1", "L2"), False, 3e-6, True),
            (4.4e-5, 199.2, ("V", "L1", "L2"), False, 7e-8, True),
            (4.4e-5, 199.2, ("V", "L1", "L2"), True, 7e-8, False),
            (4.4e-5, 199.2, ("V", "L1", "L2"), True, 3e-6, True),
            (1e-7, 199.2, ("V", "L1", "L2"), True, 7e-8, True),
            (4.4e-5, 199.2, ("L1", "W"), True, 7e-8, True),
        ]
        for first, t, phases, routine, off, found in cases:
            with self.subTest(first=first, phases=phases, routine=routine, off=off):
                terms = scale.row_terms(first, c12, t, 20.6, phases, routine)
                self.assertGreaterEqual(terms, 2 * first)
                self.assertEqual(off > scale.OWN_SCALE_REL + scale.row_met(first, terms), found)

    def test_a_value_below_the_normal_range_is_judged_to_its_rounding(self):
        cases = [  # got, want, off by more than 2e-9 of itself
            (7.41331667747e-318, 7.41331173681e-318, False),  # one step of the smallest double apart
            (7.4e-318, 7.5e-318, True),
            (0.0, 4.06684476783e-145, True),
            (2.88885731624e-32, 2.88969777448e-32, True),
            (1.0 + 1e-9, 1.0, False),
        ]
        for got, want, off in cases:
            with self.subTest(got=got, want=want):
                self.assertEqual(scale.own_scale_gap(got, want) > 2e-9, off)

    def test_a_fraction_its_rows_hold_only_below_the_smallest_doubles_is_free_there(self):
        # C10 at 1.7e-293 of the feed beside an absent vapour at -199 C: its
        # vapour fraction 1e-328 rounds to 0, and its rows y = K x hold
        # liquid 2's 3.9e-304 anywhere from 0 to 1e-297; liquid 1's
        # 4.6e-293 the balance holds to that. A trace the rows see is free by
        # the rounding alone.
        t, p = -199.1726, 1.16592
        fractions = {"V": 2.5e-7, "L1": 0.37409656223241594, "L2": 0.6259031877677715}
        cases = [  # component, phase, got, want, off by more than 2e-9 of itself
            ("C10", "L2", 0.0, 3.907263088818e-304, False),
            ("C10", "L2", 3e-297, 3.907263088818e-304, True),
            ("C10", "L1", 0.0, 4.6385468053396166e-293, True),
            ("C10", "L1", 4.6385468053396166e-293 * (1 + 1e-5), 4.6385468053396166e-293, False),
            ("C10", "L1", 4.6385468053396166e-293 * (1 + 1e-3), 4.6385468053396166e-293, True),
            ("C10", "V", 1e-320, 0.0, True),
            ("C1", "L2", 0.0, 1e-300, True),
        ]
        for n, phase, got, want, off in cases:
            with self.subTest(component=n, phase=phase, got=got):
                c = ref.component(n)
                ratios = {ph: ref.ratio(ph, c, t, p) for ph in fractions}
                free = scale.free_fractions(fractions, ratios, "V")
                self.assertEqual(scale.own_scale_gap(got, want, free[phase]) > 2e-9, off)

    def test_the_trace_left_at_0_is_named_at_its_own_scale(self):
        self.assertEqual(findings({}), ["own scale: Y(A) = 0, data 4.06684476783e-145 (relative tolerance 2.9e-08)"])

    def test_a_composition_said_held_at_a_bound_the_data_do_not_put_it_past_stays_judged(self):
        self.assertEqual(findings({}, HELD_AT_0), findings({}))
        self.assertEqual(findings(MENDED, HELD_AT_0), [])  # the mended trace meets its data, warned of or not


class AgainstTheReferenceBuild(unittest.TestCase):
    """Where both builds converge and differ, the data judge both answers:
    a difference is the reference's wrong answer, counted apart and no
    finding, only where they hold this build's and refute the
    reference's."""
    OFF, LOW = dict(MENDED, RHOL=6.81322818802 * 1.001), dict(MENDED, RHOL=6.81322818802 * 0.999)
    CASES = [  # (this build's changes, the reference's, the finding, what counts the reference wrong)
        ("both right", MENDED, MENDED, None, None),
        ("the reference wrong", MENDED, OFF, None, r"^RHOL = 6.81322818802 and 6.82004141621; the data: printed: RHOL = "),
        ("this build wrong", OFF, MENDED, r"^reference build: RHOL = \S+ and 6.81322818802 \(the data refute this "
                                          r"build's\)$", None),
        ("both wrong", OFF, LOW, r"^reference build: RHOL = \S+ and \S+ \(the data refute both\)$", None),
    ]

    def test_the_data_tell_whose_answer_is_wrong(self):
        for name, ours, theirs, finding, wrong in self.CASES:
            with self.subTest(case=name):
                s = answer(ours)
                found = compare.against_reference(FLASH2, s, answer(theirs))
                self.assertEqual(len(found), bool(finding), found)
                if finding:
                    self.assertRegex(found[0], finding)
                self.assertEqual(bool(s.get("reference_wrong")), bool(wrong), s.get("reference_wrong"))
                if wrong:
                    self.assertRegex(s["reference_wrong"], wrong)

    def test_what_says_nothing_of_the_values_refutes_nothing(self):
        """A check the reference's values break, or a sensor value an older
        build does not print, is no evidence against its answer."""
        theirs = answer(MENDED)
        theirs["data_findings"] = ["unjudgeable: check_printed cannot take the answer's values (TypeError: x)",
                                   "sensor: SENSOR.TDEW not in the answer (Dew Temperature)"]
        self.assertEqual(compare.refuted(FLASH2, theirs), [])
        self.assertTrue(compare.holds(FLASH2, theirs))


class ZeroOrAbsentValues(unittest.TestCase):
    def test_the_answer_never_breaks_a_check(self):
        # (what the answer prints: the kinds each check must find)
        cases = [("no phase", dict(PRINTED, **MENDED, VF=0.0, LF=0.0), {"reference", "fraction sum", "balance",
                                                                       "printed"}),
                 ("every value but the state 0", dict(dict.fromkeys(PRINTED, 0.0), T=PRINTED["T"], P=PRINTED["P"]),
                  {"reference", "fraction sum", "balance", "printed", "given"}),
                 ("nothing but the state", {"T": PRINTED["T"], "P": PRINTED["P"]}, set())]
        state = dict(model="PROPS_FLASH2", T=None, P=FIXES["P"], comp_basis=None, volumes={})
        for name, values, kinds in cases:
            with self.subTest(case=name):
                result = dict(names=NAMES, z=Z, zn=Z, basis=None, mode="Rigorous", fixes=FIXES, sensor=None,
                              values=values, out=dict(converged=True, warnings=[]))
                found = sum((sweep.judged(check, state, result)
                             for check in (split.check_reference, scale.check_own_scale, printed.check_printed)), [])
                self.assertEqual({report.kind_of(f) for f in found}, kinds, found)

    def test_a_check_the_values_break_gives_a_finding(self):
        def divides(state, result):
            return ["never: %g" % (1.0 / result["values"]["VF"])]
        self.assertEqual(sweep.judged(divides, None, dict(values={"VF": 0.0})),
                         ["unjudgeable: divides cannot take the answer's values (ZeroDivisionError: float division "
                          "by zero)"])


class FailureKinds(unittest.TestCase):
    """A failure with a reason, against what the other runs of its state
    gave: a state with no answer on its basis (a vapour-fraction basis with
    T and P fixed where the feed is one phase) is lost to none of them."""
    FEED = (["C11", "E56R", "C12", "POL"], [0.5502, 0.2503, 7.3e-11, 0.1995])

    def setUp(self):
        # These answers have no command to time again: each pair is judged as first timed.
        retimes = mock.patch.object(cost, "COST_RETIMES", 0)
        retimes.start()
        self.addCleanup(retimes.stop)

    def solved(self, t, p, converged=True, values=None):
        """A run of the feed at T and P that converged, printing `values`
        (none: nothing the data judge), or failed."""
        return {"out": {"converged": converged}, "args": ["other"], "names": self.FEED[0], "z": self.FEED[1],
                "zn": self.FEED[1], "fixes": {"T": t, "P": p}, "basis": "Procedure", "sensor": None,
                "values": values or {}}

    def test_each_failure_is_what_the_others_gave(self):
        liquid, two_phase = (51.4643, 43.52884), (150.0, 2.0)
        # The split at 150 C and 2 bar puts a third of the feed in the vapour.
        wrong = {"VF": 0.9, "LF1": 0.1, "LF2": 0.0}
        cases = [  # (basis, T and P, the reference's, the defaults', alone's, the kind)
            ("ProcedurePV", liquid, "ok", "ok", "ok", "ill_posed"),
            ("ProcedurePV", two_phase, "ok", "failed", None, "reference_loses"),
            ("Procedure", liquid, "ok", None, None, "reference_loses"),
            ("Procedure", liquid, "failed", "ok", "ok", "start_loses"),
            ("Procedure", liquid, None, "failed", "ok", "sensor_breaks"),
            ("Procedure", liquid, "failed", "failed", "failed", None),
            # An answer the data refute tells of no state to lose.
            ("Procedure", two_phase, "wrong", "failed", None, None),
            ("Procedure", two_phase, "wrong", "ok", None, "start_loses"),
            ("Procedure", two_phase, "ok", "wrong", "wrong", "reference_loses"),
            ("Procedure", two_phase, "failed", "wrong", "ok", "sensor_breaks"),
        ]
        for basis, (t, p), *others, kind in cases:
            with self.subTest(basis=basis, T=t, others=others):
                made = {"ok": lambda: self.solved(t, p), "failed": lambda: self.solved(t, p, False),
                        "wrong": lambda: self.solved(t, p, values=wrong), None: lambda: None}
                theirs, defaults, alone = (made[o]() for o in others)
                state = {"model": "ORVALEN:Vapor-Liquid-FreeWater", "T": t, "P": p}
                s = {"basis": basis, "names": self.FEED[0], "z": self.FEED[1], "alone": alone}
                why, beside = compare.failure_of(state, s, defaults, theirs)
                self.assertEqual(why, kind)
                runs_of = dict(reference_loses=theirs, start_loses=defaults, sensor_breaks=alone)
                self.assertIs(beside, runs_of.get(kind))
                # The runs before the one the failure is named by are judged, in that order.
                judged = list(zip(others, (theirs, defaults, alone)))[:list(runs_of).index(kind) if kind in runs_of else 3]
                refuted = next((r for o, r in judged if o == "wrong"), None)
                if kind != "ill_posed":
                    self.assertIs(s.get("refuted_beside"), refuted)
                if refuted:
                    self.assertRegex(s["refuted_as"], r"^reference: phase fraction VF = 0.9, reference 0.332")

    def test_the_sensor_has_no_state_at_a_temperature_outside_its_types_bounds(self):
        """The stream alone converges at -249.6 C, its fixed T warned of as
        outside the temperature type's bounds [-246, 5000] C; the sensor's
        T, bounded there, must equal it: no state, whatever the stream alone
        gave. Inside the bounds the same failure is the sensor's."""
        for t, kind in ((-249.5895, "ill_posed"), (-245.9, "sensor_breaks"), (5000.5, "ill_posed")):
            ok, failed = self.solved(t, 1.0), self.solved(t, 1.0, False)
            state = {"model": "ORVALEN:Liquid-FreeWater", "T": t, "P": 1.0}
            s = {"basis": "Procedure", "names": self.FEED[0], "z": self.FEED[1], "alone": ok,
                 "sensor": {"entries": ["Critical Temperature"]}}
            self.assertEqual(compare.failure_of(state, s, failed, failed)[0], kind, t)

    def test_a_failure_at_the_row_of_a_value_the_data_put_past_its_bound_has_no_state_within_the_bounds(self):
        """The liquid with free water at -252.6 C: water's distribution KLW,
        1 over its solubility, is 7.4e30 there, past its ceiling 1e30, and
        the solve stops at KLW's own row, which has no root within the
        bound. At -250 C the data put KLW at 1.8e27, within it, and a
        failure naming the same words stays a failure; so does one that
        stops at another row."""
        held = ("PLIQW(1).KLW is held at its upper bound 1e+30, where its equation 'Loc_klwvalues[1]' of PLIQW(1) "
                "gives 7.44804e+30; did not converge after 38 iteration(s) (no damped Newton step reduces the "
                "residuals): largest residual 6.4e+30 at equation '%s'")
        cases = [(-252.636, "Loc_klwvalues[1]", "past_bounds"), (-250.0, "Loc_klwvalues[1]", None),
                 (-252.636, "Loc_Equilibrium1[1]", None)]
        for t, row, kind in cases:
            with self.subTest(T=t, row=row):
                state = {"model": "ORVALEN:Liquid-FreeWater", "T": t, "P": 1.37797}
                s = {"basis": "Equation", "names": ["C11", "WATER"], "z": [1.0, 0.0], "alone": None, "fixes": {},
                     "out": {"converged": False, "outcome": "no step reduces", "error": held % row}}
                self.assertEqual(compare.failure_of(state, s, None, None), (kind, None))
                if kind:
                    self.assertEqual(s["past_bounds_as"], "the data put PLIQW(1).KLW at 7.44804e+30, past its upper "
                                                          "bound 1e+30")

    def test_two_liquids_whose_k_values_round_to_0_have_no_state_the_equations_determine(self):
        """At -244.9 C and 5.4 bar C55's vapour K-value (ln K -1026) rounds
        to 0 and liquid 2's with it: its two equilibrium rows read y alone,
        in the feed or absent from it, whatever a reference build gave. At
        -230 C its K-value is 1e-300 and a failure is a failure; C9 beside
        it rounds to nothing, and the vapour-liquid flash has one such row."""
        cases = [  # (model, names, T, the kind)
            ("PROPS_FLASH3", ["C3", "C55", "C9"], -244.875, "ill_posed"),
            ("ORVALEN:Vapor-Liquid-Liquid", ["C3", "C55", "C9"], -244.875, "ill_posed"),
            ("PROPS_FLASH3", ["C3", "C55", "C9"], -230.0, "reference_loses"),
            ("PROPS_FLASH3", ["C3", "C9"], -244.875, "reference_loses"),
            ("PROPS_FLASH2", ["C3", "C55", "C9"], -244.875, "reference_loses"),
        ]
        for model, names, t, kind in cases:
            for z in ([0.4, 0.2, 0.4][:len(names)], [0.5, 0.0, 0.5][:len(names)]):
                with self.subTest(model=model, names=names, T=t, z=z):
                    ok = {"out": {"converged": True}, "args": ["other"], "names": names, "z": z, "zn": z,
                          "fixes": {"T": t, "P": 5.4}, "basis": "Equation", "sensor": None, "values": {}}
                    s = {"basis": "Equation", "names": names, "z": z, "alone": None}
                    state = {"model": model, "T": t, "P": 5.4}
                    self.assertEqual(compare.failure_of(state, s, None, ok)[0], kind)
                    if kind == "ill_posed":
                        self.assertRegex(s["ill_posed_as"], r"^the K-values of C55 below the smallest double")

    def test_a_free_water_feed_with_a_trace_is_judged_on_a_vapour_fraction_basis(self):
        """Water with 4.4e-273 of EBAV at -244.6 C and 0.89 bar has no
        vapour (liquid 1 holds the trace, 4.4e-273 of the feed): on
        ProcedurePV with T and P fixed there is no state, whatever the
        reference build gave. With 0.235 of A beside water and two traces at
        -143 C and 1.35e-4 bar the vapour holds A: a state the reference
        converges is lost, and so on the other vapour-fraction basis."""
        cases = [  # (names, flows, T, P, basis, the kind)
            (["EBAV", "WATER", "POL"], [4.4039302443728355e-272, 10.0, 0.0], -244.588, 0.89201, "ProcedurePV",
             "ill_posed"),
            (["EBAV", "WATER", "POL"], [4.4039302443728355e-272, 10.0, 0.0], -244.588, 0.89201, "ProcedureTV",
             "ill_posed"),
            (["WATER", "C55", "C5", "A"], [0.765, 7.22e-71, 1.2e-270, 0.235], -143.008, 0.00013549, "ProcedurePV",
             "reference_loses"),
            (["WATER", "C55", "C5", "A"], [0.765, 7.22e-71, 1.2e-270, 0.235], -143.008, 0.00013549, "ProcedureTV",
             "reference_loses"),
        ]
        for names, flows, t, p, basis, kind in cases:
            with self.subTest(names=names, basis=basis):
                z = [f / sum(flows) for f in flows]
                ok = {"out": {"converged": True}, "args": ["other"], "names": names, "z": z, "zn": z,
                      "fixes": {"T": t, "P": p}, "basis": basis, "sensor": None, "values": {}}
                s = {"basis": basis, "names": names, "z": z, "alone": None}
                state = {"model": "ORVALEN:Vapor-Liquid-FreeWater", "T": t, "P": p}
                self.assertEqual(compare.failure_of(state, s, None, ok)[0], kind)
                if kind == "ill_posed":
                    self.assertEqual(s["ill_posed_as"], basis + " on one phase")

    def test_an_answer_past_its_bounds_is_lost_unless_the_data_put_the_value_the_failure_names_there(self):
        """The reference's answer holds K2W 5e4 times below its floor. At
        -170 C and 1 bar the data put K2W at 1.2e-15, below the floor too: a
        failure that names K2W loses nothing to it. At 150 C and 2 bar the
        data put it at 2.4, well inside: the same words are a loss. A
        failure that names another value or none is lost, and so is one
        beside a reference answer within the tolerance, or past a bound on
        a value the data give none for."""
        past = "PFLASH2W(1).K2W = 1.796742094923606e-18, below its lower bound 1e-14 by 1e-14, within the bound tolerance"
        within = "PFLASH2W(1).VFACTOR = 1.0000007499, above its upper bound 1.0 by 7.5e-07, within the bound tolerance"
        factor = "PFLASH2W(1).VFACTOR = 1.5, above its upper bound 1.0 by 0.5, within the bound tolerance"
        names_k2w = "PFLASH2W(1).K2W would be 1.79674e-18, below its lower bound 1e-14; did not converge"
        cold, warm = (-170.0, 1.0), (150.0, 2.0)
        cases = [  # (T and P, the reference's warning, this build's failure, the kind)
            (cold, past, names_k2w, "past_bounds"),
            (cold, past, "PFLASH2W(1).K2W is held at its lower bound 1e-14, where its equation 'E' gives 1.8e-18; did "
                         "not converge", "past_bounds"),
            (warm, past, names_k2w, "reference_loses"),
            (cold, past, "PFLASH2W(1).K1W would be 6.9e-18, below its lower bound 1e-14; did not converge",
             "reference_loses"),
            (cold, past, "did not converge after 50 iteration(s) (the iteration limit)", "reference_loses"),
            (cold, within, "PFLASH2W(1).VFACTOR would be 1.1, above its upper bound 1.0; did not converge",
             "reference_loses"),
            (cold, factor, "PFLASH2W(1).VFACTOR would be 1.5, above its upper bound 1.0; did not converge",
             "reference_loses"),
        ]
        for (t, p), warning, error, kind in cases:
            with self.subTest(error=error, T=t):
                state = {"model": "ORVALEN:Vapor-Liquid-FreeWater", "T": t, "P": p}
                command = {"basis": "SmoothEquation", "names": ["WATER"] + self.FEED[0][1:], "z": self.FEED[1],
                           "zn": self.FEED[1], "fixes": {"T": t, "P": p}, "sensor": None}
                theirs = dict(command, out={"converged": True, "warnings": [warning], "cpu": 0.1}, args=["ref"],
                              values={})
                s = dict(command, out={"converged": False, "error": error, "cpu": 1.0}, on_reference=theirs)
                why, beside = compare.failure_of(state, s, None, theirs)
                self.assertEqual(why, kind)
                self.assertIs(beside, theirs)
                # Ten times the reference's cost is a finding only against an answer within the bounds.
                self.assertEqual(bool(cost.cost_against_reference(state, s)), kind != "past_bounds")

    def test_the_cost_of_an_answer_the_data_refute_is_no_yardstick(self):
        """Ten times the CPU time of a reference answer is a finding where
        the data hold that answer, none where they refute it (a vapour
        fraction of 0.9 where the split gives a third)."""
        state = {"model": "ORVALEN:Vapor-Liquid-FreeWater", "T": 150.0, "P": 2.0}
        for values, found in (({}, True), ({"VF": 0.9, "LF1": 0.1, "LF2": 0.0}, False)):
            theirs = dict(self.solved(150.0, 2.0, values=values), out={"converged": True, "cpu": 0.1})
            s = dict(self.solved(150.0, 2.0), out={"converged": False, "error": "did not converge", "cpu": 1.0},
                     on_reference=theirs)
            self.assertEqual(bool(cost.cost_against_reference(state, s)), found, values)

    def test_the_whole_cost_is_judged_where_it_is_more_than_start_up_and_load(self):
        """A few small solves sum to start-up and load; a second spent
        before one answer, or a slowdown of many small solves, is judged."""
        cases = [  # (pairs of CPU seconds, this build's and the reference's; a finding)
            ([(0.105, 0.046)], False),              # one small solve, 2.3 times on a loaded machine
            ([(1.05, 0.046)], True),                # a second before the answer
            ([(0.1, 0.05)] * 20, True),             # every small solve twice as dear
            ([(1.2, 1.0)], False),
            ([(0.0, 0.0)], False),
        ]
        # Timed again, each run takes what it took.
        run = lambda args: ({"cpu": args[1]}, {})
        for pairs, found in cases:
            runs = [{"cpu_pair": (m, i), "cost_args": (["mine", m], ["ref", i])} for m, i in pairs]
            with self.subTest(pairs=pairs[:1], count=len(pairs)), contextlib.redirect_stdout(io.StringIO()) as out, \
                    mock.patch.object(cost, "run", run):
                self.assertEqual(bool(cost.cost_in_all(runs)), found)
                self.assertIn("in all: ", out.getvalue())

    def test_a_reference_out_of_time_on_a_state_without_an_answer_is_named_apart(self):
        """Its hang is the reference's cost, not this build's finding; any
        other way it broke, and a hang beside a state with an answer, stay
        findings."""
        def run(cls):
            return {"out": {"converged": False, "broken": (cls, "what it came to")}}
        for cls, ill, aside in (("hang", True, True), ("crash", True, False), ("hang", False, False)):
            reference = run(cls)
            s = {"out": {"converged": False, "error": "did not converge"}, "on_reference": reference}
            s["findings"] = runs.broken_runs(s) + ["own scale: something else"]
            if ill:
                compare.slow_reference_aside(s)
            self.assertEqual(bool(s.get("reference_slow")), aside, cls)
            self.assertEqual(len(s["findings"]), 1 if aside else 2, cls)
            self.assertEqual(reference in s["broken"], not aside, cls)


class SmoothingFloor(unittest.TestCase):
    """An answer on a basis that finds T or P from the vapour fraction,
    where the data put the feed in one phase at the fixed T and P: its
    split is the phase-existence forms' smoothing, which the answer must
    say; its K-values are still the data's. Where the data put the feed in
    two phases, the same warning sets nothing aside."""
    FEED = FailureKinds.FEED
    FLOOR = ("FLASHBASIS=ProcedurePV finds T from the vapour fraction, and the feed is one phase at the fixed T "
             "and P: VF = 2.8e-07 is the phase-existence forms' smoothing of the missing phase")

    def findings(self, t, p, values, warned):
        state = {"model": "ORVALEN:Vapor-Liquid-FreeWater", "T": t, "P": p}
        result = {"out": {"converged": True, "warnings": [self.FLOOR] if warned else []}, "args": ["solve"],
                  "names": self.FEED[0], "z": self.FEED[1], "zn": self.FEED[1], "fixes": {"T": t, "P": p},
                  "basis": "ProcedurePV", "sensor": None, "mode": "Rigorous", "values": values}
        return {f.split(":")[0] for f in compare.data_findings(state, result)}

    def test_the_floor_is_said_and_its_k_values_are_the_datas(self):
        liquid, two_phase = (51.4643, 43.52884), (150.0, 2.0)
        k = scale.data_k_values(self.FEED[0], *liquid)["K1(C11)"]
        # The smoothing's vapour: a composition no split of the feed has.
        floor = {"VF": 2.8e-7, "LF1": 0.9999995, "LF2": 2.2e-7, "K1(C11)": k}
        for n, z in zip(*self.FEED):
            floor.update({"Y(%s)" % n: 0.25, "X1(%s)" % n: z, "X2(%s)" % n: 0.0})
        cases = [  # (T and P, values, warned, the findings' kinds)
            (liquid, floor, True, set()),
            (liquid, floor, False, {"floor"}),
            (liquid, dict(floor, **{"K1(C11)": k * (1 + 1e-3)}), True, {"own scale"}),
            (two_phase, {"VF": 0.9, "LF1": 0.1, "LF2": 0.0}, True, {"reference", "balance"}),
        ]
        for (t, p), values, warned, kinds in cases:
            with self.subTest(T=t, warned=warned, values=values):
                self.assertEqual(self.findings(t, p, values, warned), kinds)


class OtherModeTwin(unittest.TestCase):
    """A solve's twin in the other property mode that fails where the
    reference converges it is lost against the reference, as a first solve
    would be; where the reference fails it too, or was not asked, it is a
    mode finding alone."""

    def test_a_twin_the_reference_converges_is_lost(self):
        state = {"model": "ORVALEN:Vapor-Liquid-Liquid", "T": 150.0, "P": 2.0}
        failed = {"converged": False, "error": "did not converge after 8 iteration(s) (no damped Newton step "
                                                "reduces the residuals): largest residual 0.00587 at equation 'X'"}
        command = {"names": FailureKinds.FEED[0], "z": FailureKinds.FEED[1], "zn": FailureKinds.FEED[1],
                   "fixes": {"T": 150.0, "P": 2.0}, "basis": "Procedure", "sensor": None, "args": ["ref"]}
        # The split there puts a third of the feed in the vapour: an answer of 0.9 is refuted.
        for reference, lost in ((dict(command, out={"converged": True}, values={}), True),
                                (dict(command, out={"converged": True}, values={"VF": 0.9}), False),
                                (dict(command, out={"converged": False, "error": "no"}), False), (None, False)):
            other = {"mode": "Rigorous", "out": dict(failed)}
            if reference:
                other["on_reference"] = reference
            first = {"mode": "Local", "out": {"converged": True}, "other_mode": other}
            found = compare.against_other_mode(state, first)
            self.assertTrue(found[0].startswith(compare.MODES_KIND + ": converges in Local only"), found)
            self.assertEqual(any(f.startswith("lost against the reference:") for f in found), lost, found)


class AlikePhases(unittest.TestCase):
    """Two runs of one state are compared by the sum of the fractions of
    two phases the data cannot tell apart: B alone (its distribution 1)
    beside a trace of water 1e-286 on the two-liquid road at -250 C is
    split between the liquids in any way, and the split start and the
    defaults took halves 6e-7 apart. Their sum is still compared, and two
    liquids the data tell apart by their fractions each."""

    def runs(self, names, z, t, p, lf1, lf2):
        state = {"model": "ORVALEN:Vapor-Liquid-Liquid", "T": t, "P": p}
        run = lambda f1, f2: {"names": names, "z": z, "zn": z, "fixes": {"T": t, "P": p}, "basis": "Equation",
                              "values": {"VF": 2.5e-7, "LF1": f1, "LF2": f2, "PFLASH3(1).LF1": f1,
                                         "PFLASH3(1).LF2": f2}}
        return compare.compare("start", state, run(*lf1), run(*lf2))

    def test_only_the_sum_of_two_liquids_alike_is_the_state(self):
        b = (["WATER", "B"], [5.870513841862114e-286, 1.0], -250.0736, 5.17571)
        self.assertEqual(self.runs(*b, (0.499999875, 0.499999875), (0.499999254086, 0.500000495914)), [])
        self.assertEqual(self.runs(*b, (0.499999875, 0.499999875), (0.499999254086, 0.5)),
                         ["start: LF1+LF2 = 0.99999975 and 0.999999254086"])
        # Water and C11 at 150 C: two liquids of their own.
        apart = (["WATER", "C11"], [0.5, 0.5], 150.0, 2.0)
        self.assertEqual(self.runs(*apart, (0.4, 0.3), (0.3, 0.4)), ["start: LF1 = 0.4 and 0.3"])


class AbsentPhase(unittest.TestCase):
    """An absent phase lies on the smoothing's floor, fraction * factor =
    2.5e-7: C4 with a water trace of 1.4e-66 at -240.6 C, its free water
    far from forming (the data's margin 1). An older build printed its
    fraction at -1.3e-16, within the fractions' tolerance of the sharp
    split and no state of the models: the data refute that answer and hold
    the floor's."""
    STATE = dict(model="PROPS_FLASH2W", T=-240.5883, P=0.000340269, comp_basis=None, volumes={})
    FLOOR = {"X1(C4)": 1.000000499999875, "X1(WATER)": 4.34749287787888e-79, "X2(C4)": 0.0,
             "X2(WATER)": 5.763708280294081e-60, "Y(C4)": 1.9241528267219226e-43, "Y(WATER)": 3.8312390654094127e-116,
             "LF1": 0.999999500000375, "LF2": 2.499998125554011e-07, "VF": 2.4999981255028787e-07}

    def answer(self, **changes):
        z = [1.0, 1.4409259896979682e-66]
        return dict(names=["C4", "WATER"], z=z, zn=z, basis=None, mode="Local", sensor=None,
                    fixes={"T": self.STATE["T"], "P": self.STATE["P"]}, values=dict(self.FLOOR, **changes),
                    out=dict(converged=True, warnings=[]), args=["solve"])

    def test_the_floor_is_held_and_a_fraction_at_0_refuted(self):
        self.assertEqual(split.check_reference(self.STATE, self.answer()), [])
        for lf2 in (-1.30086949478e-16, 0.0, 5e-7):
            with self.subTest(LF2=lf2):
                # Liquid 1 takes up what the free water gives, its C4 balanced.
                lf1 = self.FLOOR["LF1"] + self.FLOOR["LF2"] - lf2
                off = self.answer(LF2=lf2, LF1=lf1, **{"X1(C4)": self.FLOOR["X1(C4)"] * self.FLOOR["LF1"] / lf1})
                self.assertEqual([f.split(" = ")[0] for f in split.check_reference(self.STATE, off)],
                                 ["reference: absent phase: LF2"])
                ours = self.answer()
                self.assertEqual(compare.against_reference(self.STATE, ours, off), [])
                self.assertRegex(ours["reference_wrong"], r"the data: reference: absent phase: LF2 = ")

    def test_the_floor_lies_between_the_smoothing_and_the_smoothing_over_the_margin(self):
        for frac, margin, off in ((2.5e-7, 0.974024, False), (2.5e-7 / 0.974024, 0.974024, False),
                                  (2.4e-7, 1.0, True), (2.7e-7, 0.974024, True), (0.0, 0.05, False)):
            with self.subTest(frac=frac, margin=margin):
                self.assertEqual(bool(split.off_the_floor("LF2", frac, margin)), off)


class SensorTrueComposition(unittest.TestCase):
    """The sensor's true species are the feed's vapour-liquid split at the
    stream's T and P. HX alone at 16.3 C and 1.17 bar lies within the
    smoothing's reach of its boiling point (K 1.00012): the data cannot tell
    its vapour from its liquid, and the models' smoothing splits it 0.99789
    to 0.00211, which is no finding. Its compositions still are judged, and
    a feed the data split apart has its vapour fraction judged."""

    def findings(self, names, z, t, p, values):
        state = {"model": "ORVALEN:Liquid-FreeWater", "T": t, "P": p}
        sensor = {"entries": ["True Composition"], "pct": 50.0, "pressure": 1.0}
        result = {"names": names, "z": z, "zn": z, "fixes": {"T": t, "P": p}, "sensor": sensor,
                  "values": {printed.SENSOR + k: x for k, x in values.items()}}
        return printed.check_sensor(state, result)

    def test_only_phases_the_data_tell_apart_have_their_vapour_fraction_judged(self):
        boiling = (["HX"], [1.0], 16.3396, 1.16659)
        answer = {"TRUE_VF": 0.997889005027, "TRUE_Y(HX)": 1.0, "TRUE_X(HX)": 1.0, "TRUEAPPRATIO": 1.0, "TRUE_SF": 0.0}
        self.assertEqual(self.findings(*boiling, answer), [])
        self.assertEqual(self.findings(*boiling, dict(answer, **{"TRUE_Y(HX)": 0.9})),
                         ["sensor: SSENSOR(1).TRUE_Y(HX) = 0.9, reference 1 (True Composition)"])
        # At -30 C, far below its boiling point, HX is liquid.
        liquid = (["HX"], [1.0], -30.0, 1.16659)
        self.assertEqual(self.findings(*liquid, dict(answer, TRUE_VF=0.9979)),
                         ["sensor: SSENSOR(1).TRUE_VF = 0.9979, reference 0 (True Composition)"])


class ValueNames(unittest.TestCase):
    def test_a_sub_model_s_values_are_read_under_its_own_prefix(self):
        """The stream's sub-model prints its K-values and compositions
        under a prefix with its own index: read whole, they are checked
        at their own scale as the flash sub-model's are."""
        for name, owner in (("PFLASH2W(1).K2W", ("PFLASH2W(1).", "K2W")), ("PFLASH3(1).X2(C57)", ("PFLASH3(1).", "X2(C57)")),
                            ("K(A)", ("", "K(A)")), ("IN_F.T", ("IN_F.", "T")), ("X(A.B)", ("", "X(A.B)"))):
            self.assertEqual(scale.owner_of(name), owner)


class CostRetimed(unittest.TestCase):
    """A pair over twice the reference's CPU time is timed again, the
    builds in turn, and judged by each build's least time."""

    def test_a_burst_of_load_makes_no_finding(self):
        state = {"model": "PROPS_FLASH2", "T": 80.0, "P": 1.0}
        cases = [  # (this build's later times, the reference's, a finding)
            ([0.3, 0.31], [0.3, 0.29], False),   # the first run of this build met a burst of load
            ([0.9, 0.95], [0.3, 0.29], True),    # dear every time
            ([0.15, 0.16], [0.1, 0.1], False),   # cheap once timed again: below the floor
        ]
        for mine, its, found in cases:
            with self.subTest(mine=mine, its=its):
                times = {"mine": iter(mine), "ref": iter(its)}
                run = lambda args: ({"cpu": next(times[args[0]])}, {})
                theirs = {"out": {"converged": True, "cpu": 0.3}, "args": ["ref"]}
                s = {"out": {"converged": True, "cpu": 1.0}, "args": ["mine"], "on_reference": theirs}
                with mock.patch.object(cost, "run", run), mock.patch.object(cost, "holds", lambda st, r: True), \
                        mock.patch.object(cost, "past_bounds", lambda st, r, o: False):
                    self.assertEqual(bool(cost.cost_against_reference(state, s)), found, s)
                self.assertEqual(s["cpu_pair"], (min(mine), min(its)))

    def test_a_failure_dearer_than_the_reference_s_failure_is_a_finding(self):
        """A failure beside the reference's failure of the same command is
        timed as an answer is; beside its answer where this build converges,
        giving up cheaper is no yardstick."""
        state = {"model": "PROPS_FLASH2", "T": 80.0, "P": 1.0}
        for mine_converged, theirs_converged, found in ((False, False, True), (True, False, False)):
            with self.subTest(mine=mine_converged, theirs=theirs_converged):
                theirs = {"out": {"converged": theirs_converged, "cpu": 0.3}, "args": ["ref"]}
                s = {"out": {"converged": mine_converged, "cpu": 0.9}, "args": ["mine"], "on_reference": theirs}
                with mock.patch.object(cost, "run", lambda args: ({"cpu": {"mine": 0.9, "ref": 0.3}[args[0]]}, {})):
                    found_now = cost.cost_against_reference(state, s)
                self.assertEqual(bool(found_now), found, found_now)
                if found:
                    self.assertIn("failing as the reference does", found_now[0])

    def test_a_kind_dearer_on_its_small_solves_is_judged_by_its_typical_pair(self):
        """Small solves 2.5 times dearer hide in a sum of dear ones at par;
        their typical pair, timed again, tells; a typical pair over the line
        on one timing only is no finding."""
        state = {"model": "PROPS_FLASH2", "names": ["A"], "seed": 1}
        for retimed, found in ((0.05, True), (0.02, False)):
            solves = [{"cpu_pair": (5.0, 5.0), "cost_role": "first solves", "out": {"converged": True},
                       "cost_args": (["dear"], ["dear"])}]
            solves += [{"cpu_pair": (0.05, 0.02), "cost_role": "from the defaults", "out": {"converged": True},
                        "cost_args": (["mine"], ["ref"])} for _ in range(4)]
            run = lambda args: ({"cpu": {"mine": retimed, "ref": 0.02, "dear": 5.0}[args[0]]}, {})
            with self.subTest(retimed=retimed), contextlib.redirect_stdout(io.StringIO()), \
                    mock.patch.object(cost, "run", run):
                sentence = cost.print_cost([(state, solves)], "replay")
                self.assertEqual(bool(sentence and "typical solve took 2.5 times" in sentence
                                      and "from the defaults" in sentence), found, sentence)

    def test_a_kind_of_run_dearer_alone_fails_over_three_solves(self):
        state = {"model": "PROPS_FLASH2", "names": ["A"], "seed": 1}
        for twins, found in ((2, False), (3, True)):
            solves = [{"cpu_pair": (0.5, 0.5), "cost_role": "first solves", "out": {"converged": True}}] * 6
            solves += [{"cpu_pair": (1.0, 0.4), "cost_role": "twins", "out": {"converged": True},
                        "cost_args": (["mine"], ["ref"])} for _ in range(twins)]
            with self.subTest(twins=twins), contextlib.redirect_stdout(io.StringIO()):
                sentence = cost.print_cost([(state, solves)], "replay")
                self.assertEqual(bool(sentence and ", twins (" in sentence), found, sentence)

class EdgeShare(unittest.TestCase):
    """The states of the edge share lie at -253 to 3000 C, half of them at
    the cold end (-253 to -20 C), their traces (and the water of half of
    them) at 1e-300 to 1e-30; without it a state is what its seed drew
    before."""

    def test_the_share_draws_the_edges_and_leaves_the_rest(self):
        saved = states.EDGE_SHARE
        try:
            states.EDGE_SHARE = 0.0
            before = [states.draw_state(seed) for seed in range(400)]
            states.EDGE_SHARE = 1.0
            after = [states.draw_state(seed) for seed in range(400)]
        finally:
            states.EDGE_SHARE = saved
        self.assertTrue(all(-253.0 <= s["T"] <= 3000.0 for s in after))
        self.assertLess(min(s["T"] for s in after), -200.0)
        # A third of them below -100 C, where a free water's K-values fall
        # past their floor; drawn over the whole range, one in twenty.
        self.assertGreater(sum(s["T"] < -100.0 for s in after), len(after) / 4)
        deepest = min(z for s in after for z in s["z"] if z > 0)
        self.assertLess(deepest, 1e-250)
        traces = [z for s in after for z in s["z"] if 0 < z < 1e-6]
        self.assertTrue(traces and all(z < 1e-29 for z in traces))
        waters = [s["z"][s["names"].index("WATER")] for s in after if "WATER" in s["names"]]
        self.assertTrue(any(w < 1e-29 for w in waters) and any(w > 1e-6 for w in waters))
        for a, b in zip(before, after):
            self.assertEqual((a["model"], a["names"], a["P"]), (b["model"], b["names"], b["P"]))


if __name__ == "__main__":
    sys.exit(unittest.main())
