"""What a screen reader finds, read through AT-SPI: the one reader of the
tests, and their one way to the accessibility bus.

In a test: `accessibility_bus` starts the test's own accessibility bus and
gives the environment that puts the program (and the reader) on it; `read`
and `tree_when` give an application's objects, `find` and `focused` look in
them, and `Listener` keeps the application's events. AT-SPI keeps one bus a
process and each test has its own, so the reading runs in a process of its own:

    accessible_tree.py tree PID [--no-page]  the application's name and objects, as JSON
    accessible_tree.py listen NAME            the events of the application called NAME,
                                              one JSON object a line after {"ready": true}

Run with /usr/bin/python3 and AT_SPI_BUS_ADDRESS set (the reader refuses to
look for a bus by itself: the X server's root window may name another test's).
"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LIMIT = 3000  # objects; the test pages are small
# Where the page's own content starts, left out with --no-page.
PAGE_ROLES = {"document web", "document frame", "embedded"}


def accessibility_bus(dorrant):
    """The environment that shows a program to screen readers on this test's
    accessibility bus, and that a reader reads it on. The bus is started on
    the test's session bus before anyone asks for it: two launchers started
    at once share a socket path, and the one that loses the race removes the
    other's socket. Its socket goes into the test's runtime directory, not
    into a home directory that other runs share. The bus is not told the
    display, so that it leaves no address on the X server's root window for
    later tests; whoever needs the address is given it."""
    if not getattr(dorrant, "accessibility_address", None):
        def call(destination, path, method, *args):
            return subprocess.run(["gdbus", "call", "--address", dorrant.bus_address, "--dest",
                                   destination, "--object-path", path, "--method", method, *args],
                                  capture_output=True, text=True, timeout=60, check=True).stdout
        env = dorrant.env()
        call("org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.UpdateActivationEnvironment",
             "{%s}" % ", ".join("'%s': '%s'" % (k, env[k]) for k in ("HOME", "XDG_RUNTIME_DIR")))
        address = call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress").split("'")[1]
        assert dorrant.home in address, address
        dorrant.accessibility_address = address
    return {"NO_AT_BRIDGE": None, "AT_SPI_BUS_ADDRESS": dorrant.accessibility_address}


def reader_env(dorrant):
    return dorrant.env(**accessibility_bus(dorrant))


# Why the last read found nothing, for the message of a wait that ran out.
LAST_READ = {}


def read(dorrant, app, page=True):
    """The application's accessible tree: {"name", "nodes"}, each node with its
    role, name, description, path, states, and extents and text where it has
    them; the page's content only with `page`. None when the application is
    not on the bus yet or the read failed."""
    out = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "accessible_tree.py"), "tree",
                          str(app.pid)] + ([] if page else ["--no-page"]),
                         env=reader_env(dorrant), capture_output=True, text=True, timeout=60)
    LAST_READ.clear()
    LAST_READ.update(status=out.returncode, stdout=out.stdout[-2000:], stderr=out.stderr[-2000:])
    if out.returncode != 0 or not out.stdout.strip():
        return None
    tree = json.loads(out.stdout)
    return tree if tree["found"] else None


def tree_when(dorrant, app, predicate, message, page=True, timeout=30):
    """The application's accessible tree, once `predicate` holds for it."""
    from conftest import wait_until

    def ready():
        tree = read(dorrant, app, page)
        return tree if tree is not None and predicate(tree) else None
    try:
        return wait_until(ready, timeout=timeout, interval=0.3, message=message)
    except AssertionError as e:
        raise AssertionError("%s; last read: %r" % (e, LAST_READ)) from None


def find(tree, role, name=None, showing=True, text=None):
    """The first node of `role` (with `name`, with `text`) that shows, or shows or not."""
    for node in tree["nodes"]:
        if node["role"] == role and (name is None or node["name"] == name) and \
                (text is None or node.get("text") == text) and \
                (not showing or "showing" in node["states"]):
            return node
    return None


def focused(tree):
    return [n["name"] for n in tree["nodes"] if "focused" in n["states"]]


