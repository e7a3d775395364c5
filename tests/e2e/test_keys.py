"""The keys of a web client: reload (F5, Ctrl+R; Shift+F5 and Ctrl+Shift+R
bypass the cache), find in the page (Ctrl+F, Enter, Shift+Enter, F3,
Escape), print (Ctrl+P); the error view's Retry by key; and a page that
handles these keys itself keeps them."""
import json
import os
import socket
import subprocess
import threading
import time

from conftest import FOCUS_REPORT_JS, HOST, main_window, page, wait_until
from test_page_recovery import start_and_show_the_view

FIRST = "https://www.%s/?app=reseller" % HOST

# Reports each load (with the page scripts' bridge, as after any load), and
# the page losing and getting back the keyboard focus.
LOAD_JS = """
report({event: 'load', href: location.href,
        bridge: typeof window.__CASEMENT__.window.getCurrentWindow});
window.addEventListener('blur', () => report({event: 'blur'}));
""" + FOCUS_REPORT_JS


def loads(standin):
    return standin.reports_matching(lambda r: r.get("event") == "load")


def page_requests(standin):
    return [r for r in standin.requests if r.method == "GET" and r.path.split("?")[0] == "/"]


def focus(x, window, standin):
    x.run("xdotool", "windowactivate", "--sync", str(window), check=False)
    wait_until(lambda: x.run("xdotool", "getactivewindow", check=False).strip() == str(window),
               message="the focus")
    standin.wait_for_report(lambda r: r.get("event") == "focus")


def start(dorrant, standin, x, **env):
    app = dorrant.start(**env)
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    wait_until(lambda: x.geometry(window)[2:] == (1280, 820), message="window size")
    focus(x, window, standin)
    return app, window


def after(standin, count, predicate, message):
    """The first report past the first `count` that matches."""
    return wait_until(lambda: next((r for r in standin.reports_matching(lambda r: True)[count:]
                                    if predicate(r)), None), timeout=15, message=message)


def accessible(dorrant, app):
    """The program's accessible objects, the page's content left out."""
    out = subprocess.run(["/usr/bin/python3", os.path.join(os.path.dirname(__file__),
                                                           "accessible_tree.py"), str(app.pid)],
                         env=dorrant.env(), capture_output=True, text=True, timeout=30)
    return json.loads(out.stdout or "[]")


def showing(tree, role, name=None):
    return [o for o in tree if o["role"] == role and o["showing"] and (name is None or o["name"] == name)]


def test_reload_keys_reload_the_page_and_the_shifted_ones_bypass_the_cache(dorrant, standin, x):
    # A page that the engine keeps and revalidates: a plain reload asks
    # whether it changed, one that bypasses the cache asks for it afresh.
    standin.serve("/", page(LOAD_JS), headers={"Cache-Control": "no-cache", "ETag": '"v1"',
                                               "Last-Modified": "Mon, 14 Dec 2026 10:00:00 GMT"})
    app, window = start(dorrant, standin, x)
    assert len(page_requests(standin)) == 1
    for number, keys, bypass in ((2, "F5", False), (3, "ctrl+r", False),
                                 (4, "ctrl+shift+r", True), (5, "shift+F5", True),
                                 (6, "ctrl+r", False)):
        count = len(standin.reports_matching(lambda r: True))
        x.run("xdotool", "key", keys)
        wait_until(lambda: len(loads(standin)) == number, message="a load after " + keys)
        request = page_requests(standin)[-1]
        assert len(page_requests(standin)) == number, keys
        load = loads(standin)[-1]
        assert (load["href"], load["bridge"]) == (FIRST, "function"), keys
        revalidates = request.header("If-None-Match") == '"v1"'
        assert revalidates != bypass, (keys, request.headers)
        if bypass:
            assert request.header("If-Modified-Since") is None, request.headers
            assert "no-cache" in (request.header("Cache-Control") or "") + \
                (request.header("Pragma") or ""), request.headers
        # The page keeps the focus through its reloads.
        after(standin, count, lambda r: r.get("event") == "focus", "the focus after " + keys)
    assert app.poll() is None


