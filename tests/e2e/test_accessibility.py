"""What a screen reader finds, read through AT-SPI as Orca reads it: the
application's name, the service's page by roles and names, and the built-in
error view from the keyboard alone, in the user's language; and the view as
it looks, at scale 1 and 2 and in a dark theme."""
import os
import subprocess
import time

import pytest

from accessible_tree import Listener, accessibility_bus, find, focused, tree_when
from conftest import HOST, WORK, X, built_locale, main_window, page, start_xvfb, wait_until

WWW = "https://www." + HOST
SENTENCE = "The service cannot be reached right now; Dorrant will keep trying to connect."


def start(dorrant, x, **env):
    """The program with its accessibility bridge on, and its main window."""
    app = dorrant.start(**dict(accessibility_bus(dorrant), **env))
    return app, main_window(x, app, timeout=20)


def alert(tree):
    return find(tree, "alert")


def between_tries(retry="Retry"):
    """The view, at a moment when no try runs: Retry then says "Trying again…"."""
    return lambda tree: alert(tree) and find(tree, "push button", retry)


def test_application_is_dorrant_and_the_page_is_read_by_role_and_name(dorrant, standin, x):
    standin.serve("/", page("report({event: 'load'})",
                            "<h1>Scheduled posts</h1><button>Publish now</button>"
                            "<label for=caption>Caption</label><input id=caption>"))
    app, window = start(dorrant, x)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    tree = tree_when(dorrant, app, lambda t: find(t, "heading", "Scheduled posts"),
                     "the page's heading")
    assert tree["name"] == "Dorrant"
    assert find(tree, "push button", "Publish now")
    assert find(tree, "entry", "Caption")
    # The desktop still matches the window to its entry by the identifier.
    assert '"com.brelvane.reseller.desktop", "Dorrant"' in x.prop(window, "WM_CLASS")


def crop(x, box):
    """The screen's pixels in box (left, top, width, height), as rows of (r, g, b)."""
    left, top, width, height = box
    data = subprocess.run(["import", "-window", "root", "-crop",
                           "%dx%d+%d+%d" % (width, height, left, top), "-depth", "8", "ppm:-"],
                          env=x.env, capture_output=True, check=True).stdout
    # P6 <width> <height> <max>\n<pixels>
    fields, offset = [], 0
    while len(fields) < 4:
        while data[offset:offset + 1].isspace():
            offset += 1
        end = offset
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[offset:end])
        offset = end
    offset += 1
    w, h = int(fields[1]), int(fields[2])
    pixels = data[offset:offset + w * h * 3]
    return [[tuple(pixels[(r * w + c) * 3:(r * w + c) * 3 + 3]) for c in range(w)] for r in range(h)]


def tries_of_the_page(standin, after):
    return [r for r in standin.requests if r.path.split("?")[0] == "/" and r.time > after]


