"""The window reopens where the user left it; the file is written soon after
a change and at the end. A page's fullscreen is the page's: it is never
saved, and F11 leaves a fullscreen that a file brought back."""
import json
import os
import stat
import time

import pytest

from conftest import HOST, WWW, main_window, page, single_instance_name_owned, wait_until

STATE = ".config/com.brelvane.reseller.desktop/.window-state.json"


def state_path(dorrant):
    return os.path.join(dorrant.home, STATE)


def write_state(dorrant, text):
    path = state_path(dorrant)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def record(width, height, x, y, prev_x=0, prev_y=0, maximized=False, visible=True,
           decorated=False, fullscreen=False):
    return {"width": width, "height": height, "x": x, "y": y, "prev_x": prev_x,
            "prev_y": prev_y, "maximized": maximized, "visible": visible,
            "decorated": decorated, "fullscreen": fullscreen}


def written_form(records):
    """The exact bytes the program writes."""
    entries = []
    for label, r in records.items():
        fields = ",\n".join('    "%s": %s' % (k, json.dumps(v)) for k, v in r.items())
        entries.append('  %s: {\n%s\n  }' % (json.dumps(label), fields))
    return "{\n" + ",\n".join(entries) + "\n}" if entries else "{}"


def run_and_close(dorrant, standin, x, before_close=None):
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    if before_close:
        before_close(window)
    x.close_window(window)
    assert app.wait(timeout=15) == 0
    return window


def test_first_run_writes_the_exact_file(dorrant, standin, x):
    os.umask(0o022)
    run_and_close(dorrant, standin, x)
    path = state_path(dorrant)
    with open(path) as f:
        text = f.read()
    assert text == written_form({"main": record(1280, 820, 320, 130, 320, 130)})
    assert stat.S_IMODE(os.stat(path).st_mode) == 0o644
    assert stat.S_IMODE(os.stat(os.path.dirname(path)).st_mode) == 0o755
    assert [n for n in os.listdir(os.path.dirname(path))] == [".window-state.json"]


def test_reopens_with_saved_geometry_and_keeps_unknown_labels(dorrant, standin, x):
    write_state(dorrant, json.dumps({"main": record(1000, 700, 100, 50),
                                     "other \"one\"\n": record(5, 6, 7, 8)}))
    app = dorrant.start()
    window = main_window(x, app)
    wait_until(lambda: x.geometry(window) == (100, 50, 1000, 700), message="restored geometry")
    x.run("xdotool", "windowmove", str(window), "200", "150")
    wait_until(lambda: x.geometry(window)[:2] == (200, 150), message="moved")
    # The program's own record of the move has no outside sign: it has read
    # the move's event once it has answered a ping.
    x.caught_up(window)
    x.close_window(window)
    assert app.wait(timeout=15) == 0
    saved = json.load(open(state_path(dorrant)))
    assert saved["main"]["x"] == 200 and saved["main"]["y"] == 150
    assert saved["main"]["width"] == 1000 and saved["main"]["height"] == 700
    assert saved["other \"one\"\n"] == record(5, 6, 7, 8)


def test_saved_maximised_window_reopens_maximised(dorrant, standin, x):
    write_state(dorrant, json.dumps({"main": record(1000, 700, 0, 0, 100, 50, maximized=True)}))
    app = dorrant.start()
    window = main_window(x, app)
    wait_until(lambda: "MAXIMIZED_VERT" in x.net_wm_state(window), message="maximised")
    x.close_window(window)
    assert app.wait(timeout=15) == 0
    saved = json.load(open(state_path(dorrant)))["main"]
    assert saved["maximized"] is True
    assert (saved["width"], saved["height"]) == (1000, 700)


def test_rectangle_on_no_monitor_is_not_moved(dorrant, standin, x):
    write_state(dorrant, json.dumps({"main": record(1000, 700, 5000, 5000)}))
    app = dorrant.start()
    window = main_window(x, app)
    wait_until(lambda: x.geometry(window)[2:] == (1000, 700), message="saved size")
    left, top, _, _ = x.geometry(window)
    assert (left, top) != (5000, 5000) and 0 <= left < 1920 and 0 <= top < 1080


def test_malformed_file_is_replaced_at_the_next_save(dorrant, standin, x):
    write_state(dorrant, '{"main": {"width": 1.5}}')
    run_and_close(dorrant, standin, x)
    assert json.load(open(state_path(dorrant)))["main"] == record(1280, 820, 320, 130, 320, 130)


# What a run that changes nothing keeps: the first instance writes no file
# of its own, so any write would be the second's.
SETTLED = written_form({"main": record(1280, 820, 320, 130, 320, 130)})


