"""A full start-load-close run under valgrind: no definite leak from our code.

Slow, so it runs on its own:  E2E_VALGRIND=1 tests/e2e/run.sh build/dorrant HOST test_leaks.py
"""
import os
import re
import subprocess

import pytest

from conftest import BINARY, drag_file_over, main_window

OUR_CODE = re.compile(r"\b(shell|config|window_state|single_instance|util)::")
# Everything on the main loop has these two at the bottom of its stack.
LOOP_FRAMES = re.compile(r".*(shell::App::run\(|: main \(main\.cpp).*\n?")


@pytest.mark.skipif(not os.environ.get("E2E_VALGRIND"), reason="set E2E_VALGRIND=1 to run")
def test_no_definite_leak_from_our_code(dorrant, standin, x, tmp_path, display,
                                       drag_source_binary):
    log = tmp_path / "valgrind.log"
    app = subprocess.Popen(
        ["valgrind", "--leak-check=full", "--show-leak-kinds=definite", "--num-callers=50",
         "--suppressions=%s" % os.path.join(os.path.dirname(__file__), "valgrind.supp"),
         "--log-file=%s" % log, BINARY], env=dorrant.env(), stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    dorrant.processes.append(app)
    window = main_window(x, app, timeout=120)
    standin.wait_for_report(lambda r: r.get("event") == "load", timeout=120)
    # A file dragged across the window and taken back: every motion is handled.
    dragged = tmp_path / "dragged.txt"
    dragged.write_text("a file")
    drag_file_over(x, display, drag_source_binary, str(dragged), window, drop=False)
    x.close_window(window)
    assert app.wait(timeout=180) == 0
    text = log.read_text()
    assert "LEAK SUMMARY" in text or "All heap blocks were freed" in text, text[-2000:]
    records = re.split(r"\n==\d+== \n", text)
    ours = [r for r in records
            if "definitely lost" in r and OUR_CODE.search(LOOP_FRAMES.sub("", r))]
    summary = re.search(r"definitely lost: ([\d,]+) bytes in ([\d,]+) blocks", text)
    print("valgrind: definitely lost (all code): %s" % (summary.group(0) if summary else "none"))
    assert not ours, "\n\n".join(ours)
