"""One run of a driver that cannot hang the sweep that makes it.

The run's output goes to files, not pipes, so that a process it leaves
behind cannot keep the sweep waiting for the end of its output. Every
process the run starts carries a tag in its environment (RUN_TAG), and the
sweep is the subreaper of its runs: a child that leaves the run's process
group and session (setsid) still ends up under the sweep, and at the end of
the run every process still holding the tag is killed, the run's own
included where it is past its time limit. A process that sheds the tag (a
child that re-executes with an environment of its own) is found as the
sweep's child that is no live run: alive when a run ends, it is killed
with its tree and counted against the run whose session it is in (each
run leads a session of its own), or, where it left that too, against the
run whose end finds it first (with runs in parallel, perhaps another that
ended meanwhile); one still alive when the sweep ends is killed and
counted by strays_at_end. A process
left behind by a run that answered is counted: the sweep names it a run
that broke.
"""
import ctypes
import itertools
import os
import signal
import subprocess
import tempfile
import threading
import time

RUN_TAG = "ORVALEN_SWEEP_RUN"
_PR_SET_CHILD_SUBREAPER = 36
_ids = itertools.count()
# The runs started and not yet ended, each with its tag; held while a run
# starts and while the sweep's children are told apart, so that a run just
# started is never taken for a stray, nor a process holding the tag of a run
# whose own search has not yet been made.
_live_lock = threading.Lock()
_live = {}


def _become_subreaper():
    """Orphans of the sweep's runs are reparented to the sweep, not to init,
    so that the walk over the sweep's descendants finds them. False where the
    system has no such call: every process is then searched."""
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        return libc.prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0
    except (OSError, AttributeError):
        return False


SUBREAPER = _become_subreaper()


def _children(pid):
    kids = []
    try:
        for tid in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, tid)) as f:
                kids += [int(k) for k in f.read().split()]
    except OSError:
        pass  # ended meanwhile
    return kids


def _tree(pid):
    """The process and its descendants."""
    found, todo = [pid], [pid]
    while todo:
        kids = _children(todo.pop())
        found += kids
        todo += kids
    return found


def _candidates():
    """The processes that may hold a run's tag: the sweep's descendants, or
    every process where the sweep cannot be the subreaper."""
    if not SUBREAPER:
        try:
            return [int(p) for p in os.listdir("/proc") if p.isdigit()]
        except OSError:
            return []
    return _tree(os.getpid())[1:]


def _mark(tag):
    return ("%s=%s" % (RUN_TAG, tag)).encode()


def _holds(pid, marks):
    """Whether the process's environment holds one of `marks` (a zombie's
    reads empty)."""
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            return not marks.isdisjoint(f.read().split(b"\0"))
    except OSError:
        return False  # ended, or not ours to read


def _tagged(tag):
    """The live processes holding `tag`."""
    return [pid for pid in _candidates() if _holds(pid, {_mark(tag)})]


def _reap(pids):
    """Collect the killed processes that became the sweep's children, waiting
    up to a second for each to become a zombie; never another thread's run."""
    deadline = time.monotonic() + 1.0
    pending = set(pids)
    while pending and time.monotonic() < deadline:
        for pid in list(pending):
            try:
                done, _ = os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                done = pid if not os.path.exists("/proc/%d" % pid) else 0
            if done:
                pending.discard(pid)
        if pending:
            time.sleep(0.01)


def _stat(pid):
    """(state, session id) of a process, or None where it has ended."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rpartition(")")[2].split()
        return fields[0], int(fields[3])
    except (OSError, IndexError, ValueError):
        return None


def _others(own):
    """The session ids (each run's pid) and tags of the runs not yet ended
    but `own`: a stray in one of their sessions or holding one of their
    tags is left to that run's own search."""
    others = {p: tag for p, tag in _live.items() if p is not own}
    return {p.pid for p in others}, {_mark(tag) for tag in others.values()}


def _end_strays(own):
    """Kill every child of the sweep that is no live run, with its tree, and
    reap it; the processes killed (a zombie is only reaped). One in the
    session of another run not yet ended, or holding its tag, is left to
    that run."""
    with _live_lock:
        sessions, marks = _others(own)
        strays = []
        for pid in _children(os.getpid()):
            stat = _stat(pid)
            if stat and stat[1] not in sessions and pid not in sessions and not _holds(pid, marks):
                strays.append((pid, stat[0] != "Z"))
        killed = set()
        for pid, running in strays:
            for member in _tree(pid) if running else ():
                try:
                    os.kill(member, signal.SIGKILL)
                    killed.add(member)
                except ProcessLookupError:
                    pass
        _reap([pid for pid, _ in strays])
    return killed


def _strays_until_quiet(own, quiet_rounds):
    """The count of the strays found running, searched again where one was
    found until none is found `quiet_rounds` times running: a killed
    stray's children become the sweep's meanwhile."""
    killed, quiet = set(), 0
    if not SUBREAPER:
        return 0
    for _ in range(100):
        found = _end_strays(own) - killed
        killed |= found
        quiet = 0 if found else quiet + 1
        if quiet >= max(quiet_rounds, 2 if killed else 1):
            break
        time.sleep(0.02)
    return len(killed)


def strays_at_end():
    """Every process still running under the sweep once all its runs have
    ended, killed: their count. The sweep calls it last."""
    return _strays_until_quiet(None, 2)


def end_tree(proc, tag):
    """Kill the run and its process group where it has not ended, then every
    process holding the run's tag; the count of those found alive. The run
    is reaped first, so that its children are the sweep's before the search;
    where anything was killed, the search is made again until it finds
    nothing twice, a killed process's own children moving up meanwhile."""
    killed = proc.poll() is None  # not reaped yet: its pid is still its own
    if killed:
        for kill in (lambda: os.killpg(proc.pid, signal.SIGKILL), proc.kill):
            try:
                kill()
            except (ProcessLookupError, PermissionError):
                pass  # ended meanwhile, or a group of its own elsewhere
    proc.wait()
    left, quiet = set(), 0
    for _ in range(100):
        held = _tagged(tag)
        if not held:
            if not (killed or left) or quiet:
                break
            quiet += 1
            time.sleep(0.02)
            continue
        quiet = 0
        for pid in held:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        left.update(held)
    _reap(left)
    strays = _strays_until_quiet(proc, 1)
    with _live_lock:
        del _live[proc]
    return len(left) + strays


def run(args, timeout):
    """(exit status, standard output, standard error, what broke): the
    status is None and what broke "not started" or "no answer" where the
    run gave no status; `left` counts the processes it left running."""
    tag = "%d.%d" % (os.getpid(), next(_ids))
    env = dict(os.environ, **{RUN_TAG: tag})
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            with _live_lock:
                proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env,
                                        start_new_session=True)
                _live[proc] = tag
        except OSError as e:
            return dict(status=None, stdout="", stderr="", left=0, failed="not started: %s" % e)
        try:
            status = proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            status = None
        left = end_tree(proc, tag)
        texts = []
        for f in (out, err):
            f.seek(0)
            texts.append(f.read().decode("utf-8", "replace"))
    return dict(status=status, stdout=texts[0], stderr=texts[1], left=left,
                failed=None if status is not None else "no answer in %g s, killed" % timeout)
