#!/usr/bin/env python3
"""Checks that the includes under src/ run one way, down the layers, and that
the shell's targets follow its folders.

Usage: check-layers.py [SOURCE_DIR]   (the directory holding src/; default: this
repository). Prints every problem, one a line, and exits 1; or exits 0.

The rules:
1. A folder includes only itself and what LAYERS lists for it: folders, or
   single headers where a folder would allow too much.
2. Only the GTK glue touches the toolkit: GTK, GDK, ATK, WebKit, libsoup, X11
   (libSM too) and Wayland headers appear only in files in a gtk/ folder, and a
   gtk/ folder is one of a part of the shell (src/shell/<part>/gtk/). Plain files
   include the standard and system headers, GLib, GIO and nlohmann-json, no
   other library.
3. A file outside a gtk/ folder includes no header from one: the plain half is
   built without GTK.
4. Every folder with sources has a line in LAYERS, so a new part takes its
   place on purpose.
5. In src/shell, each source file is built exactly once: a file in a gtk/
   folder into `shell`, any other into `shell_core` (the folders' CMakeLists).

Includes are resolved as the compiler does: beside the including file first,
then from src/; quotes or angle brackets alike.

A file's folder is its path under src/ without the gtk/ part: the glue and the
plain half of a part are one part. Files directly in src/ have names of their
own (see TOP_FILES).
"""

import os
import re
import sys

UTIL, CONFIG, HAND_OVER = "util", "config", "hand_over"
SHELL = "shell"  # the files directly in src/shell: the program's texts
THREADS, BRIDGE, WINDOW, COMMANDS, PAGE = (
    "shell/threads", "shell/bridge", "shell/window", "shell/commands", "shell/page")
RECOVERY, DOWNLOADS, NOTIFICATIONS, ZOOM, SPELLING, FIND, KEYS, SESSION = (
    "shell/recovery", "shell/downloads", "shell/notifications", "shell/zoom",
    "shell/spelling", "shell/find", "shell/keys", "shell/session")
PRINTING = "shell/printing"
APP = "shell/app"
SINGLE_INSTANCE, WINDOW_STATE, PROGRAM, LAUNCHER = (
    "single_instance", "window_state", "program", "launcher")

BASE = [SHELL, THREADS, CONFIG, UTIL]
FEATURE_BASE = [PAGE, WINDOW, BRIDGE] + BASE
EVERY_PART = [COMMANDS, RECOVERY, DOWNLOADS, NOTIFICATIONS, ZOOM, SPELLING, FIND, KEYS,
              SESSION, PRINTING, APP] + FEATURE_BASE

# Folder: what it may include. Bottom first; arrows point down.
LAYERS = {
    UTIL: [],
    CONFIG: [UTIL],
    SHELL: [CONFIG, UTIL],
    THREADS: [CONFIG, UTIL],
    BRIDGE: BASE,
    WINDOW: [BRIDGE] + BASE,
    COMMANDS: [WINDOW, BRIDGE] + BASE,
    PAGE: [WINDOW, BRIDGE] + BASE,
    RECOVERY: FEATURE_BASE,
    NOTIFICATIONS: FEATURE_BASE,
    DOWNLOADS: [NOTIFICATIONS] + FEATURE_BASE,
    ZOOM: FEATURE_BASE,
    SPELLING: FEATURE_BASE,
    FIND: FEATURE_BASE,
    PRINTING: FEATURE_BASE,
    KEYS: [FIND, RECOVERY, PRINTING] + FEATURE_BASE,
    SESSION: FEATURE_BASE,
    APP: EVERY_PART,
    # What a later launch hands over: GIO, and the shell's activation token.
    HAND_OVER: ["shell/window/activation_token.h", CONFIG, UTIL],
    # The plug-ins sit on the shell and reach windows through its operations.
    SINGLE_INSTANCE: [HAND_OVER] + EVERY_PART,
    WINDOW_STATE: EVERY_PART,
    PROGRAM: [SINGLE_INSTANCE, WINDOW_STATE, HAND_OVER] + EVERY_PART,
    # The launcher loads no GTK: the hand-over and the launch environment only.
    LAUNCHER: [HAND_OVER, "shell/app/launch_environment.h", CONFIG, UTIL],
}
TOP_FILES = {"main.cpp": LAUNCHER, "program_main.cpp": PROGRAM}
NOT_CODE = {"shell/scripts"}  # the page scripts

TOOLKIT_HEADER = re.compile(
    r"^(gtk|gdk|gdk-pixbuf|atk|webkit2?|jsc|JavaScriptCore|libsoup|X11|ICE|SM|wayland"
    r"|cairo|pango|epoxy|xkbcommon)([-/.]|$)")
# Libraries a plain file may use besides the standard and system headers.
PLAIN_LIBRARY = re.compile(
    r"^(glib|gio|gobject|nlohmann|sys|linux|bits|netinet|arpa|net)/|^(glib|gio|gobject)[-.\w]*\.h$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE = (".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".inl")
