"""The planted drivers the sweeps' tests run: each a shell script, or a
thin wrapper around the real driver that breaks its answer, its command or
its cost one way, one line of a list each (KINDS, OWN_SCALE_KINDS,
PRINTED_KINDS, AT_SIZE, the cost kinds), and the fixture that plants them
beside the real driver and runs the sweeps on them (PlantedCase)."""
import concurrent.futures
import hashlib
import json
import math
import os
import re
import resource
import shlex
import subprocess
import sys
import tempfile
import time
import unittest

import sweep_scale

HERE = os.path.dirname(os.path.abspath(__file__))
SWEEPS = {name: os.path.join(HERE, name + "_sweep.py") for name in ("physics", "flow")}
MODELHOST = None  # the real driver, from the command line
# The planted orphans sleep this long: no other process does, so that one
# left behind is found by its command line.
ORPHAN_SLEEP = "100000.%d" % os.getpid()


def values(change):
    """An answer with each unknown's value changed by change(name, value)."""
    def apply(answer, args):
        for u in answer.get("unknowns") or []:
            u["value"] = change(u["name"], u["value"])
    return apply


def swap_labels(answer, args):
    """Each value of the first component named as the last's and back."""
    names = args[args.index("--components") + 1].split(",")
    a, b = "(%s)" % names[0], "(%s)" % names[-1]
    for u in answer.get("unknowns") or []:
        u["name"] = u["name"].replace(a, "\0").replace(b, a).replace("\0", b)


def swap_phase_compositions(answer, args):
    """The first two components' fractions swapped in each phase, not in the feed."""
    names = args[args.index("--components") + 1].split(",")
    a, b = "(%s)" % names[0], "(%s)" % names[1 % len(names)]
    for u in answer.get("unknowns") or []:
        if u["name"].split("(")[0] in ("X", "X1", "X2", "Y"):
            u["name"] = u["name"].replace(a, "\0").replace(b, a).replace("\0", b)


def drop(*prefixes):
    def apply(answer, args):
        answer["unknowns"] = [u for u in answer.get("unknowns") or [] if not u["name"].startswith(prefixes)]
    return apply


def hotter(args):
    """The command with T 10 % hotter in kelvin."""
    return [("T=%r" % ((float(a[2:]) + 273.15) * 1.1 - 273.15) if a.startswith("T=") else a) for a in args]


def exit_one(answer, args):
    return 1 if answer.get("converged") else None


def on_converged(change):
    """The answer changed by change(answer, args) where it converged."""
    def apply(answer, args):
        if answer.get("converged"):
            change(answer, args)
    return apply


def twice_wrong_first(answer, args):
    """Each unknown listed twice, a copy 10 % off before it."""
    answer["unknowns"] = [c for u in answer.get("unknowns") or [] for c in (dict(u, value=u["value"] * 1.1), u)]


def name_a_number(answer, args):
    for u in (answer.get("unknowns") or [])[:1]:
        u["name"] = 5


def verdict_false_first(text):
    """The answer's text with a verdict of false before its own."""
    return '{"converged": false, ' + text[1:]


def beyond_the_limit(answer, args):
    answer["iterations"] = int(args[args.index("--max-iterations") + 1]) + 1 if "--max-iterations" in args else 51


def unsolved(answer, args):
    answer.update(converged=False, outcome="iteration limit", error="no convergence: the iteration limit (50) reached")
    return 1


def off_basis(apply, basis):
    """`apply` on the answers of a command on another composition basis than `basis`."""
    def only(answer, args):
        if "COMPBASIS=" + basis not in args:
            return apply(answer, args)
    return only


def at_size(apply, least):
    """`apply` on the answers of a command of `least` components or more."""
    def only(answer, args):
        if len(args[args.index("--components") + 1].split(",")) >= least:
            return apply(answer, args)
    return only


# Every phase fraction printed 0: a check that divides by their sum (the
# stream's density of its phases' own) must find it wrong, not break.
no_phase = values(lambda n, v: 0.0 if re.fullmatch(r"(.*\.)?(VF|LF\d?)", n) else v)


