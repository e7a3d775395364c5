"""The way to the service through a proxy: the one the environment names,
and one that refuses, fails or lets the connection through. A proxy in the
way never leaves the window blank; the page comes back by itself once the
proxy allows, and at once on Retry or a reload key."""
import os
import time

import pytest

from accessible_tree import tree_when
from conftest import HOST, main_window, wait_until
from connect_proxy import ConnectProxy
from test_accessibility import SENTENCE, alert, start
from test_page_recovery import RETRY_BELOW_CENTRE, click, loads, view_showing

REFUSED = "The proxy server refused the connection. Dorrant will keep trying to connect."
FAILED = "The proxy server could not make the connection. Dorrant will keep trying to connect."
UNSHOWABLE = "The service sent an answer that cannot be shown. Dorrant will keep trying to connect."
NOT_ASKED_FOR = "did not ask for"


@pytest.fixture
def proxy():
    started = ConnectProxy("refuse")
    yield started
    started.stop()  # a second stop changes nothing


def unasked_notices(notifications):
    return [c for c in notifications.calls("Notify") if NOT_ASKED_FOR in str(c)]


@pytest.mark.parametrize("mode, sentence", [("refuse", REFUSED), ("fail", FAILED)])
def test_a_proxy_in_the_way_gets_its_view_and_the_page_comes_back_by_itself(
        dorrant, standin, x, notifications, proxy, mode, sentence):
    proxy.set_mode(mode)
    app, window = start(dorrant, x, https_proxy=proxy.address)
    # What a screen reader announces: the view, in the program's own words.
    tree = tree_when(dorrant, app, lambda t: alert(t) and alert(t)["description"] == sentence,
                     "the proxy's view")
    assert alert(tree)["name"] == "Cannot reach Plexo"
    assert view_showing(x, window)
    assert not loads(standin) and standin.requests == []
    assert unasked_notices(notifications) == []
    # The automatic tries go through the proxy too ...
    tried = len(proxy.connects())
    wait_until(lambda: len(proxy.connects()) > tried, timeout=10, message="a try of its own")
    assert view_showing(x, window)
    # ... and the first after the proxy allows gets the page (they come 2,
    # 4, 8 ... s apart).
    proxy.set_mode("allow")
    allowed = time.monotonic()
    report = standin.wait_for_report(lambda r: r.get("event") == "load", timeout=20)
    assert time.monotonic() - allowed < 17
    assert report["href"] == "https://www.%s/?app=reseller" % HOST
    wait_until(lambda: not view_showing(x, window), message="the view to go")
    assert unasked_notices(notifications) == []
    assert app.poll() is None


def test_a_proxy_that_is_not_there_gets_the_view_of_an_unreachable_service(dorrant, standin, x,
                                                                             proxy):
    address = proxy.address
    proxy.stop()  # its port is closed now
    app, window = start(dorrant, x, https_proxy=address)
    tree = tree_when(dorrant, app, alert, "the view")
    assert alert(tree)["description"] == SENTENCE
    assert view_showing(x, window)


