"""One run of a driver that cannot hang the sweep that makes it.

The run's output goes to files, not pipes, so that a process it leaves
behind cannot keep the sweep waiting for the end of its output. Every
process the run starts carries a tag in its environment (RUN_TAG), and the
sweep is the subreaper of its runs: a child that leaves the run's process
group and session (setsid) still ends up under the sweep, and at the end of
the run every process still holding the tag is killed, the run's own
included where it is past its time limit. A process left behind by a run
that answered is counted: the sweep names it a run that broke.
"""
import ctypes
import itertools
import os
import signal
import subprocess
import tempfile
import time

RUN_TAG = "ORVALEN_SWEEP_RUN"
_PR_SET_CHILD_SUBREAPER = 36
_ids = itertools.count()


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


def _candidates():
    """The processes that may hold a run's tag: the sweep's descendants, or
    every process where the sweep cannot be the subreaper."""
    if not SUBREAPER:
        try:
            return [int(p) for p in os.listdir("/proc") if p.isdigit()]
        except OSError:
            return []
    found, todo = [], [os.getpid()]
    while todo:
        kids = _children(todo.pop())
        found += kids
        todo += kids
    return found


def _tagged(tag):
    """The live processes holding `tag` (a zombie's environment reads empty)."""
    mark = ("%s=%s" % (RUN_TAG, tag)).encode()
    held = []
    for pid in _candidates():
        try:
            with open("/proc/%d/environ" % pid, "rb") as f:
                if mark in f.read().split(b"\0"):
                    held.append(pid)
        except OSError:
            pass  # ended, or not ours to read
    return held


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
    return len(left)


def run(args, timeout):
    """(exit status, standard output, standard error, what broke): the
    status is None and what broke "not started" or "no answer" where the
    run gave no status; `left` counts the processes it left running."""
    tag = "%d.%d" % (os.getpid(), next(_ids))
    env = dict(os.environ, **{RUN_TAG: tag})
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env,
                                    start_new_session=True)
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
