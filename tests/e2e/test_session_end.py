"""Nothing is lost when the run ends under the program: a signal, the display
going away, the session manager ending the session, a kill. The window state
and the page's own data (local storage, cookies) written just before are
there at the next start."""
import ctypes
import json
import os
import signal
import struct
import subprocess
import threading
import time

import pytest

from conftest import BINARY, X, main_window, page, preloading, start_xvfb, wait_until
from fake_service import FakeService

STATE = ".config/com.brelvane.reseller.desktop/.window-state.json"
APP_ID = "com.brelvane.reseller.desktop"

# Reports what the last run stored, then waits for the test's word (/go
# answering "1") to store a new token in local storage and in a cookie.
WEB_DATA = page("""
const token = String(Math.random()).slice(2);
report({event: 'load', stored: localStorage.getItem('k'), cookie: document.cookie}).then(async () => {
  while ((await (await fetch('/go', {cache: 'no-store'})).text()) !== '1')
    await new Promise((resolve) => setTimeout(resolve, 50));
  localStorage.setItem('k', token);
  document.cookie = 'c=' + token + '; max-age=86400; path=/; secure';
  report({event: 'wrote', token});
});
""")


def serve_web_data(standin):
    standin.serve("/", WEB_DATA)
    standin.serve("/go", "0", content_type="text/plain")


def store_web_data(standin):
    """Has the page store its token now; the token, once stored."""
    standin.serve("/go", "1", content_type="text/plain")
    return standin.wait_for_report(lambda r: r.get("event") == "wrote")["token"]


def saved(dorrant):
    with open(os.path.join(dorrant.home, STATE)) as f:
        return json.load(f)["main"]


def move(x, window, left, top):
    x.run("xdotool", "windowmove", str(window), str(left), str(top))
    wait_until(lambda: x.geometry(window)[:2] == (left, top), message="moved")
    # The program's own record of the move has no outside sign; once it has
    # answered a ping, it has read the move's event, and whatever ends the run
    # next is handled after it.
    x.caught_up(window)


def expect_web_data(dorrant, standin, x, token):
    """The next start: the window where it was left, the page's data there."""
    standin.reset()
    serve_web_data(standin)
    app = dorrant.start()
    window = main_window(x, app)
    loaded = standin.wait_for_report(lambda r: r.get("event") == "load")
    assert loaded["stored"] == token, "local storage"
    assert "c=" + token in loaded["cookie"], "cookie"
    x.close_window(window)
    assert app.wait(timeout=15) == 0
    return window