BUILT = (".c", ".cc", ".cpp", ".cxx")


def split(relative):
    return [p for p in relative.split("/") if p not in ("", ".")]


def folder_of(relative):
    """The folder (a LAYERS key) of a path relative to src/, or the path's folder."""
    parts = [p for p in split(relative)[:-1] if p != "gtk"]
    if not parts:
        return TOP_FILES.get(relative, "src")
    if parts[0] != "shell":
        return parts[0]
    for depth in range(len(parts), 0, -1):
        name = "/".join(parts[:depth])
        if name in LAYERS:
            return name
    return "/".join(parts)


def in_gtk_folder(relative):
    return "gtk" in split(relative)[:-1]


def resolve(src, relative, target):
    """The included file as a path relative to src/, or None when it is not ours."""
    for base in (os.path.dirname(os.path.join(src, relative)), src):
        path = os.path.normpath(os.path.join(base, target))
        if os.path.isfile(path):
            inside = os.path.relpath(path, src)
            return None if inside.startswith("..") else inside
    # Generated at build time, beside config's sources in the build tree.
    return target if target.startswith("config/") else None


def check(source_dir):
    src = os.path.join(source_dir, "src")
    problems = []
    for root, dirs, files in os.walk(src):
        dirs.sort()
        relative_dir = os.path.relpath(root, src)
        parts = split(relative_dir)
        sources = [f for f in files if f.endswith(SOURCE)]
        if parts and "gtk" in parts and not (
                len(parts) >= 3 and parts[0] == "shell" and parts[-1] == "gtk"
                and "/".join(parts[:-1]) in LAYERS and "gtk" not in parts[:-1]):
            problems.append(f"src/{relative_dir}: a gtk/ folder outside a part of the shell")
        logical = "/".join(p for p in parts if p != "gtk")
        if (parts and sources and logical not in LAYERS and logical not in NOT_CODE):
            problems.append(f"src/{relative_dir}: a folder with no line in the layer table")
        for name in sorted(sources):
            problems += check_file(src, os.path.relpath(os.path.join(root, name), src))
    problems += check_shell_targets(src)
    return problems


def check_file(src, relative):
    problems = []
    folder = folder_of(relative)
    glue = in_gtk_folder(relative)
    with open(os.path.join(src, relative), encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    for number, line in enumerate(lines, 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        bracket, written = match.groups()
        where = f"src/{relative}:{number}"
        shown = f"<{written}>" if bracket == "<" else f"\"{written}\""
        target = resolve(src, relative, written)
        if target is None:
            if TOOLKIT_HEADER.match(written) and not glue:
                problems.append(f"{where}: {shown} outside a gtk/ folder")
            elif bracket == "<" and "/" in written and not glue and not PLAIN_LIBRARY.match(written):
                problems.append(f"{where}: {shown} is not a library plain code may use")
            continue
        if in_gtk_folder(target) and not glue:
            problems.append(f"{where}: {shown} is GTK glue, included from plain code")
        target_folder = folder_of(target)
        if target_folder == folder:
            continue
        allowed = LAYERS.get(folder)
        if allowed is None:
            problems.append(f"{where}: {folder} has no line in the layer table")
        elif target_folder not in allowed and target not in allowed:
            problems.append(f"{where}: {folder} may not include {target_folder} ({shown})")
    return problems


TARGET_SOURCES = re.compile(
    r"(?:target_sources|add_library)\(\s*(shell_core|shell)\s+(?:PRIVATE|STATIC)([^)]*)\)")


def check_shell_targets(src):
    """Each source file of the shell built once, into the target its path says."""
    problems = []
    shell = os.path.join(src, "shell")
    built = {}
    for root, _, files in os.walk(shell):
        if "CMakeLists.txt" in files:
            with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
                text = re.sub(r"#[^\n]*", "", f.read())
            for target, listed in TARGET_SOURCES.findall(text):
                for name in listed.split():
                    path = os.path.relpath(os.path.normpath(os.path.join(root, name)), src)
                    built.setdefault(path, []).append(target)
    for root, _, files in os.walk(shell):
        for name in sorted(f for f in files if f.endswith(BUILT)):
            relative = os.path.relpath(os.path.join(root, name), src)
            targets = built.pop(relative, [])
            wanted = "shell" if in_gtk_folder(relative) else "shell_core"
            if targets != [wanted]:
                problems.append(f"src/{relative}: built into {', '.join(targets) or 'no target'}"
                                f"; its path says {wanted}, once")
    for relative in sorted(built):
        problems.append(f"src/{relative}: listed in a CMakeLists but not there")
    return problems


def main():
    source_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))
    problems = check(source_dir)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} problem(s) with the layers; the table is in {__file__}",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
