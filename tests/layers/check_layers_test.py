#!/usr/bin/env python3
"""The layer check passes on the tree as it is, and fails on each kind of wrong
include, put into a copy of the tree, and on small trees that each break one
rule."""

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
    # a type of a higher part named without its header
    ("shell/threads/main_thread.h", "namespace shell { class App; }",
     "shell/threads may not name shell::App, a type of shell/app (declared ahead)"),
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
    ("window_state/state_cache.cpp", "int cache;\n",
     "src/window_state/state_cache.cpp: built into no target; its path says window_state"),
]

# Small trees, one rule each: a tree that follows every rule, and the files
# whose new text breaks one, with every line the check must print. Cases that
# print nothing show where a rule must not reach.
SMALL_TREE = {
    "CMakeLists.txt": "add_library(util STATIC src/util/text.cpp)\n"
                      "foreach(part IN ITEMS window_state)\n"
                      "  add_subdirectory(src/${part})\n"
                      "endforeach()\n",
    "src/util/text.h": "#pragma once\n#include <string>\n",
    "src/util/text.cpp": '#include "util/text.h"\n'
                         "#include <glib.h>\n#include <gio/gio.h>\n#include <nlohmann/json.hpp>\n"
                         "#include <unistd.h>\n#include <vector>\n",
    "src/shell/app/app.h": "#pragma once\nnamespace shell {\nclass App {\n};\n}  // namespace shell\n",
    "src/shell/app/gtk/window_factory.h": "#pragma once\n#include <gtk/gtk.h>\n#include <webkit2/webkit2.h>\n",
    "src/shell/threads/main_thread.h": "#pragma once\n#include <functional>\n",
    "src/window_state/CMakeLists.txt": "add_library(window_state STATIC store.cpp)\n"
                                       "target_link_libraries(window_state PUBLIC util PRIVATE shell)\n",
    "src/window_state/store.cpp": '#include "window_state/store.h"\n',
    # The plug-in sits above the application: naming it is going down.
    "src/window_state/store.h": "#pragma once\nnamespace shell { class App; }\n",
}
SMALL_CASES = [
    ("the small tree", {}, []),
    # Headers: an allow-list, whatever the spelling.
    ("a library header without a slash",
     {"src/util/text.cpp": "#include <zlib.h>\n"},
     ["src/util/text.cpp:1: <zlib.h> is not a library plain code may use"]),
    ("a library header in quotes",
     {"src/util/text.cpp": '#include "curl/curl.h"\n'},
     ['src/util/text.cpp:1: "curl/curl.h" is not a library plain code may use']),
    ("a toolkit's C++ binding, in plain code and in the glue",
     {"src/util/text.cpp": "#include <gtkmm.h>\n",
      "src/shell/app/gtk/window_factory.h": "#include <gtk/gtk.h>\n#include <gtkmm.h>\n"},
     ["src/util/text.cpp:1: <gtkmm.h> is not a library plain code may use",
      "src/shell/app/gtk/window_factory.h:2: <gtkmm.h> is not a library the program builds on"]),
    ("our header by another path than its folder's, or a header we do not have",
     {"src/util/text.cpp": '#include "text.h"\n#include "util/gone.h"\n'},
     ['src/util/text.cpp:1: "text.h" is written as its path under src/: "util/text.h"',
      'src/util/text.cpp:2: "util/gone.h" names no file under src/']),
    # Names: a type declared ahead is an include of its header.
    ("a lower part naming a higher part's type",
     {"src/shell/threads/main_thread.h": "#pragma once\nnamespace shell {\nnamespace detail {}\n"
                                         "class App;\n}  // namespace shell\n"},
     ["src/shell/threads/main_thread.h:4: shell/threads may not name shell::App, "
      "a type of shell/app (declared ahead)"]),
    ("a member of the same name, a comment, a string, and another namespace's App",
     {"src/shell/threads/main_thread.h": "#pragma once\nnamespace shell {\n"
                                         "struct Queue {\n    struct App;\n};\n"
                                         "// class App;\nconst char* text = \"class App;\";\n}\n"
                                         "namespace other { class App; }\n"},
     []),
    # Targets: every source file under src/, built once, into the target its path names.
    ("a source that no target builds",
     {"src/window_state/orphan.cpp": "int orphan;\n"},
     ["src/window_state/orphan.cpp: built into no target; its path says window_state, once"]),
    ("a source built twice, one of them into another folder's target",
     {"CMakeLists.txt": SMALL_TREE["CMakeLists.txt"] + "target_sources(util PRIVATE src/window_state/store.cpp)\n"},
     ["src/window_state/store.cpp: built into util, window_state; its path says window_state, once"]),
    # Links: GTK reaches a target only through its own private link to shell.
    ("a plug-in that hands GTK on, by a public link, a link with no keyword, or GTK itself",
     {"src/window_state/CMakeLists.txt": "add_library(window_state STATIC store.cpp)\n"
                                         "target_link_libraries(window_state PRIVATE util PUBLIC shell)\n"
                                         "target_link_libraries(window_state shell PkgConfig::GTK)\n"},
     ["src/window_state/CMakeLists.txt: window_state links shell publicly, which hands GTK "
      "to what builds on it; link it privately"] * 2
     + ["src/window_state/CMakeLists.txt: window_state links PkgConfig::GTK; only shell links the toolkit"]),
    ("a folder's CMakeLists that the build never reads, and a source listed that is not there",
     {"CMakeLists.txt": "add_library(util STATIC src/util/text.cpp src/util/gone.cpp)\n"},
     ["src/window_state/store.cpp: built into no target; its path says window_state, once",
      "src/util/gone.cpp: listed in a CMakeLists but not there"]),
]


