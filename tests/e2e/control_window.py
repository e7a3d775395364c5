#!/usr/bin/python3
"""A plain GTK 3 window that tells whether it has the focus.

It runs next to the program under test on every desktop: when this window
cannot get the focus either, a desktop cannot show focus at all and the
checks that need it cannot observe anything.

Lines on standard output: "ready", "focus 1" / "focus 0" whenever the window
gains or loses the toplevel focus, and "token <value>" in answer to "token".
Commands on standard input, one per line:
  token    ask for a launch token, as a launcher does
  present  present this window
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gio, GLib, Gtk  # noqa: E402


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def launch_token(window):
    # What a launcher built on GTK hands to the program it starts: on Wayland
    # an xdg-activation token, on X11 a startup id stamped with the time of
    # this window's last user input.
    context = window.get_display().get_app_launch_context()
    info = Gio.AppInfo.create_from_commandline("dorrant", "dorrant", Gio.AppInfoCreateFlags.NONE)
    return context.get_startup_notify_id(info, []) or ""


def main():
    window = Gtk.Window(title="control")
    window.set_default_size(400, 300)
    window.add(Gtk.Entry())
    window.connect("destroy", Gtk.main_quit)
    window.connect("notify::is-active",
                   lambda w, _: say("focus %d" % (1 if w.is_active() else 0)))
    window.connect("map-event", lambda *_: say("ready") or False)

    def on_input(channel, _condition):
        line = channel.readline()
        if not line:
            Gtk.main_quit()
            return False
        command = line.strip()
        if command == "token":
            say("token " + launch_token(window))
        elif command == "present":
            window.present_with_time(Gdk.CURRENT_TIME)
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_input)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
