#!/usr/bin/env python3
"""Checks that the code under src/ runs one way, down the layers, on the
libraries the program builds on, and that each folder's files are built into
the target its path names.

Usage: check-layers.py [SOURCE_DIR]   (the directory holding src/; default: this
repository). Prints every problem, one a line, and exits 1; or exits 0 (2 when
there is no src/ to check).

The rules:
1. A folder includes only itself and what LAYERS lists for it: folders, or
   single headers where a folder would allow too much.
2. A type declared ahead (`namespace shell { class App; }`) counts as an
   include of the header that defines it: a lower folder names no type of a
   higher one, except the few NAMED_UP lists, each with its reason.
3. Headers come from an allow-list. Plain files include the C++ standard
   library, the C and system headers in C_SYSTEM, GLib/GIO, nlohmann-json and
   the project's own headers, written as their path under src/. Only the GTK
   glue adds the toolkit (TOOLKIT_HEADER: GTK, GDK, ATK, WebKit, libsoup, X11
   with ICE and libSM, Wayland), and a gtk/ folder is one of a part of the
   shell (src/shell/<part>/gtk/).
4. A file outside a gtk/ folder includes no header from one: the plain half is
   built without GTK.
5. Every folder with sources has a line in LAYERS, so a new part takes its
   place on purpose.
6. Every source file under src/ is built by exactly one target, the one its
   path names: a file in a gtk/ folder of the shell into `shell`, any other
   file of the shell into `shell_core`, a file of another folder into the
   library named after the folder, a file directly in src/ into the target
   TOP_FILES gives it. The targets are read from the CMakeLists.txt files the
   build reaches: the top one and, through add_subdirectory, those under src/.
7. Only `shell` links the toolkit, and a target that needs the shell's GTK
   code links `shell` privately: GTK reaches nothing through a link.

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
PRINTING, LINKS = "shell/printing", "shell/links"
DIALOGS = "shell/dialogs"
APP = "shell/app"
SINGLE_INSTANCE, WINDOW_STATE, PROGRAM, LAUNCHER = (
    "single_instance", "window_state", "program", "launcher")

BASE = [SHELL, THREADS, CONFIG, UTIL]
FEATURE_BASE = [PAGE, WINDOW, BRIDGE] + BASE
EVERY_PART = [COMMANDS, RECOVERY, DOWNLOADS, NOTIFICATIONS, ZOOM, SPELLING, FIND, KEYS,
              SESSION, PRINTING, LINKS, DIALOGS, APP] + FEATURE_BASE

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
    LINKS: FEATURE_BASE,
    DIALOGS: FEATURE_BASE,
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
# Folder: the types of higher folders it names, declared ahead and never
# included. Each is a way up that is known; a new one fails the check.
NAMED_UP = {
    # A plug-in's hooks are handed the application that runs them.
    BRIDGE: ["shell::App"],
}
# The files directly in src/: their folder in LAYERS, and their target.
TOP_FILES = {"main.cpp": (LAUNCHER, "dorrant"), "program_main.cpp": (PROGRAM, "dorrant_program")}
NOT_CODE = {"shell/scripts"}  # the page scripts

# The allow-list. The C++ standard library:
STANDARD_LIBRARY = set("""
algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
chrono cinttypes climits clocale cmath compare complex concepts condition_variable coroutine
csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
deque exception execution filesystem format forward_list fstream functional future
initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map
memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio
regex scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept
stop_token streambuf string string_view syncstream system_error thread tuple type_traits
typeindex typeinfo unordered_map unordered_set utility valarray variant vector version
""".split())
# The C library and the system's headers, those the program uses; a new one
# is added here on purpose.
C_SYSTEM = set("""
dirent.h dlfcn.h errno.h fcntl.h fnmatch.h malloc.h pthread.h pwd.h signal.h stdio.h time.h
unistd.h sys/ioctl.h sys/random.h sys/socket.h sys/stat.h sys/statvfs.h
""".split())
GLIB_OR_JSON = re.compile(
    r"^(glib|glib-object|glib-unix)\.h$|^(glib|gio|gobject)/[\w-]+\.h$|^nlohmann/[\w/]+\.hpp$")
# What only the glue may add: the libraries `shell` links.
TOOLKIT_HEADER = re.compile(
    r"^(gtk|gdk|gdk-pixbuf|atk|webkit2?|jsc|JavaScriptCore|libsoup|X11|ICE|SM|wayland"
    r"|cairo|pango|epoxy|xkbcommon)([-/.]|$)")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE = (".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".inl")
BUILT = (".c", ".cc", ".cpp", ".cxx")


def split(relative):
    return [p for p in relative.split("/") if p not in ("", ".")]


def folder_of(relative):
    """The folder (a LAYERS key) of a path relative to src/, or the path's folder."""
    parts = [p for p in split(relative)[:-1] if p != "gtk"]
    if not parts:
        return TOP_FILES.get(relative, ("src", None))[0]
    if parts[0] != "shell":
        return parts[0]
    for depth in range(len(parts), 0, -1):
        name = "/".join(parts[:depth])
        if name in LAYERS:
            return name
    return "/".join(parts)