def check_small_trees(tmp):
    failures = []
    for what, changes, expected in SMALL_CASES:
        tree = os.path.join(tmp, "small", what.replace(" ", "_").replace("/", "_"))
        for relative, text in {**SMALL_TREE, **changes}.items():
            path = os.path.join(tree, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        result = run(tree)
        printed = result.stdout.splitlines()
        if sorted(printed) != sorted(expected) or result.returncode != (1 if expected else 0):
            failures.append(f"{what}: exit {result.returncode}, wanted {1 if expected else 0} and\n  "
                            + "\n  ".join(expected) + f"\ngot:\n{result.stdout}{result.stderr}")
        # No small tree has the bridge or the window: a way up the table allows is
        # not needed there, and the check says so without failing.
        if not changes and "NAMED_UP lets shell/bridge name shell::App, which it no longer does" \
                not in result.stderr:
            failures.append(f"{what}: no note of a way up that is not needed:\n{result.stderr}")
    return failures


def run(tree):
    return subprocess.run([sys.executable, CHECK, tree], capture_output=True, text=True)


def main():
    failures = []
    clean = run(SOURCE_DIR)
    if clean.returncode != 0:
        failures.append(f"the tree itself fails the check:\n{clean.stdout}{clean.stderr}")
    with tempfile.TemporaryDirectory() as tmp:
        failures += check_small_trees(tmp)
        tree = os.path.join(tmp, "tree")
        shutil.copytree(os.path.join(SOURCE_DIR, "src"), os.path.join(tree, "src"))
        shutil.copy(os.path.join(SOURCE_DIR, "CMakeLists.txt"), tree)  # the targets start there
        for relative, line, expected in WRONG:
            path = os.path.join(tree, "src", relative)
            if not os.path.isfile(path):
                failures.append(f"src/{relative} is gone: the case follows the file it was written for")
                continue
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
    cases = 1 + len(WRONG) + len(NEW_FILES) + 1 + len(SMALL_CASES)
    print(f"{cases - len(failures)} of {cases} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
