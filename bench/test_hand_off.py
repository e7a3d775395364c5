"""The hand-off: a later launch brings the running window forward.

The window is minimised, so it is neither shown nor active; then a second
launch starts. The figure is the time from that launch's start to the first
instance's window being shown and the window manager's active window, over
BENCH_LAUNCHES launches (50 unless told).
"""
import os
import re
import subprocess
import time

from e2e_conftest import BINARY, main_window, page, wait_until
from measure import median, wait_mapped

LAUNCHES = int(os.environ.get("BENCH_LAUNCHES", "50"))
BUDGET_MS = 50


def percentile(values, fraction):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(fraction * (len(values) - 1))))]


def test_hand_off(dorrant, standin, x):
    standin.serve("/", page("report({event: 'load'});"))
    first = dorrant.start()
    window = main_window(x, first)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    env = dorrant.env()
    times = []
    stages = {}  # the second launch's own start-up stages
    for _ in range(LAUNCHES):
        x.run("xdotool", "windowminimize", str(window))
        wait_until(lambda: "Iconic" in x.prop(window, "WM_STATE"), message="minimised")
        t0 = time.monotonic_ns()
        second = subprocess.Popen([BINARY], env=dict(env, CASEMENT_TRACE_T0=str(t0)),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        shown = wait_mapped(env, first.pid, timeout_ms=10000, active=True)
        _, err = second.communicate(timeout=10)
        assert second.returncode == 0
        assert shown, "the window was not shown and active after a second launch"
        times.append((shown - t0) / 1e6)
        for line in err.splitlines():
            m = re.match(r"casement-trace: (\S+(?: \S+)?) ([\d.]+)$", line)
            if m:
                stages.setdefault(m.group(1), []).append(float(m.group(2)))
    assert first.poll() is None
    p95 = percentile(times, 0.95)
    print("\n== hand-off: second launch to the window shown and active, %d launches" % LAUNCHES)
    print("  median %.1f ms, p95 %.1f ms (min %.1f, max %.1f)"
          % (median(times), p95, min(times), max(times)))
    print("\n== where the second launch goes (ms since its start, medians)")
    for stage, values in sorted(stages.items(), key=lambda kv: median(kv[1])):
        print("  %-22s %8.1f" % (stage, median(values)))
    print("\n== budget")
    print("  hand-off median     < %d ms: %.1f %s" % (BUDGET_MS, median(times),
                                                      "OK" if median(times) < BUDGET_MS else "OVER"))
    print("  hand-off p95        < %d ms: %.1f %s" % (BUDGET_MS, p95, "OK" if p95 < BUDGET_MS else "OVER"))
