"""The way to the service through a proxy: the one the environment names,
and one that refuses, fails or lets the connection through. A proxy in the
way never leaves the window blank; the page comes back by itself once the
proxy allows, and at once on Retry or a reload key."""
import time

import pytest

from conftest import HOST, main_window, wait_until
from connect_proxy import ConnectProxy
from test_accessibility import alert, start, tree_when
from test_page_recovery import RETRY_BELOW_CENTRE, click, loads, view_showing

REFUSED = "The proxy server refused the connection. Dorrant will keep trying to connect."
FAILED = "The proxy server could not make the connection. Dorrant will keep trying to connect."
UNSHOWABLE = "The service sent an answer that cannot be shown. Dorrant will keep trying to connect."
NOT_ASKED_FOR = "did not ask for"


@pytest.fixture
def proxy():
    started = ConnectProxy("refuse")
    yield started
    started.stop()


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
