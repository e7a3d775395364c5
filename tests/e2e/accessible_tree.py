"""Prints, as JSON, the accessible objects of the application whose process
id is given: role, name, text, and whether each shows and has the focus.
The page's own content is left out. Run with /usr/bin/python3 on the
program's session bus (DBUS_SESSION_BUS_ADDRESS) and display."""
import json
import os
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

# The accessibility bus of this session, asked of the session bus: the X
# server's root window may still name the bus of an earlier session.
os.environ["AT_SPI_BUS_ADDRESS"] = Gio.bus_get_sync(Gio.BusType.SESSION).call_sync(
    "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
    GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 20000).unpack()[0]

from gi.repository import Atspi  # noqa: E402

PAGE_ROLES = {"document web", "document frame", "embedded"}


def describe(node):
    states = node.get_state_set()
    text = None
    try:
        if "Text" in node.get_interfaces():
            text = Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
    except Exception:  # an object that went away while we read it
        pass
    return {"role": node.get_role_name(), "name": node.get_name(), "text": text,
            "showing": states.contains(Atspi.StateType.SHOWING),
            "focused": states.contains(Atspi.StateType.FOCUSED)}


def walk(node, out, depth=0):
    if node is None or depth > 40:
        return
    try:
        entry = describe(node)
    except Exception:
        return
    out.append(entry)
    if entry["role"] in PAGE_ROLES:
        return
    for i in range(node.get_child_count()):
        walk(node.get_child_at_index(i), out, depth + 1)


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    out = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                walk(app, out)
        except Exception:
            continue
    json.dump(out, sys.stdout)


main()
