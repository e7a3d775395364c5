#!/usr/bin/env python3
"""Mutation testing of the plain C++ rules against the unit tests.

Each mutant is one small change to one source file (a comparison, a logical
operator, a dropped negation, true/false, + 1/- 1, a dropped continue). The
tool writes it into the file in place, rebuilds only the unit tests, runs them
with a timeout, and puts the file back, whatever happens (also on Ctrl+C).
A mutant is killed when a unit test fails (or times out), survives when they
all pass, and does not build when the compiler refuses it.

Equivalent mutants, which no test can tell from the original, are listed with
their reason in mutation-equivalents.txt beside this file and count as neither
killed nor survived.

Parallel workers each edit their own copy of the tree (under /tmp, refreshed
from the checkout at the start of every run) with a build directory of their
own, so that the checkout stays free to edit during a run; with --in-place,
worker 0 edits the checkout itself and builds in --build-dir (CI reuses its
regular build so). ccache makes the first build of a copy cheap.

  scripts/mutate.py src/config src/shell/bridge/payload_limits.cpp
  scripts/mutate.py --jobs 6 --sanitize src/util
  scripts/mutate.py --in-place --build-dir build --sample 60 --seed 1 --fail-on-survivor src/config
"""
import argparse
import bisect
import hashlib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from collections import OrderedDict, defaultdict
from dataclasses import dataclass, field

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EQUIVALENTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "mutation-equivalents.txt")
TARGETS = ["unit_tests", "main_thread_tests"]

# ---------------------------------------------------------------- tokens

PUNCTUATORS = sorted("""
<<= >>= <=> ->* ... :: -> ++ -- << >> <= >= == != && || += -= *= /= %= &= |= ^= ##
{ } [ ] ( ) ; : , . ? ~ ! + - * / % ^ & | = < > #
""".split(), key=len, reverse=True)

KEYWORDS_BEFORE_VALUE = {"return", "case", "co_return", "throw", "else", "do", "sizeof"}


@dataclass
class Token:
    kind: str  # "id", "num", "punct"
    text: str
    start: int
    space_before: bool


def tokenize(text):
    """The code tokens of a C++ file: comments, string and character literals
    and preprocessor lines are left out."""
    tokens = []
    i, n = 0, len(text)
    line_start = True  # only whitespace since the last newline
    space = True
    while i < n:
        c = text[i]
        if c == "\n":
            line_start, space = True, True
            i += 1
            continue
        if c in " \t\r\f\v":
            space = True
            i += 1
            continue
        if c == "#" and line_start:
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    i += 2
                    continue
                if text.startswith("/*", i):
                    end = text.find("*/", i + 2)
                    i = n if end < 0 else end + 2
                    continue
                i += 1
            continue
        line_start = False
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            space = True
            continue
        m = re.compile(r'(?:u8|u|U|L)?R"([^()\\ ]{0,16})\(').match(text, i)
        if m:
            close = ")" + m.group(1) + '"'
            end = text.find(close, m.end())
            i = n if end < 0 else end + len(close)
            space = False
            tokens.append(Token("str", "", m.start(), space))
            continue
        m = re.compile(r"(?:u8|u|U|L)?(['\"])").match(text, i)
        if m:
            quote = m.group(1)
            j = m.end()
            while j < n and text[j] != quote:
                j += 2 if text[j] == "\\" else 1
            tokens.append(Token("str", "", i, space))
            i, space = j + 1, False
            continue
        m = re.compile(r"[A-Za-z_]\w*").match(text, i)
        if m:
            tokens.append(Token("id", m.group(0), i, space))
            i, space = m.end(), False
            continue
        m = re.compile(r"\.?\d(?:[\w.']|[eEpP][+-])*").match(text, i)
        if m:
            tokens.append(Token("num", m.group(0), i, space))
            i, space = m.end(), False
            continue
        for p in PUNCTUATORS:
            if text.startswith(p, i):
                tokens.append(Token("punct", p, i, space))
                i, space = i + len(p), False
                break
        else:
            i += 1  # a stray character (e.g. a backslash); not code we mutate
    return tokens


