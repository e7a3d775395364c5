"""The program on the desktops that users run: GNOME on X11 and Wayland,
weston, and a 4K screen at scale 2.

A plain GTK window (control_window.py) runs next to the program. Where even
it never gets the focus, the focus checks cannot observe anything and are
skipped as "cannot observe", never passed.
"""
import json
import os
import re
import shutil

import pytest

from conftest import HOST, USER_AGENT, page, wait_until
from connect_proxy import ConnectProxy
from desktops import DESKTOPS, Control, GnomeWayland, GnomeX11, KdeWayland

STATE = ".config/com.brelvane.reseller.desktop/.window-state.json"

# The page runs what the test serves at /cmd1, /cmd2, ... and reports the
# outcome, so that a test can drive the page API on any desktop.
DRIVER = """
const win = () => window.__CASEMENT__.window.getCurrentWindow();
let seq = 1;
async function poll() {
  try {
    const response = await fetch('/cmd' + seq, {cache: 'no-store'});
    if (response.ok) {
      const code = await response.text();
      const n = seq++;
      let result = null, error = null;
      try { result = await (0, eval)(code); } catch (e) { error = String(e); }
      await report({event: 'result', seq: n, result: result === undefined ? null : result, error});
    }
  } catch (e) {}
  setTimeout(poll, 50);
}
report({event: 'load'});
poll();
"""


class Page:
    def __init__(self, standin):
        self.standin = standin
        self.seq = 0

    def run(self, code, timeout=15):
        self.seq += 1
        n = self.seq
        self.standin.serve("/cmd%d" % n, code, content_type="text/plain")
        report = self.standin.wait_for_report(
            lambda r: r.get("event") == "result" and r.get("seq") == n, timeout=timeout)
        assert report["error"] is None, report
        return report["result"]

    def has_focus(self):
        return self.run("document.hasFocus()")


@pytest.fixture(autouse=True)
def desktop_complaints(request):
    """Lets the program print what its desktop makes every GTK client print."""
    if "dorrant" in request.fixturenames and "desktop" in request.fixturenames:
        desktop = request.getfixturevalue("desktop")
        request.getfixturevalue("dorrant").allowed.extend(getattr(desktop, "known_complaints", ()))


@pytest.fixture(scope="module", params=list(DESKTOPS))
def desktop(request):
    for tool in ("mutter", "weston", "kwin_wayland"):
        if not shutil.which(tool):
            pytest.fail("missing %s: run scripts/install-deps.sh --with-tests" % tool)
    started = DESKTOPS[request.param]()
    yield started
    started.stop()


def focus_unobservable(desktop, dorrant):
    """Why focus cannot be seen on this desktop, or None: asked of a plain GTK window."""
    if not hasattr(desktop, "focus_note"):
        control = Control(desktop, dorrant.env())
        try:
            desktop.press_key()
            try:
                wait_until(control.has_focus, timeout=8, message="the control's focus")
                desktop.focus_note = None
            except AssertionError:
                desktop.focus_note = (desktop.focus_unobservable or
                                      "%s gave a plain GTK window no focus" % desktop.name)
        finally:
            control.stop()
    return desktop.focus_note


def require_focus(desktop, dorrant):
    note = focus_unobservable(desktop, dorrant)
    if note:
        pytest.skip("cannot observe on %s: %s" % (desktop.name, note))


def start_app(desktop, dorrant, standin, **env):
    standin.serve("/", page(DRIVER))
    app = dorrant.start(**desktop.client_env(), **env)
    try:
        standin.wait_for_report(lambda r: r.get("event") == "load", timeout=30)
    except AssertionError:
        app.kill()
        raise AssertionError("no page load on %s; standard error: %s\ncompositor: %s" % (
            desktop.name, app.stderr.read().decode(errors="replace")[-3000:],
            desktop.log()[-3000:]))
    return app, Page(standin)


def app_window(desktop, app):
    return wait_until(lambda: desktop.x.visible_windows(app.pid), message="the main window")[0]


def second_launch(desktop, dorrant, baseline="", **env):
    """A later launch: it hands over and ends with status 0, printing nothing
    that a plain GTK program (whose standard error is `baseline`) does not."""
    launch = dorrant.start(**desktop.client_env(), **env)
    out, err = launch.communicate(timeout=30)
    assert (launch.returncode, out) == (0, b"")
    err = err.decode(errors="replace")
    assert new_warnings(err, baseline) == []
    assert not [line for line in err.splitlines() if line and not WARNING_LINE.match(line)], err


def launch_env(desktop, control):
    """What a launcher that has the focus hands to the program it starts."""
    token = control.launch_token()
    assert token
    if desktop.wayland:
        return {"XDG_ACTIVATION_TOKEN": token, "DESKTOP_STARTUP_ID": token}
    return {"DESKTOP_STARTUP_ID": token}


