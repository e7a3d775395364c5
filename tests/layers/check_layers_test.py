#!/usr/bin/env python3
"""The layer check passes on the tree as it is, and fails on each kind of wrong
include, put into a copy of the tree."""

import os
import shutil
import subprocess
import sys
import tempfile

SOURCE_DIR = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                             os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(SOURCE_DIR, "scripts", "check-layers.py")

# (file under src/, the line added to it, what the report must say)
WRONG = [
    # a lower part including a higher one
    ("shell/threads/main_thread.cpp", '#include "shell/app/app.h"',
     "shell/threads may not include shell/app"),
    ("shell/window/gtk/window_registry.cpp", '#include "shell/recovery/gtk/page_error_view.h"',
     "shell/window may not include shell/recovery"),
    # the same, written beside the file or in angle brackets
    ("shell/zoom/zoom_levels.cpp", '#include "../downloads/download_naming.h"',
     "shell/zoom may not include shell/downloads"),
    ("shell/threads/worker_pool.cpp", "#include <shell/commands/window_commands.h>",
     "shell/threads may not include shell/commands"),
    # the plain half reaching for the toolkit, directly or through its glue
    ("shell/downloads/download_naming.cpp", "#include <gtk/gtk.h>", "<gtk/gtk.h> outside a gtk/ folder"),
    ("config/url.cpp", "#include <webkit2/webkit2.h>", "<webkit2/webkit2.h> outside a gtk/ folder"),
    ("shell/session/xsmp_session.cpp", "#include <X11/SM/SMlib.h>", "outside a gtk/ folder"),
    ("shell/recovery/text_contrast.cpp", "#include <cairo.h>", "<cairo.h> outside a gtk/ folder"),
    ("shell/zoom/zoom_levels.cpp", "#include <boost/optional.hpp>",
     "is not a library plain code may use"),
    ("shell/downloads/download_files.cpp", '#include "shell/downloads/gtk/downloads.h"',
     "is GTK glue, included from plain code"),
    ("shell/window/geometry.cpp", '#include "gtk/window_registry.h"',
     "is GTK glue, included from plain code"),
    # the launcher and what it hands over load no GTK
    ("main.cpp", '#include "shell/app/gtk/window_factory.h"', "is GTK glue, included from plain code"),
    ("main.cpp", '#include "single_instance/single_instance_plugin.h"',
     "launcher may not include single_instance"),
    ("hand_over/hand_over.cpp", '#include "shell/page/gtk/web_context.h"',
     "is GTK glue, included from plain code"),
    # the bottom stays the bottom
    ("util/utf8.cpp", '#include "config/url.h"', "util may not include config"),
]

# (a new file under src/, its text, what the report must say)
NEW_FILES = [
    # a new folder of the shell takes its place in the table on purpose
    ("shell/weather/forecast.cpp", '#include "shell/threads/main_thread.h"\n',
     "src/shell/weather: a folder with no line in the layer table"),
    # the toolkit only in a part of the shell
    ("config/gtk/colours.cpp", "#include <gtk/gtk.h>\n", "src/config/gtk: a gtk/ folder outside a part"),
    # each source built once, into the target its path says
    ("shell/zoom/zoom_steps.cpp", "int steps;\n",
     "src/shell/zoom/zoom_steps.cpp: built into no target; its path says shell_core"),
]


def run(tree):
    return subprocess.run([sys.executable, CHECK, tree], capture_output=True, text=True)


def main():
    failures = []
    clean = run(SOURCE_DIR)
    if clean.returncode != 0:
        failures.append(f"the tree itself fails the check:\n{clean.stdout}{clean.stderr}")
    with tempfile.TemporaryDirectory() as tmp:
        tree = os.path.join(tmp, "tree")
        shutil.copytree(os.path.join(SOURCE_DIR, "src"), os.path.join(tree, "src"))
        for relative, line, expected in WRONG:
            path = os.path.join(tree, "src", relative)
            with open(path, encoding="utf-8") as f:
                original = f.read()
            with open(path, "a", encoding="utf-8") as f:
                f.write("\n" + line + "\n")
            result = run(tree)
            if result.returncode != 1 or expected not in result.stdout or f"src/{relative}:" not in result.stdout:
                failures.append(f"{relative} + {line}: exit {result.returncode}, wanted 1 and "
                                f"\"{expected}\"; got:\n{result.stdout}{result.stderr}")
            with open(path, "w", encoding="utf-8") as f:
                f.write(original)
        for relative, text, expected in NEW_FILES:
            path = os.path.join(tree, "src", relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            result = run(tree)
            if result.returncode != 1 or expected not in result.stdout:
                failures.append(f"new {relative}: exit {result.returncode}, wanted 1 and "
                                f"\"{expected}\"; got:\n{result.stdout}{result.stderr}")
            os.remove(path)
        # A gtk/ file built into the plain half.
        cmake = os.path.join(tree, "src", "shell", "zoom", "CMakeLists.txt")
        with open(cmake, encoding="utf-8") as f:
            original = f.read()
        with open(cmake, "w", encoding="utf-8") as f:
            f.write(original.replace("target_sources(shell_core PRIVATE",
                                     "target_sources(shell_core PRIVATE\n  gtk/page_zoom.cpp", 1))
        result = run(tree)
        if result.returncode != 1 or "built into shell_core, shell; its path says shell" not in result.stdout:
            failures.append(f"a gtk/ file in shell_core passed: {result.stdout}{result.stderr}")
    for failure in failures:
        print(failure)
    cases = 1 + len(WRONG) + len(NEW_FILES) + 1
    print(f"{cases - len(failures)} of {cases} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