# Every kind of broken driver, one line each: its name, what a sweep names
# it by (as the driver; the physics and flow sweeps' own words where the
# answer's values are what is broken), and either a shell script or a
# wrapper around the real driver: `args` changes its command line, `answer`
# changes its JSON answer in place and may return another exit status.
KINDS = [
    dict(name="crash", finds="crash", shell="kill -SEGV $$"),
    # A sanitizer's report: the answer printed before it counts for nothing.
    dict(name="sanitizer", finds="crash", shell="echo '{\"converged\": false, \"error\": \"iteration limit\"}'\n"
         "echo '==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x1' >&2\nexit 1"),
    dict(name="hang", finds="hang", shell="sleep 30"),  # a child of its own holds the output open
    # A child in a session of its own, holding the output; the run answers or hangs.
    dict(name="orphan", finds="orphan", shell="setsid sleep %s &\nexec \"$REAL\" \"$@\"" % ORPHAN_SLEEP),
    dict(name="orphan of a hang", finds="hang", shell="setsid sleep %s >/dev/null &\nsleep 30" % ORPHAN_SLEEP),
    dict(name="silent", finds="silent", shell="exit 0"),
    dict(name="not JSON", finds="not the driver's JSON", shell="echo '{\"converged\": tru'"),
    dict(name="refused", finds="refused",
         shell="echo 'modelhost: an argument not expected: --json (--help for usage)' >&2\nexit 2"),
    dict(name="no values", finds="converged without values", shell="echo '{\"converged\": true}'"),
    dict(name="one value", finds="value missing",
         shell="echo '{\"converged\": true, \"unknowns\": [{\"name\": \"T\", \"value\": 80.0}]}'"),
    dict(name="NaN", finds="not finite", answer=values(lambda n, v: math.nan if n in ("VF", "H") else v)),
    dict(name="infinite", finds="not finite", answer=values(lambda n, v: math.inf if n == "H" else v)),
    dict(name="value missing", finds="value missing", answer=drop("H", "ZN(")),
    dict(name="converged with exit status 1", finds="exit status", answer=exit_one),
    dict(name="values 10 % off", finds=None, answer=values(lambda n, v: v * 1.1)),
    dict(name="broken balances", finds=None, answer=swap_phase_compositions),
    dict(name="swapped labels", finds=None, answer=swap_labels),
    dict(name="shifted state", finds="not the state given", args=hotter),
    dict(name="no phase at all", finds=None, answer=no_phase),
    # A child that re-executes with an empty environment: it holds no tag.
    dict(name="untagged orphan", finds="orphan", shell="env -i /bin/sleep %s &\nexec \"$REAL\" \"$@\"" % ORPHAN_SLEEP),
    # Answers that read two ways or against their own verdict.
    dict(name="names twice", finds="duplicate", answer=twice_wrong_first),
    dict(name="verdict twice", finds="duplicate", text=verdict_false_first),
    dict(name="name a number", finds="name not a string", answer=name_a_number),
    dict(name="residual NaN", finds="not finite", answer=on_converged(lambda a, args: a.update(largestResidual=math.nan))),
    dict(name="beyond the limit", finds="iterations", answer=on_converged(beyond_the_limit)),
    dict(name="no count", finds="iterations", answer=on_converged(lambda a, args: a.pop("iterations"))),
    dict(name="residual 1", finds="residual", answer=on_converged(lambda a, args: a.update(largestResidual=1.0))),
    # A record that disagrees with itself: the outcome with the verdict, a
    # run named where none happened or none where one did.
    dict(name="converged, said stopped at the iteration limit", finds="record",
         answer=on_converged(lambda a, args: a.update(outcome="iteration limit"))),
    dict(name="converged, no run named", finds="record", answer=on_converged(lambda a, args: a.update(run=None))),
]
# Answers the physics sweep's other checks pass but that miss a value at its
# own scale: a K-value moved by 1e-3 of itself, a phase's trace (below 1e-6)
# 10 % off. Each is found as "own scale", and as nothing else but the
# phase properties its moved composition no longer makes ("printed").
def k_value(name):
    return re.fullmatch(r"K\d?(\(.*\)|W)|KLW", name)


