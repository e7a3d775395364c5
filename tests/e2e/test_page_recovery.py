"""A page that cannot be shown: the built-in view, which the user can always
move, minimise and close, and which gets the page back by itself."""
import os
import subprocess
import time

import pytest

from accessible_tree import Listener, accessibility_bus, find, focused, tree_when
from test_accessibility import crop
from conftest import HOST, WWW, main_window, page, wait_until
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


# The bound within which the main frame must answer with a document that has
# content, shortened for these tests (the program's own is 30 s).
SHORT_BOUND = {"CASEMENT_TEST_LOAD_BOUND_MS": "3000"}
TOO_SLOW = "Plexo is taking too long to respond"
NO_PAGE = "The service sent no page to show. Dorrant will keep trying to connect."


def start_read(dorrant, x, **env):
    """The program on the test's accessibility bus, and its main window."""
    app = dorrant.start(**dict(accessibility_bus(dorrant), **env))
    return app, main_window(x, app, timeout=20)


def alert(tree):
    return find(tree, "alert")


def first_loads(standin):
    return [r for r in standin.requests if r.path.startswith("/?app=")]


@pytest.mark.parametrize("stall", ["handshake", "answer", "body"])
def test_a_service_that_never_answers_gets_the_view_and_more_tries(dorrant, standin, x, stall):
    """A server that accepts and never completes TLS, one that never answers
    the request, one that sends the headers and then no body."""
    accepted = []
    if stall == "handshake":
        accepted = standin.hang_handshakes(443)
    elif stall == "answer":
        standin.serve("/", page(), delay=600)
    else:
        standin.serve("/", page(), cut_at=0, hold=600)
    tries = (lambda: len(accepted)) if stall == "handshake" else (lambda: len(first_loads(standin)))
    try:
        app, window = start_read(dorrant, x, **SHORT_BOUND)
        tree = tree_when(dorrant, app, alert, "the view")
        assert alert(tree)["name"] == TOO_SLOW
        assert alert(tree)["description"] == (
            "The service is taking too long to respond. Dorrant will keep trying to connect.")
        # The view's own tries go on: 2 s after the view, and again after the next bound.
        wait_until(lambda: tries() >= 3, timeout=30, message="two more tries")
    finally:
        if stall == "handshake":
            standin.take_down(443)
            standin.bring_up(443)
    standin.serve("/", page("report({event: 'load'})"))
    # Retry, once no try runs, brings the page.
    tree_when(dorrant, app, lambda t: "Retry" in focused(t), "Retry with the focus")
    x.run("xdotool", "key", "Return")
    standin.wait_for_report(lambda r: r.get("event") == "load", timeout=15)
    tree_when(dorrant, app, lambda t: not alert(t), "the view gone")
    assert app.poll() is None


@pytest.mark.parametrize("status, headers, body", [
    (500, {}, ""),
    (502, {}, ""),
    (503, {"Retry-After": "5"}, ""),
    (204, {}, ""),
    (200, {}, ""),
    # With a page of its own, the service's error page is what shows.
    (500, {}, page("report({event: 'error page'})", "<h1>Down for maintenance</h1>")),
])
def test_an_answer_without_a_page_gets_the_view(dorrant, standin, x, status, headers, body):
    standin.serve("/", body, status=status, headers=headers)
    app, window = start_read(dorrant, x)
    if body:
        standin.wait_for_report(lambda r: r.get("event") == "error page")
        tree = tree_when(dorrant, app, lambda t: find(t, "heading", "Down for maintenance"),
                         "the service's own error page")
        assert not alert(tree)
        return
    tree = tree_when(dorrant, app, alert, "the view")
    assert alert(tree)["name"] == "Cannot reach Plexo"
    assert alert(tree)["description"] == NO_PAGE
    standin.serve("/", page("report({event: 'load'})"))
    standin.wait_for_report(lambda r: r.get("event") == "load", timeout=20)
    loads = first_loads(standin)
    # Tried again by itself, after the wait that the service named, if any.
    assert loads[1].time - loads[0].time >= int(headers.get("Retry-After", 2)) - 0.5
    tree_when(dorrant, app, lambda t: not alert(t), "the view gone")


def test_a_page_that_changes_its_address_at_once_gets_the_window_back(dorrant, standin, x):
    """The document says that it has content under the address that it took."""
    standin.serve("/", "", status=500)
    app, window = start_read(dorrant, x)
    tree_when(dorrant, app, alert, "the view")
    standin.serve("/", page("history.replaceState({}, '', '/elsewhere'); report({event: 'load'})"))
    standin.wait_for_report(lambda r: r.get("event") == "load", timeout=20)
    tree_when(dorrant, app, lambda t: not alert(t), "the view gone")
    assert app.poll() is None


