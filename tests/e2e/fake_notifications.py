"""A stand-in for the desktop's notification service and file manager on a
private session bus.

    fake_notifications.py BUS_ADDRESS LOG_FILE [CAPABILITIES]

Owns org.freedesktop.Notifications and org.freedesktop.FileManager1, and
appends every call to LOG_FILE as one JSON object a line. CAPABILITIES, comma
separated, are what GetCapabilities answers (default "actions,body,icon-static";
"body-markup" makes it a server that reads bodies as markup). A line
"invoke ID ACTION" on standard input emits ActionInvoked(ID, ACTION), as a
click on the notification (ACTION "default") or on one of its buttons does;
"dismiss ID" closes it as the user would (NotificationClosed with reason 2).
CloseNotification closes it too (reason 3). Prints "ready" once it owns both
names.
"""
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NOTIFICATIONS_XML = """<node><interface name='org.freedesktop.Notifications'>
  <method name='Notify'>
    <arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>
    <arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>
    <arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>
    <arg type='u' direction='out'/></method>
  <method name='CloseNotification'><arg type='u' direction='in'/></method>
  <method name='GetCapabilities'><arg type='as' direction='out'/></method>
  <method name='GetServerInformation'>
    <arg type='s' direction='out'/><arg type='s' direction='out'/>
    <arg type='s' direction='out'/><arg type='s' direction='out'/></method>
  <signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>
  <signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>
</interface></node>"""
FILE_MANAGER_XML = """<node><interface name='org.freedesktop.FileManager1'>
  <method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>
  <method name='ShowFolders'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>
</interface></node>"""
PATH = "/org/freedesktop/Notifications"

address, log_path = sys.argv[1], sys.argv[2]
capabilities = (sys.argv[3] if len(sys.argv) > 3 else "actions,body,icon-static").split(",")
connection = Gio.DBusConnection.new_for_address_sync(
    address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
    Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
state = {"next_id": 1}


def log(entry):
    with open(log_path, "a") as f:
        f.write(json.dumps(entry) + "\n")


def on_notifications_call(conn, sender, path, interface, method, params, invocation):
    if method == "Notify":
        app_name, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
        notification_id = replaces or state["next_id"]
        state["next_id"] += 0 if replaces else 1
        log({"method": "Notify", "id": notification_id, "app_name": app_name, "icon": icon,
             "summary": summary, "body": body, "actions": actions, "hints": sorted(hints)})
        invocation.return_value(GLib.Variant("(u)", (notification_id,)))
    elif method == "CloseNotification":
        notification_id = params.unpack()[0]
        log({"method": "CloseNotification", "id": notification_id})
        invocation.return_value(None)
        emit_closed(notification_id, 3)
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (capabilities,)))
    else:
        invocation.return_value(GLib.Variant("(ssss)", ("fake", "test", "1", "1.2")))


def emit_closed(notification_id, reason):
    connection.emit_signal(None, PATH, "org.freedesktop.Notifications", "NotificationClosed",
                           GLib.Variant("(uu)", (notification_id, reason)))
    connection.flush_sync(None)


def on_file_manager_call(conn, sender, path, interface, method, params, invocation):
    uris, startup_id = params.unpack()
    log({"method": method, "uris": uris})
    invocation.return_value(None)


for xml, path, handler in ((NOTIFICATIONS_XML, PATH, on_notifications_call),
                           (FILE_MANAGER_XML, "/org/freedesktop/FileManager1", on_file_manager_call)):
    node = Gio.DBusNodeInfo.new_for_xml(xml)
    connection.register_object(path, node.interfaces[0], handler, None, None)
for name in ("org.freedesktop.Notifications", "org.freedesktop.FileManager1"):
    connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "RequestName", GLib.Variant("(su)", (name, 4)), None,
                         Gio.DBusCallFlags.NONE, -1, None)


def on_stdin(channel, condition):
    line = sys.stdin.readline()
    if not line:
        return GLib.SOURCE_REMOVE
    words = line.split()
    if len(words) == 3 and words[0] == "invoke":
        connection.emit_signal(None, PATH, "org.freedesktop.Notifications", "ActionInvoked",
                               GLib.Variant("(us)", (int(words[1]), words[2])))
        connection.flush_sync(None)
    elif len(words) == 2 and words[0] == "dismiss":
        emit_closed(int(words[1]), 2)
    return GLib.SOURCE_CONTINUE


GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                  GLib.IOCondition.IN | GLib.IOCondition.HUP, on_stdin)
print("ready", flush=True)
GLib.MainLoop().run()
