"""A page that cannot be shown: the built-in view, which the user can always
move, minimise and close, and which gets the page back by itself."""
import os
import subprocess
import time

from conftest import HOST, main_window, page, wait_until
from test_drag_regions import drag, moved

# The view's title area is 46 px tall inside a 5 px edge; its buttons are
# 34 px squares, 6 px apart and 6 px from the right end: minimise, then close.
TITLE_Y = 5 + 23
# Retry sits below the icon, the title and the two lines of the sentence,
# which are centred in the window.
RETRY_BELOW_CENTRE = 123


def button_centre(x, window, from_right):
    left, top, width, _ = x.geometry(window)
    return left + width - 5 - 6 - 40 * (from_right - 1) - 17, top + TITLE_Y


def click(x, point):
    x.run("xdotool", "mousemove", str(point[0]), str(point[1]))
    time.sleep(0.15)
    x.run("xdotool", "click", "1")


def loads(standin):
    return standin.reports_matching(lambda r: r.get("event") == "load")


def start_and_show_the_view(dorrant, x):
    """Starts the program while the service is down; returns once its window
    shows the built-in view at its full size."""
    app = dorrant.start()
    window = main_window(x, app)
    wait_until(lambda: x.geometry(window)[2:] == (1280, 820), message="window size")
    wait_until(lambda: view_showing(x, window), timeout=15, message="the view")
    return app, window


def view_showing(x, window):
    """Whether the view's close glyph is drawn at its place (the page's
    background alone has nothing dark there)."""
    left, top, width, _ = x.geometry(window)
    centre_x, centre_y = left + width - 28, top + TITLE_Y
    out = x.run("import", "-window", "root", "-crop", "7x7+%d+%d" % (centre_x - 3, centre_y - 3),
                "-depth", "8", "txt:-")
    for line in out.splitlines()[1:]:
        values = line.split("(", 1)[1].split(")", 1)[0].split(",")
        if sum(int(float(v)) for v in values[:3]) < 150:
            return True
    return False


def test_service_down_at_start_then_back_without_input(dorrant, standin, x):
    standin.serve("/", page("report({event: 'load', href: location.href, "
                            "bridge: typeof window.__CASEMENT__.window.getCurrentWindow})"))
    standin.take_down(443)
    try:
        app, window = start_and_show_the_view(dorrant, x)
        assert not loads(standin)
        # The title area moves the window with a native move drag.
        assert moved(x, window, lambda: drag(x, window, (400, TITLE_Y), expect_move=True))
    finally:
        standin.bring_up(443)
    back = time.monotonic()
    standin.wait_for_report(lambda r: r.get("event") == "load", timeout=10)
    assert time.monotonic() - back < 10
    assert app.poll() is None
    # The URL that failed, with the page scripts there as on any load.
    assert loads(standin)[0]["href"] == "https://www.%s/?app=reseller" % HOST
    assert loads(standin)[0]["bridge"] == "function"


def test_view_buttons_minimise_and_close(dorrant, standin, x):
    standin.take_down(443)
    try:
        app, window = start_and_show_the_view(dorrant, x)
        click(x, button_centre(x, window, 2))
        wait_until(lambda: "Iconic" in x.prop(window, "WM_STATE"), message="minimised")
        x.run("xdotool", "windowactivate", str(window), check=False)
        wait_until(lambda: "Normal" in x.prop(window, "WM_STATE"), message="shown again")
        x.caught_up(window)  # the program has taken in that it is shown again
        click(x, button_centre(x, window, 1))
        assert app.wait(timeout=10) == 0
    finally:
        standin.bring_up(443)
    assert not loads(standin)


def untrusted_certificate(directory):
    cert, key = os.path.join(directory, "untrusted.pem"), os.path.join(directory, "untrusted.key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:P-256", "-nodes", "-days", "2", "-subj", "/CN=www." + HOST,
                    "-addext", "subjectAltName=DNS:www.%s,DNS:%s" % (HOST, HOST),
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    return cert, key


def test_tls_failure_is_never_bypassed(dorrant, standin, x, tmp_path):
    standin.use_untrusted_certificate(*untrusted_certificate(str(tmp_path)))
    try:
        app, window = start_and_show_the_view(dorrant, x)
        left, top, width, height = x.geometry(window)
        retry = (left + width // 2, top + height // 2 + RETRY_BELOW_CENTRE)
        # Retry goes the way of the tries of its own (when those come is the
        # retry schedule's business, unit-tested on a clock of its own): its
        # handshake is refused like the first, and the connection closes.
        tried = len(standin.connections)
        click(x, retry)
        wait_until(lambda: len(standin.connections) > tried and
                   all(c.closed for c in standin.connections), message="Retry's handshake refused")
        # Not one request reached the server over the unverified connection.
        assert standin.requests == []
        assert app.poll() is None
    finally:
        standin.use_untrusted_certificate(None, None)
    # With the real certificate back, Retry loads the page.
    click(x, retry)
    standin.wait_for_report(lambda r: r.get("event") == "load", timeout=10)
    x.close_window(window)
    assert app.wait(timeout=10) == 0


def test_network_coming_back_retries_at_once(dorrant, standin, x, tmp_path):
    # This namespace has no default route, so the desktop's network monitor
    # says "offline"; adding one is the network coming back.
    subprocess.run(["ip", "route", "del", "default"], capture_output=True)
    # Over a certificate nobody trusts, each try shows as a refused
    # connection: the next try of the view's own comes at least 2 s after
    # the last of them.
    standin.use_untrusted_certificate(*untrusted_certificate(str(tmp_path)))
    try:
        app, window = start_and_show_the_view(dorrant, x)
        assert not loads(standin)
    finally:
        standin.use_untrusted_certificate(None, None)
    try:
        with standin.lock:
            last_try = max(c.opened for c in standin.connections)
        subprocess.run(["ip", "route", "add", "default", "dev", "lo"], check=True)
        standin.wait_for_report(lambda r: r.get("event") == "load", timeout=10)
        # The page came before a try of the view's own could have.
        page_request = standin.wait_for_request(lambda r: r.path.startswith("/?"))
        assert page_request.time - last_try < 2, page_request.time - last_try
    finally:
        subprocess.run(["ip", "route", "del", "default"], capture_output=True)
