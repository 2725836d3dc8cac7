#!/usr/bin/env python3
"""Tests of quoted_outputs.py on a page of its own and a stand-in driver
(a shell script printing fixed lines): a page that matches passes, one that
drifted fails and --update mends it, keeping its elisions; a page it cannot
use is told in one line, and a driver that hangs is stopped at a timeout or
when the script is ended by a signal."""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import quoted_outputs  # noqa: E402

# The stand-in driver: `solve` prints five lines, the last on standard error;
# anything else is bad input, exit 2.
DRIVER = """#!/bin/sh
if [ "$1" = solve ]; then
  echo "solve X: converged"
  echo "  A = 1.5"
  echo "  B = 2.5"
  echo "  C = 3.5"
  echo "modelhost: warning: $2" >&2
  exit 0
fi
echo "modelhost: unknown subcommand '$1'" >&2
exit 2
"""

PAGE = """# Page

```
$ modelhost solve \\
    ONE
solve X: converged
  ...
  B = 2.5
  ...
modelhost: warning: ONE
```

  ```
  $ modelhost bogus 2>&1; echo $?
  modelhost: unknown subcommand 'bogus'
  2
  ```

```sh
$ ls /
```
"""


class QuotedOutputs(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.driver = os.path.join(self.dir.name, "modelhost")
        with open(self.driver, "w") as f:
            f.write(DRIVER)
        os.chmod(self.driver, 0o755)
        self.page = os.path.join(self.dir.name, "page.md")

    def tearDown(self):
        self.dir.cleanup()

    def check(self, text, *extra):
        with open(self.page, "w") as f:
            f.write(text)
        done = subprocess.run([sys.executable, os.path.join(HERE, "quoted_outputs.py"), "--modelhost", self.driver,
                               *extra, self.page], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        with open(self.page) as f:
            return done.returncode, done.stdout, f.read()

    def test_a_page_that_matches_passes_and_a_foreign_command_is_skipped(self):
        status, report, _ = self.check(PAGE)
        self.assertEqual(status, 0, report)
        self.assertIn("page.md:20: `ls`: not a modelhost command", report)

    def test_drifted_lines_fail_and_update_mends_them(self):
        cases = [  # what the page says instead -> what it must say after --update
            ("  B = 2.5", "  B = 2.49", "  B = 2.5"),  # a number
            ("solve X: converged\n", "solve X: converged\nsolve X: gone\n", "solve X: converged\n"),  # a line gone
            ("  2\n", "  0\n", "  2\n"),  # the exit status echoed
            ("  ...\nmodelhost: warning", "  ...\n  a line of a former driver\nmodelhost: warning",
             "  ...\nmodelhost: warning"),  # a line gone after an elision
        ]
        for right, wrong, mended in cases:
            with self.subTest(wrong=wrong):
                drifted = PAGE.replace(right, wrong, 1)
                self.assertNotEqual(drifted, PAGE)
                status, report, _ = self.check(drifted)
                self.assertEqual(status, 1, report)
                self.assertIn("differs", report)
                status, report, text = self.check(drifted, "--update")
                self.assertEqual(status, 0, report)
                self.assertEqual(text, PAGE.replace(right, mended, 1))

    def test_an_output_line_not_quoted_beside_no_elision_is_a_difference(self):
        # The quoted output ends at the warning: a line the driver adds after
        # it (here: `C` quoted where the driver prints B, C) must be quoted.
        text = PAGE.replace("  B = 2.5\n  ...\n", "  B = 2.5\n", 1)
        status, report, _ = self.check(text)
        self.assertEqual(status, 1, report)
        status, _, mended = self.check(text, "--update")
        self.assertEqual(status, 0)
        self.assertIn("  B = 2.5\n  C = 3.5\nmodelhost: warning: ONE\n", mended)

    def test_align_keeps_elisions(self):
        output = ["head", "a = 1", "b = 2", "c = 3", "tail"]
        self.assertEqual(quoted_outputs.align(["head", "...", "b = 9", "...", "tail"], output),
                         ["head", "...", "b = 2", "...", "tail"])
        self.assertEqual(quoted_outputs.align(["...", "c = 3"], output), ["...", "c = 3", "tail"])
        # A variable's line stands for that variable, whatever its value or unit.
        solved = ["  LF1 = 2e-06", "  LF2 = 0.07  kmol/kmol", "  T = 90.0  C"]
        self.assertEqual(quoted_outputs.align(["...", "  LF2 = 0", "..."], solved),
                         ["...", "  LF2 = 0.07  kmol/kmol", "..."])
        # A line's beginning, quoted to be filled in, is filled in.
        self.assertEqual(quoted_outputs.align(["solve X:", "..."], ["solve X: 79 unknown(s), converged", "a"]),
                         ["solve X: 79 unknown(s), converged", "..."])

    def test_a_generated_section_is_checked_and_regenerated(self):
        quoted_outputs.GENERATORS["table"] = lambda modelhost: ["| a | b |", "| 1 | 2 |"]
        page = "x\n<!-- generated: table -->\n| a | b |\n| 1 | 3 |\n<!-- end of generated: table -->\ny\n"
        with open(self.page, "w") as f:
            f.write(page)
        for update in (False, True):
            differences, failures, _ = quoted_outputs.check_page(self.page, self.dir.name, self.driver, update, {})
            self.assertEqual(([d[2] for d in differences], failures), ([["| a | b |", "| 1 | 2 |"]], []))
        with open(self.page) as f:
            self.assertEqual(f.read(), page.replace("| 1 | 3 |", "| 1 | 2 |"))

    def test_a_page_or_a_run_it_cannot_use_is_told_in_one_line(self):
        missing = os.path.join(self.dir.name, "missing.md")
        latin1 = os.path.join(self.dir.name, "latin1.md")
        with open(latin1, "wb") as f:
            f.write(b"# caf\xe9\n")
        silent = os.path.join(self.dir.name, "silent")
        with open(silent, "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(silent, 0o755)
        generated = os.path.join(self.dir.name, "generated.md")
        with open(generated, "w") as f:
            f.write("<!-- generated: sensor-properties -->\n<!-- end of generated: sensor-properties -->\n")
        fifo = os.path.join(self.dir.name, "fifo.md")
        os.mkfifo(fifo)
        cases = [  # driver, page, the words of the one line
            (self.driver, missing, "missing.md: cannot be read: No such file or directory"),
            (self.driver, latin1, "latin1.md: not UTF-8 text (byte 5: invalid continuation byte)"),
            (silent, generated, "--object SSENSOR(1) --json: printed nothing"),
            # Not a regular file: refused, never waited on (a FIFO nobody writes).
            (self.driver, self.dir.name, "cannot be read: a directory, not a regular file"),
            (self.driver, fifo, "fifo.md: cannot be read: a FIFO, not a regular file"),
            (self.driver, os.devnull, "/dev/null: cannot be read: a character device, not a regular file"),
        ]
        for driver, page, words in cases:
            with self.subTest(page=page):
                done = subprocess.run([sys.executable, os.path.join(HERE, "quoted_outputs.py"), "--modelhost", driver,
                                       page], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(done.stderr.count("\n"), 1, done.stderr)
                self.assertIn(words, done.stderr)
                self.assertNotIn("Traceback", done.stderr)

    def hanging_driver(self):
        """A driver that writes its process id to the file returned and then
        sleeps for a minute."""
        pid_file = os.path.join(self.dir.name, "pid")
        hanging = os.path.join(self.dir.name, "hanging")
        with open(hanging, "w") as f:
            f.write('#!/bin/sh\necho $$ > "%s.new"\nmv "%s.new" "%s"\nexec sleep 60\n' % ((pid_file,) * 3))
        os.chmod(hanging, 0o755)
        return hanging, pid_file

    def test_a_command_past_its_timeout_is_stopped_with_the_driver_it_started(self):
        hanging, pid_file = self.hanging_driver()
        saved, quoted_outputs.TIMEOUT_SECONDS = quoted_outputs.TIMEOUT_SECONDS, 1
        try:
            self.assertIsNone(quoted_outputs.run("modelhost solve X; echo after", hanging, self.dir.name))
        finally:
            quoted_outputs.TIMEOUT_SECONDS = saved
        self.assertTrue(ends(read_pid(pid_file)))

    def test_a_signal_that_ends_the_script_stops_the_driver_it_started(self):
        with open(self.page, "w") as f:
            f.write("```\n$ modelhost solve X\n```\n")
        hanging, pid_file = self.hanging_driver()
        # signal sent, signal ignored when the script starts (as under nohup)
        cases = [(signal.SIGINT, None), (signal.SIGTERM, None), (signal.SIGHUP, None), (signal.SIGQUIT, None),
                 (signal.SIGHUP, signal.SIGHUP)]
        for sent, ignored in cases:
            with self.subTest(signal=sent.name, ignored=ignored):
                if os.path.exists(pid_file):
                    os.remove(pid_file)
                # The script as a terminal would start it: the signal's own action, or ignored.
                script = subprocess.Popen(
                    [sys.executable, os.path.join(HERE, "quoted_outputs.py"), "--modelhost", hanging, self.page],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                    preexec_fn=lambda: signal.signal(sent, signal.SIG_IGN if ignored else signal.SIG_DFL))
                try:
                    driver = read_pid(pid_file)
                    script.send_signal(sent)
                    if ignored:
                        with self.assertRaises(subprocess.TimeoutExpired):
                            script.wait(timeout=1)
                        self.assertTrue(running(driver))
                        sent = signal.SIGTERM
                        script.send_signal(sent)
                    self.assertEqual(script.wait(timeout=30), -sent)
                    self.assertTrue(ends(driver))
                finally:
                    if script.poll() is None:
                        script.kill()
                        script.wait()


def read_pid(pid_file):
    """The process id the hanging driver wrote, once it has."""
    for _ in range(300):
        if os.path.exists(pid_file):
            with open(pid_file) as f:
                return int(f.read())
        time.sleep(0.1)
    raise AssertionError("the driver never started: no %s" % pid_file)


def ends(pid):
    """Whether the process ends within 5 s (an orphan is reaped by whoever adopts it)."""
    for _ in range(50):
        if not running(pid):
            return True
        time.sleep(0.1)
    return False


def running(pid):
    """Whether the process is alive (a zombie is not)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        # Reaped before the open, or between the open and the read.
        return False


if __name__ == "__main__":
    unittest.main()
