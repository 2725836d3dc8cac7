#!/usr/bin/env python3
"""The strict reading of the driver's answer: each way an answer can read
two ways or against its own verdict is its class, never a traceback, and a
sound answer reads as printed.

Usage: driver_answer_test.py"""
import json
import unittest

import driver_answer

ARGS = ["modelhost", "solve", "ORVALEN", "--json"]


def answer(**changes):
    """A sound converged answer, with `changes` to its members (None drops one)."""
    out = dict(converged=True, iterations=7, largestResidual=3e-12, error=None,
               unknowns=[dict(name="T", value=80.0), dict(name="VF", value=0.25), dict(name="H", value=-0.04)],
               fixedValues=[dict(name="P", value=3.0)])
    out.update(changes)
    return json.dumps({k: v for k, v in out.items() if v is not None})


FAILED = dict(converged=False, error="no convergence: the iteration limit (50) reached", largestResidual=0.3)
# What an answer says of its Newton runs: none (refused before Newton) or
# the run of the ladder and its try that answered.
NO_RUN = dict(start=None, run=None, **{"try": None})
A_RUN = dict(start="split", run="as it is", **{"try": "both give up soon"})


def recorded(outcome, ran, **changes):
    """An answer with its outcome and what it says of its runs, nulls kept."""
    out = json.loads(answer(**changes))
    out.update(dict(ran, outcome=outcome))
    return json.dumps(out)


REFUSED = dict(converged=False, error="the system is not square", iterations=0, largestResidual=None)
# (what, the answer's text, its command line, the class it breaks by or None)
CASES = [
    ("sound", answer(), ARGS, None),
    ("sound, not converged", answer(**FAILED), ARGS, None),
    ("not converged, no count", answer(iterations=None, **FAILED), ARGS, None),
    ("converged at the tolerance", answer(largestResidual=1e-10), ARGS, None),
    ("converged just above the tolerance, beyond rounding", answer(largestResidual=1.2e-10), ARGS, "residual"),
    ("not JSON", '{"converged": tru', ARGS, "not the driver's JSON"),
    ("not an object", "[true]", ARGS, "not the driver's JSON"),
    ("no verdict", answer(converged=None), ARGS, "not the driver's JSON"),
    ("a verdict that is not true or false", answer(converged=1), ARGS, "not the driver's JSON"),
    ("a value that is a string", answer(unknowns=[dict(name="T", value="80")]), ARGS, "not the driver's JSON"),
    ("an entry without a value", answer(unknowns=[dict(name="T")]), ARGS, "not the driver's JSON"),
    ("unknowns not a list", answer(unknowns=dict(name="T", value=1.0)), ARGS, "not the driver's JSON"),
    ("converged without values", '{"converged": true}', ARGS, "converged without values"),
    ("converged with an empty list", answer(unknowns=[]), ARGS, "converged without values"),
    ("the verdict given twice", '{"converged": false, ' + answer()[1:], ARGS, "duplicate"),
    ("a key twice in an entry", answer()[:-1].replace('"value": 80.0', '"value": 81.0, "value": 80.0') + "}",
     ARGS, "duplicate"),
    ("a name twice, the wrong copy first",
     answer(unknowns=[dict(name="T", value=88.0), dict(name="T", value=80.0)]), ARGS, "duplicate"),
    ("a name both unknown and fixed", answer(fixedValues=[dict(name="T", value=80.0)]), ARGS, "duplicate"),
    ("a name that is a number", answer(unknowns=[dict(name=5, value=1.0)]), ARGS, "name not a string"),
    ("a fixed value's name that is null", answer(fixedValues=[dict(name=None, value=1.0)]), ARGS,
     "name not a string"),
    ("a value NaN", answer(unknowns=[dict(name="T", value=float("nan"))]), ARGS, "not finite"),
    ("a fixed value infinite", answer(fixedValues=[dict(name="P", value=float("inf"))]), ARGS, "not finite"),
    ("a value beyond a double", answer().replace("80.0", "1e999"), ARGS, "not finite"),
    ("a value an integer beyond a double", answer().replace("80.0", "9" * 400), ARGS, "not finite"),
    ("the residual NaN", answer(largestResidual=float("nan")), ARGS, "not finite"),
    ("converged without a count", answer(iterations=None), ARGS, "iterations"),
    ("a count beyond the default limit", answer(iterations=51), ARGS, "iterations"),
    ("a count at the default limit", answer(iterations=50), ARGS, None),
    ("a count beyond the command's limit", answer(iterations=8), ARGS[:-1] + ["--max-iterations", "7", "--json"],
     "iterations"),
    ("a count at the command's limit", answer(iterations=7), ARGS[:-1] + ["--max-iterations", "7", "--json"], None),
    ("a count negative", answer(iterations=-1), ARGS, "iterations"),
    ("a count not an integer", answer(iterations=7.0), ARGS, "iterations"),
    ("a count that is true", answer(iterations=True), ARGS, "iterations"),
    ("not converged, a count beyond the limit", answer(iterations=60, **FAILED), ARGS, "iterations"),
    ("converged, residual 1", answer(largestResidual=1.0), ARGS, "residual"),
    ("converged, residual above the command's tolerance",
     answer(largestResidual=2e-6), ARGS[:-1] + ["--tolerance", "1e-6", "--json"], "residual"),
    ("converged, residual within the command's tolerance",
     answer(largestResidual=5e-7), ARGS[:-1] + ["--tolerance", "1e-6", "--json"], None),
    ("converged without a residual", answer(largestResidual=None), ARGS, "residual"),
    ("a residual negative", answer(largestResidual=-1e-12), ARGS, "residual"),
    # The record agrees with itself: the outcome with the verdict, the runs
    # named exactly where Newton ran.
    ("converged, its record", recorded("converged", A_RUN), ARGS, None),
    ("not converged, its record", recorded("iteration limit", A_RUN, **FAILED), ARGS, None),
    ("refused before Newton, no run named", recorded("refused", NO_RUN, **REFUSED), ARGS, None),
    ("assignments unsettled, no run named", recorded("not settled", NO_RUN, **REFUSED), ARGS, None),
    ("converged, said to stop at the iteration limit", recorded("iteration limit", A_RUN), ARGS, "record"),
    ("not converged, said converged", recorded("converged", A_RUN, **FAILED), ARGS, "record"),
    ("an outcome that is not a string", recorded(7, A_RUN), ARGS, "record"),
    ("converged, no run named", recorded("converged", dict(A_RUN, run=None)), ARGS, "record"),
    ("converged, no try named", recorded("converged", dict(A_RUN, **{"try": None})), ARGS, "record"),
    ("converged, no start", recorded("converged", dict(A_RUN, start=None)), ARGS, "record"),
    ("refused, a run named", recorded("refused", dict(NO_RUN, run="as it is"), **REFUSED), ARGS, "record"),
    ("stopped at the iteration limit, no run named", recorded("iteration limit", NO_RUN, **FAILED), ARGS, "record"),
]