# Tokens that may appear between a template's angle brackets.
TEMPLATE_INNER = {"::", ",", "*", "&", "(", ")", "[", "]", "...", "<", ">", ">>"}


def template_brackets(tokens):
    """Indices of the '<' and '>' (or '>>') tokens that are template brackets."""
    brackets = set()
    for k, t in enumerate(tokens):
        if t.text != "<" or k == 0:
            continue
        prev = tokens[k - 1]
        if prev.text == "operator":
            brackets.add(k)
            continue
        if prev.kind != "id" or prev.text in KEYWORDS_BEFORE_VALUE:
            continue
        depth, parens, inner = 1, 0, []
        for j in range(k + 1, min(len(tokens), k + 200)):
            u = tokens[j]
            if u.kind in ("id", "num"):
                continue
            if u.text not in TEMPLATE_INNER:
                break
            if u.text == "(":
                parens += 1
            elif u.text == ")":
                parens -= 1
                if parens < 0:
                    break
            elif u.text == "<":
                depth += 1
                inner.append(j)
            elif u.text in (">", ">>") and parens == 0:
                depth -= len(u.text)
                inner.append(j)
                if depth <= 0:
                    brackets.add(k)
                    brackets.update(inner)
                    break
    return brackets


def starts_value(t):
    return t.kind in ("id", "num", "str") or t.text in ("(", "!", "-", "+", "*", "&", "~", "::", "[")


def ends_value(t):
    return (t.kind in ("num", "str") or (t.kind == "id" and t.text not in KEYWORDS_BEFORE_VALUE)
            or t.text in (")", "]"))


# ---------------------------------------------------------------- mutants

@dataclass
class Mutant:
    path: str        # relative to the root
    line: int
    start: int       # offset of the changed text
    old: str
    new: str
    description: str
    line_text: str
    occurrence: int = 1  # which of the same change on this line
    status: str = ""
    detail: str = ""

    @property
    def change(self):
        text = self.description if self.occurrence == 1 else f"{self.description} #{self.occurrence}"
        return text

    def key(self):
        return (self.path, self.change, self.line_text)

    def label(self):
        return f"{self.path}:{self.line}: {self.change}   [{self.line_text}]"


def mutants_of(path, text):
    tokens = tokenize(text)
    brackets = template_brackets(tokens)
    found = []

    def add(t, old, new, description):
        found.append((t.start, old, new, description))

    for k, t in enumerate(tokens):
        prev = tokens[k - 1] if k else None
        nxt = tokens[k + 1] if k + 1 < len(tokens) else None
        if prev is not None and prev.text == "operator":
            continue  # declaring an operator, not using it
        if t.kind == "punct":
            if t.text in ("==", "!="):
                add(t, t.text, "!=" if t.text == "==" else "==", f"'{t.text}' -> '{'!=' if t.text == '==' else '=='}'")
            elif t.text in ("<", ">") and k not in brackets:
                if prev is not None and ends_value(prev) and nxt is not None and starts_value(nxt):
                    add(t, t.text, t.text + "=", f"'{t.text}' -> '{t.text}='")
            elif t.text in ("<=", ">="):
                add(t, t.text, t.text[0], f"'{t.text}' -> '{t.text[0]}'")
            elif t.text in ("&&", "||"):
                # 'T&& x' and 'value() &&' are references, not logic.
                if t.space_before and nxt is not None and starts_value(nxt) and nxt.text not in ("&", "*"):
                    other = "||" if t.text == "&&" else "&&"
                    add(t, t.text, other, f"'{t.text}' -> '{other}'")
            elif t.text == "!":
                if nxt is not None and nxt.text != "=":
                    add(t, "!", "", "'!' dropped")
            elif t.text in ("+", "-") and nxt is not None and nxt.kind == "num" \
                    and re.fullmatch(r"1[uUlL]*", nxt.text) and prev is not None and ends_value(prev):
                other = "-" if t.text == "+" else "+"
                add(t, t.text, other, f"'{t.text} 1' -> '{other} 1'")
        elif t.kind == "id":
            if t.text in ("true", "false"):
                other = "false" if t.text == "true" else "true"
                add(t, t.text, other, f"'{t.text}' -> '{other}'")
            elif t.text == "continue" and nxt is not None and nxt.text == ";":
                found.append((t.start, text[t.start:nxt.start + 1], "{}", "'continue' dropped"))

    lines = text.split("\n")
    line_starts = [0]
    for line in lines:
        line_starts.append(line_starts[-1] + len(line) + 1)
    # A line's text names it; where the same text stands on several lines of
    # the file, " @k" says which of them (the k-th from the top).
    names, repeats = [], defaultdict(int)
    for line in lines:
        text = " ".join(line.split())
        repeats[text] += 1
        names.append((text, repeats[text]))
    result = []
    seen = defaultdict(int)
    for start, old, new, description in found:
        line = bisect.bisect_right(line_starts, start)
        text, k = names[line - 1]
        line_text = text if repeats[text] == 1 else f"{text} @{k}"
        seen[(line, description)] += 1
        result.append(Mutant(path, line, start, old, new, description, line_text,
                             seen[(line, description)]))
    return result