class ClosingListener:
    """Stands for a service that is down but can be seen trying: it takes each
    connection and closes it at once, noting when."""

    def __init__(self, port):
        self.times = []
        self.socket = socket.socket()
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.socket.bind(("127.0.0.1", port))
        self.socket.listen(16)
        threading.Thread(target=self._run, daemon=True).start()

    def _run(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            self.times.append(time.monotonic())
            connection.close()

    def attempts(self):
        """Connection times, those within a second of the one before taken as one try."""
        found = []
        for t in list(self.times):
            if not found or t - found[-1][-1] > 1:
                found.append([t])
            else:
                found[-1].append(t)
        return [group[0] for group in found]

    def close(self):
        self.socket.close()


def test_reload_keys_in_the_error_view_retry(dorrant, standin, x):
    standin.take_down(443)
    listener = ClosingListener(443)
    try:
        app, window = start_and_show_the_view(dorrant, x)
        x.run("xdotool", "windowactivate", "--sync", str(window), check=False)
        wait_until(lambda: x.run("xdotool", "getactivewindow", check=False).strip() == str(window),
                   message="the focus")
        # Past the first load and the tries on its own at 2 s and 6 s: the next
        # comes at least 8 s after the last, so a try sooner is the key's.
        wait_until(lambda: len(listener.attempts()) >= 3, timeout=20, message="three tries")
        for keys in ("F5", "ctrl+r", "ctrl+shift+r"):
            last = listener.attempts()[-1]
            before = len(listener.attempts())
            x.run("xdotool", "key", keys)
            wait_until(lambda: len(listener.attempts()) > before, timeout=6,
                       message="a try after " + keys)
            assert listener.attempts()[before] - last < 7, keys
        assert not loads(standin)
        assert app.poll() is None
    finally:
        listener.close()
        standin.bring_up(443)


FIND_PAGE = page(LOAD_JS + """
document.addEventListener('selectionchange', () => {
  const s = getSelection();
  report({event: 'selection', text: s.toString(),
          id: s.anchorNode && s.anchorNode.parentElement ? s.anchorNode.parentElement.id : null});
});
""", "<h1>Release notes</h1><p id='first'>The Needle is here.</p>"
     "<p id='second'>And another needle there.</p>")


def test_find_bar_counts_steps_and_gives_the_focus_back(dorrant, standin, x):
    standin.serve("/", FIND_PAGE)
    app, window = start(dorrant, standin, x, NO_AT_BRIDGE=None)
    assert not showing(accessible(dorrant, app), "entry", "Find in page")

    x.run("xdotool", "key", "ctrl+f")
    standin.wait_for_report(lambda r: r.get("event") == "blur")  # the bar's entry has the focus
    tree = wait_until(lambda: showing(accessible(dorrant, app), "entry", "Find in page") and
                      accessible(dorrant, app), message="the find bar's entry")
    entry = showing(tree, "entry", "Find in page")[0]
    assert entry["focused"]
    for name in ("Previous match", "Next match", "Close find bar"):
        assert showing(tree, "push button", name), name

    def status(text):
        return wait_until(lambda: any(o["role"] == "label" and o["name"] == text and o["showing"]
                                      for o in accessible(dorrant, app)),
                          timeout=10, message="the bar to say " + text)

    def selected(element_id):
        return after(standin, mark[0], lambda r: r.get("event") == "selection" and
                     r.get("text", "").lower() == "needle" and r.get("id") == element_id,
                     "the match in #" + element_id)

    def reports():
        return len(standin.reports_matching(lambda r: True))

    mark = [reports()]
    x.run("xdotool", "type", "--delay", "50", "needle")
    status("1 of 2")
    selected("first")  # case-blind: "Needle" first
    for keys, expected, element in (("Return", "2 of 2", "second"), ("shift+Return", "1 of 2", "first"),
                                    ("F3", "2 of 2", "second"), ("F3", "1 of 2", "first"),
                                    ("shift+F3", "2 of 2", "second")):
        mark[0] = reports()
        x.run("xdotool", "key", keys)
        status(expected)
        selected(element)

    mark[0] = reports()
    x.run("xdotool", "type", "--delay", "50", "x")
    status("No matches")

    mark[0] = reports()
    x.run("xdotool", "key", "Escape")
    after(standin, mark[0], lambda r: r.get("event") == "focus", "the page's focus")
    wait_until(lambda: not showing(accessible(dorrant, app), "entry", "Find in page"),
               message="the bar to close")
    # The page has the keys again: they reach its own handlers.
    assert app.poll() is None


def test_print_key_opens_the_print_dialog_and_escape_closes_it(dorrant, standin, x):
    standin.serve("/", page(LOAD_JS, "<p>Invoice</p>"))
    app, window = start(dorrant, standin, x)
    x.run("xdotool", "key", "ctrl+p")
    dialogs = wait_until(lambda: [w for w in x.visible_windows(app.pid) if w != window],
                         timeout=15, message="the print dialog")
    assert len(dialogs) == 1
    wait_until(lambda: x.run("xdotool", "getactivewindow", check=False).strip() == str(dialogs[0]),
               message="the dialog to have the focus")
    x.run("xdotool", "key", "Escape")
    wait_until(lambda: x.visible_windows(app.pid) == [window], message="the dialog to close")
    assert len(page_requests(standin)) == 1
    assert app.poll() is None


def test_a_page_that_handles_the_keys_keeps_them(dorrant, standin, x):
    standin.serve("/", page(LOAD_JS + """
      window.addEventListener('keydown', (e) => {
        const k = e.key.toLowerCase();
        if (e.key === 'F5' || e.key === 'F3' || (e.ctrlKey && ['r', 'f', 'p'].includes(k))) {
          e.preventDefault();
          report({event: 'key', key: e.key, ctrl: e.ctrlKey, shift: e.shiftKey});
        }
      });
    """))
    app, window = start(dorrant, standin, x, NO_AT_BRIDGE=None)
    pressed = ("F5", "ctrl+r", "ctrl+shift+r", "shift+F5", "ctrl+f", "F3", "ctrl+p")
    for keys in pressed:
        x.run("xdotool", "key", keys)
    wait_until(lambda: len(standin.reports_matching(lambda r: r.get("event") == "key")) == len(pressed),
               message="the page's own handling")
    time.sleep(1)  # stands for "nothing else happens"
    assert len(page_requests(standin)) == 1 and len(loads(standin)) == 1
    assert x.visible_windows(app.pid) == [window]
    assert not standin.reports_matching(lambda r: r.get("event") == "blur")
    assert not showing(accessible(dorrant, app), "entry", "Find in page")
