"""The sessions and locales the program starts in."""
import os
import subprocess

from conftest import main_window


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