# ---------------------------------------------------------------- equivalents

def read_equivalents(path):
    """Lines 'file | change | line text | reason'. The line text is the
    source line with its runs of white space made one space."""
    entries = OrderedDict()
    if not os.path.exists(path):
        return entries
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split(" | ")
            if len(parts) < 4 or not parts[-1].strip():
                sys.exit(f"{path}:{number}: want 'file | change | line text | reason'")
            key = (parts[0].strip(), parts[1].strip(), " ".join(" | ".join(parts[2:-1]).split()))
            entries[key] = parts[-1].strip()
    return entries


def read_keys(path):
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.strip()
            if line.startswith("#") or line.count(" | ") < 2:
                continue
            if line.endswith(" |"):  # a survivor as a run lists it, without a reason
                line = line[:-2] + " | -"
            parts = line.split(" | ")
            yield parts[0].strip(), parts[1].strip(), " ".join(" | ".join(parts[2:-1]).split())


# ---------------------------------------------------------------- workers

def source_files(root):
    """The files of the tree that a build needs: git's view of the checkout
    (tracked, and untracked but not ignored), or everything but build trees."""
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "-co", "--exclude-standard", "-z"],
                             check=True, capture_output=True).stdout
        return [p for p in out.decode().split("\0") if p and os.path.isfile(os.path.join(root, p))]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames[:] = [d for d in dirnames if not d.startswith(("build", ".git"))]
            files += [os.path.relpath(os.path.join(dirpath, f), root) for f in filenames]
        return files


def sync_copy(root, copy):
    """Makes copy hold the checkout's files; unchanged files keep their times,
    so that the copy's build stays incremental."""
    wanted = set(source_files(root))
    for rel in wanted:
        src, dst = os.path.join(root, rel), os.path.join(copy, rel)
        with open(src, "rb") as f:
            data = f.read()
        try:
            with open(dst, "rb") as f:
                if f.read() == data:
                    continue
        except OSError:
            pass
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        with open(dst, "wb") as f:
            f.write(data)
        shutil.copymode(src, dst)


class Restorer:
    """Every file under mutation, with its original bytes: put back in the
    worker's own finally, and again at the end of the run, whatever ends it.
    A journal on disk covers a run that was killed outright: the next run
    puts those files back first."""

    def __init__(self, journal):
        self.lock = threading.Lock()
        self.files = {}
        self.journal = journal
        os.makedirs(journal, exist_ok=True)
        for name in os.listdir(journal):
            entry = os.path.join(journal, name)
            with open(entry, "rb") as f:
                path, _, original = f.read().partition(b"\0")
            with open(path.decode(), "wb") as f:
                f.write(original)
            print(f"mutate: put back {path.decode()}, left mutated by a run that was killed", file=sys.stderr)
            os.unlink(entry)

    def entry(self, path):
        return os.path.join(self.journal, hashlib.sha1(path.encode()).hexdigest())

    def mutate(self, path, original, mutated):
        with self.lock:
            self.files[path] = original
        with open(self.entry(path) + ".new", "wb") as f:
            f.write(path.encode() + b"\0" + original)
        os.replace(self.entry(path) + ".new", self.entry(path))
        with open(path, "wb") as f:
            f.write(mutated)

    def restore(self, path):
        with self.lock:
            original = self.files.pop(path, None)
        if original is not None:
            with open(path, "wb") as f:
                f.write(original)
            os.unlink(self.entry(path))

    def restore_all(self):
        with self.lock:
            paths = list(self.files)
        for path in paths:
            self.restore(path)


