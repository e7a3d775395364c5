"""The keys of a web client: reload (F5, Ctrl+R; Shift+F5 and Ctrl+Shift+R
bypass the cache), find in the page (Ctrl+F, Enter, Shift+Enter, F3,
Escape), print (Ctrl+P); the error view's Retry by key; and a page that
handles these keys itself keeps them."""
import os
import socket
import ssl
import threading
import time

from accessible_tree import accessibility_bus, find, tree_when
from conftest import FOCUS_REPORT_JS, HOST, WORK, main_window, page, wait_until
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


def wait_for_tree(dorrant, app, predicate, message):
    """The program's accessible objects, the page's content left out, once `predicate` holds."""
    return tree_when(dorrant, app, predicate, message, page=False, timeout=20)


def test_reload_keys_reload_the_page_and_the_shifted_ones_bypass_the_cache(dorrant, standin, x):
    # A page that the engine may keep: a reload that bypasses the cache says
    # so to the server ("no-cache") and asks for no revalidation.
    standin.serve("/", page(LOAD_JS), headers={"Cache-Control": "max-age=3600", "ETag": '"v1"',
                                               "Last-Modified": "Mon, 14 Dec 2026 10:00:00 GMT"})
    app, window = start(dorrant, standin, x)
    assert len(page_requests(standin)) == 1
    for number, keys, bypass in ((2, "F5", False), (3, "ctrl+r", False),
                                 (4, "ctrl+shift+r", True), (5, "shift+F5", True)):
        count = len(standin.reports_matching(lambda r: True))
        x.run("xdotool", "key", keys)
        wait_until(lambda: len(loads(standin)) == number, timeout=20, message="a load after " + keys)
        assert len(page_requests(standin)) == number, keys
        request = page_requests(standin)[-1]
        load = loads(standin)[-1]
        assert (load["href"], load["bridge"]) == (FIRST, "function"), keys
        no_cache = [request.header("Cache-Control"), request.header("Pragma")]
        if bypass:
            assert no_cache == ["no-cache", "no-cache"], (keys, request.headers)
            assert request.header("If-None-Match") is None, request.headers
            assert request.header("If-Modified-Since") is None, request.headers
        else:
            assert "no-cache" not in " ".join(filter(None, no_cache)), (keys, request.headers)
        # The page keeps the focus through its reloads.
        after(standin, count, lambda r: r.get("event") == "focus", "the focus after " + keys)
    assert app.poll() is None


class ClosingListener:
    """Stands for a service that is down but can be seen trying: it takes each
    connection, completes its TLS handshake (a connection that could not be
    verified would be another failure), and closes it without an answer,
    noting when."""

    def __init__(self, port):
        self.times = []
        self.closed = 0     # connections closed so far
        self.last = 0.0     # when a connection last came or went
        self.lock = threading.Lock()
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(os.path.join(WORK, "server.pem"), os.path.join(WORK, "server.key"))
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
            with self.lock:
                self.times.append(time.monotonic())
                self.last = self.times[-1]
            threading.Thread(target=self._drop, args=(connection,), daemon=True).start()

    def _drop(self, connection):
        # A connection the engine opens ahead and leaves unused goes too.
        connection.settimeout(2)
        try:
            with self.context.wrap_socket(connection, server_side=True) as tls:
                tls.recv(1)  # the request begins; it gets no answer
        except (OSError, ssl.SSLError):
            connection.close()
        with self.lock:
            self.closed += 1
            self.last = time.monotonic()

    def settled(self, quiet=0.5):
        """No try under way: every connection closed, and none for `quiet` s (a
        try whose connection is closed opens one more now and then)."""
        with self.lock:
            return self.closed == len(self.times) and time.monotonic() - self.last >= quiet

    def gaps(self, seconds):
        """How many times two tries in a row came at least `seconds` apart."""
        times = list(self.times)
        return sum(1 for a, b in zip(times, times[1:]) if b - a >= seconds)

    def close(self):
        self.socket.shutdown(socket.SHUT_RDWR)  # wakes the thread in accept()
        self.socket.close()


def test_reload_keys_in_the_error_view_retry(dorrant, standin, x):
    standin.take_down(443)
    listener = ClosingListener(443)
    try:
        app, window = start_and_show_the_view(dorrant, x)
        x.run("xdotool", "windowactivate", "--sync", str(window), check=False)
        wait_until(lambda: x.run("xdotool", "getactivewindow", check=False).strip() == str(window),
                   message="the focus")
        # Tries on its own come 2, 4, 8 ... s apart: once two gaps of 4 s or
        # more have been seen, the next is at least 8 s after the last, so a
        # try sooner is the key's (and each try that a key makes fails and
        # puts the next one on its own further off).
        wait_until(lambda: listener.gaps(3) >= 2, timeout=40, message="tries 4 and 8 s apart")
        for keys in ("F5", "ctrl+r", "ctrl+shift+r"):
            # As a person's would, each key comes once the try before it is
            # over, not while it is still under way.
            wait_until(listener.settled, message="the try before %s over" % keys)
            before = len(listener.times)
            last = listener.times[-1]
            x.run("xdotool", "key", keys)
            wait_until(lambda: len(listener.times) > before, timeout=6,
                       message="a try after %s; tries at %r" % (keys, listener.times))
            assert listener.times[before] - last < 7, keys
        assert not loads(standin)
        assert app.poll() is None
    finally:
        listener.close()
        standin.bring_up(443)