def test_error_view_from_the_keyboard(dorrant, standin, x):
    # The service takes each try and drops it unanswered: the page cannot
    # be reached, and the stand-in sees every try.
    standin.serve("/", "", unanswered=True)
    with Listener(dorrant, "Dorrant") as listener:
        app, window = start(dorrant, x)
        tree = tree_when(dorrant, app, lambda t: alert(t) and "Retry" in focused(t),
                         "the error view with the focus on Retry")
        # The alert that a screen reader announces: the title, then the sentence.
        view = alert(tree)
        assert view["name"] == "Cannot reach Plexo"
        assert view["description"] == SENTENCE
        assert find(tree, "heading", "Cannot reach Plexo")
        assert any(n.get("text") == SENTENCE for n in tree["nodes"] if n["role"] == "label")
        for name in ("Retry", "Minimise", "Close"):
            assert find(tree, "push button", name), name
        assert not find(tree, "push button", "Back to the service")

        # Tab goes Retry, Minimise, Close and round again; the focus shows.
        x.run("xdotool", "mousemove", "0", "0")
        minimise = find(tree, "push button", "Minimise")["extents"]
        before = crop(x, minimise)
        for expected in ("Minimise", "Close", "Retry"):
            x.run("xdotool", "key", "Tab")
            tree_when(dorrant, app, lambda t: focused(t) == [expected],
                      "the focus on " + expected)
            if expected == "Minimise":
                assert crop(x, minimise) != before, "no focus ring on Minimise"
    seen_events = listener.events()
    # The view came up as an alert, with the focus on Retry inside it.
    assert any(e.get("type") == "object:state-changed:showing" and e.get("detail1") == 1 and
               e.get("role") == "alert" and e.get("name") == "Cannot reach Plexo"
               for e in seen_events), listener.text()
    assert any(e.get("type") == "object:state-changed:focused" and e.get("detail1") == 1 and
               e.get("name") == "Retry" for e in seen_events), listener.text()

    # Enter on Retry tries again. After a try has failed, the view's own
    # next try is 2 s away at the least (the retry schedule, unit-tested
    # on a clock of its own): a try sooner than that is Enter's.
    pressed = time.monotonic()
    x.run("xdotool", "key", "Return")
    wait_until(lambda: tries_of_the_page(standin, pressed), timeout=20, message="a try after Enter")
    standin.serve("/", page("report({event: 'load'})"))
    with standin.lock:
        served = time.monotonic()
        failed = tries_of_the_page(standin, pressed)[-1]
    x.run("xdotool", "key", "Return")
    standin.wait_for_report(lambda r: r.get("event") == "load", timeout=10)
    loaded = tries_of_the_page(standin, served)[0]
    assert loaded.time - failed.time < 2, loaded.time - failed.time


@pytest.mark.parametrize("locale, title, sentence, retry", [
    ("de_DE", "Plexo ist nicht erreichbar",
     "Der Dienst ist gerade nicht erreichbar; Dorrant versucht weiter, eine Verbindung herzustellen.",
     "Erneut versuchen"),
    # No catalog for Dutch: the program's own English.
    ("nl_NL", "Cannot reach Plexo", SENTENCE, "Retry"),
])
def test_error_view_in_the_users_language(dorrant, standin, x, locale, title, sentence, retry):
    standin.take_down(443)
    try:
        app, window = start(dorrant, x, **built_locale(locale))
        tree = tree_when(dorrant, app, between_tries(retry), "the error view")
        assert alert(tree)["name"] == title
        assert alert(tree)["description"] == sentence
        assert find(tree, "push button", retry)
        assert tree["name"] == "Dorrant"
    finally:
        standin.bring_up(443)


def test_foreign_address_that_fails_names_the_site_and_leads_back(dorrant, standin, x):
    other = "other." + HOST
    standin.serve("/", page("report({event: 'load', href: location.href}).then(() => "
                            "{ location.href = 'https://%s:8443/away'; })" % other))
    standin.take_down(8443)
    try:
        app, window = start(dorrant, x)
        standin.wait_for_report(lambda r: r.get("event") == "load")
        tree = tree_when(dorrant, app, between_tries(), "the error view")
        assert alert(tree)["name"] == "Cannot reach " + other
        assert alert(tree)["description"] == (
            other + " cannot be reached right now; Dorrant will keep trying while this view is open.")
        assert find(tree, "push button", "Back to the service")
        assert focused(tree) == ["Retry"]
        standin.serve("/", page("report({event: 'home', href: location.href})"))
        # From the keyboard: Tab to the way back, which comes right after Retry, and Space.
        x.run("xdotool", "key", "Tab")
        tree_when(dorrant, app, lambda t: focused(t) == ["Back to the service"],
                  "the focus on Back to the service")
        x.run("xdotool", "key", "space")
        home = standin.wait_for_report(lambda r: r.get("event") == "home")
        assert home["href"] == WWW + "/?app=reseller"
        tree_when(dorrant, app, lambda t: not alert(t), "the view gone")
        # The other site is not tried again once the user has left it: the
        # retry schedule has no try due after that (its unit tests step a
        # clock past the tries that would have come).
        standin.bring_up(8443)
        assert not [r for r in standin.requests if r.host == other]
    finally:
        standin.take_down(8443)
        standin.bring_up(8443)


