"""Fixtures for driving the real dorrant binary.

Runs inside the namespaces that run.sh sets up: the service's host names
resolve to loopback, where StandIn serves them with a certificate from the
test CA.
"""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import pytest

from fake_service import FakeService
from standin import StandIn

BINARY = os.environ["E2E_BINARY"]
HOST = os.environ["E2E_HOST"]
WORK = os.environ["E2E_WORK"]
USER_AGENT = ("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/126.0.0.0 Safari/537.36 BrelvaneApp/reseller BrelvaneDesktop/1.0")
WWW = "https://www." + HOST

# A page that reports its load, so tests know the scripts ran.
REPORT_JS = """
function report(data) {
  return fetch('/report', {method: 'POST', body: JSON.stringify(data)});
}
"""


# Reports {event: 'focus'} once the page has the keyboard focus: keys typed
# before that go nowhere.
FOCUS_REPORT_JS = """
const reportFocus = () => { if (document.hasFocus()) report({event: 'focus'}); };
window.addEventListener('focus', reportFocus);
reportFocus();
"""


def page(body_script="", body_html=""):
    return ("<!doctype html><html><head><title>page</title><script>%s</script></head>"
            "<body style='margin:0'>%s<script>%s</script></body></html>"
            % (REPORT_JS, body_html, body_script))


def built_locale(name):
    """The environment that selects `name`.UTF-8, built with localedef into a
    directory of this run's own, so that the host's locales stay as they are."""
    directory = os.path.join(WORK, "locales")
    os.makedirs(directory, exist_ok=True)
    target = os.path.join(directory, name + ".UTF-8")
    if not os.path.exists(target):
        subprocess.run(["localedef", "-i", name, "-f", "UTF-8", target], check=True,
                       capture_output=True)
    return {"LOCPATH": directory, "LANG": name + ".UTF-8", "LC_ALL": None}


def single_instance_name_owned(bus_address):
    """Whether the running instance holds its bus name."""
    out = subprocess.run(["gdbus", "call", "--address", bus_address, "--dest",
                          "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                          "--method", "org.freedesktop.DBus.NameHasOwner",
                          "com.brelvane.reseller.desktop.SingleInstance"],
                         capture_output=True, text=True, timeout=20)
    return "true" in out.stdout


def wait_until(predicate, timeout=10, interval=0.05, message="condition"):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError("timed out waiting for " + message)


@pytest.fixture(scope="session")
def standin():
    server = StandIn()
    server.start(os.path.join(WORK, "server.pem"), os.path.join(WORK, "server.key"))
    yield server
    server.stop()


@pytest.fixture(scope="session")
def probe():
    """process_probe.c built as a library to preload into the program."""
    path = os.path.join(WORK, "probe.so")
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "process_probe.c")
    subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-o", path, source, "-ldl"], check=True)
    return path


@pytest.fixture(scope="session")
def drag_source_binary():
    """drag_source.c built against GTK 3."""
    path = os.path.join(WORK, "drag_source")
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "drag_source.c")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-3.0"], check=True,
                           capture_output=True, text=True).stdout.split()
    subprocess.run(["cc", "-o", path, source, *flags], check=True)
    return path


def drag_file_over(x, display, drag_source_binary, path, window, drop):
    """Drags a file from a window of its own across `window`: then drops it
    there, or takes it back and lets go outside."""
    left, top, width, height = x.geometry(window)
    source_x, source_y = left + width + 20, top + 40
    helper = subprocess.Popen([drag_source_binary, "file://" + path, str(source_x), str(source_y)],
                              env=dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="1"),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until(lambda: x.run("xdotool", "search", "--onlyvisible", "--name", "^drag source$",
                                 check=False).split(), message="the drag source")
        # From here on the pauses are a person's pace, not waits for a state:
        # GTK starts a drag only from motion it has seen event by event.
        time.sleep(0.3)
        x.run("xdotool", "mousemove", str(source_x + 100), str(source_y + 100))
        x.run("xdotool", "mousedown", "1")
        target_x, target_y = left + width // 2, top + height // 2
        path_points = [(source_x + 100 - 10 * i, source_y + 100) for i in range(1, 4)]
        path_points += [(target_x + 30 * i, target_y + 10 * i) for i in range(10)]
        if not drop:
            path_points.append((source_x + 100, source_y + 100))
        for px, py in path_points:
            x.run("xdotool", "mousemove", str(px), str(py))
            time.sleep(0.05)
        time.sleep(0.2)
        x.run("xdotool", "mouseup", "1")
        time.sleep(0.5)  # the drop, or the cancel, finishes before the source goes
    finally:
        helper.terminate()
        helper.wait()


def preloading(probe, **extra_env):
    """The environment that preloads the probe (ASan must then allow not coming first)."""
    asan = os.environ.get("ASAN_OPTIONS", "")
    return dict(extra_env, LD_PRELOAD=probe,
                ASAN_OPTIONS=(asan + ":" if asan else "") + "verify_asan_link_order=0")


