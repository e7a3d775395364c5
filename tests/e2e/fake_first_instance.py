"""A stand-in for a running first instance: owns the single-instance name and
records each hand-off it receives (fake_service.py starts it and gives it the
name).

    fake_first_instance.py BUS_ADDRESS BUS_NAME RECORDS OBJECT_PATH

Records each ExecuteCallback with its "argv" and "cwd"; Activate calls are
answered and not recorded.
"""
from fake_service import Service

XML = """<node>
  <interface name='org.SingleInstance.DBus'>
    <method name='ExecuteCallback'><arg name='argv' type='as' direction='in'/>
      <arg name='cwd' type='s' direction='in'/></method>
  </interface>
  <interface name='org.freedesktop.Application'>
    <method name='Activate'><arg name='platform_data' type='a{sv}' direction='in'/></method>
  </interface>
</node>"""

service, (path,) = Service.from_command_line()


def on_call(conn, sender, object_path, interface, method, params, invocation):
    if method == "ExecuteCallback":
        argv, cwd = params.unpack()
        service.record(method, argv=argv, cwd=cwd)
    invocation.return_value(None)


service.offer(path, XML, on_call)
service.run()
