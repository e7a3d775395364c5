"""A stand-in for the desktop portal's settings and its OpenURI (fake_service.py
starts it and gives it the portal's name).

    fake_portal.py BUS_ADDRESS NAME RECORDS COLOR_SCHEME

Answers ReadOne("org.freedesktop.appearance", "color-scheme") with the value.
A line "set VALUE" on standard input makes VALUE the scheme and emits
SettingChanged, as the desktop does when the user switches. OpenURI calls are
recorded with their window and address, and answered with a request's path,
as the portal does before it asks the user anything.
"""
from fake_service import Service
from gi.repository import GLib  # after fake_service, which chooses the versions

XML = """<node><interface name='org.freedesktop.portal.Settings'>
  <method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>
    <arg type='v' direction='out'/></method>
  <signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>
</interface><interface name='org.freedesktop.portal.OpenURI'>
  <method name='OpenURI'><arg type='s' direction='in'/><arg type='s' direction='in'/>
    <arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>
</interface></node>"""
PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.Settings"
KEY = ("org.freedesktop.appearance", "color-scheme")

service, (value,) = Service.from_command_line()
state = {"value": int(value), "requests": 0}


def on_call(conn, sender, path, interface, method, params, invocation):
    if interface == "org.freedesktop.portal.OpenURI":
        window, uri, options = params.unpack()
        service.record("OpenURI", window=window, uri=uri, options=sorted(options))
        state["requests"] += 1
        invocation.return_value(GLib.Variant(
            "(o)", ("/org/freedesktop/portal/desktop/request/fake/%d" % state["requests"],)))
    elif params.unpack() == KEY:
        invocation.return_value(GLib.Variant("(v)", (GLib.Variant("u", state["value"]),)))
    else:
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such key")


def on_line(words):
    if words[0] == "set":
        state["value"] = int(words[1])
        service.emit(PATH, INTERFACE, "SettingChanged",
                     GLib.Variant("(ssv)", KEY + (GLib.Variant("u", state["value"]),)))


service.offer(PATH, XML, on_call)
service.on_line(on_line)
service.run()
