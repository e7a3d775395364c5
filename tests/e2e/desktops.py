"""The desktops that users run, started for the end-to-end tests.

Each desktop runs inside the harness's namespaces with its own runtime
directory and session bus, and says how a client connects to it, how a key
press reaches whichever window has the focus, and what it cannot show.
"""
import os
import shutil
import signal
import subprocess
import tempfile
import threading

from conftest import X, start_session_bus, start_xvfb, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
CONTROL = os.path.join(HERE, "control_window.py")


class Desktop:
    name = "desktop"
    wayland = False
    x = None  # an X reader on X11 desktops
    # Why focus cannot be seen here at all, whatever the program does.
    focus_unobservable = None

    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="desktop-")
        self.runtime = os.path.join(self.work, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        self.processes = []
        self.log_path = os.path.join(self.work, "compositor.log")
        bus, self.bus_address = start_session_bus(self.work)
        self.processes.append(bus)

    def server_env(self, **extra):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.work,
               "XDG_RUNTIME_DIR": self.runtime, "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
               "GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1"}
        env.update(extra)
        return env

    def spawn(self, args, env):
        log = open(self.log_path, "ab")
        process = subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        self.processes.append(process)
        return process

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def wait_ready(self, predicate, what):
        # Generous: on a loaded 2-core machine a compositor can take its time;
        # but one that has ended will not come up, so say so at once.
        compositor = self.processes[-1]
        try:
            wait_until(lambda: compositor.poll() is not None or predicate(), timeout=60,
                       interval=0.1, message=what)
            if compositor.poll() is not None:
                raise AssertionError("it ended with %s" % compositor.returncode)
        except AssertionError as error:
            log = self.log()[-3000:] + self.diagnosis()
            self.stop()
            raise AssertionError("%s did not come up (%s):\n%s" % (self.name, error, log))

    def diagnosis(self):
        """What the desktop's own X server says of itself, where it has one."""
        if not self.x:
            return ""
        xvfb = self.processes[1]
        state = "running" if xvfb.poll() is None else "ended with %s" % xvfb.returncode
        probe = subprocess.run(["xdpyinfo", "-display", self.display], capture_output=True,
                               text=True, env=self.x.env)
        return "\nXvfb %s on %s; xdpyinfo: %s" % (
            state, self.display, "answers" if probe.returncode == 0 else probe.stderr.strip())

    def client_env(self):
        """Environment overrides for a GTK client of this desktop."""
        raise NotImplementedError

    def press_key(self):
        """One key press and release into the focused window; False when impossible."""
        return False

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.work, ignore_errors=True)


class GnomeX11(Desktop):
    """mutter as the X11 window manager on Xvfb."""

    def __init__(self, width=1920, height=1080, scale=1):
        super().__init__()
        self.name = "GNOME X11" if scale == 1 else "HiDPI (GNOME X11, scale %d)" % scale
        self.scale = scale
        xvfb, self.display = start_xvfb(width, height, log=self.log_path)
        self.processes.append(xvfb)
        self.x = X(self.display)
        self.spawn(["mutter", "--x11", "--replace", "--sm-disable"],
                   self.server_env(DISPLAY=self.display, MUTTER_DEBUG="focus"))
        # mutter takes the compositing manager's selection once its compositor
        # is set up, just before it manages the windows there are.
        self.wait_ready(lambda: self.x.has_selection_owner("_NET_WM_CM_S0"), "mutter")

    def client_env(self):
        env = {"DISPLAY": self.display, "GDK_BACKEND": "x11", "WAYLAND_DISPLAY": None}
        if self.scale != 1:
            env["GDK_SCALE"] = str(self.scale)
        return env

    def press_key(self):
        self.x.run("xdotool", "key", "shift")
        return True

    def active_window(self):
        out = self.x.run("xprop", "-root", "_NET_ACTIVE_WINDOW", check=False)
        try:
            return int(out.split("#")[1].split(",")[0].strip(), 16)
        except (IndexError, ValueError):
            return None