def start_xvfb(width=1920, height=1080, log=None):
    """An Xvfb on a free display number: (process, display name). Its
    messages go to `log`, a path, when given."""
    read_fd, write_fd = os.pipe()
    sink = open(log, "ab") if log else subprocess.DEVNULL
    # -noreset: by default the server resets as its last client leaves, and a
    # client that connects during the reset is refused; a readiness check that
    # polls with short-lived clients (xprop) would race the first real one.
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-nolock", "-noreset", "-nolisten", "tcp",
         "-screen", "0", "%dx%dx24" % (width, height)], pass_fds=(write_fd,),
        stdout=subprocess.DEVNULL, stderr=sink)
    if log:
        sink.close()
    os.close(write_fd)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_fd, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_fd)
    return xvfb, ":" + number.decode().strip()


def start_session_bus(directory):
    """A session bus at DIRECTORY/bus: (process, address), once it accepts
    connections. Its socket exists from bind(), before listen(): a client
    that connects between the two is refused. The daemon prints its address
    once it listens."""
    address = "unix:path=" + os.path.join(directory, "bus")
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                            "--address=" + address, "--print-address"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    # Kept open and unread from here: the daemon prints nothing more.
    if not bus.stdout.readline():
        raise RuntimeError("the session bus did not start: %s" % bus.wait())
    return bus, address


@pytest.fixture(scope="session")
def display():
    xvfb, name = start_xvfb()
    env = dict(os.environ, DISPLAY=name)
    openbox = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                      capture_output=True, text=True).stdout.count("window id"),
               message="openbox")
    yield name
    openbox.terminate()
    xvfb.terminate()
    openbox.wait()
    xvfb.wait()


_x_tools = {}


def x_tool(name):
    """One of the small X clients beside this file (NAME.c), built once a worker."""
    if name not in _x_tools:
        path = os.path.join(WORK, name)
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), name + ".c")
        subprocess.run(["cc", "-O1", "-o", path, source, "-lX11"], check=True)
        _x_tools[name] = path
    return _x_tools[name]


class X:
    """Reads what the X server knows about windows."""

    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display)

    def run(self, *args, check=True):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True,
                              check=check).stdout

    def visible_windows(self, pid):
        # xdotool gives up on an X error when some window vanishes during its
        # search; ask again before believing that nothing is mapped.
        for attempt in range(4):
            out = self.run("xdotool", "search", "--onlyvisible", "--pid", str(pid), check=False)
            windows = [int(w) for w in out.split()]
            if windows:
                return windows
            time.sleep(0.1)
        return []

    def geometry(self, window):
        info = self.run("xwininfo", "-id", str(window))
        values = {}
        for line in info.splitlines():
            line = line.strip()
            for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height",
                        "Map State"):
                if line.startswith(key + ":"):
                    values[key] = line.split(":", 1)[1].strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def has_selection_owner(self, selection):
        return subprocess.run([x_tool("x_selection_owner"), selection, "0"], env=self.env,
                              capture_output=True).returncode == 0

    def caught_up(self, window, timeout=20):
        """Returns once the window's program has read every X event sent to it
        so far (a move's, say): what it does next comes after them."""
        subprocess.run([x_tool("x_ping"), str(window), str(timeout)], env=self.env, check=True)

    def map_state(self, window):
        for line in self.run("xwininfo", "-id", str(window)).splitlines():
            if "Map State:" in line:
                return line.split(":", 1)[1].strip()
        return None

    def prop(self, window, name):
        return self.run("xprop", "-id", str(window), name, check=False)

    def net_wm_state(self, window):
        return self.prop(window, "_NET_WM_STATE")

    def close_window(self, window):
        """Asks the window manager to close the window, as its close action does."""
        self.run("wmctrl", "-i", "-c", hex(window))

    def screenshot(self, path):
        self.run("import", "-window", "root", path)

    def pixel(self, x, y):
        out = self.run("import", "-window", "root", "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-")
        # "0,0: (5,150,105)  #059669  srgb(5,150,105)"
        line = out.strip().splitlines()[-1]
        hex_color = line.split("#")[1].split()[0]
        return tuple(int(hex_color[i:i + 2], 16) for i in (0, 2, 4))


@pytest.fixture
def x(display):
    return X(display)


class Dorrant:
    """One run of the program with its own home, XDG directories and session bus."""

    def __init__(self, display, home, bus_address):
        self.display = display
        self.home = home
        self.bus_address = bus_address
        self.processes = []
        # What a test's desktop makes any GTK client print, as patterns.
        self.allowed = list(ALLOWED)

    def env(self, **extra):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.home, "runtime"),
            "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
        }
        # A sanitizer build's options pass through.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        for key, value in extra.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def start(self, args=(), **extra_env):
        log = os.path.join(self.home, "..", "stderr-%d.log" % len(self.processes))
        process = Program([BINARY, *args], log, env=self.env(**extra_env))
        self.processes.append(process)
        return process

    def stop_all(self):
        for process in self.processes:
            if process.poll() is None:
                process.send_signal(signal.SIGKILL)
            process.wait()

    def glib_complaints(self):
        """GLib warnings and criticals that the program's own processes wrote."""
        found = []
        for process in self.processes:
            if not isinstance(process, Program):
                continue  # started by the test itself (under valgrind, say)
            pattern = re.compile(OWN_COMPLAINT % process.pid)
            for line in process.stderr_bytes().decode(errors="replace").splitlines():
                match = pattern.search(line)
                if match and not any(re.search(allowed, match.group(1)) for allowed in self.allowed):
                    found.append(line)
        return found