class Stop(Exception):
    pass


@dataclass
class Worker:
    index: int
    tree: str
    build: str
    sanitized: bool
    jobs: int
    env: dict = field(default_factory=dict)
    like: str = ""  # a build to configure this one as
    baseline: float = 0.0  # seconds the unmutated tests take
    process: object = None
    lock: object = field(default_factory=threading.Lock)

    def run(self, command, timeout=None, stop=None):
        with self.lock:
            if stop is not None and stop.is_set():
                raise Stop()
            self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                            env=self.env, start_new_session=True)
        try:
            out, _ = self.process.communicate(timeout=timeout)
            return self.process.returncode, out.decode(errors="replace")
        except subprocess.TimeoutExpired:
            self.kill()
            out, _ = self.process.communicate()
            return None, out.decode(errors="replace")
        finally:
            with self.lock:
                self.process = None

    def kill(self):
        with self.lock:
            if self.process is not None and self.process.poll() is None:
                try:
                    os.killpg(self.process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass

    def configure(self):
        if os.path.exists(os.path.join(self.build, "CMakeCache.txt")):
            return
        command = ["cmake", "-S", self.tree, "-B", self.build, "-DDORRANT_BENCH=OFF"]
        # A copy is configured as worker 0's build is, so that ccache serves it.
        like = cache_entries(self.like) if self.like else {}
        generator = like.get("CMAKE_GENERATOR") or ("Ninja" if shutil.which("ninja") else None)
        if generator:
            command += ["-G", generator]
        if self.sanitized:
            command += ["-DCMAKE_BUILD_TYPE=" + like.get("CMAKE_BUILD_TYPE", "Debug"), "-DDORRANT_SANITIZE=ON"]
        else:
            command += ["-DCMAKE_BUILD_TYPE=" + like.get("CMAKE_BUILD_TYPE", "RelWithDebInfo")]
        if like.get("SERVICE_HOST"):
            command += ["-DSERVICE_HOST=" + like["SERVICE_HOST"]]
        status, out = self.run(command)
        if status != 0:
            raise RuntimeError(f"configuring {self.build} failed:\n{out}")

    def build_tests(self, stop=None, jobs=None):
        return self.run(["cmake", "--build", self.build, "-j", str(jobs or self.jobs), "--target"] + TARGETS,
                        stop=stop)

    def test(self, timeout, stop=None):
        """None when every test passed, else what failed."""
        for target in TARGETS:
            binary = os.path.join(self.build, "tests", target)
            status, out = self.run([binary, "--gtest_filter=-Display*", "--gtest_fail_fast",
                                    "--gtest_brief=1"], timeout=timeout, stop=stop)
            if status is None:
                return f"{target} timed out"
            if status != 0:
                failed = re.findall(r"\[  FAILED  \] (\S+)", out)
                if failed:
                    return f"{target}: {failed[0]}"
                return f"{target} exited with {status}" + (" (sanitizer)" if "Sanitizer" in out else "")
        return None


def scratch_dir():
    """The worker copies and the journal of this checkout."""
    key = hashlib.sha1(ROOT.encode()).hexdigest()[:8]
    return os.path.join(tempfile.gettempdir(), f"dorrant-mutation-{os.getuid()}-{key}")


def cache_entries(build):
    entries = {}
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                m = re.match(r"(\w+):[A-Z]+=(.*)", line.rstrip("\n"))
                if m:
                    entries[m.group(1)] = m.group(2)
    except OSError:
        pass
    return entries


def make_workers(args, count, sanitized):
    workers = []
    scratch = scratch_dir()
    suffix = "-asan" if sanitized else ""
    first = os.path.abspath((args.sanitized_build_dir if sanitized else args.build_dir) or
                            os.path.join(ROOT, "build-mutation" + suffix))
    # A copy's build sits where worker 0's sits in the checkout, so that the
    # compilers' command lines match and ccache serves the copies.
    inside = os.path.relpath(first, ROOT)
    if inside.startswith(".."):
        inside = "build-mutation" + suffix
    for index in range(count):
        if index == 0 and args.in_place:
            tree, build = ROOT, first
        else:
            tree = os.path.join(scratch, f"tree{index}")
            build = os.path.join(tree, inside)
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        env["CCACHE_BASEDIR"] = tree
        env["CCACHE_NOHASHDIR"] = "true"
        env.setdefault("CCACHE_DIR", os.path.expanduser("~/.cache/ccache"))
        tmp = os.path.join(scratch, f"tmp{index}{suffix}")
        os.makedirs(tmp, exist_ok=True)
        env["TMPDIR"] = tmp
        if sanitized:
            env["ASAN_OPTIONS"] = "detect_leaks=0"
            env["UBSAN_OPTIONS"] = "halt_on_error=1:print_stacktrace=1"
        like = first if tree != ROOT and os.path.exists(os.path.join(first, "CMakeCache.txt")) else ""
        workers.append(Worker(index, tree, build, sanitized, args.build_jobs, env, like=like))
    return workers


def prepare(workers, timeout, stop):
    """Brings each worker's tree and build up to date and checks that the
    unmutated tests pass there."""
    errors = []

    def one(worker):
        try:
            if worker.tree != ROOT:
                sync_copy(ROOT, worker.tree)
            worker.configure()
            # The first build of a tree may compile everything: all the cores
            # that the workers share go to it.
            status, out = worker.build_tests(stop, jobs=len(workers) * worker.jobs)
            if status != 0:
                raise RuntimeError(f"the unmutated build in {worker.build} failed:\n{out[-3000:]}")
            started = time.monotonic()
            failure = worker.test(timeout, stop)
            if failure:
                raise RuntimeError(f"the unmutated unit tests fail in {worker.build}: {failure}")
            worker.baseline = time.monotonic() - started
        except Stop:
            pass
        except Exception as error:  # reported by the main thread
            errors.append(error)

    # The first alone, so that the others' builds find its objects in ccache.
    for group in (workers[:1], workers[1:]):
        threads = [threading.Thread(target=one, args=(w,)) for w in group]
        for t in threads:
            t.start()
        wait_all(threads, workers, stop)
        if errors:
            sys.exit(f"mutate: {errors[0]}")


def wait_all(threads, workers, stop):
    try:
        while any(t.is_alive() for t in threads):
            for t in threads:
                t.join(0.2)
    except BaseException:
        stop.set()
        for w in workers:
            w.kill()
        for t in threads:
            t.join()
        raise


def run_mutants(mutants, workers, restorer, timeout, stop, report):
    queue = list(reversed(mutants))
    queue_lock = threading.Lock()
    # Read before worker 0 changes any file of the checkout.
    originals = {}
    for m in mutants:
        if m.path not in originals:
            with open(os.path.join(ROOT, m.path), "rb") as f:
                originals[m.path] = f.read()

    def one(worker):
        while not stop.is_set():
            with queue_lock:
                if not queue:
                    return
                mutant = queue.pop()
            target = os.path.join(worker.tree, mutant.path)
            original = originals[mutant.path]
            text = original.decode("utf-8")
            assert text[mutant.start:mutant.start + len(mutant.old)] == mutant.old
            mutated = text[:mutant.start] + mutant.new + text[mutant.start + len(mutant.old):]
            try:
                restorer.mutate(target, original, mutated.encode("utf-8"))
                status, out = worker.build_tests(stop)
                if status != 0:
                    mutant.status = "did not build"
                else:
                    failure = worker.test(timeout, stop)
                    mutant.status = "killed" if failure else "survived"
                    mutant.detail = failure or ""
            except Stop:
                return
            finally:
                restorer.restore(target)
            if stop.is_set():
                mutant.status = ""
                return
            report(mutant)

    threads = [threading.Thread(target=one, args=(w,)) for w in workers]
    for t in threads:
        t.start()
    wait_all(threads, workers, stop)


# ---------------------------------------------------------------- main

def collect_files(paths):
    files = []
    for p in paths:
        full = os.path.abspath(p)
        if os.path.isdir(full):
            for dirpath, dirnames, filenames in os.walk(full):
                dirnames[:] = sorted(d for d in dirnames if d != "gtk")
                files += [os.path.join(dirpath, f) for f in sorted(filenames) if f.endswith(".cpp")]
        elif os.path.isfile(full):
            files.append(full)
        else:
            sys.exit(f"mutate: no such file or folder: {p}")
    rels = []
    for f in files:
        rel = os.path.relpath(f, ROOT)
        if rel.startswith(".."):
            sys.exit(f"mutate: {f} is outside the checkout {ROOT}")
        if rel not in rels:
            rels.append(rel)
    return rels


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("paths", nargs="+", help="source files, or folders (their .cpp files outside gtk/)")
    parser.add_argument("--jobs", "-j", type=int, default=max(1, min(6, (os.cpu_count() or 2))),
                        help="parallel workers, each with a tree and a build of its own")
    parser.add_argument("--build-jobs", type=int, default=2, help="compiler jobs of each worker's build")
    parser.add_argument("--in-place", action="store_true",
                        help="worker 0 mutates the checkout itself (always put back) and builds in "
                        "--build-dir; the others, and all workers without it, work on copies")
    parser.add_argument("--build-dir", help="the checkout's build for --in-place (default build-mutation), "
                        "which the copies' builds are configured like; an existing build, such as "
                        "build, is reused")
    parser.add_argument("--sanitize", action="store_true",
                        help="run the survivors again in sanitized builds; one caught there is killed")
    parser.add_argument("--sanitized-build-dir", help="worker 0's sanitized build (default build-mutation-asan)")
    parser.add_argument("--timeout", type=float,
                        help="seconds for each test program (default: ten times the unmutated "
                        "tests' time, at least 10 s)")
    parser.add_argument("--sample", type=int, help="test only this many mutants, drawn with --seed")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--list", action="store_true", help="list the mutants and stop")
    parser.add_argument("--fail-on-survivor", action="store_true",
                        help="exit 1 when a mutant not listed as equivalent survives")
    parser.add_argument("--equivalents", default=EQUIVALENTS)
    parser.add_argument("--exclude", action="append", default=[], metavar="PATH",
                        help="leave out these files or folders (may be given again)")
    parser.add_argument("--only", help="test only the mutants named in this file, one a line as "
                        "'file | change | line text |' (as a run lists its survivors)")
    args = parser.parse_args()

    files = collect_files(args.paths)
    excluded = set(collect_files(args.exclude)) if args.exclude else set()
    files = [f for f in files if f not in excluded]
    equivalents = read_equivalents(args.equivalents)
    mutants = []
    for rel in files:
        with open(os.path.join(ROOT, rel), encoding="utf-8") as f:
            mutants += mutants_of(rel, f.read())
    equivalent = [m for m in mutants if m.key() in equivalents]
    keys = {m.key() for m in mutants}
    for key in equivalents:
        if key[0] in files and key not in keys:
            print(f"mutate: {args.equivalents}: no such mutant (the line changed?): {' | '.join(key)}",
                  file=sys.stderr)
    for m in equivalent:
        m.status, m.detail = "equivalent", equivalents[m.key()]
    candidates = [m for m in mutants if m.key() not in equivalents]
    if args.only:
        wanted = set(read_keys(args.only))
        candidates = [m for m in candidates if m.key() in wanted]
    if args.sample is not None and args.sample < len(candidates):
        candidates = sorted(random.Random(args.seed).sample(candidates, args.sample),
                            key=lambda m: (m.path, m.start))
    if args.list:
        for m in mutants:
            if m in candidates or m.status:
                print(m.label() + (f"  (equivalent: {m.detail})" if m.status else ""))
        print(f"{len(candidates)} mutants to test, {len(equivalent)} equivalent, in {len(files)} files")
        return 0

    stop = threading.Event()
    restorer = Restorer(os.path.join(scratch_dir(), "journal"))

    def on_signal(number, frame):
        raise KeyboardInterrupt()
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGHUP, on_signal)

    started = time.monotonic()
    print_lock = threading.Lock()
    done = [0]

    def report(m):
        with print_lock:
            done[0] += 1
            detail = f"  ({m.detail})" if m.detail and m.status == "killed" else ""
            print(f"[{done[0]}/{len(candidates)}] {m.status:13} {m.label()}{detail}", flush=True)

    sanitized = []
    try:
        count = max(1, min(args.jobs, len(candidates)))
        workers = make_workers(args, count, sanitized=False)
        print(f"mutate: {len(candidates)} mutants of {len(files)} files, {count} workers", flush=True)
        prepare(workers, args.timeout or 120, stop)
        timeout = args.timeout or max(10.0, 10 * max(w.baseline for w in workers))
        run_mutants(candidates, workers, restorer, timeout, stop, report)
        survivors = [m for m in candidates if m.status == "survived"]
        if args.sanitize and survivors:
            count = max(1, min(args.jobs, len(survivors)))
            sanitized = make_workers(args, count, sanitized=True)
            print(f"mutate: the {len(survivors)} survivors in sanitized builds", flush=True)
            prepare(sanitized, args.timeout or 300, stop)
            timeout = args.timeout or max(10.0, 10 * max(w.baseline for w in sanitized))
            done[0] = 0
            run_mutants(survivors, sanitized, restorer, timeout, stop,
                        lambda m: report(m) if m.status == "killed" else None)
            for m in survivors:
                if m.status == "killed":
                    m.detail = "sanitizers: " + m.detail
    except KeyboardInterrupt:
        stop.set()
        restorer.restore_all()
        print("mutate: interrupted; every file is as it was (rebuild the tests before using them)",
              file=sys.stderr)
        return 130
    finally:
        restorer.restore_all()
    # The checkout's build may be one that other stages use: it ends with
    # the tests built from the files as they are.
    for worker in [w for w in workers + sanitized if w.tree == ROOT]:
        status, out = worker.build_tests()
        if status != 0:
            print(f"mutate: rebuilding {worker.build} after the run failed:\n{out[-3000:]}", file=sys.stderr)
            return 2

    # The scores, per folder and overall.
    folders = OrderedDict()
    for m in sorted(mutants, key=lambda m: m.path):
        if m in candidates or m.status == "equivalent":
            counts = folders.setdefault(os.path.dirname(m.path), defaultdict(int))
            counts[m.status] += 1
    total = defaultdict(int)
    print()
    print(f"{'folder':34} {'killed':>7} {'survived':>9} {'no build':>9} {'equiv':>6} {'score':>7}")

    def row(name, c):
        tested = c["killed"] + c["survived"]
        score = f"{100 * c['killed'] / tested:.0f} %" if tested else "-"
        print(f"{name:34} {c['killed']:7} {c['survived']:9} {c['did not build']:9} "
              f"{c['equivalent']:6} {score:>7}")
    for name, c in folders.items():
        row(name, c)
        for k, v in c.items():
            total[k] += v
    row("all", total)
    survivors = [m for m in candidates if m.status == "survived"]
    if survivors:
        print("\nsurvivors (a test should catch each, or mutation-equivalents.txt says why none can):")
        for m in survivors:
            print(f"  {m.path} | {m.change} | {m.line_text} |")
    print(f"\nmutate: {time.monotonic() - started:.0f} s")
    return 1 if args.fail_on_survivor and survivors else 0


if __name__ == "__main__":
    sys.exit(main())
