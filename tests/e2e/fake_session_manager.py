"""A stand-in for GNOME's session manager on a private session bus.

    fake_session_manager.py BUS_ADDRESS LOG_FILE APP_ID

Owns org.gnome.SessionManager and speaks its client protocol: RegisterClient
hands out /org/gnome/SessionManager/ClientN, and every call is appended to
LOG_FILE as one JSON object a line (EndSessionResponse with its arguments),
with the application id of the client it came from. A line
"QueryEndSession", "EndSession", "CancelEndSession" or "Stop" on standard
input sends that signal to the client registered as APP_ID, straight to it as
the real one does (other programs on the bus register too). A line "forge EndSession" sends it from a second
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
CLIENT_INTERFACE = "org.gnome.SessionManager.ClientPrivate"

address, log_path, target_app_id = sys.argv[1:4]


def connect():
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


connection = connect()
forger = connect()
clients = {}  # object path -> (unique name, application id)
client_xml = Gio.DBusNodeInfo.new_for_xml(CLIENT_XML).interfaces[0]


def log(entry):
    with open(log_path, "a") as f:
        f.write(json.dumps(entry) + "\n")


def on_manager_call(conn, sender, path, interface, method, params, invocation):
    if method == "RegisterClient":
        app_id, startup_id = params.unpack()
        client_path = "/org/gnome/SessionManager/Client%d" % (len(clients) + 1)
        clients[client_path] = (sender, app_id)
        connection.register_object(client_path, client_xml, on_client_call, None, None)
        log({"method": method, "app_id": app_id, "startup_id": startup_id, "path": client_path})
        invocation.return_value(GLib.Variant("(o)", (client_path,)))
    else:
        client_path = params.unpack()[0]
        log({"method": method, "client": client_path, "app_id": clients.get(client_path, ("", ""))[1]})
        invocation.return_value(None)


def on_client_call(conn, sender, path, interface, method, params, invocation):
    is_ok, reason = params.unpack()
    log({"method": method, "is_ok": is_ok, "reason": reason, "app_id": clients[path][1],
         "from_client": clients[path][0] == sender})
    invocation.return_value(None)


node = Gio.DBusNodeInfo.new_for_xml(MANAGER_XML)
connection.register_object("/org/gnome/SessionManager", node.interfaces[0], on_manager_call,
                           None, None)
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
    client_path, (client, _) = next((path, c) for path, c in clients.items() if c[1] == target_app_id)
    sender.emit_signal(client, client_path, CLIENT_INTERFACE, signal, ARGUMENTS[signal])
    sender.flush_sync(None)
    return GLib.SOURCE_CONTINUE


GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                  GLib.IOCondition.IN | GLib.IOCondition.HUP, on_stdin)
print("ready", flush=True)
GLib.MainLoop().run()