def contrast(a, b):
    def luminance(colour):
        channels = []
        for value in colour:
            value /= 255
            channels.append(value / 12.92 if value <= 0.04045 else ((value + 0.055) / 1.055) ** 2.4)
        return 0.2126 * channels[0] + 0.7152 * channels[1] + 0.0722 * channels[2]
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def best_contrast(pixels, background):
    """The text's own colour against the background: the pixel that differs
    most (glyph stems are drawn in the full colour; edges are blends)."""
    return max(contrast(p, background) for row in pixels for p in row)


@pytest.fixture
def hidpi_display():
    xvfb, name = start_xvfb(3840, 2160)
    openbox = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=name),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: X(name).run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                   check=False).count("window id"), message="openbox")
    yield name
    openbox.terminate()
    xvfb.terminate()
    openbox.wait()
    xvfb.wait()


@pytest.mark.parametrize("scale, theme", [(1, None), (2, None), (1, "Adwaita:dark")])
def test_error_view_layout_and_contrast(dorrant, standin, display, request, scale, theme):
    screen = request.getfixturevalue("hidpi_display") if scale == 2 else display
    x = X(screen)
    standin.take_down(443)
    try:
        env = {"DISPLAY": screen, "GDK_SCALE": str(scale)}
        if theme:
            env["GTK_THEME"] = theme
        app, window = start(dorrant, x, **env)
        left, top, width, height = wait_until(
            lambda: (lambda g: g if g[2:] == (1280 * scale, 820 * scale) else None)(x.geometry(window)),
            message="the window at its size")
        tree_when(dorrant, app, alert, "the error view")
        x.run("xdotool", "mousemove", "0", "0")
        tree = tree_when(dorrant, app, between_tries(), "the error view")
        frame = find(tree, "frame")["extents"]
        # AT-SPI gives logical pixels; the screen has physical ones.
        factor = width / frame[2]
        assert factor == scale

        def box(node):
            e = node["extents"]
            return [round(v * factor) for v in e]
        icon = box(find(tree, "redundant object"))  # decorative: the title says it
        title = box(find(tree, "heading"))
        sentence = box(next(n for n in tree["nodes"] if n["role"] == "label" and n.get("text") == SENTENCE))
        retry = box(find(tree, "push button", "Retry"))
        # The view's first frame is on the screen once its title is drawn.
        wait_until(lambda: len({p for row in crop(x, title) for p in row}) > 1,
                   message="the view's title drawn")
        shot = os.path.join(os.environ.get("E2E_ARTIFACTS", WORK),
                            "error-view-%dx-%s.png" % (scale, theme or "light"))
        x.screenshot(shot)
        centre = left + width / 2
        # A large icon over the title, the sentence and Retry, all centred.
        assert icon[2] == icon[3] == 128 * scale
        assert icon[1] + icon[3] <= title[1] < title[1] + title[3] <= sentence[1]
        assert sentence[1] + sentence[3] <= retry[1]
        for part in (icon, title, sentence, retry):
            assert abs(part[0] + part[2] / 2 - centre) <= 2 * scale, part
        # The status sits in the middle of the window.
        middle = (icon[1] + retry[1] + retry[3]) / 2
        assert abs(middle - (top + height / 2)) <= 40 * scale
        # The title-area buttons are header-bar sized, at the top right.
        for name in ("Minimise", "Close"):
            button = box(find(tree, "push button", name))
            assert button[2] >= 34 * scale and button[3] >= 34 * scale
            assert button[1] < top + 51 * scale and button[0] > left + width - 100 * scale

        background = crop(x, (left + 20 * scale, top + height // 2, 1, 1))[0][0]
        assert background == (5, 150, 105)  # the window's own colour stays
        for part in (title, sentence):
            ratio = best_contrast(crop(x, part), background)
            assert ratio >= 4.5, (part, ratio)
    finally:
        standin.bring_up(443)
