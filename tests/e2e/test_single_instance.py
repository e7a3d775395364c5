"""One instance per session bus: later launches hand over and end."""
import os
import re
import subprocess
import time

from conftest import BINARY, main_window, page, single_instance_name_owned, wait_until
from fake_service import FakeService

BUS_NAME = "com.brelvane.reseller.desktop.SingleInstance"
OBJECT_PATH = "/com/brelvane/reseller/desktop/SingleInstance"


def gdbus(dorrant, *args):
    return subprocess.run(["gdbus", *args, "--address", dorrant.bus_address],
                          capture_output=True, text=True, timeout=20)


def name_owned(dorrant):
    return single_instance_name_owned(dorrant.bus_address)


def first_instance(dorrant, standin, x):
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    wait_until(lambda: name_owned(dorrant), message="the bus name")
    return app, window


def second_launch(dorrant, *args):
    started = time.time()
    second = dorrant.start(args=args)
    out, err = second.communicate(timeout=20)
    return second.returncode, out, err, time.time() - started


def test_second_launch_hands_over_quietly(dorrant, standin, x):
    first, window = first_instance(dorrant, standin, x)
    config_dir = os.path.join(dorrant.home, ".config")
    status, out, err, elapsed = second_launch(dorrant, "--extra", "argument")
    assert (status, out, err) == (0, b"", b"")
    assert elapsed < 5
    assert first.poll() is None
    assert x.visible_windows(first.pid) == [window]
    assert len(subprocess.run(["pgrep", "-x", "dorrant"], capture_output=True,
                              text=True).stdout.split()) == 1


def bus_connections_of(dorrant, pid):
    names = re.findall(r"':\d+\.\d+'", gdbus(dorrant, "call", "--dest", "org.freedesktop.DBus",
                                             "--object-path", "/org/freedesktop/DBus", "--method",
                                             "org.freedesktop.DBus.ListNames").stdout)
    owners = [gdbus(dorrant, "call", "--dest", "org.freedesktop.DBus", "--object-path",
                    "/org/freedesktop/DBus", "--method",
                    "org.freedesktop.DBus.GetConnectionUnixProcessID", name.strip("'")).stdout
              for name in names]
    return [name for name, owner in zip(names, owners) if owner.strip() == "(uint32 %d,)" % pid]


def test_one_session_bus_connection_serves_the_whole_program(dorrant, standin, x):
    # The guard, the desktop theme and the libraries below share it.
    first, _ = first_instance(dorrant, standin, x)
    assert len(bus_connections_of(dorrant, first.pid)) == 1
    assert second_launch(dorrant)[0] == 0
    assert len(bus_connections_of(dorrant, first.pid)) == 1


class FirstInstance(FakeService):
    """A first instance that records what later launches hand it, as fake_first_instance.py plays it."""
    script = "fake_first_instance.py"
    names = (BUS_NAME,)

    def __init__(self, bus_address, work):
        super().__init__(bus_address, work, OBJECT_PATH)


def test_second_launch_sends_its_whole_argument_vector(dorrant, fake_service):
    first = fake_service(FirstInstance)
    # Not UTF-8 on the command line: D-Bus strings must be, so it arrives repaired.
    status, out, err, _ = second_launch(dorrant, "--extra", "t\u00e9st", "", "a\udcffb")
    assert (status, out, err) == (0, b"", b"")
    received = first.wait_for(lambda c: True, "ExecuteCallback")
    assert (received["argv"], received["cwd"]) == ([BINARY, "--extra", "t\u00e9st", "", "a\ufffdb"],
                                                   os.getcwd())
    assert len(first.calls("ExecuteCallback")) == 1


def test_second_launch_restores_a_minimised_window(dorrant, standin, x):
    first, window = first_instance(dorrant, standin, x)
    x.run("xdotool", "windowminimize", str(window))
    wait_until(lambda: "Iconic" in x.prop(window, "WM_STATE"), message="iconic")
    assert second_launch(dorrant)[0] == 0
    wait_until(lambda: "Normal" in x.prop(window, "WM_STATE"), message="restored")


def test_second_launch_shows_a_window_the_page_hid(dorrant, standin, x):
    standin.serve("/", page("""
      report({event: 'load'});
      if (!sessionStorage.hidden) { sessionStorage.hidden = 1;
        setTimeout(() => window.__CASEMENT__.window.getCurrentWindow().hide(), 300); }
    """))
    first, window = first_instance(dorrant, standin, x)
    wait_until(lambda: x.map_state(window) != "IsViewable", message="hidden")
    assert second_launch(dorrant)[0] == 0
    wait_until(lambda: x.map_state(window) == "IsViewable", message="shown again")


