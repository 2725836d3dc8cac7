#!/usr/bin/env python3
"""Every process a run starts is accounted for, whatever it does to its
environment: one left behind is counted against its run and ended, one in
the session of a run still going is left to that run, one no run started
is charged to none that finds it, a live run is never taken for one, and
one still running when the sweep ends is ended and counted there.

Usage: driver_run_test.py"""
import concurrent.futures
import itertools
import os
import subprocess
import sys
import tempfile
import time
import unittest

import planted_drivers
import driver_run

# The planted processes sleep this long: no other process does, so that one
# left behind is found by its command line.
SLEEP = "100000.%d" % os.getpid()


def planted():
    return planted_drivers.sleepers(SLEEP)


# Where a script's READY file is made (removed when the test ends).
FILES = tempfile.TemporaryDirectory()
_scripts = itertools.count()
# The CPU seconds each process of the accounting test burns, and the
# script that burns them.
BURN = 0.5
BURNER = os.path.join(FILES.name, "burn.py")
with open(BURNER, "w") as f:
    f.write("import time\nwhile time.process_time() < %r:\n    pass\n" % BURN)


def sh(script):
    """The script run by /bin/sh, READY naming a file of its own."""
    ready = os.path.join(FILES.name, "ready.%d" % next(_scripts))
    return ["/bin/sh", "-c", script.replace("SLEEP", SLEEP).replace("READY", ready)]


@unittest.skipUnless(driver_run.SUBREAPER, "the sweep cannot be the subreaper here")
class Accounted(unittest.TestCase):
    def tearDown(self):
        self.assertEqual(planted(), [], "a planted process outlived its test")

    def test_a_child_left_behind_is_counted_against_its_run(self):
        # (what the run leaves, how many of its processes outlive it; None
        # for a run that hangs: its killed group may be counted or not, as
        # the kill overtakes the search, and the hang is the finding)
        cases = [
            ("nothing", "exit 0", 0),
            ("a child of its own", "sleep SLEEP &", 1),
            ("a child in a session of its own", "setsid sleep SLEEP &", 1),
            ("a child that sheds the tag", "env -i /bin/sleep SLEEP &", 1),
            ("one that sheds the tag and the session", "setsid env -i /bin/sleep SLEEP &", 1),
            # (the run ends once the second has been started: under load a
            # fixed pause may end it first)
            ("a child that sheds the tag, then one of its own",
             "env -i /bin/sh -c '/bin/sleep SLEEP & : > READY; wait' &\nuntil [ -e READY ]; do sleep 0.01; done", 2),
            ("a child that sheds the tag as the run hangs", "env -i /bin/sleep SLEEP & sleep 30", None),
            ("one that sheds the tag and the session as the run hangs", "setsid env -i /bin/sleep SLEEP & sleep 30",
             None),
        ]
        for what, script, left in cases:
            with self.subTest(what):
                ran = driver_run.run(sh(script + "\nsleep 0.05"), timeout=1.0)
                if left is not None:
                    self.assertEqual(ran["left"], left, ran)
                self.assertEqual(planted(), [])

    def test_the_cpu_of_every_process_a_run_starts_is_counted(self):
        # Each burns BURN seconds of CPU time; the run answers once it has
        # ended (a zombie: a process the run does not wait for is not gone
        # until the sweep reaps it).
        # A process the run does not wait for holds a pipe open for writing;
        # the run reads it to its end, which comes when the process exits.
        burn = "%s %s" % (sys.executable, BURNER)
        cases = [
            ("itself", "exec " + burn),
            ("a child it waits for", burn),
            ("a child it does not wait for", "mkfifo READY\n%s > READY &\nread x < READY || :" % burn),
            ("a grandchild in a session of its own, detached",
             "mkfifo READY\n(setsid %s > READY &)\nread x < READY || :" % burn),
        ]
        for what, script in cases:
            with self.subTest(what):
                ran = driver_run.run(sh(script), timeout=30.0)
                self.assertEqual((ran["status"], ran["left"]), (0, 0), ran)
                self.assertGreaterEqual(ran["cpu"], BURN, ran)

    def test_a_stray_of_a_run_still_going_is_left_to_it(self):
        # The first run's shed child is the sweep's as soon as its shell
        # ends, while the run goes on; the second run ends meanwhile and
        # must neither take the stray nor end the first run.
        first = sh("/bin/sh -c 'env -i /bin/sleep SLEEP &'\nsleep 0.6\nexit 3")
        second = sh("sleep 0.2")
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            going = pool.submit(driver_run.run, first, 5.0)
            ended = pool.submit(driver_run.run, second, 5.0)
            going, ended = going.result(), ended.result()
        self.assertEqual((ended["status"], ended["left"]), (0, 0), ended)
        self.assertEqual((going["status"], going["left"]), (3, 1), going)

    def test_a_process_is_not_charged_to_a_run_that_finds_it(self):
        # A process of no run (the sweep's own child, without a tag, in a
        # session of its own) is found by the end of a run that started
        # nothing: that run is not charged with it, the sweep's end is.
        stray = subprocess.Popen(["/bin/sleep", SLEEP], env={}, start_new_session=True)
        time.sleep(0.05)  # a clock tick (10 ms) or more before the run starts
        ran = driver_run.run(sh("exit 0"), timeout=5.0)
        self.assertEqual((ran["status"], ran["left"]), (0, 0), ran)
        self.assertEqual(driver_run.strays_at_end(), 1)
        stray.wait()

    def test_a_process_of_no_run_is_ended_when_the_sweep_ends(self):
        self.assertEqual(driver_run.strays_at_end(), 0)
        stray = subprocess.Popen(["/bin/sleep", SLEEP], env={})
        self.assertEqual(driver_run.strays_at_end(), 1)
        self.assertEqual(driver_run.strays_at_end(), 0)
        stray.wait()  # reaped already: only the handle is settled


if __name__ == "__main__":
    unittest.main()
