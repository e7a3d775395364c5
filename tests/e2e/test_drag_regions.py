"""Drag regions, driven by the real pointer through xdotool and openbox."""
import os
import subprocess
import threading
import time

import pytest

from conftest import main_window, page, wait_until

LAYOUT = """
<style>div, span, button { position: absolute; display: block; }</style>
<div id="bar" data-casement-drag-region style="left:0;top:0;width:600px;height:60px;background:#333">
  <button style="left:500px;top:10px;width:80px;height:40px">B</button>
</div>
<div data-casement-drag-region="deep" style="left:0;top:100px;width:600px;height:300px;background:#555">
  <span style="left:10px;top:10px;width:100px;height:50px;background:#777">child</span>
  <div data-casement-drag-region="false" style="left:300px;top:10px;width:200px;height:200px;background:#999">
    <span style="left:10px;top:10px;width:100px;height:100px;background:#bbb">no</span>
  </div>
</div>
"""


def drag(x, window, at, button=1, by=(120, 60), expect_move=False):
    """Presses, moves and lets go at a person's pace; whether the window moved
    is judged afterwards, so the last pause also stands for "nothing moves".
    Where a move is expected, the pointer moves once the program has asked
    the window manager for it; elsewhere a pause stands for "no request"."""
    left, top, _, _ = x.geometry(window)
    px, py = left + at[0], top + at[1]
    x.run("xdotool", "mousemove", str(px), str(py))
    time.sleep(0.15)
    with MoveRequests(x.env["DISPLAY"]) as requests:
        x.run("xdotool", "mousedown", str(button))
        if expect_move:
            wait_until(lambda: requests.seen() >= 1, timeout=20, message="the move request")
        else:
            time.sleep(0.4)  # stands for "no move request comes"
    for step in range(1, 6):
        x.run("xdotool", "mousemove", str(px + by[0] * step // 5), str(py + by[1] * step // 5))
        time.sleep(0.05)
    time.sleep(0.2)
    x.run("xdotool", "mouseup", str(button))
    time.sleep(0.4)


def moved(x, window, action):
    before = x.geometry(window)[:2]
    action()
    after = x.geometry(window)[:2]
    return after != before


def test_drag_regions(dorrant, standin, x):
    standin.serve("/", page("report({event: 'ready'})", LAYOUT))
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "ready")
    wait_until(lambda: x.geometry(window)[2:] == (1280, 820), message="window size")

    assert moved(x, window, lambda: drag(x, window, (100, 30), expect_move=True)), "plain region"
    assert not moved(x, window, lambda: drag(x, window, (540, 30))), "button in a plain region"
    assert moved(x, window, lambda: drag(x, window, (60, 135), expect_move=True)), \
        "descendant of a deep region"
    assert not moved(x, window, lambda: drag(x, window, (450, 250))), "false inside deep"
    assert not moved(x, window, lambda: drag(x, window, (330, 140))), "child of false"
    assert not moved(x, window, lambda: drag(x, window, (100, 30), button=3)), "secondary button"

    left, top, _, _ = x.geometry(window)
    x.run("xdotool", "mousemove", str(left + 100), str(top + 30))
    x.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
    time.sleep(1)  # stands for "no maximise follows"
    assert "MAXIMIZED" not in x.net_wm_state(window), "a double click does not maximise"



class MoveRequests:
    """Counts the move requests (_NET_WM_MOVERESIZE) that reach the window manager."""

    def __init__(self, display):
        self.display = display
        self.lines = []

    def __enter__(self):
        env = dict(os.environ, DISPLAY=self.display)
        # Line by line: xev writes through stdio, which would hold a pipe's output back.
        self.xev = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure",
                                     "-event", "property"], env=env, stdout=subprocess.PIPE, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        # Listening once it sees a property of the root window change.
        def heard_a_mark():
            subprocess.run(["xprop", "-root", "-f", "_CASEMENT_TEST_MARK", "8s", "-set",
                            "_CASEMENT_TEST_MARK", str(time.monotonic())], env=env, check=True)
            return any("_CASEMENT_TEST_MARK" in line for line in list(self.lines))
        wait_until(heard_a_mark, interval=0.1, message="xev listening")
        return self

    def _read(self):
        for line in self.xev.stdout:
            self.lines.append(line)

    def seen(self):
        return sum(line.count("(_NET_WM_MOVERESIZE)") for line in list(self.lines))

    def __exit__(self, *exc):
        self.xev.terminate()
        self.xev.wait()
        self.reader.join(timeout=5)
        self.count = self.seen()


# A page of its own also asks for a move on every press: two requests for one.
ASKS_AGAIN = ("document.addEventListener('mousedown', () =>"
              "  window.__CASEMENT__.window.getCurrentWindow().startDragging());")


@pytest.mark.parametrize("requests", ["once", "twice"])
def test_a_quick_click_on_a_drag_region_does_not_start_a_move(dorrant, standin, x, display,
                                                               requests):
    # The move request reaches us after the button is up: here the page is
    # busy when the press comes, as pages sometimes are. A move begun then
    # would follow the pointer until the next click on some window managers.
    busy = ("let idle = 0; document.addEventListener('mousemove', () => {"
            "  const t = performance.now(); if (t < idle) return; idle = t + 1000;"
            "  while (performance.now() - t < 300) {} });")
    extra = ASKS_AGAIN if requests == "twice" else ""
    standin.serve("/", page(busy + extra + "report({event: 'ready'})", LAYOUT))
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "ready")
    wait_until(lambda: x.geometry(window)[2:] == (1280, 820), message="window size")
    left, top, _, _ = x.geometry(window)
    with MoveRequests(display) as quick:
        for attempt in range(3):
            time.sleep(1)  # the page is ready to be busy again
            x.run("xdotool", "mousemove", str(left + 100 + attempt), str(top + 30))
            time.sleep(0.05)
            x.run("xdotool", "mousedown", "1", "sleep", "0.02", "mouseup", "1")
            time.sleep(0.6)  # the page's request has been handled by now
            for step in range(1, 6):
                x.run("xdotool", "mousemove", str(left + 100 + 40 * step), str(top + 30 + 20 * step))
                time.sleep(0.05)
            time.sleep(0.3)
            assert x.geometry(window)[:2] == (left, top), attempt
    assert quick.count == 0
    # A press that is held still moves the window, from where it was pressed.
    with MoveRequests(display) as held:
        assert moved(x, window, lambda: drag(x, window, (100, 30), expect_move=True))
    assert held.count == 1
