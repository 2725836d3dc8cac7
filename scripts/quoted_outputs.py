#!/usr/bin/env python3
"""Checks the outputs the user's guide quotes against the driver that is
built, and regenerates them with --update.

  quoted_outputs.py --modelhost PATH [--update] [FILE...]

FILE defaults to README.md and docs/*.md. In a fenced block a line
`$ modelhost ARGS` (continued over lines ending in a backslash) is a
command, and the lines under it, up to the next `$ ` line or the fence,
are what it prints: standard output and standard error as one stream, as
a terminal shows them. A line `...` stands for any number of lines (or
none); every other quoted line must appear in the output in its order,
the first at the output's first line unless a `...` comes before it, the
last at its last unless one follows it.

The command runs in bash from the repository's top with `modelhost` the
driver given, so quoting, pipes, `2>&1` and `; echo $?` act as they would
for a reader who pastes the line; standard input is empty. A command whose
first word is not `modelhost` is listed as skipped, with the reason.

Generated sections: between `<!-- generated: NAME -->` and `<!-- end of
generated: NAME -->` stands text the script writes from the model's own
declarations (NAME one of GENERATORS below); the check compares it too.

--update rewrites every quoted line from the real output where the two
differ, keeping the `...` lines (an output line that is gone is dropped, a
new one beside no `...` is added), and regenerates the generated sections.
Exit status: 0 when everything matches (or was updated), 1 when something
differs (a command that does not finish within TIMEOUT_SECONDS differs and
is never updated), 2 on bad usage or when a page cannot be read, or a
generated section's driver run fails or prints nothing (one line says
which); a page that is not a regular file (a FIFO, a device, a directory)
cannot be read. A command that runs past TIMEOUT_SECONDS is stopped with
every process it started, and so is the one running when the script is
asked to end by a signal (SIGINT, SIGTERM, ...), which then ends by that
signal."""
import argparse
import difflib
import glob
import json
import os
import re
import signal
import stat
import subprocess
import sys