class Listener:
    """The events of the application called `name` from the moment it is
    entered: showing, focus, announcements, name changes, activation."""

    def __init__(self, dorrant, name):
        self.dorrant = dorrant
        self.name = name
        self.log = os.path.join(dorrant.home, "..", "atspi-events-%s.log" % name)

    def __enter__(self):
        from conftest import wait_until
        with open(self.log, "w") as sink:
            self.process = subprocess.Popen(
                ["/usr/bin/python3", os.path.join(HERE, "accessible_tree.py"), "listen", self.name],
                env=reader_env(self.dorrant), stdout=sink, stderr=subprocess.STDOUT)
        wait_until(lambda: any(e.get("ready") for e in self.events(everything=True)) or
                   self.process.poll() is not None, message="the AT-SPI listener")
        assert self.process.poll() is None, self.text()
        return self

    def events(self, everything=False):
        with open(self.log) as f:
            entries = [json.loads(line) for line in f if line.startswith("{")]
        return entries if everything else [e for e in entries if not e.get("ready")]

    def text(self):
        with open(self.log, errors="replace") as f:
            return f.read()

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()


# The reader, in its own process.

def reader_main():
    if not os.environ.get("AT_SPI_BUS_ADDRESS"):
        sys.exit("accessible_tree.py: AT_SPI_BUS_ADDRESS is not set")
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    def describe(node, path):
        states = node.get_state_set()
        entry = {"role": node.get_role_name(), "name": node.get_name() or "",
                 "description": node.get_description() or "", "path": path,
                 "states": [s.value_nick for s in Atspi.StateType.__enum_values__.values()
                            if states.contains(s)]}
        try:
            extents = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
            entry["extents"] = [extents.x, extents.y, extents.width, extents.height]
        except Exception:  # no component
            pass
        try:
            text = node.get_text_iface()
            if text is not None:
                entry["text"] = text.get_text(0, text.get_character_count())
        except Exception:  # no text
            pass
        return entry

    def walk(node, path, out, page, pid):
        if node is None or len(out) >= LIMIT:
            return
        try:
            # Without the page, the page's own process is not asked about
            # its objects: it does not answer while its script waits in a
            # dialog, and each question would wait out the bus's timeout.
            if not page and node.get_process_id() != pid:
                return
            entry = describe(node, path)
            count = node.get_child_count()
        except Exception:  # an object that went away while it was read
            return
        out.append(entry)
        if not page and entry["role"] in PAGE_ROLES:
            return
        for i in range(count):
            try:
                child = node.get_child_at_index(i)
            except Exception:
                continue
            walk(child, path + [i], out, page, pid)

    def application(pid):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            try:
                app = desktop.get_child_at_index(i)
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:  # an application that ended while it was asked
                continue
        return None

    def tree(pid, page):
        app = application(pid)
        if app is None:
            return {"found": False}
        nodes = []
        for i in range(app.get_child_count()):
            walk(app.get_child_at_index(i), [i], nodes, page, pid)
        return {"found": True, "name": app.get_name(), "nodes": nodes}

    def listen(name):
        def on_event(event):
            try:
                app = event.source.get_application()
                if app is None or app.get_name() != name:
                    return
                # A changed name comes with the event: the source's own may
                # have changed again by the time it is read.
                value = event.any_data if isinstance(event.any_data, str) else None
                print(json.dumps({"type": event.type, "detail1": event.detail1,
                                  "role": event.source.get_role_name(),
                                  "name": event.source.get_name(),
                                  "description": event.source.get_description(),
                                  "value": value}), flush=True)
            except Exception:  # a source that went away
                pass

        listener = Atspi.EventListener.new(on_event)
        for kind in ("object:state-changed:showing", "object:state-changed:focused",
                     "object:announcement", "object:property-change:accessible-name",
                     "window:activate"):
            listener.register(kind)
        print(json.dumps({"ready": True}), flush=True)
        Atspi.event_main()

    Atspi.init()
    if sys.argv[1] == "tree":
        print(json.dumps(tree(int(sys.argv[2]), "--no-page" not in sys.argv[3:])))
    else:
        listen(sys.argv[2])


if __name__ == "__main__":
    reader_main()