def held_at_bounds(answer, args):
    """Every K-value 0.1 % off, each named in a warning as held at its
    lower bound: the warning says what the value does not show."""
    values(lambda n, v: v * (1 + 1e-3) if k_value(n) else v)(answer, args)
    answer["warnings"] = (answer.get("warnings") or []) + [
        "%s is held at its lower bound 1e-14, where its equation 'E' gives 1e-15" % u["name"]
        for u in answer.get("unknowns") or [] if k_value(u["name"])]


def at_the_floor(answer, args):
    """Every K-value printed at its floor 1e-14, each said held there by a
    warning whose equation gives 1e-15: the data put them far above it."""
    values(lambda n, v: 1e-14 if k_value(n) else v)(answer, args)
    answer["warnings"] = (answer.get("warnings") or []) + [
        "%s is held at its lower bound 1e-14, where its equation 'E' gives 1e-15" % u["name"]
        for u in answer.get("unknowns") or [] if k_value(u["name"])]


OWN_SCALE_KINDS = [
    dict(name="K-value moved", answer=values(lambda n, v: v * (1 + 1e-3) if k_value(n) else v)),
    # Its warnings quote the bound, which the answer does not print.
    dict(name="K-value moved, said held at a bound", answer=held_at_bounds, also=("printed", "record")),
    dict(name="K-values at their floor, said held there", answer=at_the_floor),
    dict(name="trace off", answer=values(lambda n, v: v * 1.1 if re.fullmatch(r"(X|X1|X2|Y)\(.*\)", n) and 0 < v < 1e-6 else v)),
]
# A PROPS_FLASH3 state on the procedure basis, all but vapour, that prints
# its K-values and holds a trace of 1.1e-8 in its vapour.
OWN_SCALE_CASE = ["--case", "2700056", "--size-share", "0"]


def scaled(pattern, factor):
    """An answer with each value whose name (a sub-model's prefix aside)
    matches `pattern` times `factor`."""
    return values(lambda n, v: v * factor if re.fullmatch(r"(.*\.)?(%s)" % pattern, n) else v)


def fixed_by(args):
    """What a command line fixes, by name."""
    return dict(a.split("=", 1) for option, a in zip(args, args[1:]) if option == "--fix")


def solved_at(name, factor):
    """The command with the value it fixes for `name` times `factor`."""
    return lambda args: [("%s=%r" % (name, float(a.split("=", 1)[1]) * factor) if a.startswith(name + "=") else a)
                         for a in args]


def traces_dropped(args):
    """The command with each feed fraction below 1e-9 given as 0."""
    def drop_trace(a):
        name, _, value = a.partition("=")
        return name + "=0.0" if name.startswith("Z(") and 0 < float(value) < 1e-9 else a
    return [drop_trace(a) for a in args]


def printed_as_given(answer, args):
    """Every place the answer prints a value the command fixes (each port
    and sub-model alike) set back to the command's number."""
    given = fixed_by(args)
    for u in (answer.get("unknowns") or []) + (answer.get("fixedValues") or []):
        last = sweep_scale.owner_of(u["name"])[1]
        if last in given:
            u["value"] = float(given[last])


def fails_at_size(answer, args):
    """No solution for a feed on a mass or standard-volume basis of ten
    components or more."""
    large = len(args[args.index("--components") + 1].split(",")) >= 10
    if large and any(a.startswith(("COMPBASIS=Mass", "COMPBASIS=StdVol")) for a in args):
        answer.clear()
        answer.update(converged=False, error="did not converge after 50 iteration(s) (the iteration limit)")
        return 1
    return None


def vf_past_its_bound(answer, args):
    """Every solve fails naming VF 1.5 past its upper bound; from the
    defaults the answer is given, with a warning that calls VF 1.5 within
    the bound tolerance: the data put no phase fraction past 1."""
    if "defaults" in args:
        answer["warnings"] = (answer.get("warnings") or []) + [
            "VF = 1.5, above its upper bound 1.0 by 0.5, within the bound tolerance"]
        return None
    answer.update(converged=False, outcome="no step reduces", error="VF would be 1.5, above its upper bound 1.0; did "
                  "not converge after 3 iteration(s) (no damped Newton step reduces the residuals)")
    return 1


def failure_as_converged(answer, args):
    """A failed solve printed as converged, at a residual within the
    tolerance: what it prints is the iterate it stopped at, and its outcome
    says why it stopped."""
    if not answer.get("converged"):
        answer.update(converged=True, error=None, largestResidual=1e-12)
        return 0
    return None


