"""The window follows the desktop's colour-scheme preference, live."""
from conftest import main_window, page
from fake_service import FakeService

SCHEME_PAGE = page("""
  const query = matchMedia('(prefers-color-scheme: dark)');
  report({event: 'scheme', dark: query.matches});
  query.addEventListener('change', () => report({event: 'scheme', dark: query.matches}));
""")


class Portal(FakeService):
    """The desktop settings portal, as fake_portal.py plays it."""
    script = "fake_portal.py"
    names = ("org.freedesktop.portal.Desktop",)


def test_follows_the_portal_and_its_changes(dorrant, standin, x, fake_service):
    standin.serve("/", SCHEME_PAGE)
    portal = fake_service(Portal, 1)  # prefers dark
    app = dorrant.start()
    main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "scheme" and r["dark"] is True)
    portal.send("set", 2)  # prefers light
    standin.wait_for_report(lambda r: r.get("event") == "scheme" and r["dark"] is False)


def test_without_a_portal_nothing_changes(dorrant, standin, x):
    standin.serve("/", SCHEME_PAGE)
    app = dorrant.start()
    main_window(x, app)
    report = standin.wait_for_report(lambda r: r.get("event") == "scheme")
    assert report["dark"] is False
    assert app.poll() is None
