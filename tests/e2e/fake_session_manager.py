"""A stand-in for GNOME's session manager (fake_service.py starts it and gives
it the manager's name).

    fake_session_manager.py BUS_ADDRESS NAME RECORDS APP_ID

Speaks the manager's client protocol: RegisterClient hands out
/org/gnome/SessionManager/ClientN, and every call is recorded (EndSessionResponse
with its arguments) with the application id of the client it came from. A line
"QueryEndSession", "EndSession", "CancelEndSession" or "Stop" on standard
input sends that signal to the client registered as APP_ID, straight to it as
the real one does (other programs on the bus register too). A line "forge
EndSession" sends it from a second connection that is not the session manager.
"""
from fake_service import Service, connect
from gi.repository import GLib  # after fake_service, which chooses the versions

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
ARGUMENTS = {"QueryEndSession": GLib.Variant("(u)", (0,)), "EndSession": GLib.Variant("(u)", (0,)),
             "CancelEndSession": None, "Stop": None}

service, (target_app_id,) = Service.from_command_line()
forger = connect(service.address)
clients = {}  # object path -> (unique name, application id)


def on_manager_call(conn, sender, path, interface, method, params, invocation):
    if method == "RegisterClient":
        app_id, startup_id = params.unpack()
        client_path = "/org/gnome/SessionManager/Client%d" % (len(clients) + 1)
        clients[client_path] = (sender, app_id)
        service.offer(client_path, CLIENT_XML, on_client_call)
        service.record(method, app_id=app_id, startup_id=startup_id, path=client_path)
        invocation.return_value(GLib.Variant("(o)", (client_path,)))
    else:
        client_path = params.unpack()[0]
        service.record(method, client=client_path, app_id=clients.get(client_path, ("", ""))[1])
        invocation.return_value(None)


def on_client_call(conn, sender, path, interface, method, params, invocation):
    is_ok, reason = params.unpack()
    service.record(method, is_ok=is_ok, reason=reason, app_id=clients[path][1],
                   from_client=clients[path][0] == sender)
    invocation.return_value(None)


def on_line(words):
    signal = words[-1]
    client_path, (client, _) = next((path, c) for path, c in clients.items() if c[1] == target_app_id)
    service.emit(client_path, CLIENT_INTERFACE, signal, ARGUMENTS[signal], destination=client,
                 connection=forger if words[0] == "forge" else None)


service.offer("/org/gnome/SessionManager", MANAGER_XML, on_manager_call)
service.on_line(on_line)
service.run()