# Answers only the physics sweep's printed values and the command tell
# wrong: each kind fails the sweep on its state (a --case of the default
# seed, which the real driver passes) with findings of the kinds named alone.
TWO_PHASES = "2700001"      # PROPS_FLASH2 of vapour and liquid
ONE_PHASE_ROAD = "2700096"  # the stream all vapour, a trace of 4.5e-265
TRACE_CASE = "2700015"      # PROPS_FLASH2 with a trace of 2.6e-10
MASS_AT_SIZE = "2700025"    # the stream's feed of 16 components on the Mass-Flow basis
ILL_POSED = "2700012"       # the stream's twin on ProcedureTV at a state of one phase, which fails
PRINTED_KINDS = [
    dict(name="liquid density 0.1 % off", answer=scaled(r"RHOL\d?", 1.001), case=TWO_PHASES, finds="printed"),
    dict(name="densities in kg/m3 x1000", answer=scaled(r"RHOM?L\d?", 1000.0), case=TWO_PHASES, finds="printed"),
    dict(name="phase molar weight 1e-4 off", answer=scaled(r"MW(V|L\d?)", 1 + 1e-4), case=TWO_PHASES, finds="printed"),
    dict(name="vapour density 5e-7 off", answer=scaled("RHOV", 1 + 5e-7), case=TWO_PHASES, finds="printed"),
    dict(name="phase enthalpies flipped, H kept", answer=scaled(r"H(V|L\d?)", -1.0), case=TWO_PHASES, finds="printed"),
    dict(name="P solved 1.5 x, printed as given", args=solved_at("P", 1.5), answer=printed_as_given,
         case=ONE_PHASE_ROAD, finds="printed"),
    dict(name="traces solved as 0, printed as given", args=traces_dropped, answer=printed_as_given,
         case=TRACE_CASE, finds="own scale"),
    dict(name="outlet P 1.5 x", answer=values(lambda n, v: v * 1.5 if n == "OUT_P.P" else v), case=ONE_PHASE_ROAD,
         finds="given"),
    dict(name="a zero feed printed as a trace", case=ONE_PHASE_ROAD, finds="given",
         answer=values(lambda n, v: 1e-300 if v == 0 and re.fullmatch(r".+\.Z\(.*\)", n) else v)),
    dict(name="stream density 1e-6 off", answer=scaled("RHO", 1 + 1e-6), case=MASS_AT_SIZE, finds="printed"),
    dict(name="component flow trace 10 % off", case=MASS_AT_SIZE, finds="printed",
         answer=values(lambda n, v: v * 1.1 if n.startswith("FCN(") and v < 1e-7 else v)),
    dict(name="mass and standard-volume bases fail at size", answer=fails_at_size, case=MASS_AT_SIZE,
         finds="nonconvergence"),
    # The reference's own answer, with a warning that quotes a value it does not print.
    dict(name="false warnings", case=TWO_PHASES, finds="record", answer=on_converged(
        lambda a, args: a.update(warnings=["T = 5000.000001 C, above its upper bound 5000.0 C by 1e-06, within the "
                                           "bound tolerance"]))),
    # A failure excused on another run's word alone: lost.
    dict(name="VF past its bound, said so from the defaults", case=TWO_PHASES, finds="start loses a state",
         answer=vf_past_its_bound),
    dict(name="a failure printed as converged", case=ILL_POSED, finds="record", answer=failure_as_converged),
    # Found wrong by its sums and against the reference, never a traceback.
    dict(name="no phase at all in the stream", answer=no_phase, case=MASS_AT_SIZE, finds="fraction sum",
         also=("reference", "balance", "printed")),
]
# What a sweep names a driver whose answer's values are wrong by.
WRONG_VALUES = {("physics", "the driver"): r"(reference|fraction sum|balance): ",
                ("flow", "the driver"): r"(not the feed given|phase balance): the driver",
                ("flow", "the reference"): r"(not the feed given|phase balance): the reference"}