def test_a_second_instance_never_touches_the_file(dorrant, standin, x):
    write_state(dorrant, SETTLED)
    inode = os.stat(state_path(dorrant)).st_ino
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    wait_until(lambda: single_instance_name_owned(dorrant.bus_address), message="the bus name")
    second = dorrant.start()
    assert second.wait(timeout=15) == 0
    assert open(state_path(dorrant)).read() == SETTLED
    assert os.stat(state_path(dorrant)).st_ino == inode


def test_page_commands_are_refused(dorrant, standin, x):
    write_state(dorrant, SETTLED)
    inode = os.stat(state_path(dorrant)).st_ino
    standin.serve("/", page("""
      const ws = window.__CASEMENT__.windowState;
      Promise.allSettled([ws.saveWindowState(), ws.restoreStateCurrent(), ws.filename()])
        .then((r) => report({event: 'ws', results: r.map((x) => x.reason),
                             flags: [ws.StateFlags.ALL, ws.StateFlags[4]],
                             descriptor: (({writable, enumerable, configurable}) =>
                               ({writable, enumerable, configurable}))(
                               Object.getOwnPropertyDescriptor(window.__CASEMENT__, 'windowState'))}));
    """))
    app = dorrant.start()
    main_window(x, app)
    report = standin.wait_for_report(lambda r: r.get("event") == "ws")
    assert report["results"] == [
        "Command plugin:window-state|save_window_state not allowed by ACL",
        "Command plugin:window-state|restore_state not allowed by ACL",
        "Command plugin:window-state|filename not allowed by ACL"]
    assert report["flags"] == [63, "MAXIMIZED"]
    assert report["descriptor"] == {"writable": False, "enumerable": False, "configurable": False}
    assert os.stat(state_path(dorrant)).st_ino == inode


def test_a_kill_leaves_a_whole_file(dorrant, standin, x):
    # Killed about when the save after a move is due: the file is the old
    # one or the new one, whole, and no temporary file is left.
    before = json.dumps({"main": record(1000, 700, 100, 50)})
    write_state(dorrant, before)
    app = dorrant.start()
    window = main_window(x, app)
    x.run("xdotool", "windowmove", str(window), "300", "200")
    wait_until(lambda: x.geometry(window)[:2] == (300, 200), message="moved")
    time.sleep(0.9)
    app.kill()
    app.wait()
    kept = json.load(open(state_path(dorrant)))["main"]
    assert (kept["x"], kept["y"]) in [(100, 50), (300, 200)]
    assert os.listdir(os.path.dirname(state_path(dorrant))) == [".window-state.json"]


# A button over the whole page that asks for fullscreen; the document reports
# each change of its fullscreen element.
FULLSCREEN_JS = """
report({event: 'ready', top: window === window.top});
document.addEventListener('fullscreenchange', () =>
  report({event: 'fullscreen', on: !!document.fullscreenElement, top: window === window.top}));
document.getElementById('go').addEventListener('click', () => {
  report({event: 'click'});
  document.documentElement.requestFullscreen().catch((e) => report({event: 'refused', e: String(e)}));
});
"""
COVERING = "position:fixed;left:0;top:0;width:100vw;height:100vh;border:0;margin:0"
FULLSCREEN_PAGE = page(FULLSCREEN_JS, "<button id='go' style='%s'>go</button>" % COVERING)


def serve_fullscreen_page(standin, where):
    if where == "service":
        standin.serve("/", page("report({event: 'load'});" + FULLSCREEN_JS,
                                "<button id='go' style='%s'>go</button>" % COVERING))
    else:
        standin.serve("/frame", FULLSCREEN_PAGE, host="other." + HOST)
        standin.serve("/", page("report({event: 'load'});",
                                "<iframe src='https://other.%s/frame' allowfullscreen style='%s'>"
                                "</iframe>" % (HOST, COVERING)))


def fullscreen(x, window):
    return "_NET_WM_STATE_FULLSCREEN" in x.net_wm_state(window)


