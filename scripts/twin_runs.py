#!/usr/bin/env python3
"""Runs two drivers alike on every command a sweep makes and records
whether each gave the same standard output, standard error and exit status,
byte for byte: a change meant to keep behaviour is shown to keep it.

  twin_runs.py wrap [--new-keys K,...] LOG DRIVER OTHER OUT
      writes OUT, an executable to give a sweep as its driver (--modelhost):
      each run of it runs DRIVER and then OTHER with the same arguments and
      input, appends a record of the pair to LOG, and answers as DRIVER did.
      With --new-keys, the members of those names at the top of a JSON
      answer of DRIVER's (a line `  "K": VALUE,`) are left out of the
      comparison: keys DRIVER adds to what OTHER prints. Nothing else is.
  twin_runs.py run LOG DRIVER OTHER [--new-keys K,...] -- ARGS...
      what OUT runs.
  twin_runs.py summary LOG
      the count of runs and of those identical; each that differs named
      with what differs. Exit status 1 where any differs or none was run."""
import fcntl
import json
import os
import re
import shlex
import subprocess
import sys

PARTS = ("stdout", "stderr", "status")
SHOWN = 10  # differing runs a summary shows in full


def run_one(path, args, data):
    proc = subprocess.run([path] + args, input=data, capture_output=True)
    return dict(stdout=proc.stdout, stderr=proc.stderr, status=proc.returncode)


def text(value):
    return value.decode("utf-8", "replace") if isinstance(value, bytes) else value


def record(log, args, mine, other):
    """Appends one line to `log`: the arguments, which parts differ and,
    where any does, both runs in full."""
    differs = [p for p in PARTS if mine[p] != other[p]]
    entry = dict(args=args, differs=differs)
    if differs:
        entry["driver"] = {p: text(mine[p]) for p in PARTS}
        entry["other"] = {p: text(other[p]) for p in PARTS}
    line = (json.dumps(entry) + "\n").encode()
    with open(log, "ab") as f:
        fcntl.flock(f, fcntl.LOCK_EX)  # runs of a sweep's jobs append at once
        f.write(line)
        f.flush()
        fcntl.flock(f, fcntl.LOCK_UN)


def without_keys(stdout, keys):
    """`stdout` without the lines of a JSON answer's top-level members
    named `keys`, each a scalar (null, a number or a string) and not the
    last member (it ends in a comma)."""
    if not keys:
        return stdout
    names = b"|".join(re.escape(k.encode()) for k in keys)
    scalar = rb'(?:null|true|false|-?[0-9][0-9.eE+-]*|"(?:[^"\\\n]|\\.)*")'
    return re.sub(rb'(?m)^  "(?:' + names + rb')": ' + scalar + rb',\n', b"", stdout)


def run(log, driver, other, args, new_keys=()):
    data = sys.stdin.buffer.read() if not sys.stdin.isatty() else b""
    mine = run_one(driver, args, data)
    theirs = run_one(other, args, data)
    compared = dict(mine, stdout=without_keys(mine["stdout"], new_keys))
    record(log, args, compared, theirs)
    sys.stdout.buffer.write(mine["stdout"])
    sys.stderr.buffer.write(mine["stderr"])
    status = mine["status"]
    # A driver killed by a signal answers as one: the wrapper ends by it.
    if status < 0:
        sys.stdout.flush()
        sys.stderr.flush()
        os.kill(os.getpid(), -status)
    return status


def wrap(log, driver, other, out, new_keys=()):
    here = os.path.abspath(__file__)
    words = [sys.executable, here, "run"] + [os.path.abspath(p) for p in (log, driver, other)]
    if new_keys:
        words += ["--new-keys", ",".join(new_keys)]
    words += ["--"]
    with open(out, "w") as f:
        f.write("#!/bin/sh\nexec %s \"$@\"\n" % " ".join(shlex.quote(w) for w in words))
    os.chmod(out, 0o755)
    return 0


def summary(log):
    try:
        with open(log) as f:
            entries = [json.loads(line) for line in f if line.strip()]
    except FileNotFoundError:
        entries = []
    differing = [e for e in entries if e["differs"]]
    print("%d run(s), %d identical (standard output, standard error and exit status byte for byte), %d differ"
          % (len(entries), len(entries) - len(differing), len(differing)))
    for e in differing[:SHOWN]:
        print("differs in %s: %s" % (", ".join(e["differs"]), shlex.join(e["args"])))
        for part in e["differs"]:
            print("  %s: %r\n  other: %r" % (part, e["driver"][part], e["other"][part]))
    if len(differing) > SHOWN:
        print("and %d more" % (len(differing) - SHOWN))
    return 1 if differing or not entries else 0


def new_keys_option(argv, at):
    """The keys of a --new-keys option at argv[at], and what follows it."""
    if len(argv) > at + 1 and argv[at] == "--new-keys":
        return [k for k in argv[at + 1].split(",") if k], argv[:at] + argv[at + 2:]
    return [], argv


def main(argv):
    if argv[:1] == ["run"]:
        keys, argv = new_keys_option(argv, 4)
        if len(argv) >= 5 and argv[4] == "--":
            return run(argv[1], argv[2], argv[3], argv[5:], keys)
    if argv[:1] == ["wrap"]:
        keys, argv = new_keys_option(argv, 1)
        if len(argv) == 5:
            return wrap(*argv[1:], new_keys=keys)
    if len(argv) == 2 and argv[0] == "summary":
        return summary(argv[1])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
