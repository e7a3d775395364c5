"""The plumbing of the fake D-Bus services (fake_*.py), both halves of it.

In the fake's own process, `Service` connects to the test's session bus,
offers the fake's objects, keeps its record of calls and reads its orders
from standard input; `Service.run` takes the bus names last, so that a client
that sees a name owned finds the objects behind it. Every fake is started as

    fake_NAME.py BUS_ADDRESS NAME[,NAME...] RECORDS [ARGS...]

and appends what it was asked to RECORDS, one JSON object a line, each with
its "method": a file, not a pipe, so that a record is complete before its
call is answered, and a fake never blocks on a test that reads late.

In the test, a `FakeService` subclass names its script and bus names; the
`fake_service` fixture of conftest.py starts one, returns once the bus says
that the fake's process owns each name (woken by NameOwnerChanged, not after a
pause), and stops it when the test ends. Plain GLib only: the fakes run under /usr/bin/python3 with no
test package."""
import json
import os
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DBUS = ("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus")
PRIMARY_OWNER = 1
DO_NOT_QUEUE = 4


def connect(address):
    """A connection of its own to the message bus at `address`."""
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


class Service:
    """The fake's side: its connection, objects, record and orders."""

    def __init__(self, address, names, records):
        self.address = address
        self.names = names
        self.records = records
        self.connection = connect(address)

    @classmethod
    def from_command_line(cls):
        """The service that the command line describes, and the fake's own arguments."""
        address, names, records = sys.argv[1:4]
        return cls(address, names.split(","), records), sys.argv[4:]

    def offer(self, path, xml, handler):
        """Every interface of the introspection `xml` at `path`; `handler`
        answers their method calls (GDBus's method-call signature)."""
        for interface in Gio.DBusNodeInfo.new_for_xml(xml).interfaces:
            self.connection.register_object(path, interface, handler, None, None)

    def record(self, method, **fields):
        with open(self.records, "a") as f:
            f.write(json.dumps(dict(fields, method=method)) + "\n")

    def emit(self, path, interface, signal, args, destination=None, connection=None):
        """Sends a signal now, from this service or from another `connection`."""
        connection = connection or self.connection
        connection.emit_signal(destination, path, interface, signal, args)
        connection.flush_sync(None)

    def on_line(self, handler):
        """Calls `handler` with the words of each line on standard input."""
        def readable(channel, condition):
            line = sys.stdin.readline()
            if not line:
                return GLib.SOURCE_REMOVE
            if line.split():
                handler(line.split())
            return GLib.SOURCE_CONTINUE
        GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                          GLib.IOCondition.IN | GLib.IOCondition.HUP, readable)

    def run(self):
        """Takes the bus names (each must be free: a fake never queues) and serves."""
        for name in self.names:
            reply = self.connection.call_sync(*DBUS, "RequestName",
                                              GLib.Variant("(su)", (name, DO_NOT_QUEUE)),
                                              GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE,
                                              -1, None)
            if reply.unpack() != (PRIMARY_OWNER,):
                sys.exit("%s: %s is taken (RequestName answered %s)" % (sys.argv[0], name, reply))
        GLib.MainLoop().run()


def wait_for_owners(address, names, process, timeout):
    """Returns once each of `names` is owned on the bus at `address` by
    `process` itself (not by whoever held it already), looking again at each
    NameOwnerChanged; raises when `process` ends first or the deadline passes."""
    context = GLib.MainContext.new()
    context.push_thread_default()
    try:
        connection = connect(address)
        bus_name, bus_path, bus_interface = DBUS

        def owned_by_process(name):
            try:
                pid = connection.call_sync(*DBUS, "GetConnectionUnixProcessID",
                                           GLib.Variant("(s)", (name,)), GLib.VariantType("(u)"),
                                           Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
            except GLib.Error:  # no owner yet
                return False
            return pid == process.pid
        changes = []
        subscription = connection.signal_subscribe(
            bus_name, bus_interface, "NameOwnerChanged", bus_path, None, Gio.DBusSignalFlags.NONE,
            lambda *args: changes.append(args))
        # Asked after subscribing, so that no change between the two goes unseen.
        waiting = [name for name in names if not owned_by_process(name)]
        deadline = time.monotonic() + timeout
        while waiting:
            if process.poll() is not None:
                raise RuntimeError("ended with status %d" % process.returncode)
            if time.monotonic() > deadline:
                raise RuntimeError("does not own %s after %d s" % (", ".join(waiting), timeout))
            # Woken by a change of owner, or after a while to see whether the fake still runs.
            tick = GLib.timeout_source_new(200)
            tick.set_callback(lambda *_: GLib.SOURCE_REMOVE)
            tick.attach(context)
            context.iteration(True)
            tick.destroy()
            if changes:
                changes.clear()
                waiting = [name for name in waiting if not owned_by_process(name)]
        connection.signal_unsubscribe(subscription)
        connection.close_sync(None)
    finally:
        context.pop_thread_default()


class FakeService:
    """The test's side of one fake: a subclass sets `script` and `names`."""
    script = None
    names = ()

    def __init__(self, bus_address, work, *args, timeout=30):
        stem = os.path.splitext(self.script)[0]
        handle, self.records_path = tempfile.mkstemp(prefix=stem + "-", suffix=".jsonl", dir=work)
        os.close(handle)
        self.stderr_path = self.records_path[:-len(".jsonl")] + ".stderr"
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen(
                ["/usr/bin/python3", os.path.join(HERE, self.script), bus_address,
                 ",".join(self.names), self.records_path, *map(str, args)],
                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=stderr, text=True)
        try:
            wait_for_owners(bus_address, self.names, self.process, timeout)
        except RuntimeError as e:
            self.stop()
            raise AssertionError("%s %s: %s" % (self.script, e, self.stderr()[-2000:])) from None

    def calls(self, method=None):
        """What the fake was asked so far, oldest first; only `method`'s calls when given."""
        with open(self.records_path) as f:
            entries = [json.loads(line) for line in f if line.strip()]
        return [e for e in entries if method is None or e["method"] == method]

    def wait_for(self, predicate, method, timeout=10):
        """The first call of `method` for which `predicate` holds, once there is one."""
        from conftest import wait_until
        return wait_until(lambda: next((c for c in self.calls(method) if predicate(c)), None),
                          timeout=timeout, message="a %s call to %s" % (method, self.script))

    def send(self, *words):
        """One order to the fake, a line on its standard input."""
        self.process.stdin.write(" ".join(map(str, words)) + "\n")
        self.process.stdin.flush()

    def stderr(self):
        with open(self.stderr_path, errors="replace") as f:
            return f.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait()
        self.process.stdin.close()