def test_launch_while_the_first_is_starting(dorrant, standin, x):
    standin.serve("/", page("report({event: 'load'})"), delay=3)
    first = dorrant.start()
    wait_until(lambda: name_owned(dorrant), interval=0.01, message="the bus name")
    status, out, err, _ = second_launch(dorrant)
    assert (status, out, err) == (0, b"", b"")
    assert len(wait_until(lambda: x.visible_windows(first.pid), message="window")) == 1


def test_ten_launches_at_once_leave_one_instance(dorrant, standin, x):
    launches = [dorrant.start() for _ in range(10)]
    # Nine hand over and end; the one left keeps running.
    wait_until(lambda: sum(p.poll() is not None for p in launches) >= 9, timeout=30,
               message="nine launches to end")
    running = [p for p in launches if p.poll() is None]
    assert len(running) == 1
    ended = [p for p in launches if p is not running[0]]
    assert [p.returncode for p in ended] == [0] * 9, [p.stderr.read()[-3000:] for p in ended if p.returncode]
    assert len(main_window_list(x, running[0])) == 1


def main_window_list(x, process):
    return wait_until(lambda: x.visible_windows(process.pid), message="window")


def test_the_next_launch_after_the_first_ends_becomes_first(dorrant, standin, x):
    first, window = first_instance(dorrant, standin, x)
    x.close_window(window)
    assert first.wait(timeout=15) == 0
    wait_until(lambda: not name_owned(dorrant), message="name released")
    second = dorrant.start()
    main_window(x, second)
    assert second.poll() is None


def test_introspection_and_bad_calls(dorrant, standin, x):
    first, window = first_instance(dorrant, standin, x)
    out = gdbus(dorrant, "introspect", "--dest", BUS_NAME, "--object-path", OBJECT_PATH).stdout
    assert "interface org.SingleInstance.DBus" in out
    assert "ExecuteCallback(in  as argv," in out and "in  s cwd);" in out
    # A later launch sends its launcher's token first, with the standard Activate.
    assert "interface org.freedesktop.Application" in out
    assert "Activate(in  a{sv} platform_data);" in out
    # dbus-send does not check the signature on the client side, as gdbus does.
    bad = subprocess.run(["dbus-send", "--bus=" + dorrant.bus_address, "--print-reply",
                          "--dest=" + BUS_NAME, OBJECT_PATH,
                          "org.SingleInstance.DBus.ExecuteCallback", "int32:42"],
                         capture_output=True, text=True, timeout=20)
    assert bad.returncode != 0 and "InvalidArgs" in bad.stderr, bad.stderr
    good = gdbus(dorrant, "call", "--dest", BUS_NAME, "--object-path", OBJECT_PATH, "--method",
                 "org.SingleInstance.DBus.ExecuteCallback", "['x']", "/tmp")
    assert good.returncode == 0 and good.stdout.strip() == "()"
    assert first.poll() is None and x.visible_windows(first.pid) == [window]


def test_without_a_bus_every_launch_is_a_full_instance(dorrant, standin, x, tmp_path):
    nowhere = "unix:path=" + str(tmp_path / "no-bus-here")
    a = dorrant.start(DBUS_SESSION_BUS_ADDRESS=nowhere)
    b = dorrant.start(DBUS_SESSION_BUS_ADDRESS=nowhere)
    main_window(x, a)
    main_window(x, b)
    assert a.poll() is None and b.poll() is None


def test_a_later_launch_hands_over_without_loading_the_toolkit(dorrant, standin, x):
    # Loading GTK and WebKit takes longer than the whole hand-off should.
    first, window = first_instance(dorrant, standin, x)
    x.run("xdotool", "windowminimize", str(window))
    wait_until(lambda: "Iconic" in x.prop(window, "WM_STATE"), message="iconic")
    second = dorrant.start(LD_DEBUG="files")
    _, loader_log = second.communicate(timeout=20)
    assert second.returncode == 0
    loaded = [line for line in loader_log.decode(errors="replace").splitlines() if "file=" in line]
    assert loaded and not [line for line in loaded if "gtk" in line or "webkit" in line], loaded
    wait_until(lambda: "Normal" in x.prop(window, "WM_STATE"), message="restored")