class StrictAnswer(unittest.TestCase):
    def test_each_answer_reads_or_breaks_by_its_class(self):
        for what, text, args, cls in CASES:
            with self.subTest(what):
                try:
                    out = driver_answer.parse(text)
                    driver_answer.check_verdict(out, args)
                except driver_answer.Broken as e:
                    self.assertEqual(e.cls, cls, e.detail)
                    self.assertTrue(e.detail)
                    continue
                self.assertIsNone(cls, "read: %r" % text)
                printed = json.loads(text)
                self.assertEqual(out["values"], {u["name"]: u["value"] for u in printed["unknowns"]})
                self.assertEqual(out["fixed"], {u["name"]: u["value"] for u in printed["fixedValues"]})

    def test_an_outcome_run_or_try_the_readme_does_not_list_is_named(self):
        """The README's words are what a script reads: a failure renamed,
        a run of the ladder with a fallback it does not list, a try it
        does not name, each said; its own, fallbacks in turn, are not."""
        ran = {"outcome": "iteration limit", "run": "as it is", "try": "both patient"}
        cases = [
            ({}, None),
            ({"run": "in stages from the start, with the values in no equation taken as given, from the defaults"},
             None),
            ({"outcome": None, "run": None, "try": None}, None),
            ({"outcome": "gave up"}, "the outcome 'gave up'"),
            ({"outcome": "type"}, "the outcome 'type'"),  # a key of the JSON, not an outcome
            ({"run": "as it is, from elsewhere"}, "the run 'as it is, from elsewhere'"),
            ({"run": "from the defaults"}, "the run 'from the defaults'"),
            ({"try": "patient at last"}, "the try 'patient at last'"),
        ]
        for change, said in cases:
            with self.subTest(change=change):
                found = driver_answer.unlisted(dict(ran, **change))
                self.assertEqual(found and found.split(" is none")[0], said, found)

    def test_a_residual_at_rounding_is_judged_at_the_answer_s_scale(self):
        # Flows of 1e9 kg/hr meet their equations only to the rounding of
        # their terms, above the tolerance (0.5 was seen); at the scale of
        # temperatures and pressures the same residual is no solution.
        for largest, residual, cls in ((1.3e9, 0.5, None), (1.3e9, 3e4, "residual"), (400.0, 2e-9, None),
                                       (400.0, 1e-6, "residual"), (1.0, 2e-10, "residual")):
            with self.subTest(largest=largest, residual=residual):
                text = answer(unknowns=[dict(name="FM", value=largest)], largestResidual=residual)
                try:
                    driver_answer.check_verdict(driver_answer.parse(text), ARGS)
                    self.assertIsNone(cls)
                except driver_answer.Broken as e:
                    self.assertEqual(e.cls, cls, e.detail)


if __name__ == "__main__":
    unittest.main()
