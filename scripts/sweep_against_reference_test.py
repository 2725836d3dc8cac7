#!/usr/bin/env python3
"""The physics sweep's --reference against stand-in builds made of the real
driver: one that makes no iteration loses states the real driver
converges; one that moves every answer by 1e-6 differs, its wrong answer
counted apart as the reference's, a finding where this build is the one
moved; one that refuses some commands compares nothing there, and the
driver against itself finds nothing.

Usage: sweep_against_reference_test.py --modelhost PATH"""
import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SWEEP = os.path.join(HERE, "physics_sweep.py")
MODELHOST = None  # the real driver, from the command line

# Each stand-in is given the real driver as $REAL.
CAPPED = 'exec "$REAL" "$@" --max-iterations 0\n'
# An older driver that has no sensor: it refuses the option as bad input.
NO_SENSOR = """for a in "$@"; do
  if [ "$a" = SENSORACTIVE=Yes ]; then
    echo "modelhost: --set SENSORACTIVE=Yes: the model has no member SENSORACTIVE" >&2
    exit 2
  fi
done
exec "$REAL" "$@"
"""
REFUSES_ALL = 'echo "modelhost: an argument not expected: --json (--help for usage)" >&2\nexit 2\n'
# Every value of the answer moved by a share of its size (UP: 1e-6 up, DOWN: 1e-6 down).
MOVED = """exec python3 -c '
import json, subprocess, sys
proc = subprocess.run(sys.argv[1:], capture_output=True, text=True)
out = json.loads(proc.stdout)
for u in out.get("unknowns") or []:
    u["value"] *= 1 + %r
print(json.dumps(out))
sys.exit(proc.returncode)
' "$REAL" "$@"
"""
UP, DOWN = MOVED % 1e-6, MOVED % -1e-6


def counts(output):
    """The reference's summary line as numbers by name."""
    line = re.search(r"^the reference: (\d+) solve.*$", output, re.M)
    assert line, "no summary line of the reference in:\n" + output
    figures = dict(again=int(line.group(1)))
    for name in ("both converge", "only this build", "only the reference", "neither", "not compared"):
        figures[name] = int(re.search(name + r" (\d+)", line.group(0)).group(1))
    return figures


class AgainstReference(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def stand_in(self, name, body):
        path = os.path.join(self.dir.name, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\nREAL=%s\n%s" % (shlex.quote(MODELHOST), body))
        os.chmod(path, 0o755)
        return path

    def sweep(self, modelhost, reference, *options):
        proc = subprocess.run([sys.executable, SWEEP, "--modelhost", modelhost, "--reference", reference]
                              + list(options), capture_output=True, text=True)
        self.assertEqual(proc.stderr, "")
        return proc.returncode, proc.stdout

    def test_a_planted_loss_is_reported_and_replayed(self):
        # The sensor sweep of the free-water and two-liquid roads, on a
        # build that makes no iteration (its answer is its start).
        status, out = self.sweep(self.stand_in("capped", CAPPED), MODELHOST, "--count", "4", "--seed", "7",
                                 "--roads", "Vapor-Liquid-FreeWater,Vapor-Liquid-Liquid",
                                 "--sensor-share", "1", "--start-share", "1")
        self.assertEqual(status, 1, out)
        figures = counts(out)
        self.assertGreater(figures["only the reference"], 0, out)
        self.assertIn("lost against the reference: iteration limit", out)
        # The first loss, replayed by its own line: the same state, the
        # same command, lost again.
        fail = re.search(r"^FAIL seed \d+: lost against the reference.*\n(?:  (?:error|class): .*\n)*"
                         r"  replay: (.*)\n  (.*)\n", out, re.M)
        self.assertIsNotNone(fail, out)
        self.assertIn("--roads Vapor-Liquid-FreeWater,Vapor-Liquid-Liquid", fail.group(1))
        replay = subprocess.run(shlex.split(fail.group(1)), capture_output=True, text=True)
        self.assertEqual(replay.returncode, 1, replay.stdout + replay.stderr)
        self.assertIn("\n  " + fail.group(2) + "\n", replay.stdout)
        self.assertIn("lost against the reference", replay.stdout)

    def test_a_moved_answer_is_judged_by_the_data(self):
        # Every value 1e-6 off is off its closed forms and its own scale:
        # the reference's is counted apart as its wrong answer and fails
        # nothing; this build's fails, beside a right reference or a wrong one.
        up, down = self.stand_in("up", UP), self.stand_in("down", DOWN)
        cases = [  # (this build, the reference, the exit status, the finding, what is counted apart)
            (MODELHOST, up, 0, None, r"(?m)^  seed \d+: \S+ = \S+ and \S+; the data: (printed|own scale|given|reference): "),
            (up, MODELHOST, 1, r"(?m)^FAIL seed \d+: .*reference build: \S+ = \S+ and \S+ \(the data refute this "
                               r"build's\)", None),
            (up, down, 1, r"(?m)^FAIL seed \d+: .*reference build: \S+ = \S+ and \S+ \(the data refute both\)",
             None),
        ]
        for driver, reference, code, finding, apart in cases:
            with self.subTest(driver=os.path.basename(driver), reference=os.path.basename(reference)):
                status, out = self.sweep(driver, reference, "--count", "4", "--seed", "27", "--reference-share", "1")
                self.assertEqual(status, code, out)
                self.assertGreater(counts(out)["both converge"], 0, out)
                wrong = int(re.search(r"(?m)^the reference build is wrong: (\d+) solve", out).group(1))
                self.assertEqual(wrong > 0, bool(apart), out)
                if apart:
                    self.assertRegex(out, apart)
                    self.assertNotRegex(out, r"(?m)^(FAIL )?seed \d+: .*reference build:")
                if finding:
                    self.assertRegex(out, finding)

    def test_a_refused_command_is_not_compared(self):
        # A build that fails everything is not lost against a reference
        # that refuses everything; where the reference refuses the sensor
        # only, the rest is compared and agrees.
        status, out = self.sweep(self.stand_in("capped", CAPPED), self.stand_in("refuses", REFUSES_ALL),
                                 "--count", "6", "--seed", "27")
        figures = counts(out)
        self.assertEqual(figures["not compared"], figures["again"], out)
        self.assertGreater(figures["again"], 0, out)
        self.assertEqual(figures["only the reference"], 0, out)
        self.assertNotRegex(out, r"seed \d+: .*lost against the reference")
        self.assertIn("refused %d: modelhost: an argument not expected" % figures["again"], out)

        status, out = self.sweep(MODELHOST, self.stand_in("no_sensor", NO_SENSOR), "--count", "8", "--seed", "27",
                                 "--roads", "Vapor-Liquid,Liquid-Only", "--sensor-share", "0.5",
                                 "--reference-share", "1")
        self.assertEqual(status, 0, out)
        figures = counts(out)
        self.assertGreater(figures["not compared"], 0, out)
        self.assertGreater(figures["both converge"], 0, out)
        self.assertEqual(figures["not compared"] + figures["both converge"], figures["again"], out)

    def test_the_driver_against_itself_finds_nothing(self):
        status, out = self.sweep(MODELHOST, MODELHOST, "--count", "10", "--seed", "27", "--reference-share", "1")
        self.assertEqual(status, 0, out)
        figures = counts(out)
        self.assertGreater(figures["both converge"], 0, out)
        self.assertEqual(figures["only the reference"] + figures["only this build"] + figures["not compared"], 0, out)


if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[1] != "--modelhost":
        sys.exit(__doc__.splitlines()[-1])
    MODELHOST = os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