class GnomeWayland(Desktop):
    """Headless mutter as a Wayland compositor; a keyboard from its RemoteDesktop API."""
    name = "GNOME Wayland"
    wayland = True

    def __init__(self):
        super().__init__()
        self.socket = os.path.join(self.runtime, "wayland-1")
        self.spawn(["mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor",
                    "1920x1080", "--wayland-display", "wayland-1"],
                   self.server_env(MUTTER_DEBUG="focus"))
        self.wait_ready(lambda: os.path.exists(self.socket), "mutter's socket")
        self.session = None

    def client_env(self):
        # A name in the runtime directory, not a path: WebKit's sandbox gives
        # the web process only $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY.
        return {"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": os.path.basename(self.socket),
                "GDK_BACKEND": "wayland", "DISPLAY": None}

    def _bus(self):
        from gi.repository import Gio
        if not hasattr(self, "_connection"):
            self._connection = Gio.DBusConnection.new_for_address_sync(
                self.bus_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        return self._connection

    def _call(self, path, interface, method, args=None, reply=None):
        from gi.repository import Gio, GLib
        return self._bus().call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method,
                                     args, GLib.VariantType(reply) if reply else None,
                                     Gio.DBusCallFlags.NONE, 10000, None)

    def press_key(self):
        from gi.repository import GLib
        if self.session is None:
            # A session adds a virtual keyboard: until then nothing has the focus.
            def create():
                try:
                    return self._call("/org/gnome/Mutter/RemoteDesktop",
                                      "org.gnome.Mutter.RemoteDesktop", "CreateSession",
                                      reply="(o)").unpack()[0]
                except Exception:
                    return None
            self.session = wait_until(create, timeout=20, interval=0.2,
                                      message="a RemoteDesktop session")
            self._call(self.session, "org.gnome.Mutter.RemoteDesktop.Session", "Start")
        shift = 0xffe1
        for state in (True, False):
            self._call(self.session, "org.gnome.Mutter.RemoteDesktop.Session",
                       "NotifyKeyboardKeysym", GLib.Variant("(ub)", (shift, state)))
        return True


class Weston(Desktop):
    """weston's headless backend: no seat, so nothing ever has the focus."""
    name = "weston"
    wayland = True
    focus_unobservable = "weston's headless backend has no seat: no window can have the focus"
    # With no seat, GDK complains in every client, a plain GTK window included.
    known_complaints = [r"gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT \(seat\)' failed"]

    def __init__(self):
        super().__init__()
        self.socket = os.path.join(self.runtime, "wayland-w")
        self.spawn(["weston", "--backend=headless-backend.so", "--width=1920", "--height=1080",
                    "--socket=wayland-w", "--idle-time=0"], self.server_env())
        self.wait_ready(lambda: os.path.exists(self.socket), "weston's socket")

    def client_env(self):
        # A name in the runtime directory, not a path: WebKit's sandbox gives
        # the web process only $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY.
        return {"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": os.path.basename(self.socket),
                "GDK_BACKEND": "wayland", "DISPLAY": None}


class KdeWayland(Desktop):
    """kwin_wayland's virtual backend. Its seat has a keyboard, so windows get
    the focus; no key can be pressed without a fake-input client, which these
    tests do not need: KWin hands a focused window a launch token as it is."""
    name = "KDE Wayland"
    wayland = True

    def __init__(self):
        super().__init__()
        # Debian installs kwin_wayland with file capabilities, which a process
        # without them may not run: a plain copy of its bytes has none. It
        # must keep its name, or Qt does not load its platform plugin.
        directory = os.path.join(self.work, "bin")
        os.makedirs(directory)
        binary = os.path.join(directory, "kwin_wayland")
        with open(shutil.which("kwin_wayland"), "rb") as source, open(binary, "wb") as copy:
            shutil.copyfileobj(source, copy)
        os.chmod(binary, 0o755)
        self.socket = os.path.join(self.runtime, "wayland-k")
        self.spawn([binary, "--virtual", "--width", "1920", "--height", "1080", "--no-lockscreen",
                    "--no-global-shortcuts", "--socket", "wayland-k"],
                   self.server_env(QT_LOGGING_RULES="kwin_core.debug=true"))
        self.wait_ready(lambda: os.path.exists(self.socket), "kwin's socket")

    def client_env(self):
        return {"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": os.path.basename(self.socket),
                "GDK_BACKEND": "wayland", "DISPLAY": None}


class Control:
    """The plain GTK window next to the program: what any GTK program gets here."""

    def __init__(self, desktop, base_env):
        env = dict(base_env)
        for key, value in desktop.client_env().items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        self.stderr_path = os.path.join(desktop.work, "control.stderr")
        self.process = subprocess.Popen(["/usr/bin/python3", CONTROL], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=open(self.stderr_path, "ab"), text=True, bufsize=1)
        self.focused = False
        self.lines = []
        threading.Thread(target=self._read, daemon=True).start()
        wait_until(lambda: "ready" in self.lines, timeout=20, message="the control window")

    def _read(self):
        for line in self.process.stdout:
            line = line.strip()
            self.lines.append(line)
            if line.startswith("focus "):
                self.focused = line == "focus 1"

    def has_focus(self):
        return self.focused

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def launch_token(self):
        self.send("token")
        return wait_until(lambda: next(
            (line[6:] for line in self.lines if line.startswith("token ")), None),
            timeout=10, message="a launch token")

    def stderr(self):
        with open(self.stderr_path, errors="replace") as f:
            return f.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


DESKTOPS = {
    "gnome-x11": GnomeX11,
    "gnome-wayland": GnomeWayland,
    "weston": Weston,
    "kde-wayland": KdeWayland,
    "hidpi": lambda: GnomeX11(3840, 2160, scale=2),
}
