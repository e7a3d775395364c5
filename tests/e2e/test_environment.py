"""The sessions and locales the program starts in."""
import os
import subprocess

from conftest import main_window, preloading


def test_starts_without_a_runtime_directory_or_a_bus(dorrant, standin, x):
    # An ssh login or a container: no XDG_RUNTIME_DIR, no bus address, and no
    # /run/user/<uid> either (an empty tmpfs hides whatever the host has).
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", "/run/user"], check=True)
    try:
        assert not os.path.exists("/run/user/%d" % os.geteuid())
        app = dorrant.start(XDG_RUNTIME_DIR=None, DBUS_SESSION_BUS_ADDRESS=None)
        window = main_window(x, app, timeout=20)
        standin.wait_for_report(lambda r: r.get("event") == "load")
        x.close_window(window)
        assert app.wait(timeout=15) == 0
    finally:
        subprocess.run(["umount", "/run/user"], check=False)


def test_environment_is_changed_before_any_thread_starts(dorrant, standin, x, probe):
    # Both changes the program makes: the inspector variables go, and the bus
    # found in the runtime directory is exported.
    runtime = os.path.dirname(dorrant.bus_address.split("=", 1)[1])
    app = dorrant.start(**preloading(probe, XDG_RUNTIME_DIR=runtime, DBUS_SESSION_BUS_ADDRESS=None,
                                     WEBKIT_INSPECTOR_SERVER="127.0.0.1:9"))
    window = main_window(x, app)
    assert probe in open("/proc/%d/maps" % app.pid).read()
    standin.wait_for_report(lambda r: r.get("event") == "load")
    x.close_window(window)
    _, err = app.communicate(timeout=15)
    assert app.returncode == 0
    assert b"environment changed after a thread started" not in err, err.decode()