ELISION = "..."
TIMEOUT_SECONDS = 300
FENCE = re.compile(r"^(\s*)```")
GENERATED = re.compile(r"^<!-- generated: ([\w-]+) -->$")
NAMED = re.compile(r"^\s+(\S+) = ")
NUMBER = re.compile(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")


class Quote:
    """One quoted command: where it stands and what the page says it prints."""

    def __init__(self, path, first, command, indent, expected_start, expected):
        self.path, self.first = path, first  # first: 0-based line of the `$ ` line
        self.command, self.indent = command, indent
        self.expected_start, self.expected = expected_start, expected


def find_quotes(path, lines):
    """Every `$ ` command in a fenced block of the page, with its quoted output."""
    quotes, i = [], 0
    while i < len(lines):
        fence = FENCE.match(lines[i])
        if not fence:
            i += 1
            continue
        indent, i = fence.group(1), i + 1
        block_start = i
        while i < len(lines) and not FENCE.match(lines[i]):
            i += 1
        quotes += quotes_in_block(path, lines, block_start, i, indent)
        i += 1
    return quotes


def quotes_in_block(path, lines, start, end, indent):
    body = [line[len(indent):] if line.startswith(indent) else line.lstrip() for line in lines[start:end]]
    quotes, k = [], 0
    while k < len(body):
        if not body[k].startswith("$ "):
            k += 1
            continue
        first, command = k, [body[k][2:]]
        while command[-1].endswith("\\") and k + 1 < len(body):
            k += 1
            command.append(body[k])
        k += 1
        output_start = k
        while k < len(body) and not body[k].startswith("$ "):
            k += 1
        quotes.append(Quote(path, start + first, "\n".join(command), indent, start + output_start,
                            [line.rstrip() for line in body[output_start:k]]))
    return quotes


class Failed(Exception):
    """A page or a driver run the check cannot use: one line says why."""


# The signals sent to end a process (not those its own faults raise). A run
# is a session of its own, out of reach of the terminal's ^C: on any of
# these the script stops the run's process group, then ends by the signal.
ENDING_SIGNALS = [signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGALRM,
                  signal.SIGUSR1, signal.SIGUSR2, signal.SIGXCPU, signal.SIGVTALRM, signal.SIGPROF]


class Runs:
    """The process groups of the runs under way, and a signal that came
    while one was being started (its group not yet known): it is acted on
    once the group is."""
    groups, starting, deferred = set(), False, None


def stop_group(pid):
    try:
        os.killpg(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def end_by(signum, frame=None):
    if Runs.starting:
        Runs.deferred = signum
        return
    for pid in Runs.groups:
        stop_group(pid)
    signal.signal(signum, signal.SIG_DFL)
    os.kill(os.getpid(), signum)


def stop_runs_on_signals():
    """A signal ignored when the script started (nohup's SIGHUP) stays ignored."""
    for signum in ENDING_SIGNALS:
        if signal.getsignal(signum) != signal.SIG_IGN:
            signal.signal(signum, end_by)


def started(args, **kwargs):
    Runs.starting = True
    try:
        process = subprocess.Popen(args, start_new_session=True, stdin=subprocess.DEVNULL, **kwargs)
        Runs.groups.add(process.pid)
    finally:
        Runs.starting = False
        if Runs.deferred is not None:
            end_by(Runs.deferred)
    return process


def finished(args, **kwargs):
    """(exit status, standard output, standard error) of a run that ends
    within TIMEOUT_SECONDS; None when it does not, its whole process group
    (bash and the driver it started alike) then stopped."""
    with started(args, stdout=subprocess.PIPE, stderr=kwargs.pop("stderr", subprocess.PIPE), **kwargs) as process:
        try:
            out, err = process.communicate(timeout=TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            stop_group(process.pid)
            process.communicate()
            return None
        finally:
            Runs.groups.discard(process.pid)
        return process.returncode, out, err


def run(command, modelhost, root):
    """What the command prints, standard output and error together."""
    script = 'modelhost() { "$QUOTED_MODELHOST" "$@"; }\n' + command + "\n"
    env = dict(os.environ, QUOTED_MODELHOST=modelhost, LC_ALL="C.UTF-8")
    done = finished(["bash", "-c", script], cwd=root, env=env, stderr=subprocess.STDOUT)
    if done is None:
        return None
    return [line.rstrip() for line in done[1].decode("utf-8", "replace").splitlines()]


def driver_json(args):
    """The JSON document a driver run prints, or Failed saying in one line
    why there is none (a timeout, an exit status, no output, no JSON)."""
    given = " ".join(args[1:])
    done = finished(args)
    if done is None:
        raise Failed("%s: did not finish within %d s" % (given, TIMEOUT_SECONDS))
    status, out, err = done
    if status != 0:
        raise Failed("%s: exit %d: %s" % (given, status, err.decode("utf-8", "replace").strip()))
    if not out.strip():
        raise Failed("%s: printed nothing" % given)
    try:
        return json.loads(out)
    except ValueError as e:
        raise Failed("%s: printed no JSON document (%s)" % (given, e))


def shape(line):
    return NUMBER.sub("#", line)


def unlikeness(a, b):
    """What taking a quoted line for an output line costs: 0 the same, near
    0 the same text with other numbers, up to 2 for unrelated lines, so that
    a line less than half alike is rather dropped (1) than taken."""
    if a == b:
        return 0.0
    named_a, named_b = NAMED.match(a), NAMED.match(b)
    if named_a and named_b:  # solve's `  NAME = value  unit`: that variable or another
        return 0.05 if named_a.group(1) == named_b.group(1) else 2.0
    if shape(a) == shape(b):
        return 0.05
    if a.strip() and b.startswith(a):
        return 0.5  # the line's beginning, quoted to be filled in
    return 2.0 * (1.0 - difflib.SequenceMatcher(None, a, b).ratio())


def align(expected, output):
    """The quoted lines regenerated from the output: a least-cost alignment
    in which `...` takes any number of output lines for free, a quoted line
    taken for an output line costs how unlike they are, and a quoted line
    dropped or an output line added costs 1 (see unlikeness)."""
    n, m = len(expected), len(output)
    inf = float("inf")
    cost = [[inf] * (m + 1) for _ in range(n + 1)]
    step = [[None] * (m + 1) for _ in range(n + 1)]
    cost[n][m] = 0.0
    for i in range(n, -1, -1):
        for j in range(m, -1, -1):
            if i == n and j == m:
                continue
            options = []
            if i < n and expected[i].strip() == ELISION:
                options.append((cost[i + 1][j], "skip-elision"))
                if j < m:
                    options.append((cost[i][j + 1], "elide"))
            else:
                if i < n and j < m:
                    options.append((unlikeness(expected[i], output[j]) + cost[i + 1][j + 1], "take"))
                if i < n:
                    options.append((1.0 + cost[i + 1][j], "drop"))
                if j < m:
                    options.append((1.0 + cost[i][j + 1], "add"))
            cost[i][j], step[i][j] = min(options, key=lambda o: o[0])
    regenerated, i, j = [], 0, 0
    while (i, j) != (n, m):
        what = step[i][j]
        if what == "skip-elision":
            regenerated.append(expected[i])
            i += 1
        elif what == "elide":
            j += 1
        elif what == "take":
            regenerated.append(output[j])
            i, j = i + 1, j + 1
        elif what == "drop":
            i += 1
        else:
            regenerated.append(output[j])
            j += 1
    return regenerated


# ---- generated sections ----------------------------------------------------------------

SENSOR = "SSENSOR(1)"
SENSOR_ROAD = ["ORVALEN", "--components", "A,B,C", "--set", "SENSORACTIVE=Yes"]


def describe_sensor(modelhost, *settings):
    args = [modelhost, "describe"] + SENSOR_ROAD + list(settings) + ["--object", SENSOR, "--json"]
    return driver_json(args)["models"][0]


def sensor_equations(modelhost, entry):
    model = describe_sensor(modelhost, "--set", "%s.PROPERTYLIST=%s" % (SENSOR, entry))
    return [(e["name"] + e["qualifier"], e["form"], e["nonZeros"]) for e in model["equations"]]


def sensor_properties(modelhost):
    """The sensor's PROPERTYLIST entries and the variables each fills: the
    variable each equation the entry adds to the sensor on the default road
    solves for (a procedure's output, an equation's first operand), where
    that is the sensor's own; an entry whose equations link a flash of the
    sensor brings that flash."""
    valid = next(m for m in describe_sensor(modelhost)["members"] if m["name"] == "VALIDPROPERTIES")
    baseline = set(e[:2] for e in sensor_equations(modelhost, ""))
    rows = ["| `PROPERTYLIST` entry | fills (`%s.` ...) | own flash |" % SENSOR, "|---|---|---|"]
    for entry in valid["values"]["value"]:
        filled, flash = [], False
        for name, form, nonzeros in sensor_equations(modelhost, entry):
            if (name, form) in baseline or not nonzeros:
                continue
            member = nonzeros[0][len(SENSOR) + 1:] if nonzeros[0].startswith(SENSOR + ".") else ""
            if "." in member:
                flash = True
            elif member:
                array = member.split("(")[0].lstrip("$")  # a time derivative fills its variable
                if array not in filled:
                    filled.append(array)
        rows.append("| %s | %s | %s |" % (entry, ", ".join("`%s`" % f for f in filled) or "nothing",
                                            "yes" if flash else ""))
    return rows


VAPOUR_FRACTION_COLUMNS = ["VF", "VFR", "PFLASH2(1).VFACTOR", "PFLASH2(1).LFACTOR"]
ABSENT_FACTOR = 1e-3  # a present phase's factor is about 2.5e-7 over its fraction


def vapour_fraction(modelhost):
    """VF, VFR and the phase factors of the default feed at 2 bar, below,
    between and above its two-phase range; which phase is absent is read
    from the factors."""
    rows = ["| `--fix T=` | %s |" % " | ".join("`%s`" % c for c in VAPOUR_FRACTION_COLUMNS),
            "|---|---|---|---|---|"]
    for t in ("20", "60", "200"):
        args = [modelhost, "solve", "ORVALEN", "--components", "A,B,C", "--fix", "T=" + t, "--fix", "P=2", "--json"]
        solved = driver_json(args)
        if not solved.get("converged"):
            raise Failed("%s: did not converge: %s" % (" ".join(args[1:]), solved.get("error")))
        value = {u["name"]: u["value"] for u in solved["unknowns"]}
        state = ("vapour absent" if value["PFLASH2(1).VFACTOR"] > ABSENT_FACTOR else
                 "all vapour" if value["PFLASH2(1).LFACTOR"] > ABSENT_FACTOR else "both phases")
        rows.append("| %s (%s) | %s |" % (t, state, " | ".join("%.12g" % value[c] for c in VAPOUR_FRACTION_COLUMNS)))
    return rows


GENERATORS = {"sensor-properties": sensor_properties, "vapour-fraction": vapour_fraction}


def generated_sections(path, lines):
    """(name, first line of the text, line of the end marker) for each section."""
    sections = []
    for i, line in enumerate(lines):
        found = GENERATED.match(line.strip())
        if not found:
            continue
        end = "<!-- end of generated: %s -->" % found.group(1)
        close = next((k for k in range(i + 1, len(lines)) if lines[k].strip() == end), None)
        if close is None or found.group(1) not in GENERATORS:
            raise Failed("%s:%d: generated section %s has no end marker or no generator" %
                         (path, i + 1, found.group(1)))
        sections.append((found.group(1), i + 1, close))
    return sections


# ---- the pages ---------------------------------------------------------------------------

NOT_REGULAR = [(stat.S_ISDIR, "a directory"), (stat.S_ISFIFO, "a FIFO"), (stat.S_ISCHR, "a character device"),
               (stat.S_ISBLK, "a block device")]


def open_regular(path):
    """The page opened as UTF-8 text, or Failed when it is not a regular
    file: opened without blocking, so that a FIFO is refused, not waited on."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    try:
        mode = os.fstat(fd).st_mode
        if not stat.S_ISREG(mode):
            kind = next((name for test, name in NOT_REGULAR if test(mode)), "a special file")
            raise Failed("%s: cannot be read: %s, not a regular file" % (path, kind))
        os.set_blocking(fd, True)
        return open(fd, encoding="utf-8")
    except BaseException:
        os.close(fd)
        raise


def read_page(path):
    """The page's lines, or Failed when it cannot be read as UTF-8 text."""
    try:
        with open_regular(path) as page:
            return page.read().split("\n")
    except OSError as e:
        raise Failed("%s: cannot be read: %s" % (path, e.strerror or e))
    except UnicodeDecodeError as e:
        raise Failed("%s: not UTF-8 text (byte %d: %s)" % (path, e.start, e.reason))


def check_page(path, root, modelhost, update, generated_cache):
    """Regenerates one page; returns (differences, failures, skipped), a
    difference being (where, quoted lines, real lines). With update the
    differences are written back; a failure never is."""
    lines = read_page(path)
    differences, failures, skipped, edits = [], [], [], []
    for quote in find_quotes(path, lines):
        where = "%s:%d" % (os.path.relpath(path, root), quote.first + 1)
        if not quote.command.startswith("modelhost "):
            skipped.append("%s: `%s`: not a modelhost command" % (where, quote.command.split()[0]))
            continue
        output = run(quote.command, modelhost, root)
        if output is None:
            failures.append("%s: did not finish within %d s" % (where, TIMEOUT_SECONDS))
            continue
        regenerated = align(quote.expected, output)
        if regenerated != quote.expected:
            differences.append((where, quote.expected, regenerated))
            edits.append((quote.expected_start, len(quote.expected), [quote.indent + l for l in regenerated]))
    for name, first, close in generated_sections(path, lines):
        if name not in generated_cache:
            generated_cache[name] = GENERATORS[name](modelhost)
        text = generated_cache[name]
        if lines[first:close] != text:
            differences.append(("%s:%d" % (os.path.relpath(path, root), first), lines[first:close], text))
            edits.append((first, close - first, text))
    if update and edits:
        # From the bottom up, so that a replaced block moves none above it.
        for start, count, replacement in sorted(edits, reverse=True):
            lines[start:start + count] = replacement
        with open(path, "w", encoding="utf-8") as page:
            page.write("\n".join(lines))
    return differences, failures, skipped


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--modelhost", required=True, help="the driver to run the quoted commands with")
    parser.add_argument("--update", action="store_true", help="rewrite the quoted outputs from the real ones")
    parser.add_argument("files", nargs="*", help="pages to check (README.md and docs/*.md)")
    args = parser.parse_args()
    stop_runs_on_signals()
    modelhost = os.path.abspath(args.modelhost)
    if not os.access(modelhost, os.X_OK):
        parser.error("no driver at %s" % modelhost)
    files = args.files or [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    cache, differ, failed = {}, 0, 0
    for path in files:
        try:
            differences, failures, skipped = check_page(path, root, modelhost, args.update, cache)
        except Failed as e:
            print("quoted_outputs.py: %s" % e, file=sys.stderr)
            return 2
        for line in skipped:
            print("skipped: " + line)
        for line in failures:
            print("failed: " + line)
        failed += len(failures)
        for where, quoted, real in differences:
            differ += 1
            print("%s: %s" % (where, "updated" if args.update else "the quoted output differs from the driver's:"))
            if not args.update:
                sys.stdout.writelines(
                    difflib.unified_diff([l + "\n" for l in quoted], [l + "\n" for l in real], "quoted", "real", n=1))
    print("%d difference(s)%s, %d failure(s)" % (differ, ", updated" if args.update and differ else "", failed))
    return 0 if failed == 0 and (differ == 0 or args.update) else 1


if __name__ == "__main__":
    sys.exit(main())
