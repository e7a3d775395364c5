"""The demo page of scripts/demo.sh, shown by the real binary: its own title
bar drives the window."""
import os
import time

from conftest import main_window, wait_until

DEMO_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                         "demo", "service.html")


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