# Drivers that break at size alone: the flow sweep's size share finds each,
# by what it names it, and the real driver passes the same feeds. Every
# value 10 % off at 20 components or more; at 10 or more, no solution on a
# composition basis but mole fractions.
AT_SIZE = [
    dict(name="values 10 % off at size", finds="not the feed given: the driver, ",
         answer=at_size(values(lambda n, v: v * 1.1), 20)),
    dict(name="fails a basis at size", finds=r"fails its basis at size: \S+ converges at neither flow, the same "
         "feed on Mole-Frac converges", answer=at_size(off_basis(unsolved, "Mole-Frac"), 10)),
    # Fails every basis alike: without a reference only trying each tells.
    dict(name="fails every feed at size", finds=r"fails at size on every basis: \S+ converges at neither flow, nor "
         "the same feed on ", answer=at_size(unsolved, 10)),
]
# A driver that spends CPU_SPENT seconds of CPU time (working, not
# sleeping) before each answer: the physics sweep's cost check names it
# against the real driver as reference.
CPU_SPENT = 1.0
COSTLY = dict(name="1 s of CPU before each answer", cpu=CPU_SPENT)
# A driver whose answer a grandchild in a session of its own computes after
# DETACHED_SPENT seconds of CPU time, the run waiting on a pipe, not on it.
DETACHED_SPENT = 3.0
DETACHED = dict(name="the answer of a detached grandchild", detached=DETACHED_SPENT)
# Feeds of the size share (20 components and more among them) the real
# driver converges at both flows.
SIZE_CASES = ["--seed", "43", "--count", "3", "--size-share", "1", "--jobs", "3"]
# The kinds the iteration-limit check finds too: it reads each answer as
# the sweeps do, but judges no values.
LIMIT_CLASSES = ("crash", "hang", "orphan", "silent", "not the driver's JSON", "duplicate", "name not a string",
                 "not finite", "iterations", "residual", "exit status", "not the state given",
                 "converged without values")
LIMIT_CHECK = os.path.join(HERE, "limit_check.py")
LIMIT_CASE = ["--count", "1", "--seed", "27", "--size-share", "0"]
# A driver that answers every solve, in its own words, with no solution.
NEVER_CONVERGES = ("echo '{\"converged\": false, \"error\": \"no convergence: the iteration limit (50) reached\", "
                   "\"unknowns\": [{\"name\": \"T\", \"value\": 80.0}]}'\nexit 1\n")
# The time limits, seconds, each far from what it tells apart, so that a
# loaded machine moves no verdict: a run that is no planted hang, the real
# driver's solve of 50 components or one wrapped in a planted driver (three
# seconds of CPU time before the detached grandchild's answer), has
# RUN_TIMEOUT; a sweep with a planted hang (asleep for 30 s) has
# HANG_TIMEOUT, some forty times the real driver's solve of its state beside
# it; each sweep as a whole has SWEEP_LIMIT, which only a sweep that hangs
# itself meets.
RUN_TIMEOUT = "120"
HANG_TIMEOUT = "2"
SWEEP_LIMIT = 900
# A PROPS_FLASH2 state of two phases the real driver converges, replayed alone.
PHYSICS_CASE = ["--case", "2700001", "--reference-share", "1", "--size-share", "0"]
# Feeds of two components and more, on a road with two phases among them.
FLOW_CASES = ["--seed", "43", "--count", "4", "--jobs", "2", "--size-share", "0"]


# Drivers whose answers are the real driver's, and what they cost or what
# they leave unsaid is not: `dearer` gives, from the command and whether the
# run failed, how many times the run's CPU time so far the driver spends on
# top of it. A hash of the
# command tells its half: the same command the same half on every run.
def odd(args):
    return int(hashlib.sha256(" ".join(args).encode()).hexdigest(), 16) % 2


def dropped_warnings(answer, args):
    """Every 'within the bound tolerance' warning dropped, the values kept."""
    if answer.get("warnings"):
        answer["warnings"] = [w for w in answer["warnings"] if "within the bound tolerance" not in w]


def fails_at_raised_limits(answer, args):
    """A converged answer at --max-iterations 200 or more said stopped at
    the iteration limit."""
    most = int(args[args.index("--max-iterations") + 1]) if "--max-iterations" in args else 0
    if answer.get("converged") and most >= 200:
        answer.update(converged=False, outcome="iteration limit",
                      error="did not converge after %d iteration(s) (the iteration limit)" % answer["iterations"])
        return 1
    return None


