"""A stand-in for the desktop's notification service and file manager
(fake_service.py starts it and gives it both names).

    fake_notifications.py BUS_ADDRESS NAMES RECORDS [CAPABILITIES]

Records every call. CAPABILITIES, comma separated, are what GetCapabilities
answers (default "actions,body,icon-static"; "body-markup" makes it a server
that reads bodies as markup). A line "invoke ID ACTION" on standard input
emits ActionInvoked(ID, ACTION), as a click on the notification (ACTION
"default") or on one of its buttons does; "dismiss ID" closes it as the user
would (NotificationClosed with reason 2). CloseNotification closes it too
(reason 3).
"""
from fake_service import Service
from gi.repository import GLib  # after fake_service, which chooses the versions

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
INTERFACE = "org.freedesktop.Notifications"

service, args = Service.from_command_line()
capabilities = (args[0] if args else "actions,body,icon-static").split(",")
state = {"next_id": 1}


def on_notifications_call(conn, sender, path, interface, method, params, invocation):
    if method == "Notify":
        app_name, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
        notification_id = replaces or state["next_id"]
        state["next_id"] += 0 if replaces else 1
        service.record(method, id=notification_id, app_name=app_name, icon=icon, summary=summary,
                       body=body, actions=actions, hints=sorted(hints))
        invocation.return_value(GLib.Variant("(u)", (notification_id,)))
    elif method == "CloseNotification":
        notification_id = params.unpack()[0]
        service.record(method, id=notification_id)
        invocation.return_value(None)
        emit_closed(notification_id, 3)
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (capabilities,)))
    else:
        invocation.return_value(GLib.Variant("(ssss)", ("fake", "test", "1", "1.2")))


def emit_closed(notification_id, reason):
    service.emit(PATH, INTERFACE, "NotificationClosed", GLib.Variant("(uu)", (notification_id, reason)))


def on_file_manager_call(conn, sender, path, interface, method, params, invocation):
    uris, startup_id = params.unpack()
    service.record(method, uris=uris)
    invocation.return_value(None)


def on_line(words):
    if len(words) == 3 and words[0] == "invoke":
        service.emit(PATH, INTERFACE, "ActionInvoked", GLib.Variant("(us)", (int(words[1]), words[2])))
    elif len(words) == 2 and words[0] == "dismiss":
        emit_closed(int(words[1]), 2)


service.offer(PATH, NOTIFICATIONS_XML, on_notifications_call)
service.offer("/org/freedesktop/FileManager1", FILE_MANAGER_XML, on_file_manager_call)
service.on_line(on_line)
service.run()