def retry_with(x, window, how):
    if how == "Retry":
        left, top, width, height = x.geometry(window)
        click(x, (left + width // 2, top + height // 2 + RETRY_BELOW_CENTRE))
        return
    x.run("xdotool", "windowactivate", "--sync", str(window), check=False)
    wait_until(lambda: x.run("xdotool", "getactivewindow", check=False).strip() == str(window),
               message="the focus")
    x.run("xdotool", "key", how)


@pytest.mark.parametrize("how", ["F5", "ctrl+r", "Retry"])
def test_once_the_proxy_allows_retry_and_the_reload_keys_load_at_once(dorrant, standin, x, proxy,
                                                                       how):
    app = dorrant.start(https_proxy=proxy.address)
    window = main_window(x, app)
    wait_until(lambda: x.geometry(window)[2:] == (1280, 820), message="window size")
    wait_until(lambda: view_showing(x, window), timeout=20, message="the view")
    # Tries of its own come 2, 4, 8 ... s apart: two seen, the next is 8 s off.
    shown = len(proxy.connects())
    wait_until(lambda: len(proxy.connects()) > shown, timeout=10, message="the first try")
    first = len(proxy.connects())
    wait_until(lambda: len(proxy.connects()) > first, timeout=15, message="the second try")
    time.sleep(0.5)  # the second try's connections, all refused
    proxy.set_mode("allow")
    asked = time.monotonic()
    retry_with(x, window, how)
    standin.wait_for_report(lambda r: r.get("event") == "load", timeout=10)
    assert time.monotonic() - asked < 6, how
    assert app.poll() is None


def test_a_proxy_that_refuses_a_reload_of_the_page_gets_its_view_not_a_download(
        dorrant, standin, x, notifications, proxy):
    proxy.set_mode("allow")
    app, window = start(dorrant, x, https_proxy=proxy.address)
    standin.wait_for_report(lambda r: r.get("event") == "load", timeout=20)
    proxy.set_mode("refuse")
    proxy.drop_tunnels()
    x.run("xdotool", "windowactivate", "--sync", str(window), check=False)
    wait_until(lambda: x.run("xdotool", "getactivewindow", check=False).strip() == str(window),
               message="the focus")
    x.run("xdotool", "key", "F5")
    tree = tree_when(dorrant, app, lambda t: alert(t) and alert(t)["description"] == REFUSED,
                     "the proxy's view")
    assert view_showing(x, window)
    # The proxy's answer was never taken for a file of the service's.
    assert [c for c in notifications.calls("Notify") if "Download" in str(c)] == []
    assert not [name for name in os.listdir(dorrant.home) if name.endswith(".part")]


def test_an_answer_that_cannot_be_shown_is_a_failure_not_a_blank_window(dorrant, standin, x,
                                                                         notifications):
    # A server (or a portal in its place) that answers with a file: nothing
    # committed asked for it, so it is no download either.
    standin.serve("/", b"\x00\x01binary", content_type="application/octet-stream")
    app, window = start(dorrant, x)
    tree = tree_when(dorrant, app, lambda t: alert(t) and alert(t)["description"] == UNSHOWABLE,
                     "the view")
    assert alert(tree)["name"] == "Cannot reach Plexo"
    assert view_showing(x, window)
    assert unasked_notices(notifications) == []
    from conftest import page
    standin.serve("/", page("report({event: 'load'})"))
    standin.wait_for_report(lambda r: r.get("event") == "load", timeout=20)
    wait_until(lambda: not view_showing(x, window), message="the view to go")
    assert unasked_notices(notifications) == []


GNOME = {"XDG_CURRENT_DESKTOP": "GNOME", "GSETTINGS_BACKEND": "keyfile"}
KDE = {"XDG_CURRENT_DESKTOP": "KDE", "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5"}


def gnome_settings(mode):
    """GNOME's proxy settings as GSettings' key-file back end keeps them."""
    return (".config/glib-2.0/settings/keyfile",
            "[system/proxy]\nmode='%s'\n\n[system/proxy/https]\nhost='127.0.0.1'\nport={port}\n"
            % mode)


def kde_settings(proxy_type, no_proxy_for=""):
    """KDE's proxy settings, as its System Settings writes them (1: this proxy,
    0: none, 4: the environment's)."""
    return (".config/kioslaverc",
            "[Proxy Settings]\nProxyType=%d\nhttpsProxy=%s\nNoProxyFor=%s\n"
            % (proxy_type, "http://127.0.0.1 {port}" if proxy_type == 1 else "HTTPS_PROXY",
               no_proxy_for))


@pytest.mark.parametrize("env, settings, through_proxy", [
    ({"https_proxy": "{proxy}"}, None, True),
    ({"HTTPS_PROXY": "{proxy}"}, None, True),
    ({"https_proxy": "{proxy}", "no_proxy": "www.%s" % HOST}, None, False),
    (GNOME, gnome_settings("manual"), True),
    # Under GNOME, GNOME's settings choose, as for every GNOME program.
    (dict(GNOME, https_proxy="{proxy}"), gnome_settings("none"), False),
    (KDE, kde_settings(1), True),
    (dict(KDE, https_proxy="{proxy}"), kde_settings(0), False),
    (dict(KDE, HTTPS_PROXY="{proxy}"), kde_settings(4), True),
    (KDE, kde_settings(1, "www.%s" % HOST), False),
], ids=["https_proxy", "HTTPS_PROXY", "no_proxy", "gnome-manual", "gnome-none-over-environment",
        "kde-manual", "kde-none-over-environment", "kde-environment", "kde-no-proxy-for"])
def test_the_systems_proxy_settings_choose_the_way(dorrant, standin, x, proxy, env, settings,
                                                   through_proxy):
    proxy.set_mode("allow")
    fill = lambda text: text.format(proxy=proxy.address, port=proxy.port)
    if settings:
        path = os.path.join(dorrant.home, settings[0])
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(fill(settings[1]))
    app = dorrant.start(**{name: fill(value) for name, value in env.items()})
    report = standin.wait_for_report(lambda r: r.get("event") == "load", timeout=30)
    assert report["href"] == "https://www.%s/?app=reseller" % HOST
    assert bool(proxy.connects()) == through_proxy, proxy.requests
    assert app.poll() is None