def advice_in_vain(answer, args):
    """Every solve fails, saying more iterations may help."""
    if answer.get("iterations") is not None:
        answer.update(converged=False, outcome="iteration limit",
                      error="did not converge after 0 iteration(s) (the iteration limit); --max-iterations may "
                      "reach an answer")
        return 1
    return None


def renamed_failure(answer, args):
    """A failure at the iteration limit or with no step reducing the
    residuals said to end in a word the README does not list."""
    if answer.get("outcome") in ("iteration limit", "no step reduces"):
        answer["outcome"] = "gave up"


JUDGED_KINDS = [
    dict(name="pass-through"),
    dict(name="drops the bound tolerance warnings", answer=dropped_warnings),
    dict(name="3 times dearer on odd commands", dearer=lambda args, failed: 2.0 * odd(args)),
    dict(name="3 times dearer on even commands", dearer=lambda args, failed: 2.0 * (1 - odd(args))),
    dict(name="11 times dearer from the defaults", dearer=lambda args, failed: 10.0 * ("defaults" in args)),
    dict(name="2.5 times dearer from the defaults", dearer=lambda args, failed: 1.5 * ("defaults" in args)),
    dict(name="3 times dearer on failing runs", dearer=lambda args, failed: 2.0 * failed),
    dict(name="fails at 200 iterations and more", answer=fails_at_raised_limits),
    dict(name="5 times dearer at 2000 iterations", dearer=lambda args, failed: 4.0 * ("2000" in args)),
    dict(name="advises more iterations in vain", answer=advice_in_vain),
    dict(name="renames a failure's outcome", answer=renamed_failure),
]


def kind_named(name):
    return next(k for k in KINDS + OWN_SCALE_KINDS + PRINTED_KINDS + AT_SIZE + [COSTLY, DETACHED] + JUDGED_KINDS
                if k["name"] == name)


def spend(times):
    """CPU time spent working, `times` what the run has spent so far (this
    wrapper and the real driver it waited for): the whole run `times` + 1
    as dear, its start-up too."""
    so_far = sum(getattr(resource.getrusage(who), field) for who in (resource.RUSAGE_SELF, resource.RUSAGE_CHILDREN)
                 for field in ("ru_utime", "ru_stime"))
    end = time.process_time() + times * so_far
    while time.process_time() < end:
        pass


def wrap(kind, real):
    """Run as a planted driver: the real one, its answer broken as `kind` says."""
    if "detached" in kind:
        detached(kind["detached"], real)
    while time.process_time() < kind.get("cpu", 0.0):
        pass
    args = kind.get("args", lambda a: a)(sys.argv[1:])
    proc = subprocess.run([real] + args, capture_output=True, text=True)
    spend(kind.get("dearer", lambda a, failed: 0.0)(sys.argv[1:], proc.returncode == 1))
    status = proc.returncode
    if proc.stdout.strip():
        answer = json.loads(proc.stdout)
        # judged against the command the sweep gave
        changed = kind["answer"](answer, sys.argv[1:]) if "answer" in kind else None
        status = status if changed is None else changed
        print(kind.get("text", lambda t: t)(json.dumps(answer)))
    sys.stderr.write(proc.stderr)
    sys.exit(status)


def detached(spent, real):
    """Run as a driver whose grandchild, in a session of its own, spends
    `spent` seconds of CPU time and then runs the real one; this process
    reaps only its child and ends with the status the grandchild writes."""
    r, w = os.pipe()
    if os.fork() == 0:
        os.setsid()
        if os.fork() == 0:
            os.close(r)
            while time.process_time() < spent:
                pass
            os.write(w, b"%d" % subprocess.run([real] + sys.argv[1:]).returncode)
            os._exit(0)
        os._exit(0)
    os.close(w)
    os.wait()
    with os.fdopen(r, "rb") as f:
        sys.exit(int(f.read() or 1))


def run_all(commands):
    """The commands' runs, four at a time: the suite waits on their start-up
    and on the planted hangs more than on work."""
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        return list(pool.map(lambda args: subprocess.run(args, capture_output=True, text=True, timeout=SWEEP_LIMIT),
                             commands))


