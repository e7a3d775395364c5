"""The window follows the desktop's colour-scheme preference, live."""
import os
import signal
import subprocess

from conftest import main_window, page

SCHEME_PAGE = page("""
  const query = matchMedia('(prefers-color-scheme: dark)');
  report({event: 'scheme', dark: query.matches});
  query.addEventListener('change', () => report({event: 'scheme', dark: query.matches}));
""")


def start_portal(dorrant, value):
    portal = subprocess.Popen(["/usr/bin/python3", os.path.join(os.path.dirname(__file__),
                                                                "fake_portal.py"),
                               dorrant.bus_address, str(value)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    assert portal.stdout.readline().strip() == "ready"
    return portal


def test_follows_the_portal_and_its_changes(dorrant, standin, x):
    standin.serve("/", SCHEME_PAGE)
    portal = start_portal(dorrant, 1)
    try:
        app = dorrant.start()
        main_window(x, app)
        standin.wait_for_report(lambda r: r.get("event") == "scheme" and r["dark"] is True)
        portal.stdin.write("2\n")
        portal.stdin.flush()
        portal.send_signal(signal.SIGUSR1)
        standin.wait_for_report(lambda r: r.get("event") == "scheme" and r["dark"] is False)
    finally:
        portal.kill()
        portal.wait()


def test_without_a_portal_nothing_changes(dorrant, standin, x):
    standin.serve("/", SCHEME_PAGE)
    app = dorrant.start()
    main_window(x, app)
    report = standin.wait_for_report(lambda r: r.get("event") == "scheme")
    assert report["dark"] is False
    assert app.poll() is None