FIND_PAGE = page(LOAD_JS + """
window.addEventListener('keydown', (e) => report({event: 'key', key: e.key}));
document.addEventListener('selectionchange', () => {
  const s = getSelection();
  report({event: 'selection', text: s.toString(),
          id: s.anchorNode && s.anchorNode.parentElement ? s.anchorNode.parentElement.id : null});
});
for (const id of ['first', 'second']) {
  const r = document.getElementById(id).getBoundingClientRect();
  report({event: 'rect', id, x: r.x, y: r.y});
}
""", "<div style='background:white;font-size:32px;height:100vh;overflow:hidden'><h1>Release notes</h1>"
     "<p>The <span id='first'>Needle</span> is here.</p>"
     "<p>And another <span id='second'>needle</span> there.</p></div>")


def yellow(color):
    """The engine's highlight of a match that is not the current one."""
    red, green, blue = color
    return red > 200 and green > 200 and blue < 100


def test_find_bar_counts_steps_and_gives_the_focus_back(dorrant, standin, x):
    standin.serve("/", FIND_PAGE)
    app, window = start(dorrant, standin, x, **accessibility_bus(dorrant))
    wait_for_tree(dorrant, app, lambda t: not find(t, "text", "Find in page"),
                  "the window without the find bar")

    x.run("xdotool", "key", "ctrl+f")
    standin.wait_for_report(lambda r: r.get("event") == "blur")  # the bar's entry has the focus
    tree = wait_for_tree(dorrant, app, lambda t: find(t, "text", "Find in page"),
                         "the find bar's entry")
    assert "focused" in find(tree, "text", "Find in page")["states"]
    for name in ("Previous match", "Next match", "Close find bar"):
        assert find(tree, "push button", name), name

    def status(text):
        wait_for_tree(dorrant, app, lambda t: find(t, "label", text=text), "the bar to say " + text)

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
    # The other match is highlighted (at a point of its box that no letter covers).
    left, top, _, _ = x.geometry(window)
    spots = {}
    for element in ("first", "second"):
        rect = standin.wait_for_report(lambda r: r.get("event") == "rect" and r["id"] == element)
        spots[element] = (left + int(rect["x"]) + 2, top + int(rect["y"]) + 2)
    wait_until(lambda: yellow(x.pixel(*spots["second"])), message="the second match highlighted")
    for keys, expected, element in (("Return", "2 of 2", "second"), ("shift+Return", "1 of 2", "first"),
                                    ("F3", "2 of 2", "second"), ("F3", "1 of 2", "first"),
                                    ("shift+F3", "2 of 2", "second")):
        mark[0] = reports()
        x.run("xdotool", "key", keys)
        status(expected)
        selected(element)

    assert yellow(x.pixel(*spots["first"]))

    mark[0] = reports()
    x.run("xdotool", "key", "Escape")
    after(standin, mark[0], lambda r: r.get("event") == "focus", "the page's focus")
    wait_for_tree(dorrant, app, lambda t: not find(t, "text", "Find in page"), "the bar to close")
    wait_until(lambda: x.pixel(*spots["first"]) == (255, 255, 255), message="the highlight to go")

    # Open again: the last text, selected, so that typing replaces it.
    mark[0] = reports()
    x.run("xdotool", "key", "ctrl+f")
    after(standin, mark[0], lambda r: r.get("event") == "blur", "the bar's focus")
    status("1 of 2")
    x.run("xdotool", "type", "--delay", "50", "haystack")
    status("No matches")
    mark[0] = reports()
    x.run("xdotool", "key", "Escape")
    after(standin, mark[0], lambda r: r.get("event") == "focus", "the page's focus")

    # The page has the keys again; what was typed into the bar never reached it
    # (the page saw Ctrl+F, and left it).
    x.run("xdotool", "key", "q")
    standin.wait_for_report(lambda r: r.get("event") == "key" and r["key"] == "q")
    keys = [r["key"] for r in standin.reports_matching(lambda r: r.get("event") == "key")]
    # Each key's report is a fetch of its own, so they may arrive in any order.
    assert sorted(keys) == sorted(["Control", "f", "Control", "f", "q"])
    assert app.poll() is None


def test_print_key_opens_the_print_dialog_and_escape_closes_it(dorrant, standin, x):
    # GTK's print dialog looks for network printers on the system bus, which
    # the test desktop does not have; any GTK program's print dialog says so.
    dorrant.allowed.append(r"^Couldn't connect to D-Bus system bus")
    standin.serve("/", page(LOAD_JS, "<p>Invoice</p>"))
    app, window = start(dorrant, standin, x)
    x.run("xdotool", "key", "ctrl+p")
    dialogs = wait_until(lambda: [w for w in x.visible_windows(app.pid) if w != window],
                         timeout=30, message="the print dialog")
    assert len(dialogs) == 1
    wait_until(lambda: x.run("xdotool", "getactivewindow", check=False).strip() == str(dialogs[0]),
               timeout=20, message="the dialog to have the focus")
    x.run("xdotool", "key", "Escape")
    wait_until(lambda: x.visible_windows(app.pid) == [window], timeout=20, message="the dialog to close")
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
    app, window = start(dorrant, standin, x, **accessibility_bus(dorrant))
    pressed = ("F5", "ctrl+r", "ctrl+shift+r", "shift+F5", "ctrl+f", "F3", "ctrl+p")
    for keys in pressed:
        x.run("xdotool", "key", keys)
    wait_until(lambda: len(standin.reports_matching(lambda r: r.get("event") == "key")) == len(pressed),
               message="the page's own handling")
    time.sleep(1)  # stands for "nothing else happens"
    assert len(page_requests(standin)) == 1 and len(loads(standin)) == 1
    assert x.visible_windows(app.pid) == [window]
    assert not standin.reports_matching(lambda r: r.get("event") == "blur")
    wait_for_tree(dorrant, app, lambda t: not find(t, "text", "Find in page"),
                  "the window without the find bar")