def sleepers(marker):
    """The processes still running whose first argument is `marker`."""
    left = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if f.read().split(b"\0")[1:2] == [marker.encode()]:
                    left.append(int(pid))
        except OSError:
            pass
    return left


def orphans():
    """The planted orphans still running."""
    return sleepers(ORPHAN_SLEEP)


class PlantedCase(unittest.TestCase):
    """Every planted driver, planted once for the class, and the sweeps run on them."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.real = MODELHOST
        cls.drivers = [(kind, cls.plant(kind)) for kind in KINDS]
        cls.own_scale = [(kind, cls.plant(kind)) for kind in OWN_SCALE_KINDS]
        cls.printed = [(kind, cls.plant(kind)) for kind in PRINTED_KINDS]
        cls.never = cls.plant(dict(name="never", shell=NEVER_CONVERGES))
        cls.at_size = [(kind, cls.plant(kind)) for kind in AT_SIZE]
        cls.costly = cls.plant(COSTLY)
        cls.detached = cls.plant(DETACHED)
        cls.judged = {kind["name"]: cls.plant(kind) for kind in JUDGED_KINDS}

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    @classmethod
    def plant(cls, kind):
        path = os.path.join(cls.dir.name, re.sub(r"\W", "_", kind["name"]))
        with open(path, "w") as f:
            if "shell" in kind:
                f.write("#!/bin/sh\nREAL=%s\n%s\n" % (shlex.quote(MODELHOST), kind["shell"]))
            else:
                f.write("#!%s\nimport sys\nsys.path.insert(0, %r)\nimport planted_drivers as t\n"
                        "t.wrap(t.kind_named(%r), %r)\n" % (sys.executable, HERE, kind["name"], MODELHOST))
        os.chmod(path, 0o755)
        return path

    def sweeps(self, runs):
        """Each sweep of (which, driver, options...) with its case, its exit status and its output."""
        # A later --timeout (a planted hang's) stands over RUN_TIMEOUT.
        procs = run_all([[sys.executable, SWEEPS[r[0]], "--modelhost", r[1], "--timeout", RUN_TIMEOUT] + list(r[2:])
                         for r in runs])
        for r, proc in zip(runs, procs):
            self.assertEqual(proc.stderr, "", r)
        self.assertEqual(orphans(), [], "a planted orphan outlived its sweep")
        return [(r, proc.returncode, proc.stdout) for r, proc in zip(runs, procs)]

    def options(self, which, kind, reference=None):
        options = PHYSICS_CASE if which == "physics" else FLOW_CASES
        options = options + (["--reference", reference] if reference else [])
        return options + (["--timeout", HANG_TIMEOUT] if kind.get("finds") == "hang" else [])

    def assert_named(self, out, cls, role, path):
        """The run's class and role in a finding, and a command line of the planted driver."""
        self.assertRegex(out, r"(?m)^(FAIL )?seed \d+: .*%s: %s\b" % (re.escape(cls), re.escape(role)))
        self.assertRegex(out, r"(?m)^  (%s: )?%s solve " % (re.escape(cls), re.escape(shlex.quote(path))))

    def assert_found(self, out, which, kind, role, path):
        """The kind named in a finding: its class with the run's role, or
        what the sweep finds wrong in the values."""
        if kind["finds"]:
            self.assert_named(out, kind["finds"], role, path)
        else:
            self.assertRegex(out, r"(?m)^(FAIL )?seed \d+: .*%s" % WRONG_VALUES[(which, role)])

    def assert_found_alone(self, status, out, kind, also=()):
        """The sweep failed with findings of `kind`, and of no kind but those and `also`."""
        self.assertEqual(status, 1, out)
        kinds = {f.split(": ", 1)[0] for line in re.findall(r"(?m)^FAIL seed \d+: (.*)$", out) for f in line.split("; ")}
        self.assertIn(kind, kinds, out)
        self.assertLessEqual(kinds, {kind, *also}, out)


def main(doc):
    """A test module's entry: the real driver from its command line."""
    global MODELHOST
    if len(sys.argv) < 3 or sys.argv[1] != "--modelhost":
        sys.exit(doc.splitlines()[-1])
    MODELHOST = os.path.abspath(sys.argv[2])
    unittest.main(module="__main__", argv=sys.argv[:1] + sys.argv[3:])
