"""A stand-in for GNOME's session manager on a private session bus.

    fake_session_manager.py BUS_ADDRESS LOG_FILE

Owns org.gnome.SessionManager and speaks its client protocol: RegisterClient
hands out /org/gnome/SessionManager/Client1, and every call is appended to
LOG_FILE as one JSON object a line (EndSessionResponse with its arguments).
A line "QueryEndSession", "EndSession", "CancelEndSession" or "Stop" on
standard input sends that signal to the registered client, straight to it as
the real one does. A line "forge EndSession" sends it from a second
connection that is not the session manager. Prints "ready" once it owns the
name.
"""
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

MANAGER_XML = """<node><interface name='org.gnome.SessionManager'>
  <method name='RegisterClient'>
    <arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='o' direction='out'/>
  </method>
  <method name='UnregisterClient'><arg type='o' direction='in'/></method>
</interface></node>"""
CLIENT_XML = """<node><interface name='org.gnome.SessionManager.ClientPrivate'>
  <method name='EndSessionResponse'>
    <arg type='b' direction='in'/><arg type='s' direction='in'/></method>
  <signal name='QueryEndSession'><arg type='u'/></signal>
  <signal name='EndSession'><arg type='u'/></signal>
  <signal name='CancelEndSession'/>
  <signal name='Stop'/>
</interface></node>"""
CLIENT_PATH = "/org/gnome/SessionManager/Client1"
CLIENT_INTERFACE = "org.gnome.SessionManager.ClientPrivate"

address, log_path = sys.argv[1], sys.argv[2]


def connect():
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


connection = connect()
forger = connect()
state = {"client": None}


def log(entry):
    with open(log_path, "a") as f:
        f.write(json.dumps(entry) + "\n")


def on_manager_call(conn, sender, path, interface, method, params, invocation):
    if method == "RegisterClient":
        app_id, startup_id = params.unpack()
        state["client"] = sender
        log({"method": method, "app_id": app_id, "startup_id": startup_id})
        invocation.return_value(GLib.Variant("(o)", (CLIENT_PATH,)))
    else:
        log({"method": method, "client": params.unpack()[0]})
        invocation.return_value(None)


def on_client_call(conn, sender, path, interface, method, params, invocation):
    is_ok, reason = params.unpack()
    log({"method": method, "is_ok": is_ok, "reason": reason})
    invocation.return_value(None)


for xml, path, handler in ((MANAGER_XML, "/org/gnome/SessionManager", on_manager_call),
                           (CLIENT_XML, CLIENT_PATH, on_client_call)):
    node = Gio.DBusNodeInfo.new_for_xml(xml)
    connection.register_object(path, node.interfaces[0], handler, None, None)
connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "RequestName", GLib.Variant("(su)", ("org.gnome.SessionManager", 4)), None,
                     Gio.DBusCallFlags.NONE, -1, None)

ARGUMENTS = {"QueryEndSession": GLib.Variant("(u)", (0,)), "EndSession": GLib.Variant("(u)", (0,)),
             "CancelEndSession": None, "Stop": None}


def on_stdin(channel, condition):
    line = sys.stdin.readline()
    if not line:
        return GLib.SOURCE_REMOVE
    words = line.split()
    sender = forger if words[0] == "forge" else connection
    signal = words[-1]
    sender.emit_signal(state["client"], CLIENT_PATH, CLIENT_INTERFACE, signal, ARGUMENTS[signal])
    sender.flush_sync(None)
    return GLib.SOURCE_CONTINUE


GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                  GLib.IOCondition.IN | GLib.IOCondition.HUP, on_stdin)
print("ready", flush=True)
GLib.MainLoop().run()
