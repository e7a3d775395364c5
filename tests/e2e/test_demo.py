"""The demo page of scripts/demo.sh, shown by the real binary: its own title
bar drives the window; and the demo script as a user runs it."""
import glob
import os
import subprocess
import time

from conftest import BINARY, main_window, wait_until

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
DEMO_PAGE = os.path.join(SCRIPTS, "demo", "service.html")


def test_the_demo_title_bar_drives_the_window(dorrant, standin, x):
    with open(DEMO_PAGE) as f:
        standin.serve("/", f.read())
    app = dorrant.start()
    window = main_window(x, app)
    wait_until(lambda: x.geometry(window) == (320, 130, 1280, 820), message="the first place")
    standin.wait_for_request(lambda r: r.path == "/?app=reseller")

    def button(from_right):
        left, top, width, _ = x.geometry(window)
        return left + width - 23 - 46 * from_right, top + 20

    def click(point):
        time.sleep(0.5)  # the page lays its title bar out for the new size
        x.run("xdotool", "mousemove", str(point[0]), str(point[1]), "click", "1")

    click(button(1))
    wait_until(lambda: "MAXIMIZED_HORZ" in x.net_wm_state(window), message="maximised")
    click(button(1))
    wait_until(lambda: "MAXIMIZED_HORZ" not in x.net_wm_state(window), message="restored")
    wait_until(lambda: x.geometry(window)[2:] == (1280, 820), message="the restored size")
    close = button(0)
    click(button(2))
    wait_until(lambda: "Iconic" in x.prop(window, "WM_STATE"), message="minimised")
    x.run("xdotool", "windowmap", str(window))
    wait_until(lambda: x.map_state(window) == "IsViewable", message="shown again")
    click(close)
    assert app.wait(timeout=15) == 0


def test_the_demo_script_leaves_nothing_behind(display, x, tmp_path):
    """scripts/demo.sh on the user's display: the window shows the demo page,
    closing the window ends the demo with status 0, and the user's home, runtime
    directory and display are as they were (no accessibility bus property left
    that names a bus gone with the demo)."""
    home, runtime = tmp_path / "home", tmp_path / "runtime"
    home.mkdir()
    runtime.mkdir(mode=0o700)
    (home / "notes.txt").write_text("mine\n")

    def files():
        return sorted(os.path.relpath(os.path.join(d, name), tmp_path)
                      for top in (home, runtime) for d, dirs, names in os.walk(top)
                      for name in dirs + names)

    env = dict(os.environ, DISPLAY=display, HOME=str(home), XDG_RUNTIME_DIR=str(runtime),
               DEMO_BINARY=BINARY)
    # A user's session: GTK's accessibility bridge on, as it is by default.
    for name in ("NO_AT_BRIDGE", "AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(name, None)
    files_before = files()
    demos_before = set(glob.glob("/tmp/dorrant-demo.*"))
    root_before = x.run("xprop", "-root", "AT_SPI_BUS", check=False)
    with open(tmp_path / "demo.log", "wb") as log:
        demo = subprocess.Popen([os.path.join(SCRIPTS, "demo.sh")], env=env, stdout=log,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    try:
        def window():
            assert demo.poll() is None, (tmp_path / "demo.log").read_text(errors="replace")
            return x.run("xdotool", "search", "--onlyvisible", "--class", "Dorrant",
                         check=False).split()
        found = int(wait_until(window, timeout=30, message="the demo's window")[0])
        left, top, _, _ = x.geometry(found)
        wait_until(lambda: x.pixel(left + 200, top + 20) == (5, 150, 105), timeout=30,
                   message="the demo page's title bar")
        x.close_window(found)
        assert demo.wait(timeout=30) == 0, (tmp_path / "demo.log").read_text(errors="replace")
    finally:
        if demo.poll() is None:
            demo.kill()
            demo.wait()
        root_after = x.run("xprop", "-root", "AT_SPI_BUS", check=False)
        if root_after != root_before:  # other tests share this display
            x.run("xprop", "-root", "-remove", "AT_SPI_BUS", check=False)
    assert root_after == root_before
    assert files() == files_before
    assert set(glob.glob("/tmp/dorrant-demo.*")) == demos_before