WARNING_LINE = re.compile(r"^(.*)(CRITICAL|WARNING) \*\*: [0-9:.]+: (.*)$", re.M)
# The web process, seen from inside its sandbox's pid namespace.
WEB_PROCESS = re.compile(r"\((WebKitWebProcess|process):2\)")
# What the sandboxed web process of any WebKitGTK program prints in this test
# environment, whatever the desktop (the program's own process is held to
# every line): on Wayland it reads GTK's settings from
# the desktop portal, which does not run here; and now and then its
# connection to the accessibility bus, through the sandbox's proxy, fails
# (or is closed under it, when the run ends while the web process is still
# setting it up on a loaded machine).
WEB_PROCESS_ENVIRONMENT = ("Failed to read portal settings: ", "Can't connect to a11y bus: ",
                           "Failed to connect to atspi registry: ",
                           "Failed to connect to bus: Could not connect: ",
                           "Error while sending AddMatch() message: The connection is closed",
                           "Error writing credentials to socket: Error sending message: Broken pipe",
                           # The engine's own, now and then on a loaded machine, on any
                           # desktop: the web process runs none of our code.
                           "g_object_ref: assertion 'G_IS_OBJECT (object)' failed")


def new_warnings(app_stderr, control_stderr, desktop=None):
    """CRITICAL and WARNING lines of the program that the plain GTK window did not print too,
    nor the desktop is known to make every client print (the plain window prints those only
    when it meets the same event, which it may not in a given run)."""
    known = {m.group(3) for m in WARNING_LINE.finditer(control_stderr)}
    desktop_known = [re.compile(p) for p in getattr(desktop, "known_complaints", ())]
    return [m.group(0) for m in WARNING_LINE.finditer(app_stderr)
            if m.group(3) not in known
            and not any(p.search(m.group(3)) for p in desktop_known)
            and not (WEB_PROCESS.search(m.group(1))
                     and m.group(3).startswith(WEB_PROCESS_ENVIRONMENT))]


def test_start_window_commands_close_and_state(desktop, dorrant, standin):
    scale = getattr(desktop, "scale", 1)
    # Where the user left the window in an earlier session.
    path = os.path.join(dorrant.home, STATE)
    os.makedirs(os.path.dirname(path))
    saved = {"width": 1280 * scale, "height": 820 * scale, "x": 200, "y": 100, "prev_x": 0,
             "prev_y": 0, "maximized": False, "visible": True, "decorated": False,
             "fullscreen": False}
    with open(path, "w") as f:
        json.dump({"main": saved}, f)
    control = Control(desktop, dorrant.env())
    try:
        app, driven = start_app(desktop, dorrant, standin)
        first = standin.wait_for_request(lambda r: r.host == "www." + HOST)
        assert first.path == "/?app=reseller"
        assert first.header("User-Agent") == USER_AGENT
        if desktop.x:
            window = app_window(desktop, app)
            wait_until(lambda: desktop.x.geometry(window) == (200, 100, 1280 * scale, 820 * scale),
                       message="the saved place and size in physical pixels")
        assert driven.run("win().isMaximized()") is False
        driven.run("win().toggleMaximize()")
        wait_until(lambda: driven.run("win().isMaximized()") is True, message="maximised")
        driven.run("win().toggleMaximize()")
        wait_until(lambda: driven.run("win().isMaximized()") is False, message="restored")
        driven.run("win().minimize()")
        if desktop.x:
            wait_until(lambda: "Iconic" in desktop.x.prop(window, "WM_STATE"), message="iconic")
        # A later launch hands over and ends, whatever the desktop can show.
        second_launch(desktop, dorrant, control.stderr())
        # Close from the page (its promise may not get back before the window goes).
        standin.serve("/cmd%d" % (driven.seq + 1), "win().close()", content_type="text/plain")
        assert app.wait(timeout=20) == 0
        err = app.stderr.read().decode(errors="replace")
    finally:
        control.stop()
    with open(path) as f:
        record = json.load(f)["main"]
    assert (record["width"], record["height"]) == (1280 * scale, 820 * scale)
    # A Wayland session cannot know the position: the saved one stays for the next X11 session.
    assert (record["x"], record["y"]) == (200, 100)
    assert (record["maximized"], record["visible"], record["decorated"],
            record["fullscreen"]) == (False, True, False, False)
    assert new_warnings(err, control.stderr(), desktop) == [], (desktop.name, err)


def bring_back_case(desktop, dorrant, standin, minimise):
    """The program's window loses the focus (minimised, or covered by a focused
    program), then a second launch must give it back with the focus."""
    require_focus(desktop, dorrant)
    app, driven = start_app(desktop, dorrant, standin)
    wait_until(driven.has_focus, message="the first window's focus")
    # User input in the program, so that its own last input time is old news
    # once the other program has had input.
    desktop.press_key()
    control = None
    try:
        if minimise:
            driven.run("win().minimize()")
            if desktop.x:
                window = app_window(desktop, app)
                wait_until(lambda: "Iconic" in desktop.x.prop(window, "WM_STATE"),
                           message="iconic")
        control = Control(desktop, dorrant.env())
        wait_until(control.has_focus, message="the other program's focus")
        desktop.press_key()
        wait_until(lambda: not driven.has_focus(), message="the program to lose the focus")
        yield control
        wait_until(driven.has_focus, timeout=10, message="the focus back in the program")
        assert not control.has_focus()
        if desktop.x:
            window = app_window(desktop, app)
            assert "Normal" in desktop.x.prop(window, "WM_STATE")
            assert desktop.active_window() == window
    finally:
        if control:
            control.stop()
        app.kill()


