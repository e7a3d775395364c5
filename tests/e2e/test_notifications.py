"""Desktop notifications: the service's pages may show them, nothing else may,
a click brings the window forward, and no page's markup reaches the desktop."""
import html
import time

import pytest

from conftest import HOST, FakeNotifications, main_window, page, wait_until

SERVICE_PAGE = page("""
  const n = new Notification('New comment', {body: 'on your post'});
  n.onshow = () => report({event: 'shown'});
  n.onclick = () => report({event: 'clicked'}).then(() => { location.href = 'https://%s/bare'; });
  report({event: 'permission', where: 'www', value: Notification.permission});
""" % HOST)
BARE_PAGE = page("""
  report({event: 'permission', where: 'bare', value: Notification.permission})
    .then(() => { location.href = 'https://other.%s/other'; });
""" % HOST)
OTHER_PAGE = page("""
  const before = Notification.permission;
  Notification.requestPermission().then((value) =>
    report({event: 'permission', where: 'other', before, value}));
""")


def test_service_pages_notify_others_are_denied_and_a_click_raises(dorrant, standin, x, notifications):
    standin.serve("/", SERVICE_PAGE)
    standin.serve("/bare", BARE_PAGE)
    standin.serve("/other", OTHER_PAGE)
    app = dorrant.start()
    window = main_window(x, app)
    granted = standin.wait_for_report(lambda r: r.get("where") == "www")
    assert granted["value"] == "granted", granted
    shown = notifications.wait_for(lambda c: c["summary"] == "New comment")
    assert shown["body"] == "on your post"
    standin.wait_for_report(lambda r: r.get("event") == "shown")

    x.run("xdotool", "windowminimize", str(window))
    wait_until(lambda: "Iconic" in x.prop(window, "WM_STATE"), message="minimised")
    notifications.invoke(shown["id"], "default")
    standin.wait_for_report(lambda r: r.get("event") == "clicked")
    wait_until(lambda: "Normal" in x.prop(window, "WM_STATE"), message="raised by the click")
    wait_until(lambda: int(x.run("xdotool", "getactivewindow", check=False).strip() or 0) == window,
               message="the focus")

    assert standin.wait_for_report(lambda r: r.get("where") == "bare")["value"] == "granted"
    other = standin.wait_for_report(lambda r: r.get("where") == "other")
    assert (other["before"], other["value"]) == ("default", "denied")
    assert [c["summary"] for c in notifications.calls("Notify")] == ["New comment"]


MARKUP_BODY = ('<b>bold</b> <a href="https://evil%s/">link</a> <img src="file:///etc/passwd"> & more'
               % HOST)
MARKUP_PAGE = page("""
  const first = new Notification('Title <i>x</i>', {body: %r});
  first.onclick = () => report({event: 'clicked'}).then(() => first.close());
  const second = new Notification('Second', {body: 'plain'});
  second.onclose = () => report({event: 'second closed'});
  report({event: 'shown'});
""" % MARKUP_BODY)


@pytest.mark.parametrize("capabilities", [["actions", "body", "body-markup"], ["actions", "body"]])
def test_page_notifications_carry_no_markup_and_keep_their_handlers(dorrant, standin, x, fake_service,
                                                                     capabilities):
    notifications = fake_service(FakeNotifications, capabilities)
    standin.serve("/", MARKUP_PAGE)
    app = dorrant.start()
    main_window(x, app)
    first = notifications.wait_for(lambda c: c["summary"] == "Title <i>x</i>")
    if "body-markup" in capabilities:
        # Escaped: the server shows the text, and reads no tag in it.
        assert "<" not in first["body"] and ">" not in first["body"], first["body"]
        assert html.unescape(first["body"]) == MARKUP_BODY
    else:
        # A server that does not read markup shows the text as it is.
        assert first["body"] == MARKUP_BODY
    assert "default" in first["actions"]

    notifications.invoke(first["id"], "default")
    standin.wait_for_report(lambda r: r.get("event") == "clicked")
    # The page closed its notification: so does the desktop.
    notifications.wait_for(lambda c: c["id"] == first["id"], method="CloseNotification")

    # The user dismissed one on the desktop: the page hears of it.
    second = notifications.wait_for(lambda c: c["summary"] == "Second")
    notifications.dismiss(second["id"])
    standin.wait_for_report(lambda r: r.get("event") == "second closed")
    assert app.poll() is None


FLOOD_PAGE = page("""
  // A title and a body far beyond what a notification shows; the title's
  // markup stays text, and so does the body's.
  const huge = new Notification('<b>' + '\u20ac'.repeat(200000), {body: '&<i>' + 'x\u00e9'.repeat(2000000)});
  huge.onshow = () => report({event: 'huge shown'});
  let shown = 0, closed = 0, made = 0;
  setInterval(() => fetch('/gate').then((r) => r.text()).then((gate) => {
    if (gate != '1' || made) return;
    for (made = 0; made < 2000; made++) {
      const n = new Notification('Loop ' + made, {body: 'again'});
      n.onshow = () => shown++;
      n.onclose = () => closed++;
    }
    setInterval(() => report({event: 'loop', shown, closed}), 300);
  }), 100);
""")


def test_a_page_cannot_flood_the_desktop_with_huge_or_many_notifications(dorrant, standin, x,
                                                                         fake_service):
    notifications = fake_service(FakeNotifications, ["actions", "body", "body-markup"])
    standin.serve("/gate", "0", content_type="text/plain")
    standin.serve("/", FLOOD_PAGE)
    app = dorrant.start()
    main_window(x, app)
    huge = notifications.wait_for(lambda c: c["summary"].startswith("<b>"), timeout=20)
    # Cut at a character, with an ellipsis: a few hundred characters of
    # plain-text summary, a few thousand of escaped body.
    assert huge["summary"] == "<b>" + "\u20ac" * 296 + "\u2026"
    body = html.unescape(huge["body"])
    assert body == "&<i>" + ("x\u00e9" * 1500)[:2995] + "\u2026"
    assert "<" not in huge["body"]
    standin.wait_for_report(lambda r: r.get("event") == "huge shown")

    standin.serve("/gate", "1", content_type="text/plain")
    def loop_calls():
        return [c for c in notifications.calls("Notify") if c["summary"].startswith("Loop ")]
    # Every one the desktop did not get, the page hears of as closed.
    settled = standin.wait_for_report(
        lambda r: r.get("event") == "loop" and r["closed"] + len(loop_calls()) == 2000, timeout=60)
    shown = loop_calls()
    # A few at once, then two a second while the loop's notifications arrive.
    assert 2 <= len(shown) <= 12, len(shown)
    assert shown[0]["summary"] == "Loop 0"
    time.sleep(1)  # stands for "no late ones"
    assert len(loop_calls()) == len(shown)
    print("shown %d of 2000; the page heard of %d closed" % (len(shown), settled["closed"]))
    assert app.poll() is None
