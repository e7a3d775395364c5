#!/usr/bin/env python3
"""Checks that the includes under src/ run one way, down the layers.

Usage: check-layers.py [SOURCE_DIR]   (the directory holding src/; default: this
repository). Prints every include that breaks a rule and exits 1, or exits 0.

The rules:
1. A folder includes only itself and the folders LAYERS lists for it.
2. GTK, GDK, ATK, WebKit, libsoup, X11 (libSM too) and Wayland headers appear only in
   files in a gtk/ folder.
3. Below the plug-ins, a file outside a gtk/ folder includes no header from a
   gtk/ folder: the plain half is built without GTK.
4. Every folder of the shell has a line in LAYERS, so a new part takes its
   place on purpose.

A file's folder is its path under src/ without the gtk/ part: the glue and the
plain half of a part are one part. Files directly in src/ have names of their
own (see TOP_FILES).
"""

import os
import re
import sys

UTIL, CONFIG = "util", "config"
SHELL = "shell"  # the files directly in src/shell: the program's texts
THREADS, BRIDGE, WINDOW, COMMANDS, PAGE = (
    "shell/threads", "shell/bridge", "shell/window", "shell/bridge/commands", "shell/page")
RECOVERY, DOWNLOADS, NOTIFICATIONS, ZOOM, SPELLING, FIND, KEYS, SESSION = (
    "shell/recovery", "shell/downloads", "shell/notifications", "shell/zoom",
    "shell/spelling", "shell/find", "shell/keys", "shell/session")
APP = "shell/app"
SINGLE_INSTANCE, WINDOW_STATE, PROGRAM, LAUNCHER = (
    "single_instance", "window_state", "program", "launcher")

BASE = [SHELL, THREADS, CONFIG, UTIL]
FEATURE_BASE = [PAGE, WINDOW, BRIDGE] + BASE
EVERY_PART = [COMMANDS, RECOVERY, DOWNLOADS, NOTIFICATIONS, ZOOM, SPELLING, FIND, KEYS,
              SESSION, APP] + FEATURE_BASE

# Folder: the folders it may include. Bottom first; arrows point down.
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
    KEYS: [FIND, RECOVERY] + FEATURE_BASE,
    SESSION: FEATURE_BASE,
    APP: EVERY_PART,
    # The plug-ins sit on the shell and reach windows through its operations.
    SINGLE_INSTANCE: EVERY_PART,
    WINDOW_STATE: EVERY_PART,
    PROGRAM: [SINGLE_INSTANCE, WINDOW_STATE] + EVERY_PART,
    # The launcher loads no GTK: the hand-over and the launch environment only.
    LAUNCHER: [SINGLE_INSTANCE, APP, WINDOW] + BASE,
}
# Built with GTK linked in, so their plain files may include glue headers.
ABOVE_THE_SHELL = {SINGLE_INSTANCE, WINDOW_STATE, PROGRAM}
TOP_FILES = {"main.cpp": LAUNCHER, "program_main.cpp": PROGRAM}

TOOLKIT_HEADER = re.compile(r"^(gtk|gdk|atk|webkit2|jsc|libsoup|X11)/|^wayland-")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE = (".h", ".cpp", ".c", ".hpp")


def folder_of(relative):
    """The folder (a LAYERS key) of a path relative to src/, or None."""
    parts = [p for p in relative.split("/")[:-1] if p != "gtk"]
    if not parts:
        return TOP_FILES.get(relative)
    if parts[0] != "shell":
        return parts[0]
    # The deepest folder with a line of its own (bridge/commands before bridge).
    for depth in range(len(parts), 0, -1):
        name = "/".join(parts[:depth])
        if name in LAYERS:
            return name
    return "/".join(parts)


def in_gtk_folder(relative):
    return "gtk" in relative.split("/")[:-1]


def check(source_dir):
    src = os.path.join(source_dir, "src")
    problems = []
    for root, dirs, files in os.walk(src):
        dirs.sort()
        relative_dir = os.path.relpath(root, src)
        parts = [p for p in relative_dir.split("/") if p not in (".", "gtk")]
        if (parts and parts[0] == "shell" and len(parts) > 1 and parts[-1] != "scripts"
                and "/".join(parts) not in LAYERS and any(f.endswith(SOURCE) for f in files)):
            problems.append(f"src/{relative_dir}: a folder with no line in the layer table")
        for name in sorted(files):
            if not name.endswith(SOURCE):
                continue
            relative = os.path.relpath(os.path.join(root, name), src)
            problems += check_file(src, relative)
    return problems


def check_file(src, relative):
    problems = []
    folder = folder_of(relative)
    with open(os.path.join(src, relative), encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    for number, line in enumerate(lines, 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        bracket, target = match.groups()
        where = f"src/{relative}:{number}"
        if bracket == "<":
            if TOOLKIT_HEADER.match(target) and not in_gtk_folder(relative):
                problems.append(f"{where}: <{target}> outside a gtk/ folder")
            continue
        if not os.path.exists(os.path.join(src, target)) and not target.startswith("config/"):
            continue  # not one of ours (a generated header is config's)
        target_folder = folder_of(target)
        if (in_gtk_folder(target) and not in_gtk_folder(relative)
                and folder not in ABOVE_THE_SHELL):
            problems.append(f"{where}: \"{target}\" is GTK glue, included from plain code")
        if target_folder == folder:
            continue
        allowed = LAYERS.get(folder)
        if allowed is None:
            problems.append(f"{where}: {folder} has no line in the layer table")
        elif target_folder not in allowed:
            problems.append(f"{where}: {folder} may not include {target_folder} (\"{target}\")")
    return problems


def main():
    source_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))
    problems = check(source_dir)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) against the layers; the table is in {__file__}",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
