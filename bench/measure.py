"""Helpers shared by the benchmarks: process trees, PSS, statistics."""
import os
import signal
import statistics
import subprocess
import time

BUILD = os.environ.get("BENCH_BUILD", os.path.join(os.path.dirname(os.environ["E2E_BINARY"])))
FLOOR = os.path.join(BUILD, "bench", "bench_floor")
WAIT_MAPPED = os.path.join(BUILD, "bench", "bench_wait_mapped")
PAIRS = int(os.environ.get("BENCH_PAIRS", "15"))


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


def pss_kib(pid):
    total = 0
    for p in descendants(pid):
        try:
            for line in open("/proc/%d/smaps_rollup" % p):
                if line.startswith("Pss:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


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
