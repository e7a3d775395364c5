"""The main window on the service, as a user and the server see it."""
import os
import subprocess
import time

from conftest import HOST, USER_AGENT, WWW, drag_file_over, main_window, page, wait_until


def test_first_request_and_user_agent(dorrant, standin, x):
    app = dorrant.start()
    first = standin.wait_for_request(lambda r: r.host == "www." + HOST)
    assert first.scheme == "https" and first.port == 443
    assert first.path == "/?app=reseller"
    assert first.header("User-Agent") == USER_AGENT
    report = standin.wait_for_report(lambda r: r.get("event") == "load")
    assert report["href"] == WWW + "/?app=reseller"
    # Sub-resources carry the same user agent.
    assert all(r.header("User-Agent") == USER_AGENT for r in standin.requests)


def test_geometry_centred_frameless_with_minimum_size(dorrant, standin, x):
    app = dorrant.start()
    window = main_window(x, app)
    wait_until(lambda: x.geometry(window)[2:] == (1280, 820), message="1280x820")
    # openbox's work area is the whole 1920x1080 screen here.
    assert x.geometry(window) == (320, 130, 1280, 820)
    assert "0x2, 0x0, 0x0" in x.prop(window, "_MOTIF_WM_HINTS")  # no decorations
    hints = x.prop(window, "WM_NORMAL_HINTS")
    assert "minimum size: 900 by 600" in hints
    assert 'WM_NAME(STRING) = "Dorrant"' in x.prop(window, "WM_NAME")


def test_title_stays_fixed_and_icon_is_set(dorrant, standin, x):
    standin.serve("/", page("document.title = 'Changed by page'; report({event: 'titled'})"))
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "titled")
    time.sleep(0.3)  # stands for "the page's title does not reach the window"
    assert '"Dorrant"' in x.prop(window, "WM_NAME")
    assert '"Dorrant"' in x.prop(window, "_NET_WM_NAME")
    icon = x.prop(window, "_NET_WM_ICON")
    assert "32 by 32" in icon or "Icon (32 x 32)" in icon, icon


def test_background_shows_until_the_page_paints(dorrant, standin, x):
    standin.serve("/", page("report({event: 'load'})"), delay=4)
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_request(lambda r: r.path == "/?app=reseller")
    left, top, width, height = x.geometry(window)
    # The page is held back 4 s: the window paints its green well before.
    wait_until(lambda: x.pixel(left + width // 2, top + height // 2) == (5, 150, 105),
               timeout=3, message="the background colour")


def test_cookie_survives_a_restart(dorrant, standin, x):
    standin.serve("/", page("""
      if (document.cookie.includes('session=kept')) report({event: 'cookie', present: true});
      else { document.cookie = 'session=kept; max-age=3600; Secure'; report({event: 'cookie', present: false}); }
    """))
    first = dorrant.start()
    standin.wait_for_report(lambda r: r.get("event") == "cookie" and r["present"] is False)
    cookies = os.path.join(dorrant.home, ".local/share/com.brelvane.reseller.desktop/cookies")
    wait_until(lambda: os.path.exists(cookies) and "session" in open(cookies).read(),
               message="the cookie file")
    window = main_window(x, first)
    x.close_window(window)
    assert first.wait(timeout=15) == 0
    second = dorrant.start()
    standin.wait_for_report(lambda r: r.get("event") == "cookie" and r["present"] is True)
    second.kill()


def test_window_open_creates_no_window(dorrant, standin, x):
    standin.serve("/", page("""
      const opened = window.open('https://www.%s/popup', '_blank');
      report({event: 'opened', isNull: opened === null});
    """ % HOST))
    app = dorrant.start()
    main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "opened")
    time.sleep(1)  # stands for "no second window appears"
    assert len(x.visible_windows(app.pid)) == 1
    assert not [r for r in standin.requests if r.path == "/popup"]


def test_back_button_gives_mousedown_button_3_without_navigation(dorrant, standin, x):
    standin.serve("/", page("""
      history.pushState({}, '', '/second');
      addEventListener('mousedown', (e) => report({event: 'mousedown', button: e.button}));
      addEventListener('popstate', () => report({event: 'navigated'}));
      report({event: 'ready'});
    """))
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "ready")
    left, top, width, height = x.geometry(window)
    x.run("xdotool", "mousemove", str(left + 400), str(top + 400))
    time.sleep(0.2)
    x.run("xdotool", "click", "8")
    report = standin.wait_for_report(lambda r: r.get("event") == "mousedown")
    assert report["button"] == 3
    time.sleep(0.5)  # stands for "no navigation follows"
    assert not standin.reports_matching(lambda r: r.get("event") == "navigated")


def test_close_by_window_manager_exits_zero(dorrant, standin, x):
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    x.close_window(window)
    assert app.wait(timeout=15) == 0


def test_no_display_exits_101(dorrant):
    app = dorrant.start(DISPLAY=None)
    _, err = app.communicate(timeout=15)
    assert app.returncode == 101
    assert err.decode().startswith("Failed to initialize gtk backend!: ")