def in_gtk_folder(relative):
    return "gtk" in split(relative)[:-1]


def generated_headers(src):
    """Headers made at build time from a template beside their place (x.h.in)."""
    made = set()
    for root, _, files in os.walk(src):
        for name in files:
            if name.endswith(".h.in"):
                made.add(os.path.relpath(os.path.join(root, name[:-3]), src))
    return made


def resolve(src, relative, target, generated):
    """The included file as a path relative to src/, or None when it is not ours."""
    for base in (os.path.dirname(os.path.join(src, relative)), src):
        path = os.path.normpath(os.path.join(base, target))
        if os.path.isfile(path):
            inside = os.path.relpath(path, src)
            return None if inside.startswith("..") else inside
    return target if target in generated else None


def check(source_dir, notes):
    """The problems found; `notes` gets what is worth telling but fails nothing."""
    src = os.path.join(source_dir, "src")
    generated = generated_headers(src)
    problems = []
    files = []
    for root, dirs, names in os.walk(src):
        dirs.sort()
        relative_dir = os.path.relpath(root, src)
        parts = split(relative_dir)
        sources = [f for f in names if f.endswith(SOURCE)]
        if parts and "gtk" in parts and not (
                len(parts) >= 3 and parts[0] == "shell" and parts[-1] == "gtk"
                and "/".join(parts[:-1]) in LAYERS and "gtk" not in parts[:-1]):
            problems.append(f"src/{relative_dir}: a gtk/ folder outside a part of the shell")
        logical = "/".join(p for p in parts if p != "gtk")
        if (parts and sources and logical not in LAYERS and logical not in NOT_CODE):
            problems.append(f"src/{relative_dir}: a folder with no line in the layer table")
        files += [os.path.relpath(os.path.join(root, name), src) for name in sorted(sources)]
    texts = {}
    for relative in files:
        with open(os.path.join(src, relative), encoding="utf-8", errors="replace") as f:
            texts[relative] = f.read()
    ours = {p for p in os.listdir(src) if os.path.isdir(os.path.join(src, p))}
    for relative in files:
        problems += check_includes(src, relative, texts[relative], generated, ours)
    problems += check_names(texts, notes)
    problems += check_targets(source_dir, src)
    return problems


def library_problem(written, glue):
    """What is wrong with a header from outside src/, or None."""
    if written in STANDARD_LIBRARY or written in C_SYSTEM or GLIB_OR_JSON.match(written):
        return None
    if TOOLKIT_HEADER.match(written):
        return None if glue else "outside a gtk/ folder"
    if glue:
        return "is not a library the program builds on"
    return "is not a library plain code may use"


def check_includes(src, relative, text, generated, ours):
    """Rules 1, 3 and 4 for one file; `ours` are the folders directly in src/."""
    problems = []
    folder = folder_of(relative)
    glue = in_gtk_folder(relative)
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        bracket, written = match.groups()
        where = f"src/{relative}:{number}"
        shown = f"<{written}>" if bracket == "<" else f"\"{written}\""
        target = resolve(src, relative, written, generated)
        if target is None:
            if split(written)[0] in ours and "/" in written:
                problems.append(f"{where}: {shown} names no file under src/")
                continue
            wrong = library_problem(written, glue)
            if wrong:
                problems.append(f"{where}: {shown} {wrong}")
            continue
        if target != written:
            problems.append(f"{where}: {shown} is written as its path under src/: \"{target}\"")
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


# Comments, strings and character literals; preprocessor lines go too.
LEXEMES = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"'
                     r"|(?<![0-9])'(?:\\.|[^'\\\n])*'|^[ \t]*#(?:\\\n|[^\n])*", re.S | re.M)
SCOPE = re.compile(r"[{};]")
AHEAD = re.compile(r"(?:^|[\s;{}])(?:class|struct|union)\s+(\w+)\s*$")
DEFINED = re.compile(r"(?:^|[\s;{}>])(?:class|struct|union|enum(?:\s+class|\s+struct)?)\s+"
                     r"(?:\[\[[^\]]*\]\]\s*)?(\w+)\s*(?:final\s*)?(?::[^;{]*)?$")