def click_middle(x, window):
    left, top, width, height = x.geometry(window)
    x.run("xdotool", "mousemove", str(left + width // 2), str(top + height // 2), "click", "1")


def start_counted(dorrant, standin, x):
    """Starts the program; returns once its page has loaded anew."""
    loads = len(standin.reports_matching(lambda r: r.get("event") == "load"))
    app = dorrant.start()
    window = main_window(x, app)
    wait_until(lambda: len(standin.reports_matching(lambda r: r.get("event") == "load")) > loads,
               timeout=15, message="the page's load")
    return app, window


@pytest.mark.parametrize("where", ["service", "frame"])
def test_a_pages_fullscreen_at_close_is_not_the_windows(dorrant, standin, x, where):
    before = record(1000, 700, 100, 50)
    write_state(dorrant, json.dumps({"main": before}))
    serve_fullscreen_page(standin, where)
    app, window = start_counted(dorrant, standin, x)
    wait_until(lambda: x.geometry(window) == (100, 50, 1000, 700), message="the saved geometry")
    standin.wait_for_report(lambda r: r.get("event") == "ready" and r["top"] == (where == "service"))
    # A frame may ask only with the user's click in it.
    click_middle(x, window)
    standin.wait_for_report(lambda r: r.get("event") == "fullscreen" and r["on"])
    wait_until(lambda: fullscreen(x, window) and x.geometry(window)[2:] == (1920, 1080),
               message="the page's fullscreen")
    x.caught_up(window)
    x.close_window(window)
    assert app.wait(timeout=15) == 0
    def normal_part(r):
        return {k: r[k] for k in ("width", "height", "x", "y", "maximized", "fullscreen")}
    assert normal_part(json.load(open(state_path(dorrant)))["main"]) == normal_part(before)
    # Two starts: neither opens fullscreen, each at the size from before.
    for run in range(2):
        app, window = start_counted(dorrant, standin, x)
        wait_until(lambda: x.geometry(window) == (100, 50, 1000, 700),
                   message="the geometry from before, start %d" % run)
        x.caught_up(window)
        assert not fullscreen(x, window), run
        x.close_window(window)
        assert app.wait(timeout=15) == 0
        assert normal_part(json.load(open(state_path(dorrant)))["main"]) == normal_part(before), run


@pytest.mark.parametrize("saved", [
    # What a page's fullscreen at close used to leave: the screen's size.
    record(1920, 1080, 0, 0, fullscreen=True),
    record(1000, 700, 100, 50, fullscreen=True),
], ids=["screen-sized", "normal-size"])
def test_f11_leaves_a_saved_fullscreen_for_a_normal_window(dorrant, standin, x, saved):
    write_state(dorrant, json.dumps({"main": saved}))
    app, window = start_counted(dorrant, standin, x)
    wait_until(lambda: fullscreen(x, window), message="the saved fullscreen")
    x.run("xdotool", "windowactivate", "--sync", str(window), check=False)
    x.run("xdotool", "key", "F11")
    # The screen's size is no normal size: the window is as the program makes it.
    normal = (1280, 820) if saved["width"] == 1920 else (1000, 700)
    wait_until(lambda: not fullscreen(x, window) and x.geometry(window)[2:] == normal,
               message="a normal window of %r" % (normal,))
    x.caught_up(window)
    x.close_window(window)
    assert app.wait(timeout=15) == 0
    kept = json.load(open(state_path(dorrant)))["main"]
    assert kept["fullscreen"] is False
    assert (kept["width"], kept["height"]) == normal
    # The next start is a window.
    app, window = start_counted(dorrant, standin, x)
    wait_until(lambda: x.geometry(window)[2:] == normal, message="the normal size again")
    x.caught_up(window)
    assert not fullscreen(x, window)


@pytest.mark.parametrize("where", ["service", "frame"])
def test_escape_and_f11_leave_a_pages_fullscreen_and_f11_toggles_the_windows(dorrant, standin, x,
                                                                          where):
    serve_fullscreen_page(standin, where)
    app, window = start_counted(dorrant, standin, x)
    standin.wait_for_report(lambda r: r.get("event") == "ready" and r["top"] == (where == "service"))
    wait_until(lambda: x.geometry(window)[2:] == (1280, 820), message="the window's size")
    x.run("xdotool", "windowactivate", "--sync", str(window), check=False)

    def page_says(on, count):
        wait_until(lambda: len(standin.reports_matching(
            lambda r: r.get("event") == "fullscreen" and r["on"] == on)) == count,
            message="the page's fullscreen %s (%d)" % (on, count))

    def normal():
        wait_until(lambda: not fullscreen(x, window) and x.geometry(window)[2:] == (1280, 820),
                   message="the normal window")

    for number, key in enumerate(("Escape", "F11"), 1):
        click_middle(x, window)
        page_says(True, number)
        wait_until(lambda: fullscreen(x, window), message="the page's fullscreen")
        x.run("xdotool", "key", key)
        page_says(False, number)  # the page knows that its fullscreen ended
        normal()
    # Without a page's fullscreen, F11 is the window's, and the page's stays off.
    x.run("xdotool", "key", "F11")
    wait_until(lambda: fullscreen(x, window), message="the window's fullscreen")
    x.run("xdotool", "key", "F11")
    normal()
    assert len(standin.reports_matching(lambda r: r.get("event") == "fullscreen")) == 4
    x.caught_up(window)
    x.close_window(window)
    assert app.wait(timeout=15) == 0
    kept = json.load(open(state_path(dorrant)))["main"]
    assert (kept["width"], kept["height"], kept["fullscreen"]) == (1280, 820, False)