# A GLib warning or critical of the program's own process, in GLib's log
# format: "(name:pid): Domain-LEVEL **: time: message". The web and network
# processes carry names of their own, and their pids count in other namespaces.
OWN_COMPLAINT = (r"\((?:com\.brelvane\.reseller\.desktop|dorrant|process):%d\): "
                 r"(?:[\w-]+-)?(?:CRITICAL|WARNING) \*\*: (?:[\d:.]+: )?(.*)")
# Messages that a plain GtkWindow with a WebKitWebView prints too on the
# test desktop (Xvfb, openbox, a private bus): not the program's doing. Each
# entry says so; there are none on this desktop today.
ALLOWED = []


class Program(subprocess.Popen):
    """The program, its standard error also kept in a file so that it can be
    scanned when the test ends, whether or not the test read it."""

    def __init__(self, args, log, env):
        self.log = log
        with open(log, "wb") as sink:
            super().__init__(args, env=env, stdout=subprocess.PIPE, stderr=sink)
        self.stderr = open(log, "rb")

    def stderr_bytes(self):
        with open(self.log, "rb") as f:
            return f.read()

    def communicate(self, input=None, timeout=None):
        reader, self.stderr = self.stderr, None
        try:
            out, _ = super().communicate(input, timeout)
        finally:
            self.stderr = reader
        return out, self.stderr_bytes()


@pytest.fixture
def dorrant(display, standin, tmp_path):
    standin.reset()
    standin.serve("/", page("report({event: 'load', href: location.href})"))
    home = str(tmp_path / "home")
    os.makedirs(os.path.join(home, "runtime"), mode=0o700)
    bus_dir = tempfile.mkdtemp(prefix="bus", dir=str(tmp_path))
    bus, bus_address = start_session_bus(bus_dir)
    runner = Dorrant(display, home, bus_address)
    runner.bus = bus
    yield runner
    runner.stop_all()
    bus.terminate()
    bus.wait()
    shutil.rmtree(bus_dir, ignore_errors=True)
    complaints = runner.glib_complaints()
    for process in runner.processes:
        if isinstance(process, Program):
            process.stderr.close()
    if complaints:
        pytest.fail("GLib complained in the program:\n" + "\n".join(complaints), pytrace=False)


def main_window(x, process, timeout=10):
    """The one mapped top-level window of the process."""
    def mapped():
        if process.poll() is not None:
            err = process.stderr_bytes() if hasattr(process, "stderr_bytes") else b""
            raise AssertionError("the program ended with status %d before its window showed: %s"
                                 % (process.returncode, err.decode(errors="replace")[-3000:]))
        return x.visible_windows(process.pid)
    windows = wait_until(mapped, timeout=timeout, message="the main window")
    assert len(windows) == 1, windows
    return windows[0]


@pytest.fixture
def fake_service(dorrant, tmp_path):
    """Starts fakes of desktop services on the test's session bus:
    fake_service(KIND, *ARGS) with a FakeService subclass returns once the bus
    says the fake owns its names; each is stopped when the test ends, before
    the program and the bus."""
    started = []

    def start(kind, *args):
        started.append(kind(dorrant.bus_address, str(tmp_path), *args))
        return started[-1]
    yield start
    for fake in started:
        fake.stop()


class FakeNotifications(FakeService):
    """The desktop's notification service and file manager, as fake_notifications.py plays them."""
    script = "fake_notifications.py"
    names = ("org.freedesktop.Notifications", "org.freedesktop.FileManager1")

    def __init__(self, bus_address, work, capabilities=None):
        super().__init__(bus_address, work, *([",".join(capabilities)] if capabilities else []))

    def wait_for(self, predicate, method="Notify", timeout=10):
        return super().wait_for(predicate, method, timeout)

    def invoke(self, notification_id, action):
        self.send("invoke", notification_id, action)

    def dismiss(self, notification_id):
        self.send("dismiss", notification_id)


@pytest.fixture
def notifications(fake_service):
    return fake_service(FakeNotifications)


def pytest_collection_modifyitems(config, items):
    """On parallel workers, keep the tests of one desktop together, so that
    each desktop is started once (its fixture is per module and desktop)."""
    for item in items:
        params = getattr(getattr(item, "callspec", None), "params", {})
        if "desktop" in params:
            item.add_marker(pytest.mark.xdist_group(name="desktop-" + params["desktop"]))
