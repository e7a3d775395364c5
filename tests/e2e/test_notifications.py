"""Desktop notifications: the service's pages may show them, nothing else may,
and a click brings the window forward."""
from conftest import HOST, main_window, page, wait_until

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
