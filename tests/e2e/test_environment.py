"""The sessions and locales the program starts in."""
import os
import subprocess

import pytest

from conftest import WORK, built_locale, main_window, page, preloading, wait_until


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


def descendants(pid):
    children = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % entry) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def environment_names(pid):
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            return {entry.split(b"=", 1)[0].decode() for entry in f.read().split(b"\0") if entry}
    except OSError:
        return None  # gone meanwhile


def test_environment_is_changed_before_any_thread_starts(dorrant, standin, x, probe):
    # The changes the program makes: the inspector variables go, the bus
    # found in the runtime directory is exported, and the session manager's
    # client ID is taken (no program started by us may register under it).
    runtime = os.path.dirname(dorrant.bus_address.split("=", 1)[1])
    app = dorrant.start(**preloading(probe, XDG_RUNTIME_DIR=runtime, DBUS_SESSION_BUS_ADDRESS=None,
                                     WEBKIT_INSPECTOR_SERVER="127.0.0.1:9",
                                     DESKTOP_AUTOSTART_ID="autostart-9"))
    window = main_window(x, app)
    assert probe in open("/proc/%d/maps" % app.pid).read()
    standin.wait_for_report(lambda r: r.get("event") == "load")
    # The web engine's processes are the program's children. (The program's
    # own /proc entry shows the environment it started with.)
    environments = [e for e in map(environment_names, descendants(app.pid)) if e]
    assert len(environments) >= 2 and all("DBUS_SESSION_BUS_ADDRESS" in e for e in environments)
    assert [e for e in environments if "DESKTOP_AUTOSTART_ID" in e] == []
    x.close_window(window)
    _, err = app.communicate(timeout=15)
    assert app.returncode == 0
    assert b"environment changed after a thread started" not in err, err.decode()


@pytest.fixture(scope="session")
def comma_locale():
    """de_DE.UTF-8 built into a directory of its own; the host's locales stay as they are."""
    env = built_locale("de_DE")
    directory = env["LOCPATH"]
    # The locale really is in effect: its decimal separator is a comma.
    check = subprocess.run(
        ["python3", "-c", "import locale; locale.setlocale(locale.LC_ALL, '');"
                          "print(locale.localeconv()['decimal_point'])"],
        env=dict({k: v for k, v in os.environ.items() if k != "LC_ALL"}, LOCPATH=directory,
                 LANG="de_DE.UTF-8"), capture_output=True, text=True, check=True)
    assert check.stdout.strip() == ",", check
    return env


@pytest.mark.parametrize("language", ["C.UTF-8", "de_DE.UTF-8"])
def test_background_colour_in_any_locale(dorrant, standin, x, comma_locale, language):
    # Once the page has closed itself only the window's own style shows.
    standin.serve("/", page("report({event: 'closing'});"
                            "setTimeout(() => window.close(), 200);",
                            "<div style='width:100vw;height:100vh;background:#ff0000'></div>"))
    env = comma_locale if language != "C.UTF-8" else {"LANG": language}
    app = dorrant.start(**env)
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "closing")
    left, top, width, height = x.geometry(window)
    wait_until(lambda: x.pixel(left + width // 2, top + height // 2) == (5, 150, 105),
               message="the green background")
    x.close_window(window)
    assert app.wait(timeout=15) == 0
