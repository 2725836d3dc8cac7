#!/usr/bin/env python3
"""Compares what modelhost printed on two platforms, line by line: the text
between numbers exactly, each number to a relative 1e-10 plus an absolute
1e-14, the rounding level at which near-zero values (residuals, the flash's
phase factors and vanishing phase fractions) are determined. A converged
solve's largest residual is rounding noise of whichever LU ran: on both
sides under the solve's default tolerance, 1e-10, it counts as the same.

  same_output.py EXPECTED ACTUAL

For solve output only. The Linux driver factorises with KLU and the Windows
driver with the portable LU; their pivots differ, so a solved value can
differ in its last printed digits and a residual at rounding level in all
of them. Everything else the drivers print is compared byte for byte."""
import re
import sys

NUMBER = re.compile(r"([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)")
RELATIVE, ABSOLUTE = 1e-10, 1e-14
# The text's "largest residual X" and solve --json's "largestResidual": X.
RESIDUAL, TOLERANCE = re.compile(r"(largest residual |\"largestResidual\": )([-+0-9.eE]+)"), 1e-10


def same_numbers(a, b):
    x, y = float(a), float(b)
    return abs(x - y) <= RELATIVE * max(abs(x), abs(y)) + ABSOLUTE


def same_line(a, b):
    ra, rb = RESIDUAL.search(a), RESIDUAL.search(b)
    if ra and rb and max(abs(float(ra[2])), abs(float(rb[2]))) <= TOLERANCE:
        a, b = (RESIDUAL.sub(r"\1within tolerance", line) for line in (a, b))
    # Split into text and numbers: the odd parts are the numbers.
    pa, pb = NUMBER.split(a), NUMBER.split(b)
    return len(pa) == len(pb) and all(
        (x == y) if i % 2 == 0 else same_numbers(x, y) for i, (x, y) in enumerate(zip(pa, pb)))


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    expected, actual = (open(path).read().splitlines() for path in sys.argv[1:])
    differing = [i for i, (a, b) in enumerate(zip(expected, actual)) if not same_line(a, b)]
    if len(expected) != len(actual):
        print(f"{len(expected)} lines against {len(actual)}", file=sys.stderr)
        differing.append(min(len(expected), len(actual)))
    for i in differing[:10]:
        print(f"line {i + 1}:\n< {(expected + [''])[i]}\n> {(actual + [''])[i]}", file=sys.stderr)
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
