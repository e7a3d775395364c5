"""Helpers shared by the benchmarks: process trees, PSS, statistics."""
import os
import re
import signal
import statistics
import subprocess
import time

BUILD = os.environ.get("BENCH_BUILD", os.path.join(os.path.dirname(os.environ["E2E_BINARY"])))
FLOOR = os.path.join(BUILD, "bench", "bench_floor")
WAIT_MAPPED = os.path.join(BUILD, "bench", "bench_wait_mapped")
BARE = os.path.join(BUILD, "bench", "bench_bare")
PAIRS = int(os.environ.get("BENCH_PAIRS", "15"))
TICKS = os.sysconf("SC_CLK_TCK")


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            fields = open("/proc/%s/stat" % entry).read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo.extend(children.get(current, []))
    return found


def descendant_named(pid, name):
    """The first process under `pid` whose command name is `name`, or None."""
    for child in descendants(pid):
        try:
            if open("/proc/%d/comm" % child).read().strip() == name:
                return child
        except OSError:
            pass
    return None


def x_server():
    """The harness's X server: a child of this test process."""
    return descendant_named(os.getpid(), "Xvfb")

def user_agent():
    """Dorrant's user agent, for the bare engine."""
    text = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "config",
                             "configuration_record.h")).read()
    start = text.index("kUserAgent")
    return "".join(re.findall(r'"([^"]*)"', text[start:text.index('";', start) + 1]))


def load_average():
    """The machine's load average over 1, 5 and 15 minutes, as text."""
    return "%.2f %.2f %.2f" % os.getloadavg()


def pss_kib(pid):
    return sum(memory_kib(p)["pss"] for p in descendants(pid))


def kill_tree(process):
    for p in reversed(descendants(process.pid)):
        try:
            os.kill(p, signal.SIGKILL)
        except OSError:
            pass
    process.wait()


def wait_mapped(env, pid, timeout_ms=20000, active=False):
    """When a window of pid was first seen mapped (and, if asked, active), in
    CLOCK_MONOTONIC nanoseconds; None when it never was."""
    out = subprocess.run([WAIT_MAPPED, str(pid), str(timeout_ms)] + (["active"] if active else []),
                         env=env, capture_output=True, text=True)
    if out.returncode != 0:
        print("wait_mapped failed:", out.returncode, out.stderr)
    return int(out.stdout) if out.returncode == 0 else None


def summary(values):
    values = sorted(values)
    if not values:
        return "n/a"
    return "median %.1f (min %.1f, max %.1f, n=%d)" % (
        statistics.median(values), values[0], values[-1], len(values))


def median(values):
    return statistics.median(values) if values else float("nan")


def memory_kib(pid):
    """PSS and USS (private clean and dirty) of one process, in KiB."""
    values = {"pss": 0, "uss": 0}
    try:
        for line in open("/proc/%d/smaps_rollup" % pid):
            name, _, rest = line.partition(":")
            if name == "Pss":
                values["pss"] += int(rest.split()[0])
            elif name in ("Private_Clean", "Private_Dirty"):
                values["uss"] += int(rest.split()[0])
    except (OSError, ValueError):
        pass
    return values


def anonymous_dirty_kib(pid):
    """Private dirty memory of the anonymous mappings (heap and stacks too), in KiB: the
    footprint that WebKit's memory-pressure handler holds against its thresholds."""
    total, anonymous = 0, False
    try:
        for line in open("/proc/%d/smaps" % pid):
            head = line.split()
            if not head:
                continue
            if "-" in head[0] and len(head) >= 5:  # a mapping's first line
                anonymous = len(head) == 5 or head[5] == "[heap]" or head[5].startswith("[stack")
            elif anonymous and head[0] == "Private_Dirty:":
                total += int(head[1])
    except (OSError, ValueError):
        pass
    return total


def cpu_seconds(pid):
    """User and system CPU time of one process, with its children that it has reaped."""
    try:
        fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    # utime, stime, cutime, cstime: fields 14 to 17 of stat(5), after the name.
    return sum(int(v) for v in fields[11:15]) / TICKS


def cpu_by_thread(pid):
    """{(process name, thread name): CPU seconds} over the process tree; each
    process's reaped children count under "(exited children)"."""
    found = {}
    for p in descendants(pid):
        try:
            process_name = open("/proc/%d/comm" % p).read().strip()
            fields = open("/proc/%d/stat" % p).read().rsplit(")", 1)[1].split()
            tasks = os.listdir("/proc/%d/task" % p)
        except OSError:
            continue
        # Fields after the name: utime, stime, cutime, cstime are 11..14 (from 0).
        found[(process_name, "(exited children)")] = (int(fields[13]) + int(fields[14])) / TICKS
        for task in tasks:
            try:
                # Worker threads often keep the process's name: the main thread is told apart.
                thread_name = ("(main thread)" if task == str(p) else
                               open("/proc/%d/task/%s/comm" % (p, task)).read().strip())
                tf = open("/proc/%d/task/%s/stat" % (p, task)).read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            key = (process_name, thread_name)
            found[key] = found.get(key, 0.0) + (int(tf[11]) + int(tf[12])) / TICKS
    return found