@pytest.mark.parametrize("minimise", [True, False], ids=["minimised", "covered"])
@pytest.mark.parametrize("launcher", [False, True], ids=["plain", "launcher"])
def test_second_launch_brings_the_window_back_with_focus(desktop, dorrant, standin, minimise,
                                                         launcher):
    if desktop.wayland and not launcher:
        pytest.skip("on Wayland only a launcher's token may move the focus to another program")
    case = bring_back_case(desktop, dorrant, standin, minimise)
    try:
        control = next(case)
        second_launch(desktop, dorrant, control.stderr(),
                      **(launch_env(desktop, control) if launcher else {}))
        next(case, None)
    finally:
        case.close()



@pytest.mark.parametrize("kind, ending", [("gnome-wayland", "kill"), ("kde-wayland", "terminate")])
def test_the_compositor_ending_ends_the_run_like_a_close(dorrant, standin, kind, ending):
    """A Wayland session whose compositor ends (or crashes): the program ends
    as a close would, with the window's size and state saved, and the page's
    data there at the next start. The compositor is this test's own."""
    path = os.path.join(dorrant.home, STATE)
    os.makedirs(os.path.dirname(path))
    with open(path, "w") as f:
        json.dump({"main": {"width": 1100, "height": 700, "x": 200, "y": 100, "prev_x": 200,
                            "prev_y": 100, "maximized": False, "visible": True,
                            "decorated": False, "fullscreen": False}}, f)
    desktop = DESKTOPS[kind]()
    try:
        app, driven = start_app(desktop, dorrant, standin)
        driven.run("localStorage.setItem('k', 'kept'); "
                   "document.cookie = 'c=kept; max-age=86400; path=/; secure'")
        driven.run("win().toggleMaximize()")
        wait_until(lambda: driven.run("win().isMaximized()") is True, message="maximised")
        compositor = desktop.processes[-1]
        getattr(compositor, ending)()
        assert app.wait(timeout=30) == 0, app.stderr_bytes().decode(errors="replace")[-3000:]
    finally:
        desktop.stop()
    with open(path) as f:
        record = json.load(f)["main"]
    # Positions are not known on Wayland: the saved one stays.
    assert record == {"width": 1100, "height": 700, "x": 200, "y": 100, "prev_x": 200,
                      "prev_y": 100, "maximized": True, "visible": True, "decorated": False,
                      "fullscreen": False}
    # The next start, in an X11 session.
    standin.serve("/", page("report({event: 'again', stored: localStorage.getItem('k'), "
                            "cookie: document.cookie})"))
    again = dorrant.start()
    loaded = standin.wait_for_report(lambda r: r.get("event") == "again", timeout=30)
    assert (loaded["stored"], loaded["cookie"]) == ("kept", "c=kept")
    again.terminate()
    assert again.wait(timeout=15) == 0


def test_the_desktops_own_proxy_settings_take_the_page_through_the_proxy(desktop, dorrant,
                                                                         standin):
    """Each desktop's proxy settings, set as its settings program would:
    GNOME's GSettings, KDE's kioslaverc, and elsewhere the environment."""
    proxy = ConnectProxy("allow")
    try:
        if isinstance(desktop, (GnomeX11, GnomeWayland)):
            env = {"XDG_CURRENT_DESKTOP": "GNOME", "GSETTINGS_BACKEND": "keyfile"}
            path, text = (".config/glib-2.0/settings/keyfile",
                          "[system/proxy]\nmode='manual'\n\n[system/proxy/https]\n"
                          "host='127.0.0.1'\nport=%d\n" % proxy.port)
        elif isinstance(desktop, KdeWayland):
            env = {"XDG_CURRENT_DESKTOP": "KDE", "KDE_FULL_SESSION": "true",
                   "KDE_SESSION_VERSION": "5"}
            path, text = (".config/kioslaverc",
                          "[Proxy Settings]\nProxyType=1\nhttpsProxy=http://127.0.0.1 %d\n"
                          % proxy.port)
        else:
            env, path, text = {"https_proxy": proxy.address}, None, None
        if path:
            path = os.path.join(dorrant.home, path)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        app, _ = start_app(desktop, dorrant, standin, **env)
        assert proxy.connects(), "%s: the page came without the proxy" % desktop.name
        app.terminate()
        assert app.wait(timeout=20) == 0
    finally:
        proxy.stop()
