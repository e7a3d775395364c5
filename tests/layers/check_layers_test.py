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
    ("shell/threads/main_thread.cpp", '#include "shell/app/gtk/app.h"',
     "shell/threads may not include shell/app"),
    ("shell/window/gtk/window_registry.cpp", '#include "shell/recovery/gtk/page_error_view.h"',
     "shell/window may not include shell/recovery"),
    # a part including a neighbour the table does not list
    ("shell/zoom/zoom_levels.cpp", '#include "shell/downloads/download_naming.h"',
     "shell/zoom may not include shell/downloads"),
    # the plain half reaching for GTK, directly or through its glue
    ("shell/downloads/download_naming.cpp", "#include <gtk/gtk.h>", "<gtk/gtk.h> outside a gtk/ folder"),
    ("config/url.cpp", "#include <webkit2/webkit2.h>", "<webkit2/webkit2.h> outside a gtk/ folder"),
    ("shell/downloads/download_files.cpp", '#include "shell/downloads/gtk/downloads.h"',
     "is GTK glue, included from plain code"),
    # the launcher loads no GTK
    ("main.cpp", '#include "shell/app/gtk/window_factory.h"', "is GTK glue, included from plain code"),
    # the bottom stays the bottom
    ("util/utf8.cpp", '#include "config/url.h"', "util may not include config"),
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
        # A new folder of the shell takes its place in the table on purpose.
        os.makedirs(os.path.join(tree, "src", "shell", "weather"))
        with open(os.path.join(tree, "src", "shell", "weather", "forecast.cpp"), "w") as f:
            f.write('#include "shell/threads/main_thread.h"\n')
        result = run(tree)
        if result.returncode != 1 or "src/shell/weather: a folder with no line" not in result.stdout:
            failures.append(f"an unlisted folder passed: {result.stdout}{result.stderr}")
    for failure in failures:
        print(failure)
    print(f"{len(WRONG) + 2 - len(failures)} of {len(WRONG) + 2} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