@pytest.mark.parametrize("signal_name", ["SIGHUP", "SIGINT", "SIGTERM"])
def test_a_signal_ends_the_run_like_a_close(dorrant, standin, x, signal_name):
    serve_web_data(standin)
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    token = store_web_data(standin)
    # The signal comes while the move's events still wait to be read, behind
    # others (the pointer's): the program is stopped while the pointer enters
    # the window, the window moves and the signal is sent, so all of it is
    # there when it goes on.
    left, top, width, height = x.geometry(window)
    x.run("xdotool", "mousemove", str(left + width + 20), str(top + height + 20))
    app.send_signal(signal.SIGSTOP)
    try:
        x.run("xdotool", "mousemove", str(left + width // 2), str(top + height // 2))
        x.run("xdotool", "windowmove", str(window), "140", "70")
        wait_until(lambda: x.geometry(window)[:2] == (140, 70), message="moved")
        app.send_signal(getattr(signal, signal_name))
    finally:
        app.send_signal(signal.SIGCONT)
    assert app.wait(timeout=15) == 0, app.stderr_bytes().decode(errors="replace")[-2000:]
    assert (saved(dorrant)["x"], saved(dorrant)["y"]) == (140, 70)
    expect_web_data(dorrant, standin, x, token)


@pytest.mark.parametrize("how", ["terminate", "kill"])
def test_the_display_going_away_ends_the_run_like_a_close(dorrant, standin, x, how):
    # The session's own X server, which ends as it does at a logout (or
    # crashes); the desk's display is the next session.
    xvfb, name = start_xvfb()
    env = dict(os.environ, DISPLAY=name)
    openbox = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        session = X(name)
        wait_until(lambda: "window id" in session.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                      check=False), message="openbox")
        serve_web_data(standin)
        app = dorrant.start(DISPLAY=name)
        window = main_window(session, app)
        standin.wait_for_report(lambda r: r.get("event") == "load")
        move(session, window, 150, 90)
        token = store_web_data(standin)
        getattr(xvfb, how)()
        assert app.wait(timeout=30) == 0, app.stderr_bytes().decode(errors="replace")[-2000:]
        assert (saved(dorrant)["x"], saved(dorrant)["y"]) == (150, 90)
    finally:
        for process in (xvfb, openbox):
            if process.poll() is None:
                process.kill()
            process.wait()
    window = expect_web_data(dorrant, standin, x, token)


class FakeSessionManager(FakeService):
    """GNOME's session manager, as fake_session_manager.py plays it."""
    script = "fake_session_manager.py"
    names = ("org.gnome.SessionManager",)

    def __init__(self, bus_address, work):
        super().__init__(bus_address, work, APP_ID)

    def calls(self, method):
        """The program's calls (other programs on the bus register too)."""
        return [c for c in super().calls(method) if c["app_id"] == APP_ID]


@pytest.fixture
def session_manager(fake_service):
    return fake_service(FakeSessionManager)


def test_the_session_manager_ends_the_session(dorrant, standin, x, session_manager):
    serve_web_data(standin)
    app = dorrant.start(DESKTOP_AUTOSTART_ID="autostart-7")
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    registered = wait_until(lambda: session_manager.calls("RegisterClient"), message="registered")
    assert [(c["startup_id"]) for c in registered] == ["autostart-7"]
    client = registered[0]["path"]

    # Someone else's EndSession is not the session manager's.
    session_manager.send("forge EndSession")
    # May the session end? Yes; and what is kept is saved now.
    move(x, window, 222, 111)
    session_manager.send("QueryEndSession")
    wait_until(lambda: session_manager.calls("EndSessionResponse"), message="the answer")
    assert [(c["is_ok"], c["reason"], c["from_client"])
            for c in session_manager.calls("EndSessionResponse")] == [(True, "", True)]
    wait_until(lambda: (saved(dorrant)["x"], saved(dorrant)["y"]) == (222, 111),
               message="the state saved")
    assert app.poll() is None

    # The session ends: the run ends as a close would, and answers once saved.
    move(x, window, 260, 140)
    token = store_web_data(standin)
    session_manager.send("EndSession")
    assert app.wait(timeout=30) == 0
    assert len(session_manager.calls("EndSessionResponse")) == 2
    assert [c["client"] for c in session_manager.calls("UnregisterClient")] == [client]
    assert (saved(dorrant)["x"], saved(dorrant)["y"]) == (260, 140)
    expect_web_data(dorrant, standin, x, token)


def test_the_session_managers_stop_ends_the_run(dorrant, standin, x, session_manager):
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    wait_until(lambda: session_manager.calls("RegisterClient"), message="registered")
    move(x, window, 90, 60)
    session_manager.send("Stop")
    assert app.wait(timeout=30) == 0
    assert (saved(dorrant)["x"], saved(dorrant)["y"]) == (90, 60)
    assert session_manager.calls("EndSessionResponse") == []


def test_a_kill_three_seconds_after_a_move_keeps_the_move(dorrant, standin, x):
    serve_web_data(standin)
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    move(x, window, 170, 80)
    # The scenario itself: the user moved the window 3 s ago, and the page
    # stored its data a moment ago.
    time.sleep(2.7)
    token = store_web_data(standin)
    time.sleep(0.3)
    app.kill()
    app.wait()
    assert (saved(dorrant)["x"], saved(dorrant)["y"]) == (170, 80)
    directory = os.path.dirname(os.path.join(dorrant.home, STATE))
    assert os.listdir(directory) == [".window-state.json"]
    expect_web_data(dorrant, standin, x, token)


libc = ctypes.CDLL("libc.so.6", use_errno=True)
IN_CREATE, IN_DELETE, IN_MOVED_TO, IN_NONBLOCK = 0x100, 0x200, 0x80, 0o4000


class DirectoryEvents:
    """inotify on one directory: (event mask, file name) as they happen."""

    def __init__(self, directory):
        self.fd = libc.inotify_init1(IN_NONBLOCK)
        assert self.fd >= 0
        assert libc.inotify_add_watch(self.fd, directory.encode(),
                                      IN_CREATE | IN_DELETE | IN_MOVED_TO) >= 0
        self.events = []

    def read(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return self.events
            offset = 0
            while offset < len(data):
                _, mask, _, length = struct.unpack_from("iIII", data, offset)
                name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode()
                self.events.append((mask, name))
                offset += 16 + length

    def renames_to(self, name):
        return sum(1 for mask, n in self.read() if mask & IN_MOVED_TO and n == name)

    def close(self):
        os.close(self.fd)


def write_state(dorrant, record):
    path = os.path.join(dorrant.home, STATE)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump({"main": record}, f)
    return os.path.dirname(path)


RECORD = {"width": 1000, "height": 700, "x": 100, "y": 50, "prev_x": 100, "prev_y": 50,
          "maximized": False, "visible": True, "decorated": False, "fullscreen": False}

DRAG_BAR = ("<div data-casement-drag-region style='position:absolute;left:0;top:0;"
            "width:100%;height:60px;background:#333'></div>")


def test_a_two_second_drag_writes_the_file_at_most_twice(dorrant, standin, x):
    directory = write_state(dorrant, RECORD)
    standin.serve("/", page("report({event: 'load'})", DRAG_BAR))
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    wait_until(lambda: x.geometry(window) == (100, 50, 1000, 700), message="restored")
    events = DirectoryEvents(directory)
    try:
        x.run("xdotool", "mousemove", "400", "80")
        time.sleep(0.15)
        x.run("xdotool", "mousedown", "1")
        time.sleep(0.4)  # the page's request reaches us and the window manager grabs
        # Two seconds of motion, a step every 50 ms, as a hand drags.
        for step in range(1, 41):
            x.run("xdotool", "mousemove", str(400 + 5 * step), str(80 + 2 * step))
            time.sleep(0.05)
        x.run("xdotool", "mouseup", "1")
        left, top = wait_until(lambda: x.geometry(window)[:2] != (100, 50) and x.geometry(window)[:2],
                               message="dragged")
        wait_until(lambda: (saved(dorrant)["x"], saved(dorrant)["y"]) == x.geometry(window)[:2],
                   message="the drag's end saved")
        time.sleep(2.5)  # anything still to come of the drag
        assert 1 <= events.renames_to(".window-state.json") <= 2, events.events
    finally:
        events.close()
    x.close_window(window)
    assert app.wait(timeout=15) == 0


@pytest.mark.parametrize("cause", ["full disk", "read-only directory"])
def test_a_failed_write_changes_nothing_and_the_next_one_succeeds(dorrant, standin, x, tmp_path,
                                                                   cause):
    directory = write_state(dorrant, RECORD)
    before = open(os.path.join(directory, ".window-state.json")).read()
    if cause == "full disk":
        # A small file system of its own, filled up once the file is in it.
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", directory], check=True)
        write_state(dorrant, RECORD)
        filler = os.path.join(directory, "filler")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            while True:
                os.write(fd, b"\0" * 4096)
        except OSError:
            pass
        finally:
            os.close(fd)
    else:
        subprocess.run(["mount", "--bind", directory, directory], check=True)
        subprocess.run(["mount", "-o", "remount,bind,ro", directory], check=True)
    try:
        serve_web_data(standin)
        app = dorrant.start()
        window = main_window(x, app)
        standin.wait_for_report(lambda r: r.get("event") == "load")
        events = DirectoryEvents(directory)
        move(x, window, 300, 200)
        if cause == "full disk":
            # The attempt: a temporary file, which goes again when the write fails.
            wait_until(lambda: any(m & IN_DELETE and ".tmp-" in n for m, n in events.read()),
                       message="the failed write")
        else:
            time.sleep(2.5)  # nothing to watch: the save, which cannot write, is due by then
        events.close()
        # Nothing the user sees: the same one window, where the user put it,
        # the page alive, and the old file as it was.
        assert app.poll() is None
        assert x.visible_windows(app.pid) == [window]
        assert x.geometry(window)[:2] == (300, 200)
        assert open(os.path.join(directory, ".window-state.json")).read() == before
        assert sorted(os.listdir(directory)) in ([".window-state.json"],
                                                 [".window-state.json", "filler"])
        # The cause goes; the next change is written.
        if cause == "full disk":
            os.unlink(filler)
        else:
            subprocess.run(["mount", "-o", "remount,bind,rw", directory], check=True)
        move(x, window, 330, 210)
        wait_until(lambda: (saved(dorrant)["x"], saved(dorrant)["y"]) == (330, 210),
                   message="the next write")
        x.close_window(window)
        assert app.wait(timeout=15) == 0
        assert app.stderr_bytes().decode(errors="replace").count("window-state") == 0
    finally:
        subprocess.run(["umount", directory], check=False)


FAKE_XSMP = os.path.join(os.path.dirname(BINARY), "tests", "fake_xsmp_manager")
ICE_SOCKETS = "/tmp/.ICE-unix"


class FakeXsmpManager:
    """An X session manager, as fake_xsmp_manager.c plays it: its reports
    line by line, and its commands."""

    def __init__(self):
        self.process = subprocess.Popen([FAKE_XSMP], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        first = self.process.stdout.readline().split()
        assert first[0] == "listening" and len(first) == 2, first
        self.address = first[1]
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def reports(self, word):
        return [line for line in list(self.lines) if line.split(" ")[0] == word]

    def wait_for(self, word, count=1, timeout=15):
        return wait_until(lambda: len(self.reports(word)) >= count and self.reports(word),
                          timeout=timeout, message="the manager's '%s' #%d" % (word, count))

    def properties(self):
        found = {}
        for line in self.reports("property"):
            _, name, _, *values = line.split(" ")
            found[name] = values
        return found

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


@pytest.fixture
def xsmp_manager():
    # ICE's sockets live in a fixed directory: a private one for this test.
    if not os.path.isdir(ICE_SOCKETS):
        os.mkdir(ICE_SOCKETS)
        os.chmod(ICE_SOCKETS, 0o1777)  # as ICE wants it, should a session use it later
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777,size=64k", "tmpfs", ICE_SOCKETS],
                   check=True)
    try:
        fake = FakeXsmpManager()
        yield fake
        fake.stop()
    finally:
        subprocess.run(["umount", ICE_SOCKETS], check=False)


# SaveYourself: save type (0 global, 1 local, 2 both), shutdown, interact
# style (0 none, 1 errors, 2 any), fast.
def test_an_xsmp_session_manager_saves_and_ends_the_run(dorrant, standin, x, probe, xsmp_manager):
    serve_web_data(standin)
    # A slow disk: the answer to a save still comes only once the file is
    # there, since the manager may end the session as soon as it has it.
    app = dorrant.start(**preloading(probe, SESSION_MANAGER=xsmp_manager.address,
                                     PROBE_SLOW_RENAME_MS="1000"))
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    registered = xsmp_manager.wait_for("registered")
    assert registered[0].split(" ")[2] == "-", "no previous client ID"
    wait_until(lambda: "RestartStyleHint" in xsmp_manager.properties(), message="properties")
    program = os.path.realpath(BINARY)
    assert xsmp_manager.properties() == {
        "RestartCommand": [program], "CloneCommand": [program], "Program": [program],
        "UserID": [subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip()],
        "ProcessID": [str(app.pid)], "RestartStyleHint": ["0"]}

    # A checkpoint: the move is saved, and the run goes on.
    move(x, window, 222, 111)
    xsmp_manager.send("save 2 0 0 0")
    xsmp_manager.wait_for("done")
    assert (saved(dorrant)["x"], saved(dorrant)["y"]) == (222, 111)
    # A shutdown that asks whether we want to interact, then is cancelled:
    # we never do, and answer at once.
    xsmp_manager.send("save 0 1 2 0")
    xsmp_manager.wait_for("done", 2)
    xsmp_manager.send("cancel")
    # What we never asked for (a turn to interact, a second phase) changes
    # nothing.
    xsmp_manager.send("interact")
    xsmp_manager.send("phase2")
    time.sleep(0.5)
    assert app.poll() is None

    # The session ends: saved, then Die ends the run as a close would.
    move(x, window, 260, 140)
    token = store_web_data(standin)
    xsmp_manager.send("save 1 1 1 1")
    xsmp_manager.wait_for("done", 3)
    assert (saved(dorrant)["x"], saved(dorrant)["y"]) == (260, 140)
    xsmp_manager.send("die")
    assert app.wait(timeout=30) == 0, app.stderr_bytes().decode(errors="replace")[-2000:]
    xsmp_manager.wait_for("closed")
    assert xsmp_manager.reports("done") == ["done 1"] * 3
    assert xsmp_manager.reports("lost") == []
    assert (saved(dorrant)["x"], saved(dorrant)["y"]) == (260, 140)
    expect_web_data(dorrant, standin, x, token)


def test_with_gnomes_manager_on_the_bus_xsmp_is_not_spoken(dorrant, standin, x, session_manager,
                                                            xsmp_manager):
    app = dorrant.start(SESSION_MANAGER=xsmp_manager.address)
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    wait_until(lambda: session_manager.calls("RegisterClient"), message="registered with GNOME's")
    x.close_window(window)
    assert app.wait(timeout=15) == 0
    assert len(session_manager.calls("UnregisterClient")) == 1
    assert xsmp_manager.lines == []


@pytest.mark.parametrize("how", ["never answers", "is not there", "vanishes", "half a message",
                                 "a huge message"])
def test_a_misbehaving_xsmp_manager_does_not_hurt_the_run(dorrant, standin, x, xsmp_manager, how):
    address = xsmp_manager.address
    if how == "never answers":
        xsmp_manager.process.send_signal(signal.SIGSTOP)  # its socket still takes connections
    elif how == "is not there":
        # A manager that has ended: its address names a socket that is gone.
        address = ",".join(a.rsplit("/", 1)[0] + "/gone" for a in address.split(","))
    app = dorrant.start(SESSION_MANAGER=address)
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    if how in ("vanishes", "half a message", "a huge message"):
        xsmp_manager.wait_for("registered")
        wait_until(lambda: "RestartStyleHint" in xsmp_manager.properties(), message="properties")
    if how == "vanishes":
        xsmp_manager.stop()
    elif how in ("half a message", "a huge message"):
        xsmp_manager.send({"half a message": "partial", "a huge message": "huge"}[how])
        # The program leaves the session: at once for what no manager sends,
        # after a few seconds for a message that never completes.
        xsmp_manager.wait_for("closed", timeout=30)
    # The program goes on as before: it takes in a move and saves it, and
    # a close ends it in order.
    x.run("xdotool", "windowmove", str(window), "120", "90")
    path = os.path.join(dorrant.home, STATE)
    wait_until(lambda: os.path.exists(path) and (saved(dorrant)["x"], saved(dorrant)["y"]) == (120, 90),
               timeout=15, message="the move saved")
    x.close_window(window)
    assert app.wait(timeout=15) == 0, app.stderr_bytes().decode(errors="replace")[-2000:]
    # Nothing of it reaches the user, nor standard error.
    assert not any(word in app.stderr_bytes() for word in (b"ICE", b"Ice", b"XSMP")), app.stderr_bytes()