NAMESPACE = re.compile(r"(?:^|[\s;{}])(?:inline\s+)?namespace\s*([\w:]*)\s*$")
EXTERN_C = re.compile(r"(?:^|[\s;{}])extern\s*$")


def blank(match):
    return re.sub(r"[^\n]", " ", match.group(0))


def declarations(text):
    """(line, qualified name, ahead) for each type declared at namespace scope:
    ahead for `class X;`, not for a definition. Types of an unnamed namespace
    are the file's own and left out."""
    code = LEXEMES.sub(blank, text)
    found = []
    scopes = []  # a namespace's name, "" for extern "C", or None for any other block
    start = 0
    for mark in SCOPE.finditer(code):
        before = code[start:mark.start()]
        line = code.count("\n", 0, mark.start()) + 1
        start = mark.end()
        at_namespace_scope = all(s is not None for s in scopes)
        unnamed = any(s == "{unnamed}" for s in scopes)
        qualifier = "::".join(s for s in scopes if s)
        if mark.group() == "}":
            if scopes:
                scopes.pop()
            continue
        if mark.group() == ";":
            ahead = AHEAD.search(before)
            if ahead and at_namespace_scope and not unnamed:
                found.append((line, qualify(qualifier, ahead.group(1)), True))
            continue
        namespace = NAMESPACE.search(before)
        if namespace:
            scopes.append(namespace.group(1) or "{unnamed}")
            continue
        if EXTERN_C.search(before):
            scopes.append("")
            continue
        defined = DEFINED.search(before)
        if defined and at_namespace_scope and not unnamed:
            found.append((line, qualify(qualifier, defined.group(1)), False))
        scopes.append(None)
    return found


def qualify(qualifier, name):
    return f"{qualifier}::{name}" if qualifier else name


def check_names(texts, notes):
    """Rule 2: a type declared ahead is a dependency on the folder defining it."""
    defined_in = {}
    declared = {}
    for relative, text in texts.items():
        declared[relative] = []
        for line, name, ahead in declarations(text):
            if ahead:
                declared[relative].append((line, name))
            else:
                defined_in.setdefault(name, []).append(relative)
    problems = []
    needed = set()
    for relative in sorted(declared):
        folder = folder_of(relative)
        allowed = LAYERS.get(folder, [])
        for line, name in declared[relative]:
            homes = [folder_of(f) for f in defined_in.get(name, [])]
            if not homes or any(h == folder or h in allowed for h in homes):
                continue
            if name in NAMED_UP.get(folder, []):
                needed.add((folder, name))
                continue
            problems.append(f"src/{relative}:{line}: {folder} may not name {name}, a type of "
                            f"{homes[0]} (declared ahead)")
    # Not a failure, so that a branch that ends a way up passes before the table follows.
    for folder, names in NAMED_UP.items():
        for name in names:
            if (folder, name) not in needed:
                notes.append(f"note: NAMED_UP lets {folder} name {name}, which it no longer "
                             "does: take the entry out")
    return problems


COMMAND = re.compile(r"\b(\w+)\s*\(([^()]*(?:\([^()]*\)[^()]*)*)\)", re.S)
NOT_SOURCES = {"STATIC", "SHARED", "MODULE", "OBJECT", "INTERFACE", "PUBLIC", "PRIVATE",
               "EXCLUDE_FROM_ALL", "WIN32", "MACOSX_BUNDLE", "IMPORTED", "GLOBAL", "ALIAS"}


def cmake_commands(path):
    """The commands of a CMakeLists.txt, (name in lower case, [arguments])."""
    with open(path, encoding="utf-8") as f:
        text = re.sub(r'"[^"]*"', lambda m: m.group(0).replace("#", " "), f.read())
    text = re.sub(r"#[^\n]*", "", text)
    return [(name.lower(), args.split()) for name, args in COMMAND.findall(text)]


def expand(commands, variables):
    """foreach loops unrolled and their variables put in."""
    out = []
    index = 0
    while index < len(commands):
        name, args = commands[index]
        args = [substitute(a, variables) for a in args]
        index += 1
        if name != "foreach":
            out.append((name, args))
            continue
        depth, body = 1, []
        while index < len(commands) and depth:
            inner = commands[index]
            depth += {"foreach": 1, "endforeach": -1}.get(inner[0], 0)
            if depth:
                body.append(inner)
            index += 1
        items = [a for a in args[1:] if a not in ("IN", "ITEMS", "LISTS")]
        for item in items:
            out += expand(body, dict(variables, **{args[0]: item}))
    return out


