"""Drag regions, driven by the real pointer through xdotool and openbox."""
import time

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


def drag(x, window, at, button=1, by=(120, 60)):
    left, top, _, _ = x.geometry(window)
    px, py = left + at[0], top + at[1]
    x.run("xdotool", "mousemove", str(px), str(py))
    time.sleep(0.15)
    x.run("xdotool", "mousedown", str(button))
    time.sleep(0.4)  # the page's request reaches us and the window manager grabs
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

    assert moved(x, window, lambda: drag(x, window, (100, 30))), "plain region"
    assert not moved(x, window, lambda: drag(x, window, (540, 30))), "button in a plain region"
    assert moved(x, window, lambda: drag(x, window, (60, 135))), "descendant of a deep region"
    assert not moved(x, window, lambda: drag(x, window, (450, 250))), "false inside deep"
    assert not moved(x, window, lambda: drag(x, window, (330, 140))), "child of false"
    assert not moved(x, window, lambda: drag(x, window, (100, 30), button=3)), "secondary button"

    left, top, _, _ = x.geometry(window)
    x.run("xdotool", "mousemove", str(left + 100), str(top + 30))
    x.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
    time.sleep(1)
    assert "MAXIMIZED" not in x.net_wm_state(window), "a double click does not maximise"
