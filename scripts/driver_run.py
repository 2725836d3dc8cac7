"""One run of a driver that cannot hang the sweep that makes it.

The run's output goes to files, not pipes, so that a process it leaves
behind cannot keep the sweep waiting for the end of its output. Every
process the run starts carries a tag in its environment (RUN_TAG), and the
sweep is the subreaper of its runs: a child that leaves the run's process
group and session (setsid) still ends up under the sweep, and at the end of
the run every process still holding the tag is killed, the run's own
included where it is past its time limit. Each process found under the
sweep is charged to the run that started it, whichever run's end finds it:
by its tag; where it shed the tag (a child that re-executes with an
environment of its own), by the run whose session it is in (each run leads
a session of its own); where it left that too, to a run that was going when
it started (with runs in parallel, the first such run whose end finds it).
Its environment is read only where it is settled: a process being killed
(exiting) is counted by no one, and one caught inside exec, whose
environment reads empty for a moment, is read again. One still alive when
the sweep ends is killed and counted by strays_at_end. A process left
behind by a run that answered is counted: the sweep names it a run that
broke. The run's CPU time (user and system, of it and of every descendant
it waited for) comes from its own resource usage as it is reaped.
"""
import ctypes
import itertools
import os
import select
import signal
import subprocess
import tempfile
import threading
import time

RUN_TAG = "ORVALEN_SWEEP_RUN"
_PR_SET_CHILD_SUBREAPER = 36
_ids = itertools.count()
# The runs started and not yet ended, each with its tag and the clock tick
# it started at; held while a run starts and while the sweep's children are
# told apart, so that a run just started is never taken for a stray.
_live_lock = threading.Lock()
_live = {}
# /proc/PID/stat: a process being torn down (its memory, environment
# included, may already be gone) carries this flag; its start time is in
# clock ticks since boot.
_PF_EXITING = 0x4
_TICKS = os.sysconf("SC_CLK_TCK")
# How long a process caught inside exec (no environment nor command line
# yet) is read again before it counts as holding no tag.
_SETTLE = 1.0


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


def _read(pid, what):
    """The bytes of /proc/PID/`what`, or None where the process has ended
    or is not ours to read."""
    try:
        with open("/proc/%d/%s" % (pid, what), "rb") as f:
            return f.read()
    except OSError:
        return None


def _stat(pid):
    """(state, session id, flags, start tick) of a process, or None where it
    has ended."""
    text = _read(pid, "stat")
    try:
        fields = text.rpartition(b")")[2].split()
        return fields[0].decode(), int(fields[3]), int(fields[6]), int(fields[19])
    except (AttributeError, IndexError, ValueError):
        return None


def _running(stat):
    return stat is not None and stat[0] not in "ZX" and not stat[2] & _PF_EXITING


_MARK = (RUN_TAG + "=").encode()


def _identity(pid):
    """(stat, the run tag it holds or None) of a running process, or (None,
    None) for one that has ended or is ending: counted by no run. Its
    environment is taken only where its command line reads the same, not
    empty, on both sides of it: inside exec both read empty for a moment,
    and that is read again, not taken for a process without a tag."""
    deadline = time.monotonic() + _SETTLE
    while True:
        before, env, after = _read(pid, "cmdline"), _read(pid, "environ"), _read(pid, "cmdline")
        stat = _stat(pid)
        if None in (before, env, after) or not _running(stat):
            return None, None
        tags = [e[len(_MARK):].decode() for e in env.split(b"\0") if e.startswith(_MARK)]
        if tags or (before and before == after) or time.monotonic() > deadline:
            return stat, (tags[0] if tags else None)
        time.sleep(0.005)


def _tagged(tag, leaders):
    """The running processes holding `tag`, the live runs themselves
    (`leaders`) aside."""
    return [pid for pid in _candidates() if pid not in leaders and _identity(pid)[1] == tag]


def _reap(pids):
    """Collect the processes that became the sweep's children (killed, or
    ended on their own), waiting up to a second for each to become a
    zombie; never another thread's run. The CPU seconds they and every
    descendant they waited for spent."""
    deadline = time.monotonic() + 1.0
    pending, cpu = set(pids), 0.0
    while pending and time.monotonic() < deadline:
        for pid in list(pending):
            try:
                done, _, usage = os.wait4(pid, os.WNOHANG)
            except ChildProcessError:
                done, usage = (pid if not os.path.exists("/proc/%d" % pid) else 0), None
            if done:
                pending.discard(pid)
                cpu += usage.ru_utime + usage.ru_stime if usage else 0.0
        if pending:
            time.sleep(0.01)
    return cpu