def substitute(argument, variables):
    return re.sub(r"\$\{(\w+)\}", lambda m: variables.get(m.group(1), m.group(0)), argument)


def built_sources(source_dir, src):
    """Path under src/ -> the targets that build it, and the links, from every
    CMakeLists the build reads."""
    built = {}
    links = []  # (CMakeLists, the arguments of a target_link_libraries)
    unreadable = []
    pending = [source_dir]
    while pending:
        directory = pending.pop(0)
        path = os.path.join(directory, "CMakeLists.txt")
        if not os.path.isfile(path):
            continue
        variables = {"CMAKE_SOURCE_DIR": source_dir, "PROJECT_SOURCE_DIR": source_dir,
                     "CMAKE_CURRENT_SOURCE_DIR": directory, "CMAKE_CURRENT_LIST_DIR": directory}
        for name, args in expand(cmake_commands(path), variables):
            if name == "add_subdirectory" and args:
                below = os.path.normpath(os.path.join(directory, args[0]))
                # The build's own code is under src/; tests and benchmarks build copies.
                if not os.path.relpath(below, src).startswith(".."):
                    pending.append(below)
            if name == "target_link_libraries" and args:
                links.append((os.path.relpath(path, source_dir), args))
            if name not in ("add_library", "add_executable", "target_sources") or not args:
                continue
            target = args[0]
            for argument in args[1:]:
                if argument in NOT_SOURCES or not argument.endswith(BUILT):
                    continue
                if "${" in argument:
                    if "BINARY_DIR}" not in argument:  # made by the build
                        unreadable.append(f"{os.path.relpath(path, source_dir)}: {argument} "
                                          "names a source the layer check cannot follow")
                    continue
                relative = os.path.relpath(os.path.normpath(os.path.join(directory, argument)), src)
                if not relative.startswith(".."):
                    built.setdefault(relative, []).append(target)
    return built, links, unreadable


def target_named_by(relative):
    parts = split(relative)
    if len(parts) == 1:
        return TOP_FILES.get(relative, (None, None))[1]
    if parts[0] == "shell":
        return "shell" if in_gtk_folder(relative) else "shell_core"
    return parts[0]


def check_targets(source_dir, src):
    """Rule 6: each source file built once, into the target its path names."""
    built, links, problems = built_sources(source_dir, src)
    problems += check_links(links)
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(f for f in files if f.endswith(BUILT)):
            relative = os.path.relpath(os.path.join(root, name), src)
            targets = built.pop(relative, [])
            wanted = target_named_by(relative)
            if wanted is None:
                problems.append(f"src/{relative}: a file directly in src/ with no target in "
                                "TOP_FILES")
            elif targets != [wanted]:
                problems.append(f"src/{relative}: built into {', '.join(targets) or 'no target'}"
                                f"; its path says {wanted}, once")
    for relative in sorted(built):
        problems.append(f"src/{relative}: listed in a CMakeLists but not there")
    return problems


# The libraries of the toolkit, as CMake names them: only `shell` links them.
TOOLKIT_LIBRARY = re.compile(r"^PkgConfig::(GTK|WEBKIT|SOUP|X11|WAYLAND\w*|XSMP)$")


def check_links(links):
    """Rule 7: GTK reaches a target only through its own private link to `shell`."""
    problems = []
    for where, (target, *arguments) in links:
        scope = "PUBLIC"  # a static library passes on a link without a keyword
        for argument in arguments:
            if argument in ("PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE"):
                scope = argument
            elif target != "shell" and TOOLKIT_LIBRARY.match(argument):
                problems.append(f"{where}: {target} links {argument}; only shell links the toolkit")
            elif target != "shell" and argument == "shell" and scope not in ("PRIVATE", "LINK_PRIVATE"):
                problems.append(f"{where}: {target} links shell {scope.lower()}ly, which hands GTK "
                                "to what builds on it; link it privately")
    return problems


def main():
    source_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(
        os.path.dirname(os.path.abspath(__file__))))
    if not os.path.isdir(os.path.join(source_dir, "src")):
        print(f"{source_dir} holds no src/", file=sys.stderr)
        return 2
    notes = []
    problems = check(source_dir, notes)
    for problem in problems:
        print(problem)
    for note in notes:
        print(note, file=sys.stderr)
    if problems:
        print(f"{len(problems)} problem(s) with the layers; the table is in {__file__}",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
