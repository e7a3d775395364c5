"""Printing is the user's: a page's print() opens one dialog at a time, the
service's own page prints as it always could, a frame only from the user's
click in it, and a page whose dialogs the user cancels waits longer each
time, so the window can always be closed."""
import time

import pytest

from conftest import HOST, main_window, page, wait_until

FRAME_ORIGIN = "https://other.%s" % HOST

# print() again half a second after each return; reports each return, and
# how long the call took (a dialog holds it until it closes).
LOOP = """
function loop() {
  const start = performance.now();
  print();
  report({event: 'print', took: performance.now() - start});
  setTimeout(loop, 500);
}
addEventListener('load', () => setTimeout(loop, 100));
"""


@pytest.fixture(autouse=True)
def print_dialog_complaints(dorrant):
    # GTK's print dialog looks for network printers on the system bus, which
    # the test desktop does not have; any GTK program's print dialog says so.
    dorrant.allowed.append(r"^Couldn't connect to D-Bus system bus")


def dialogs(x, app, window):
    return [w for w in x.visible_windows(app.pid) if w != window]


def start(dorrant, standin, x, body_script="", body_html=""):
    standin.serve("/", page("report({event: 'load'});" + body_script, body_html))
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load", timeout=20)
    return app, window


def cancel_dialog(x, app, window):
    """Cancels the one dialog that shows, with Escape; returns when it went."""
    shown = wait_until(lambda: dialogs(x, app, window), timeout=20, message="a print dialog")
    assert len(shown) == 1, shown
    wait_until(lambda: x.run("xdotool", "getactivewindow", check=False).strip() == str(shown[0]),
               timeout=20, message="the dialog to have the focus")
    x.run("xdotool", "key", "Escape")
    wait_until(lambda: not dialogs(x, app, window), timeout=20, message="the dialog to close")
    return time.monotonic()


def returns(standin, frame=False):
    return standin.reports_matching(
        lambda r: r.get("event") == "print" and (r["_origin"].startswith(FRAME_ORIGIN) == frame))


def test_the_services_print_loop_waits_longer_after_each_cancel_and_the_window_closes(
        dorrant, standin, x):
    app, window = start(dorrant, standin, x, LOOP)
    cancel_dialog(x, app, window)
    # Each cancel holds the page's next print() back: 2 s, then 4 s. The loop
    # tries every half second meanwhile, and each try returns at once.
    for wait in (2, 4):
        closed = time.monotonic()
        before = len(returns(standin))
        wait_until(lambda: dialogs(x, app, window), timeout=wait + 15, message="the next dialog")
        assert time.monotonic() - closed > wait - 0.3, wait
        assert len(returns(standin)) - before >= wait * 2 - 2, wait
        cancel_dialog(x, app, window)
    # While it waits, the window closes like any other.
    x.close_window(window)
    assert app.wait(timeout=15) == 0


def test_a_frames_print_needs_a_click_in_it_and_never_stacks_on_ctrl_p(dorrant, standin, x):
    frame = page(LOOP, "<button id=b onclick='print()' style='width:100vw;height:100vh'>Print</button>")
    standin.serve("/frame", frame, host="other." + HOST)
    app, window = start(dorrant, standin, x, body_html=(
        "<iframe src='%s/frame' style='position:fixed;left:0;top:0;width:400px;height:300px;"
        "border:0'></iframe>" % FRAME_ORIGIN))
    # A frame's print() with no click: refused at once, again and again.
    wait_until(lambda: len(returns(standin, frame=True)) >= 6, timeout=20,
               message="the frame's refused print() calls")
    assert dialogs(x, app, window) == []
    assert all(r["took"] < 1000 for r in returns(standin, frame=True))
    # A click in the frame: one dialog, for the frame's own print().
    left, top, _, _ = x.geometry(window)
    x.run("xdotool", "mousemove", str(left + 200), str(top + 150))
    x.run("xdotool", "click", "1")
    wait_until(lambda: dialogs(x, app, window), timeout=20, message="the frame's dialog")
    cancel_dialog(x, app, window)
    # Ctrl+P opens the dialog; the page's print() meanwhile opens no second one.
    x.run("xdotool", "windowactivate", "--sync", str(window), check=False)
    wait_until(lambda: x.run("xdotool", "getactivewindow", check=False).strip() == str(window),
               message="the focus")
    x.run("xdotool", "key", "ctrl+p")
    wait_until(lambda: dialogs(x, app, window), timeout=20, message="the dialog of Ctrl+P")
    x.run("xdotool", "mousemove", str(left + 200), str(top + 150))
    before = len(returns(standin, frame=True))
    wait_until(lambda: len(returns(standin, frame=True)) >= before + 4, timeout=20,
               message="the frame's print() calls under the open dialog")
    assert len(dialogs(x, app, window)) == 1
    cancel_dialog(x, app, window)
    x.close_window(window)
    assert app.wait(timeout=15) == 0


def test_the_services_print_while_it_loads_still_opens_the_dialog(dorrant, standin, x):
    # A printable page calls print() from its own markup; the engine puts it
    # off until the page has loaded.
    standin.serve("/", page("print(); report({event: 'load'})"))
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load", timeout=20)
    cancel_dialog(x, app, window)
    assert app.poll() is None