def _charged_to(own, stat, tag):
    """Whether a running process is charged to run `own` (None: to the sweep
    itself, at its end): by its tag; without one, by the live run whose
    session it is in; outside every live run's session, where it started
    while `own` was going."""
    if own is None:
        return True
    own_tag, started = _live[own]
    if tag is not None:
        return tag == own_tag
    if stat[1] in {p.pid for p in _live}:
        return stat[1] == own.pid
    return stat[3] >= started


def _end_strays(own):
    """Kill every child of the sweep charged to run `own`, with its tree,
    and reap it and every child charged to it that has ended (a zombie: its
    session and start still read, its environment gone); the processes
    killed and the CPU seconds of all those reaped. A process of another
    run is left to that run."""
    with _live_lock:
        leaders = {p.pid for p in _live}
        strays, ended = [], []
        for pid in _children(os.getpid()):
            if pid in leaders:
                continue
            stat, tag = _identity(pid)
            if stat is None:
                stat = _stat(pid)
                if stat is not None and _charged_to(own, stat, None):
                    ended.append(pid)
            elif _charged_to(own, stat, tag):
                strays.append(pid)
        killed = set()
        for pid in strays:
            for member in _tree(pid):
                try:
                    os.kill(member, signal.SIGKILL)
                    killed.add(member)
                except ProcessLookupError:
                    pass
        cpu = _reap(strays + ended)
    return killed, cpu


def _strays_until_quiet(own, quiet_rounds):
    """The count of the strays found running and the CPU seconds of all
    those reaped, searched again where one was found until none is found
    `quiet_rounds` times running: a killed stray's children become the
    sweep's meanwhile."""
    killed, quiet, cpu = set(), 0, 0.0
    if not SUBREAPER:
        return 0, cpu
    for _ in range(100):
        found, spent = _end_strays(own)
        found -= killed
        killed |= found
        cpu += spent
        quiet = 0 if found else quiet + 1
        if quiet >= max(quiet_rounds, 2 if killed else 1):
            break
        time.sleep(0.02)
    return len(killed), cpu


def strays_at_end():
    """Every process still running under the sweep once all its runs have
    ended, killed: their count. The sweep calls it last."""
    return _strays_until_quiet(None, 2)[0]


def end_tree(proc, tag):
    """Kill the run and its process group where it has not ended, then every
    process holding the run's tag; the count of those found alive, and the
    CPU seconds of every process charged to the run that the sweep reaped
    (a child it left, detached or not, ended or killed). The run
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
        with _live_lock:
            leaders = {p.pid for p in _live}
        held = _tagged(tag, leaders)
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
    cpu = _reap(left)
    strays, spent = _strays_until_quiet(proc, 1)
    with _live_lock:
        del _live[proc]
    return len(left) + strays, cpu + spent


def _boot_tick():
    """The clock tick since boot now, as a process's start is counted."""
    return int(time.clock_gettime(time.CLOCK_BOOTTIME) * _TICKS)


def _wait(proc, timeout):
    """(exit status, CPU seconds, peak memory in MB): the run reaped with its
    resource usage (user and system time of it and of every descendant it
    waited for; the largest resident set of them), or (None, None, None)
    where it is still going after `timeout` seconds."""
    try:
        fd = os.pidfd_open(proc.pid)
    except (AttributeError, OSError):
        fd = None
    if fd is not None:
        try:
            poll = select.poll()
            poll.register(fd, select.POLLIN)
            if not poll.poll(timeout * 1000):
                return None, None, None
        finally:
            os.close(fd)
        _, status, usage = os.wait4(proc.pid, 0)
    else:  # no pidfd: polled, as subprocess does
        deadline, delay = time.monotonic() + timeout, 0.0005
        while True:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                return None, None, None
            time.sleep(delay)
            delay = min(delay * 2, 0.05)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return proc.returncode, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def run(args, timeout):
    """(exit status, standard output, standard error, what broke, CPU
    seconds, peak memory in MB): the status is None and what broke "not
    started" or "no answer" where the run gave no status (and the CPU time
    and memory None); `left` counts the processes it left running."""
    tag = "%d.%d" % (os.getpid(), next(_ids))
    env = dict(os.environ, **{RUN_TAG: tag})
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            with _live_lock:
                started = _boot_tick()
                proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env,
                                        start_new_session=True)
                _live[proc] = (tag, started)
        except OSError as e:
            return dict(status=None, stdout="", stderr="", left=0, cpu=None, peak=None,
                        failed="not started: %s" % e)
        status, cpu, peak = _wait(proc, timeout)
        left, spent = end_tree(proc, tag)
        texts = []
        for f in (out, err):
            f.seek(0)
            texts.append(f.read().decode("utf-8", "replace"))
    return dict(status=status, stdout=texts[0], stderr=texts[1], left=left, cpu=None if cpu is None else cpu + spent,
                peak=peak, failed=None if status is not None else "no answer in %g s, killed" % timeout)
