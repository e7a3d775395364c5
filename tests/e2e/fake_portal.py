"""A stand-in for the desktop settings portal on a private session bus.

    fake_portal.py BUS_ADDRESS COLOR_SCHEME

Answers ReadOne("org.freedesktop.appearance", "color-scheme") with the value,
and on SIGUSR1 reads a new value from standard input's next line and emits
SettingChanged. Prints "ready" once it owns its name.
"""
import signal
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

XML = """<node><interface name='org.freedesktop.portal.Settings'>
  <method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>
    <arg type='v' direction='out'/></method>
  <signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>
</interface></node>"""
PATH = "/org/freedesktop/portal/desktop"

address, value = sys.argv[1], int(sys.argv[2])
connection = Gio.DBusConnection.new_for_address_sync(
    address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
    Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
state = {"value": value}


def on_call(conn, sender, path, interface, method, params, invocation):
    namespace, key = params.unpack()
    if (namespace, key) == ("org.freedesktop.appearance", "color-scheme"):
        invocation.return_value(GLib.Variant("(v)", (GLib.Variant("u", state["value"]),)))
    else:
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such key")


node = Gio.DBusNodeInfo.new_for_xml(XML)
connection.register_object(PATH, node.interfaces[0], on_call, None, None)
connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "RequestName", GLib.Variant("(su)", ("org.freedesktop.portal.Desktop", 4)),
                     None, Gio.DBusCallFlags.NONE, -1, None)


def flip(*_):
    state["value"] = int(sys.stdin.readline())
    connection.emit_signal(None, PATH, "org.freedesktop.portal.Settings", "SettingChanged",
                           GLib.Variant("(ssv)", ("org.freedesktop.appearance", "color-scheme",
                                                  GLib.Variant("u", state["value"]))))
    return GLib.SOURCE_CONTINUE


GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, flip)
print("ready", flush=True)
GLib.MainLoop().run()