def test_web_process_is_sandboxed(dorrant, standin, x):
    app = dorrant.start()
    standin.wait_for_report(lambda r: r.get("event") == "load")
    pids = subprocess.run(["pgrep", "-x", "WebKitWebProces"], capture_output=True,
                          text=True).stdout.split()
    assert pids
    for pid in pids:
        status = open("/proc/%s/status" % pid).read()
        assert "NoNewPrivs:\t1" in status
        assert "Seccomp:\t2" in status
        # Its own pid namespace: the namespace pid differs from ours.
        nspid = [l for l in status.splitlines() if l.startswith("NSpid:")][0].split()
        assert len(nspid) >= 3, nspid


def test_a_page_that_closes_itself_leaves_the_window(dorrant, standin, x):
    standin.serve("/", page("report({event: 'closing'}); setTimeout(() => window.close(), 200);",
                            "<div style='width:100vw;height:100vh;background:#ff0000'></div>"))
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "closing")
    left, top, width, height = x.geometry(window)
    # The page painted red; once its web view is gone the window shows its own green.
    wait_until(lambda: x.pixel(left + width // 2, top + height // 2) == (5, 150, 105),
               message="the background colour")
    assert app.poll() is None
    assert x.map_state(window) == "IsViewable"
    x.close_window(window)
    assert app.wait(timeout=15) == 0


def test_identity_matches_the_desktop_entry(dorrant, standin, x):
    """WM_CLASS matches StartupWMClass, so docks group the window under its launcher."""
    entry_path = "/usr/share/applications/com.brelvane.reseller.desktop.desktop"
    if not os.path.exists(entry_path):
        entry_path = os.path.join(os.path.dirname(__file__), "../../data",
                                  "com.brelvane.reseller.desktop.desktop.in")
    entry = dict(line.split("=", 1) for line in open(entry_path).read().splitlines() if "=" in line)
    app = dorrant.start()
    window = main_window(x, app)
    wm_class = x.prop(window, "WM_CLASS")
    assert '"com.brelvane.reseller.desktop", "%s"' % entry["StartupWMClass"] in wm_class
    assert entry["Icon"] == "com.brelvane.reseller.desktop"


def test_webgl_works(dorrant, standin, x):
    standin.serve("/", page("""
      const c = document.createElement('canvas'); c.width = 8; c.height = 8;
      const gl = c.getContext('webgl');
      let pixel = null;
      if (gl) { gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);
        const b = new Uint8Array(4); gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, b);
        pixel = Array.from(b); }
      report({event: 'webgl', pixel});
    """))
    app = dorrant.start()
    main_window(x, app)
    assert standin.wait_for_report(lambda r: r.get("event") == "webgl")["pixel"] == [0, 255, 0, 255]


def test_edges_resize_the_frameless_window(dorrant, standin, x):
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    wait_until(lambda: x.geometry(window) == (320, 130, 1280, 820), message="placed")

    def drag_from(px, py, dx, dy):
        x.run("xdotool", "mousemove", str(px), str(py))
        time.sleep(0.2)
        x.run("xdotool", "mousedown", "1")
        time.sleep(0.3)
        for step in range(1, 6):
            x.run("xdotool", "mousemove", str(px + dx * step // 5), str(py + dy * step // 5))
            time.sleep(0.05)
        x.run("xdotool", "mouseup", "1")
        time.sleep(0.5)

    # 3 pixels inside the right edge: a resize from the east edge.
    drag_from(320 + 1280 - 3, 130 + 400, 100, 0)
    wait_until(lambda: x.geometry(window)[2] == 1380, message="wider")
    assert x.geometry(window)[:2] == (320, 130)
    # 6 pixels inside: no resize.
    drag_from(320 + 1380 - 6, 130 + 400, 100, 0)
    assert x.geometry(window)[2] == 1380
    # The bottom-right corner: both ways.
    drag_from(320 + 1380 - 2, 130 + 820 - 2, -200, -100)
    wait_until(lambda: x.geometry(window)[2:] == (1180, 720), message="corner resize")
    # Never below the minimum size.
    drag_from(320 + 1180 - 2, 130 + 720 - 2, -900, -600)
    width, height = x.geometry(window)[2:]
    assert width >= 900 and height >= 600


def test_dropping_a_file_changes_nothing_in_the_page(dorrant, standin, x, display,
                                                     drag_source_binary, tmp_path):
    standin.serve("/", page("""
      let overs = 0;
      document.addEventListener('dragover', (e) => {
        e.preventDefault();
        if (overs++ === 0) report({event: 'dragover'});
      });
      document.addEventListener('drop', (e) => { e.preventDefault(); report({event: 'drop'}); });
      report({event: 'load'});
    """, "<div style='width:100vw;height:100vh'></div>"))
    dropped = tmp_path / "dropped.txt"
    dropped.write_text("a file")
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    drag_file_over(x, display, drag_source_binary, str(dropped), window, drop=False)
    drag_file_over(x, display, drag_source_binary, str(dropped), window, drop=True)
    time.sleep(0.5)  # stands for "no drop reaches the page"
    # The movements reached the page; the drop did not.
    assert standin.reports_matching(lambda r: r.get("event") == "dragover")
    assert not standin.reports_matching(lambda r: r.get("event") == "drop")
    assert app.poll() is None
    x.close_window(window)
    assert app.wait(timeout=15) == 0