def test_a_frame_cannot_send_the_window_to_an_empty_document(dorrant, standin, x):
    other = "https://other.%s" % HOST
    standin.serve("/frame", page("document.querySelector('a').onclick = () => report({event: 'clicked'});",
                                 "<a href='about:blank' target='_top' style='display:block;"
                                 "width:100vw;height:100vh;background:#00f'>win a prize</a>"),
                  host="other." + HOST)
    standin.serve("/", page("setInterval(() => report({event: 'alive', href: location.href}), 300);",
                            "<iframe src='%s/frame' style='position:fixed;left:0;top:0;border:0;"
                            "width:100vw;height:100vh'></iframe>" % other))
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "alive")
    wait_until(lambda: [r for r in standin.requests if r.path == "/frame"], message="the frame")
    time.sleep(1)  # the frame has painted its link
    left, top, width, height = x.geometry(window)
    click(x, (left + width // 2, top + height // 2))
    standin.wait_for_report(lambda r: r.get("event") == "clicked")
    alive = len(standin.reports_matching(lambda r: r.get("event") == "alive"))
    # The service's page is still there, and still running.
    wait_until(lambda: len(standin.reports_matching(lambda r: r.get("event") == "alive")) > alive + 2,
               message="the service's page still running")
    assert app.poll() is None


def press_back_to_the_service(dorrant, app, x, tree):
    button = find(tree, "push button", "Back to the service")
    assert button, tree
    left, top, width, height = button["extents"]
    click(x, (left + width // 2, top + height // 2))


def test_the_services_link_to_an_empty_document_gets_the_view_and_the_way_back(dorrant, standin, x):
    standin.serve("/", page("setTimeout(() => document.querySelector('a').click(), 300);",
                            "<a href='about:blank'>nothing</a>"))
    app, window = start_read(dorrant, x)
    tree = tree_when(dorrant, app, alert, "the view")
    assert alert(tree)["name"] == "Cannot show the page"
    assert alert(tree)["description"] == "This page is empty."
    standin.serve("/", page("report({event: 'home', href: location.href})"))
    press_back_to_the_service(dorrant, app, x, tree)
    home = standin.wait_for_report(lambda r: r.get("event") == "home")
    assert home["href"] == WWW + "/?app=reseller"
    tree_when(dorrant, app, lambda t: not alert(t), "the view gone")


def test_another_sites_page_that_closes_itself_gets_the_view_and_the_way_back(dorrant, standin, x):
    other = "other." + HOST
    standin.serve("/away", page("report({event: 'closing'}).then(() => window.close());"),
                  host=other)
    # Replaced, so that the other site's page is the only entry of the history.
    standin.serve("/", page("location.replace('https://%s/away');" % other))
    app, window = start_read(dorrant, x)
    standin.wait_for_report(lambda r: r.get("event") == "closing")
    tree = tree_when(dorrant, app, alert, "the view")
    assert alert(tree)["name"] == other + " closed its page"
    assert alert(tree)["description"] == "The page that was open here closed itself."
    standin.serve("/", page("report({event: 'home', href: location.href})"))
    press_back_to_the_service(dorrant, app, x, tree)
    home = standin.wait_for_report(lambda r: r.get("event") == "home")
    assert home["href"] == WWW + "/?app=reseller"
    tree_when(dorrant, app, lambda t: not alert(t), "the view gone")
    x.close_window(window)
    assert app.wait(timeout=15) == 0


@pytest.mark.parametrize("service", ["down", "silent"])
def test_retry_shows_that_it_tries(dorrant, standin, x, service):
    """A try that fails at once (the port is closed) and one that runs until
    the bound (the server never answers): Retry says that it tries, keeps the
    focus, and a screen reader hears it."""
    if service == "down":
        standin.take_down(443)
    else:
        standin.serve("/", page(), delay=600)
    try:
        with Listener(dorrant, "Dorrant") as listener:
            app, window = start_read(dorrant, x, **SHORT_BOUND)
            tree = tree_when(dorrant, app, lambda t: alert(t) and focused(t) == ["Retry"],
                             "the view with the focus on Retry")
            x.run("xdotool", "mousemove", "0", "0")
            button = find(tree, "push button", "Retry")["extents"]
            before = crop(x, button)
            x.run("xdotool", "key", "Return")
            if service == "silent":
                tree = tree_when(dorrant, app, lambda t: focused(t) == ["Trying again…"],
                                 "Trying again…", timeout=10)
                assert alert(tree)["name"] == TOO_SLOW
                # The button looks different while it tries (a spinner, its label).
                assert crop(x, button) != before
            wait_until(lambda: any(e.get("type") == "object:property-change:accessible-name" and
                                   e.get("value") == "Trying again…" for e in listener.events()),
                       message="the reader told that Retry tries")
            tree_when(dorrant, app, lambda t: focused(t) == ["Retry"], "Retry again", timeout=15)
    finally:
        if service == "down":
            standin.bring_up(443)
