#!/usr/bin/python3
"""Reads a program through AT-SPI, as a screen reader does, and prints JSON.
Runs as a process of its own so that each test's private session bus (and
the accessibility bus that it starts) is the one it talks to.

    atspi_probe.py tree PID          the application's name and its objects
    atspi_probe.py listen NAME SECS  events of the application called NAME
"""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

LIMIT = 3000  # objects; the test pages are small


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def describe(node, path):
    role = node.get_role_name()
    states = node.get_state_set()
    entry = {"role": role, "name": node.get_name() or "", "description": node.get_description() or "",
             "path": path,
             "states": [s.value_nick for s in Atspi.StateType.__enum_values__.values()
                        if states.contains(s)]}
    try:
        extents = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
        entry["extents"] = [extents.x, extents.y, extents.width, extents.height]
    except Exception:
        pass
    try:
        text = node.get_text_iface()
        if text is not None:
            entry["text"] = text.get_text(0, text.get_character_count())
    except Exception:
        pass
    return entry


def walk(node, path, out):
    if node is None or len(out) >= LIMIT:
        return
    out.append(describe(node, path))
    for i in range(node.get_child_count()):
        walk(node.get_child_at_index(i), path + [i], out)


def tree(pid):
    app = application(pid)
    if app is None:
        return {"found": False}
    nodes = []
    for i in range(app.get_child_count()):
        walk(app.get_child_at_index(i), [i], nodes)
    return {"found": True, "name": app.get_name(), "nodes": nodes}


def listen(name, seconds):
    events = []

    def on_event(event):
        try:
            app = event.source.get_application()
            if app is None or app.get_name() != name:
                return
            entry = {"type": event.type, "detail1": event.detail1,
                     "role": event.source.get_role_name(), "name": event.source.get_name(),
                     "description": event.source.get_description()}
            print(json.dumps(entry), flush=True)
        except Exception:
            pass

    listener = Atspi.EventListener.new(on_event)
    for kind in ("object:state-changed:showing", "object:state-changed:focused",
                 "object:announcement", "window:activate"):
        listener.register(kind)
    print(json.dumps({"ready": True}), flush=True)
    GLib.timeout_add(int(seconds * 1000), lambda: Atspi.event_quit() or False)
    Atspi.event_main()
    return None


def main():
    Atspi.init()
    command = sys.argv[1]
    if command == "tree":
        result = tree(int(sys.argv[2]))
    else:
        result = listen(sys.argv[2], float(sys.argv[3]))
    if result is not None:
        print(json.dumps(result))


if __name__ == "__main__":
    main()
