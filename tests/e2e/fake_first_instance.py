"""A stand-in for a running first instance: owns the single-instance name on
a private session bus and prints each hand-off it receives.

    fake_first_instance.py BUS_ADDRESS BUS_NAME OBJECT_PATH

Prints "ready" once it owns the name, then one JSON line per ExecuteCallback:
{"argv": [...], "cwd": "..."}; Activate calls are answered and not printed.
"""
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

XML = """<node>
  <interface name='org.SingleInstance.DBus'>
    <method name='ExecuteCallback'><arg name='argv' type='as' direction='in'/>
      <arg name='cwd' type='s' direction='in'/></method>
  </interface>
  <interface name='org.freedesktop.Application'>
    <method name='Activate'><arg name='platform_data' type='a{sv}' direction='in'/></method>
  </interface>
</node>"""

address, bus_name, path = sys.argv[1:4]
connection = Gio.DBusConnection.new_for_address_sync(
    address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
    Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


def on_call(conn, sender, object_path, interface, method, params, invocation):
    if method == "ExecuteCallback":
        argv, cwd = params.unpack()
        print(json.dumps({"argv": argv, "cwd": cwd}), flush=True)
    invocation.return_value(None)


node = Gio.DBusNodeInfo.new_for_xml(XML)
for interface in node.interfaces:
    connection.register_object(path, interface, on_call, None, None)
reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "RequestName",
                             GLib.Variant("(su)", (bus_name, 4)), None,
                             Gio.DBusCallFlags.NONE, -1, None)
assert reply.unpack() == (1,), reply
print("ready", flush=True)
GLib.MainLoop().run()
