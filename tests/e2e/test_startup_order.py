"""The window shows before WebKit starts: the user sees the program at once."""
import os
import re
import time

from conftest import main_window

DATA_DIR = ".local/share/com.brelvane.reseller.desktop"


def trace_stages(stderr):
    """Stage name to milliseconds since launch, and the stages in the order written."""
    stages, order = {}, []
    for line in stderr.splitlines():
        m = re.match(r"casement-trace: (\S+(?: \S+)?) ([\d.]+)$", line)
        if m and m.group(1) not in stages:
            stages[m.group(1)] = float(m.group(2))
            order.append(m.group(1))
    return stages, order


def traced_start(dorrant):
    return dorrant.start(CASEMENT_TRACE_T0=str(time.monotonic_ns()))


def test_window_is_mapped_before_the_web_context_is_created(dorrant, standin, x):
    app = traced_start(dorrant)
    main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    stages, order = trace_stages(app.stderr_bytes().decode(errors="replace"))
    for stage in ("window", "mapped", "web-context", "web-view", "load-requested"):
        assert stage in stages, (stage, order)
    assert order.index("window") < order.index("mapped") < order.index("web-context"), order
    assert stages["mapped"] <= stages["web-context"]
    assert order.index("web-context") < order.index("web-view") < order.index("load-requested")


def test_trace_notes_the_engine_processes_as_they_start(dorrant, standin, x):
    # The start-up benchmark's stage table reads these: the sandbox launched
    # before the web process inside it, both before the first page committed.
    app = traced_start(dorrant)
    main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    stages, order = trace_stages(app.stderr_bytes().decode(errors="replace"))
    for stage in ("network-process", "sandbox", "web-process", "load-committed"):
        assert stage in stages, (stage, order)
    assert stages["sandbox"] <= stages["web-process"] <= stages["load-committed"], order


def test_failure_after_the_window_showed_still_exits_101(dorrant, standin, x):
    # A file where the web view's data directory belongs: the web context
    # cannot be created, after the window is already on screen.
    data_dir = os.path.join(dorrant.home, DATA_DIR)
    os.makedirs(os.path.dirname(data_dir), exist_ok=True)
    open(data_dir, "w").close()
    app = traced_start(dorrant)
    _, err = app.communicate(timeout=15)
    text = err.decode(errors="replace")
    assert app.returncode == 101, text
    failures = [line for line in text.splitlines() if line.startswith("Failed to setup app: ")]
    assert len(failures) == 1, text
    assert failures[0].startswith("Failed to setup app: cannot create %s: " % data_dir), text
    stages, order = trace_stages(text)
    assert "mapped" in stages, order
    assert "web-context" not in stages, order
    assert text.index("casement-trace: mapped") < text.index("Failed to setup app: ")
