#!/usr/bin/env python3
"""The physics sweep's checks of a converged answer's warnings, one answer
at a time (no driver runs): a value called within the bound tolerance lies
within it, a value a warning quotes is the value printed, and a value
printed past its own bound is named by a warning.

Usage: sweep_warnings_test.py"""
import sys
import unittest

import sweep_scale as scale


class BoundTolerance(unittest.TestCase):
    """Every value a converged answer calls within the bound tolerance lies
    beyond its bound by at most 1e-6 of the bound's size (of 1 for a bound
    at 0), once more for each value its row carries in; a warning of
    another kind says nothing of it."""
    CASES = [
        ("X(A) = 1.0000002499999139 kmol/kmol, above its upper bound 1.0 kmol/kmol by 2.5e-07, "
         "within the bound tolerance", False),
        ("LF2 = -5.2674348245696554e-21, below its lower bound 0.0 by 5.27e-21, within the bound tolerance", False),
        ("X2(WATER) = -2998.2849395390467 kmol/kmol, below its lower bound 0.0 kmol/kmol by 3e+03, "
         "within the bound tolerance", True),
        ("K1(C39) = 4.0e-17, below its lower bound 1e-14 by 1e-14, within the bound tolerance", True),
        ("T = -253.1502 C, below its lower bound -253.15 C by 0.0002, within the bound tolerance", False),
        ("VFR = 1001.0011901264998 kmol/kmol, above its upper bound 1001.0 kmol/kmol by 0.00119, "
         "within the bound tolerance of it and of L1FACTOR, L2FACTOR", False),
        ("VFR = 1001.0011901264998 kmol/kmol, above its upper bound 1001.0 kmol/kmol by 0.00119, "
         "within the bound tolerance", True),
        ("K1(C39) is held at its lower bound 1e-14, where its equation 'E' gives 1.94851e-27", False),
    ]

    def test_each_warning_against_the_rule(self):
        for warning, found in self.CASES:
            with self.subTest(warning=warning):
                result = {"out": {"converged": True, "warnings": [warning]}}
                self.assertEqual(bool(scale.check_bound_tolerance(None, result)), found)


class WarningsQuote(unittest.TestCase):
    """Every value a converged answer's warnings quote is the value it
    prints: the reference's own answer with false warnings is a record
    finding."""
    VALUES = {"T": 80.0, "X(A)": 1.00000025, "K(B)": 1e-14}
    CASES = [  # (the warning, found)
        ("X(A) = 1.00000025 kmol/kmol, above its upper bound 1.0 kmol/kmol by 2.5e-07, within the bound tolerance",
         False),
        ("T = 5000.000001 C, above its upper bound 5000.0 C by 1e-06, within the bound tolerance", True),
        ("VF = 1.0000001, above its upper bound 1.0 by 1e-07, within the bound tolerance", True),
        ("K(B) is held at its lower bound 1e-14, where its equation 'E' gives 1e-15", False),
        ("T is held at its lower bound -273.15 C, where its equation 'E' gives -300", True),
    ]

    def test_each_warning_against_the_answer(self):
        for warning, found in self.CASES:
            with self.subTest(warning=warning):
                result = {"values": dict(self.VALUES), "out": {"converged": True, "warnings": [warning]}}
                found_now = scale.check_warnings(None, result)
                self.assertEqual(bool(found_now), found, found_now)
                self.assertTrue(all(f.startswith("record: ") for f in found_now))


class Unwarned(unittest.TestCase):
    """Every unknown a converged answer prints past its own bound is named
    by a warning, within the bound tolerance or held at that bound."""
    PAST = {"name": "X(A)", "value": 1.00000025, "lower": 0.0, "upper": 1.0}
    CASES = [  # (unknowns, warnings, found)
        ([PAST], ["X(A) = 1.00000025 kmol/kmol, above its upper bound 1.0 kmol/kmol by 2.5e-07, within the bound "
                  "tolerance"], False),
        ([PAST], [], True),
        ([PAST], ["X(B) = 1.00000025 kmol/kmol, above its upper bound 1.0 kmol/kmol by 2.5e-07, within the bound "
                  "tolerance"], True),
        ([dict(PAST, name="K(B)", value=9e-15, lower=1e-14, upper=1e30)],
         ["K(B) is held at its lower bound 1e-14, where its equation 'E' gives 1e-15"], False),
        ([dict(PAST, value=1.0), dict(PAST, name="T", value=80.0, lower=None, upper=None)], [], False),
        ([dict(PAST, name="LF2", value=-5e-21)], [], True),
    ]

    def test_each_answer_against_its_warnings(self):
        for unknowns, warnings, found in self.CASES:
            with self.subTest(unknowns=unknowns, warnings=warnings):
                result = {"out": {"converged": True, "unknowns": unknowns, "warnings": warnings}}
                found_now = scale.check_unwarned(None, result)
                self.assertEqual(bool(found_now), found, found_now)
                self.assertTrue(all(f.startswith("unwarned: ") for f in found_now))


if __name__ == "__main__":
    sys.exit(unittest.main())
