"""A working session over a long-lived single-page application: Dorrant, the
bare engine (bench/bare.c: the web view that Dorrant must have, nothing that
Dorrant adds, drawn the same way) and Chromium's app window, in rounds in one
namespace, the order turned by one each round.

Two pages (BENCH_SESSION_PAGE):
- feed (the default): a feed as real ones are built, on Preact and TanStack
  Virtual from the npm registry (bench/feed; run.sh installs them with
  npm ci): a virtualised list of about 40 posts that grows only as the user
  scrolls near its end, pictures loaded lazily at the size shown, at most
  three players with preload "none", one muted clip with motion playing
  while it is in view, relative times updated on the posts on screen.
- stress: 8 posts added every 2 s whether or not the user scrolls, 300 kept,
  75 players loading off screen, 300 times rewritten each second, pictures
  twice the size shown. Its figures are printed without budget lines.
Both have a WebSocket that pushes an update each second, an in-app navigation
(the History API) every two minutes and, halfway, a new document. The user
types into the composer and scrolls with real input (xdotool) four times a
minute. On the feed each scroll goes on until the page says that six more
posts were seen, so every client sees the same posts whatever its wheel step.

For each client: PSS and USS of the process tree and the web process's part
once a minute; CPU time from the page's first report to the end, of the tree
and of the X server over the same time; posts seen and clips played; the
frames (rAF callbacks per second, time beyond 16.7 ms per frame summed, gaps
over 50 ms, the longest gap) with the seconds the page was hidden or without
focus; the viewport; the rendering mode, the sandbox and the process list.

BENCH_SESSION_MINUTES sets the length (10; the smoke pass runs 0.25),
BENCH_SESSION_PAIRS the number of rounds (3). BENCH_PROFILE=1 samples each
WebKit client's UI, web and network processes with perf for a minute from
the session's tenth second and prints where their time goes. BENCH_SESSION_CLIENTS lists the
clients ("dorrant bare chromium"); a client with settings to try in its
environment is written "bare:BARE_CACHE_MODEL=viewer,BARE_MEMORY_LIMIT_MIB=512"
(bench/bare.c lists them; any variable passes to Dorrant likewise). Without Debian's chromium, or
with BENCH_CHROMIUM=0, Chromium is left out. As root Chromium runs without its
sandbox, which flatters it a little.
"""
import base64
import re
import hashlib
import json
import os
import shutil
import socket
import ssl
import statistics
import subprocess
import sys
import threading
import time

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import media_clips  # noqa: E402
from e2e_conftest import BINARY, HOST, wait_until  # noqa: E402
from measure import (BUILD, anonymous_dirty_kib, cpu_by_thread, cpu_seconds, descendants, kill_tree,  # noqa: E402
                     memory_kib, x_server)
from test_startup import CHROMIUM, chromium_command  # noqa: E402

MINUTES = float(os.environ.get("BENCH_SESSION_MINUTES", "10"))
ROUNDS = int(os.environ.get("BENCH_SESSION_PAIRS", "3"))
PAGE_NAME = os.environ.get("BENCH_SESSION_PAGE", "feed")
SOCKET_PORT = 9443
IMAGES = 24
HERE = os.path.dirname(os.path.abspath(__file__))
BARE = os.path.join(BUILD, "bench", "bench_bare")
FEED_MODULES = os.path.join(BUILD, "bench", "feed", "node_modules")
VIEWPORT = (1280, 820)
POSTS_PER_SCROLL = 6
STEP_S = 15.0
PROFILE = os.environ.get("BENCH_PROFILE") == "1" and shutil.which("perf")
CLIENTS = os.environ.get("BENCH_SESSION_CLIENTS", "dorrant bare chromium").split()


def base(client):
    """"bare:VAR=VALUE,..." -> "bare"."""
    return client.split(":", 1)[0]


def client_env(client):
    extra = client.split(":", 1)[1] if ":" in client else ""
    return dict(item.split("=", 1) for item in extra.split(",") if item)

STRESS_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Feed</title><style>
body{margin:0;font:14px sans-serif;background:#f3f4f6}
#composer{position:fixed;top:0;left:0;right:0;height:72px;z-index:2;background:#fff;
  border-bottom:1px solid #ccc;display:flex;align-items:center;gap:8px;padding:0 10px}
#compose{flex:1;height:48px;font:14px sans-serif}
#feed{padding:80px 10px 30px}
.post{background:#fff;margin:0 auto 10px;max-width:640px;padding:8px 12px;border-radius:6px}
.post header{font-weight:bold} .post time{color:#666;font-weight:normal;margin-left:8px}
.post img,.post video{width:480px;height:270px;display:block;background:#000}
.post footer span{margin-right:12px;color:#065f46}
#live{position:fixed;bottom:0;right:0;background:#e5e7eb;padding:2px 8px}
</style></head><body>
<div id="composer"><textarea id="compose" autofocus placeholder="What's new?"></textarea>
<button id="send">Post</button></div>
<div id="feed"></div><div id="live">connecting</div>
<script src="/frame-timing.js"></script>
<script src="/session-schedule.js"></script>
<script>
const report = data => fetch('/report', {method: 'POST',
  body: JSON.stringify(Object.assign({at: Date.now() / 1000}, data))});
const feed = document.getElementById('feed');
const compose = document.getElementById('compose');
let config = null, seq = 0;
// Frame timing and the report of the counters: bench/frame_timing.js; the session's schedule:
// bench/session_schedule.js; both loaded before this script.
const frames = frameTiming.counters;
frameTiming.track('posts', 'removed', 'played', 'failed');
const words = 'launch campaign reach audience schedule story reel caption engagement brand ' +
  'weekend coffee product update team thanks video photo new today'.split(' ');
const sentence = n => Array.from({length: n}, () => words[(Math.random() * words.length) | 0]).join(' ');

const viewer = new IntersectionObserver(entries => {
  for (const entry of entries) {
    const video = entry.target;
    if (entry.isIntersecting) video.play().then(() => frames.played++, () => {});
    else video.pause();
  }
}, {threshold: 0.5});

function post(text) {
  const n = ++seq;
  const article = document.createElement('article');
  article.className = 'post';
  article.dataset.born = Date.now();
  const header = document.createElement('header');
  header.textContent = 'Account ' + (n % 97);
  const stamp = document.createElement('time');
  header.appendChild(stamp);
  const body = document.createElement('p');
  body.textContent = text || sentence(12 + n % 20);
  article.append(header, body);
  if (n % 4 === 0) {
    const video = document.createElement('video');
    video.addEventListener('error', () => {
      frames.failed++;
      report({event: 'clip-error', post: n, code: video.error && video.error.code,
              message: video.error && video.error.message, unloading: video.dataset.unloading === '1',
              connected: video.isConnected, networkState: video.networkState, readyState: video.readyState,
              src: video.getAttribute('src'), currentSrc: video.currentSrc});
    });
    video.muted = true; video.loop = true; video.playsInline = true; video.preload = 'metadata';
    video.src = n % 8 === 0 ? '/media/vp9-opus.webm' : '/media/h264-main-aac.mp4';
    article.appendChild(video);
    viewer.observe(video);
  } else if (n % 2 === 0) {
    const image = document.createElement('img');
    // Every other picture is new to the cache, as in a feed of other people's photos.
    image.src = '/img/' + (n % @IMAGES@) + '.jpg' + (n % 6 === 2 ? '?p=' + n : '');
    image.alt = '';
    article.appendChild(image);
  }
  const footer = document.createElement('footer');
  for (const label of ['Like', 'Comment', 'Share']) {
    const span = document.createElement('span');
    span.textContent = label + ' ' + ((n * 7) % 50);
    footer.appendChild(span);
  }
  article.appendChild(footer);
  frames.posts++;
  return article;
}

function grow(count) {
  for (let i = 0; i < count; i++) feed.appendChild(post());
  // The feed keeps the latest 300 posts in the document.
  while (feed.children.length > 300) {
    const old = feed.firstElementChild;
    for (const video of old.querySelectorAll('video')) { viewer.unobserve(video); video.dataset.unloading = '1'; video.removeAttribute('src'); video.load(); }
    old.remove();
    frames.removed++;
  }
}

function section(name) {
  for (const video of feed.querySelectorAll('video')) { viewer.unobserve(video); video.dataset.unloading = '1'; video.removeAttribute('src'); video.load(); }
  feed.replaceChildren();
  document.title = 'Feed: ' + name;
  grow(30);
}

// Relative times on the posts, as feeds show them.
setInterval(() => {
  const now = Date.now();
  for (const stamp of feed.querySelectorAll('time'))
    stamp.textContent = Math.round((now - stamp.parentNode.parentNode.dataset.born) / 1000) + ' s';
}, 1000);

function live() {
  const socket = new WebSocket('wss://' + location.hostname + ':@PORT@/live');
  socket.onmessage = event => {
    const update = JSON.parse(event.data);
    document.getElementById('live').textContent = update.n + ' new';
    const first = feed.querySelector('.post footer span');
    if (first) first.textContent = 'Like ' + update.n;
  };
  socket.onclose = () => setTimeout(live, 1000);
}

compose.addEventListener('keydown', event => {
  if (event.key === 'Enter' && !event.shiftKey && compose.value.trim()) {
    event.preventDefault();
    feed.prepend(post(compose.value));
    compose.value = '';
  }
});
// A feed grows as it is scrolled, like any endless feed.
addEventListener('scroll', () => {
  if (innerHeight + scrollY > document.body.scrollHeight - 2000) grow(5);
}, {passive: true});

addEventListener('resize', () => report({event: 'viewport', width: innerWidth, height: innerHeight,
                                         ratio: devicePixelRatio}));

fetch('/config').then(r => r.json()).then(c => {
  config = c;
  section(location.pathname);
  live();
  setInterval(() => grow(@PER_TICK@), 2000);
  frameTiming.start(config.flushEveryMs);
  sessionSchedule.start(config, section, report);
  report({event: 'ready', search: location.search, chrome: outerHeight - innerHeight,
          hasLongTasks: frameTiming.hasLongTasks, userAgent: navigator.userAgent, width: innerWidth, height: innerHeight,
          ratio: devicePixelRatio});
});
</script></body></html>"""


class LiveSocket:
    """A WebSocket server that pushes a small update to every client once a second."""

    GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC11B65"

    def __init__(self, context, port):
        self.context = context
        self.server = socket.create_server(("127.0.0.1", port), reuse_port=False)
        self.server.settimeout(0.5)
        self.stopping = False
        self.connections = 0
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while not self.stopping:
            try:
                connection, _ = self.server.accept()
            except (socket.timeout, OSError):
                continue
            threading.Thread(target=self._serve, args=(connection,), daemon=True).start()

    def _serve(self, connection):
        try:
            connection.settimeout(10)
            stream = self.context.wrap_socket(connection, server_side=True)
            request = b""
            while b"\r\n\r\n" not in request:
                chunk = stream.recv(4096)
                if not chunk:
                    return
                request += chunk
            key = ""
            for line in request.decode("latin-1").split("\r\n"):
                name, _, value = line.partition(":")
                if name.strip().lower() == "sec-websocket-key":
                    key = value.strip()
            accept = base64.b64encode(hashlib.sha1((key + self.GUID).encode()).digest()).decode()
            stream.sendall(("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                            "Connection: Upgrade\r\nSec-WebSocket-Accept: %s\r\n\r\n" % accept).encode())
            self.connections += 1
            n = 0
            while not self.stopping:
                n += 1
                payload = json.dumps({"n": n, "at": time.time()}).encode()
                stream.sendall(bytes([0x81, len(payload)]) + payload)  # one text frame, < 126 bytes
                time.sleep(1.0)
        except (OSError, ssl.SSLError):
            pass
        finally:
            connection.close()

    def stop(self):
        self.stopping = True
        self.server.close()


def user_agent():
    """Dorrant's user agent, for the bare engine."""
    text = open(os.path.join(HERE, "..", "src", "config", "configuration_record.h")).read()
    start = text.index("kUserAgent")
    return "".join(re.findall(r'"([^"]*)"', text[start:text.index('";', start) + 1]))


def web_process(pid, client):
    """Whether pid is the client's web content process."""
    try:
        if base(client) in ("dorrant", "bare"):
            return open("/proc/%d/comm" % pid).read().strip().startswith("WebKitWebProces")
        return b"--type=renderer" in open("/proc/%d/cmdline" % pid, "rb").read()
    except OSError:
        return False


def sample(process, client):
    tree = descendants(process.pid)
    total = {"pss": 0, "uss": 0}
    web, footprint = 0, 0
    for pid in tree:
        memory = memory_kib(pid)
        total["pss"] += memory["pss"]
        total["uss"] += memory["uss"]
        if web_process(pid, client):
            web += memory["pss"]
            footprint += anonymous_dirty_kib(pid)
    return {"pss_mib": total["pss"] / 1024, "uss_mib": total["uss"] / 1024,
            "web_mib": web / 1024, "web_footprint_mib": footprint / 1024,
            "cpu_s": sum(cpu_seconds(pid) for pid in tree)}


def describe(process, client):
    """The client's processes (name, with Chromium's process type, and thread
    count), its sandbox and how it draws."""
    processes, compositors, flags, sandboxed = [], set(), set(), None
    for pid in descendants(process.pid):
        try:
            name = open("/proc/%d/comm" % pid).read().strip()
            # Chromium rewrites its command line as one string: split on spaces too.
            argv = open("/proc/%d/cmdline" % pid, "rb").read().decode(errors="replace").replace("\0", " ").split()
            tasks = os.listdir("/proc/%d/task" % pid)
            names = set()
            for task in tasks:
                try:
                    names.add(open("/proc/%d/task/%s/comm" % (pid, task)).read().strip())
                except OSError:
                    pass
        except OSError:
            continue
        threads = len(tasks)
        compositors.update(n for n in names if "omposit" in n or n.startswith("Viz"))
        kind = next((a.split("=", 1)[1] for a in argv if a.startswith("--type=")), None)
        processes.append("%s%s(%d)" % (name, "[%s]" % kind if kind else "", threads))
        if name == "bwrap":
            sandboxed = "on (bubblewrap)"
        if "--no-sandbox" in argv:
            sandboxed = "off (--no-sandbox, as root)"
        if kind == "gpu-process":
            flags.update(a for a in argv if a.startswith("--") and any(
                k in a for k in ("gl", "gpu", "angle", "vulkan", "compositing", "swiftshader"))
                and not a.startswith(("--field-trial", "--gpu-preferences", "--shared-files")))
    if base(client) == "chromium":
        sandboxed = sandboxed or "on"
        mode = "GPU process flags: %s; compositor threads: %s" % (" ".join(sorted(flags)) or "none",
                                                                  " ".join(sorted(compositors)) or "none")
    else:
        # Both WebKit clients choose by Dorrant's rule: compositing only with a render node.
        software = not any(n.startswith("renderD") for n in (os.listdir("/dev/dri") if os.path.isdir("/dev/dri")
                                                                 else []))
        mode = ("%s; compositor threads: %s" % (
            "no compositing (no render node: hardware acceleration policy never, DMA-BUF renderer off)"
            if software else "the engine's default compositing", " ".join(sorted(compositors)) or "none"))
        sandboxed = sandboxed or "off"
    return {"processes": " ".join(sorted(processes)), "sandbox": sandboxed, "mode": mode}


def profile(process, home):
    """perf on the UI, web and network processes, for a minute."""
    pids = [p for p in descendants(process.pid) if open("/proc/%d/comm" % p).read().strip() in (
        "dorrant", "bench_bare", "WebKitWebProces", "WebKitNetworkPr")]
    return subprocess.Popen(["perf", "record", "-q", "-F", "499", "-g", "-o", home + "/perf.data", "-p",
                             ",".join(map(str, pids)), "--", "sleep", "60"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def print_profile(client, data):
    for sort in ("comm,dso", "comm,dso,sym"):
        out = subprocess.run(["perf", "report", "-i", data, "--stdio", "--no-children", "--sort", sort,
                              "--percent-limit", "1.5", "-g", "none"], capture_output=True, text=True)
        lines = [line for line in out.stdout.splitlines() if line.strip() and not line.startswith("#")]
        print("\n== perf profile of %s's UI, web and network processes, by %s" % (client, sort))
        print("\n".join(lines[:30]) or "(no samples: %s)" % out.stderr.strip()[-300:])


class Input:
    """Types into the composer and scrolls the page with real X input."""

    def __init__(self, x, window, seen):
        self.x, self.window, self.seen = x, window, seen
        self.first = None  # posts on the first screen, read at the first scroll
        self.wheel_steps = 0  # down and up: the scrolling each client was given

    def act(self, step):
        x = self.x
        x.run("xdotool", "windowactivate", "--sync", str(self.window), check=False)
        _, _, width, height = x.geometry(self.window)
        x.run("xdotool", "mousemove", "--window", str(self.window), str(width // 3), str(height // 2))
        if self.seen is None:  # the stress page: ten wheel steps, whatever distance they cover
            x.run("xdotool", "click", "--repeat", "10", "--delay", "100", "5")
            self.wheel_steps += 10
        else:  # the feed: one step at a time until the page has seen six more posts
            if self.first is None:
                time.sleep(1.0)  # the first screen's report arrives
                self.first = self.seen()
            target = self.first + (step + 1) * POSTS_PER_SCROLL  # cumulative: no drift between clients
            for _ in range(200):
                x.run("xdotool", "click", "5")
                self.wheel_steps += 1
                time.sleep(0.08)
                if self.seen() >= target:
                    break
        if step % 3 == 0:
            x.run("xdotool", "click", "--repeat", "3", "--delay", "120", "4")
            self.wheel_steps += 3
        x.run("xdotool", "type", "--delay", "60", "session note %d, looking good" % step)
        x.run("xdotool", "key", "Return")


def match_viewport(x, window, standin, since, ready):
    """Resizes a window whose page's viewport differs from Dorrant's; the viewport at the end."""
    width, height = ready["width"], ready["height"]
    if (width, height) == VIEWPORT:
        return (width, height)
    _, _, outer_w, outer_h = x.geometry(window)
    x.run("xdotool", "windowsize", str(window), str(outer_w + VIEWPORT[0] - width),
          str(outer_h + VIEWPORT[1] - height))
    try:
        report = standin.wait_for_report(lambda r: r.get("event") == "viewport" and r.get("at", 0) >= since
                                         and (r["width"], r["height"]) == VIEWPORT, timeout=10)
        return (report["width"], report["height"])
    except AssertionError:
        last = standin.reports_matching(lambda r: r.get("event") == "viewport" and r.get("at", 0) >= since)
        return (last[-1]["width"], last[-1]["height"]) if last else (width, height)


def launch(client, env, home):
    url = "https://www.%s/" % HOST
    env = dict(env, **client_env(client))
    if base(client) == "dorrant":
        command = [BINARY]
    elif base(client) == "bare":
        command = [BARE, url, user_agent(), os.path.join(home, "bare-data")]
    else:
        command = chromium_command(url, home) + ["--window-size=%d,%d" % VIEWPORT,
                                                 "--autoplay-policy=no-user-gesture-required"]
    return subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run_client(client, dorrant, standin, x, home):
    os.makedirs(os.path.join(home, "runtime"), exist_ok=True)
    env = dorrant.env(HOME=home, XDG_CONFIG_HOME=home + "/.config",
                      XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache",
                      XDG_RUNTIME_DIR=home + "/runtime")
    start = time.time()
    history_ms = 120000 if MINUTES >= 4 else 20000
    flush_s = 10 if MINUTES >= 1 else 4
    # Halfway, but never in the same second as an in-app navigation.
    new_document_ms = int(MINUTES * 60000 / 2)
    if new_document_ms % history_ms == 0:
        new_document_ms += 5000

    def configure(at):
        # The page's clock starts at its first report, so that a slow start
        # costs no client its navigations; the second document reads it here.
        standin.serve("/config", json.dumps({"start": int(at * 1000), "historyEveryMs": history_ms,
                                             "newDocumentAtMs": new_document_ms,
                                             "flushEveryMs": flush_s * 1000, "socketPort": SOCKET_PORT}),
                      content_type="application/json")
    configure(start)
    load_before = os.getloadavg()[0]
    process = launch(client, env, home)
    xvfb = x_server()
    try:
        ready = standin.wait_for_report(lambda r: r.get("at", 0) >= start and (
            r.get("event") == "page-error" or r.get("event") == "ready" and "second" not in r.get("search", "")),
            timeout=60)
        assert ready["event"] == "ready", "the page failed in %s: %s" % (client, ready)
        window = wait_until(lambda: x.visible_windows(process.pid), timeout=20,
                            message="the client's window")[0]
        began = ready["at"]
        configure(began)
        viewport = match_viewport(x, window, standin, start, ready)

        def seen():
            return sum(r["add"] for r in standin.reports_matching(
                lambda r: r.get("event") == "seen" and r.get("at", 0) >= began))
        user = Input(x, window, seen if PAGE_NAME == "feed" else None)
        cpu_began = sample(process, client)["cpu_s"]
        x_began = cpu_seconds(xvfb) if xvfb else 0.0
        threads_began = cpu_by_thread(process.pid)
        interval = min(60.0, MINUTES * 60)
        rows, step, described, perf = [], 0, None, None
        for n in range(1, max(1, int(round(MINUTES * 60 / interval))) + 1):
            end = began + interval * n
            # The user acts every 15 s by the clock, however long an act takes,
            # so that every client gets the same acts.
            while began + STEP_S * step < end - 1:
                time.sleep(max(0.0, began + STEP_S * step - time.time()))
                user.act(step)
                step += 1
                if PROFILE and perf is None and base(client) != "chromium" and time.time() > began + 10:
                    perf = profile(process, home)
            time.sleep(max(0.0, end - time.time()))
            row = sample(process, client)
            row["minute"] = interval * n / 60
            row["cpu_s"] -= cpu_began
            row["x_cpu_s"] = (cpu_seconds(xvfb) if xvfb else 0.0) - x_began
            rows.append(row)
            if described is None:
                described = describe(process, client)
        threads_end = cpu_by_thread(process.pid)
        if perf:
            perf.wait()
            print_profile(client, home + "/perf.data")
        time.sleep(flush_s + 1)  # the page's last frame counts arrive
        # The page's counts come in periods of its own: those that end within the
        # session, scaled to the session's length.
        reports = [r for r in standin.reports_matching(lambda r: r.get("event") == "frames")
                   if began < r.get("at", 0) <= began + interval * len(rows) + 0.5]
        errors = standin.reports_matching(lambda r: r.get("event") == "clip-error" and r.get("at", 0) >= began)
        sections = ["%d at %.0f s" % (r["n"], r["at"] - began) for r in standin.reports_matching(
            lambda r: r.get("event") == "section" and r.get("at", 0) >= began)]
        second_document = ["at %.0f s" % (r["at"] - began) for r in standin.reports_matching(
            lambda r: r.get("event") == "ready" and "second" in r.get("search", "") and r.get("at", 0) >= began)]
    finally:
        kill_tree(process)
    shutil.rmtree(home, ignore_errors=True)
    seconds = interval * len(rows)
    covered = sum(r["at"] - r["from"] for r in reports) or seconds
    scaled = lambda name: sum(r.get(name, 0) for r in reports) * seconds / covered  # noqa: E731
    total = lambda name: sum(r.get(name, 0) for r in reports)  # noqa: E731
    threads = {key: value - threads_began.get(key, 0.0) for key, value in threads_end.items()}
    # Which minute the long frames fall in: a report counts in the minute it arrived.
    for i, row in enumerate(rows):
        part = [r for r in reports if began + interval * i < r["at"] <= began + interval * (i + 1) +
                (0.5 if i == len(rows) - 1 else 0)]
        row["over16_s"] = sum(r.get("over16", 0) for r in part) / 1000
        row["longest_ms"] = max([r.get("longest", 0) for r in part] or [0])
    return {"rows": rows, "viewport": viewport, "sections": sections, "second_document": second_document,
            "played": total("played"), "failed": total("failed"), "errors": errors,
            "posts": seen() if PAGE_NAME == "feed" else total("posts"), "wheel_steps": user.wheel_steps,
            "rafs_per_s": total("rafs") / covered, "over16_s": scaled("over16") / 1000,
            "over16_typing_s": scaled("over16Typing") / 1000, "over16_scrolling_s": scaled("over16Scrolling") / 1000,
            "gaps": scaled("gaps"), "longest_ms": max([r.get("longest", 0) for r in reports] or [0]),
            "hidden_s": scaled("hidden"), "unfocused_s": scaled("unfocused"), "covered_s": covered,
            "longtasks": total("longtasks") if any(r.get("hasLongTasks") for r in reports) else None,
            "threads": threads, "described": described or {}, "user_agent": ready.get("userAgent"), "load": (load_before, os.getloadavg()[0]),
            "cpu_s": rows[-1]["cpu_s"], "x_cpu_s": rows[-1]["x_cpu_s"], "pss_mib": rows[-1]["pss_mib"]}


def print_run(name, result):
    d = result["described"]
    print("\n== %s: %d posts %s, %d wheel steps, %d clips played, %d clip errors, in-app navigations: %s; "
          "new document: %s" % (
        name, result["posts"], "seen" if PAGE_NAME == "feed" else "added", result["wheel_steps"], result["played"],
        result["failed"],
        ", ".join(result["sections"]) or "none", ", ".join(result["second_document"]) or "NONE"))
    print("  viewport %dx%d; load average %.2f before, %.2f after" % (result["viewport"] + result["load"]))
    print("  drawing: %s; sandbox: %s" % (d.get("mode"), d.get("sandbox")))
    print("  processes (threads): %s" % d.get("processes"))
    print("     min   PSS MiB   USS MiB   web PSS MiB (share)   web footprint MiB   CPU s   X server CPU s"
          "   s beyond 16.7 ms   longest gap ms")
    for row in result["rows"]:
        share = row["web_mib"] / row["pss_mib"] if row["pss_mib"] else 0
        print("  %6.1f   %7.1f   %7.1f   %7.1f (%3.0f %%)   %7.1f             %6.1f   %6.1f           %6.2f   %6.0f" % (
            row["minute"], row["pss_mib"], row["uss_mib"], row["web_mib"], share * 100, row["web_footprint_mib"],
            row["cpu_s"],
            row["x_cpu_s"], row["over16_s"], row["longest_ms"]))
    print("  frames (over %.0f s of reports, scaled to the session): %.1f rAF/s, %.2f s beyond 16.7 ms "
          "(typing %.2f, scrolling %.2f, neither %.2f), "
          "%.0f gaps > 50 ms, longest %.0f ms; page hidden %.0f s, without focus %.0f s; long tasks %s" % (
              result["covered_s"], result["rafs_per_s"], result["over16_s"], result["over16_typing_s"],
              result["over16_scrolling_s"],
              result["over16_s"] - result["over16_typing_s"] - result["over16_scrolling_s"],
              result["gaps"], result["longest_ms"],
              result["hidden_s"], result["unfocused_s"],
              "n/a" if result["longtasks"] is None else result["longtasks"]))
    for error in result["errors"]:
        print("  clip error: %s" % json.dumps({k: v for k, v in error.items() if k != "_origin"}))
    print("  CPU by process and thread (s):")
    for (process_name, thread_name), seconds in sorted(result["threads"].items(), key=lambda kv: -kv[1])[:10]:
        print("    %-18s %-22s %6.1f" % (process_name, thread_name, seconds))


FIGURES = [("CPU s (tree + X server)", lambda r: r["cpu_s"] + r["x_cpu_s"]),
           ("CPU s (tree)", lambda r: r["cpu_s"]), ("X server CPU s", lambda r: r["x_cpu_s"]),
           ("PSS MiB at the last minute", lambda r: r["pss_mib"]),
           ("s beyond 16.7 ms", lambda r: r["over16_s"]),
           ("  of which typing", lambda r: r["over16_typing_s"]),
           ("  of which scrolling", lambda r: r["over16_scrolling_s"]),
           ("rAF callbacks per s", lambda r: r["rafs_per_s"]),
           ("gaps > 50 ms", lambda r: r["gaps"]), ("longest gap ms", lambda r: r["longest_ms"]),
           ("posts", lambda r: r["posts"]), ("wheel steps", lambda r: r["wheel_steps"]),
           ("clips played", lambda r: r["played"]),
           ("clip errors", lambda r: r["failed"])]

# (figure, against, at most): the feed's budget.
BUDGET = [("CPU s (tree + X server)", "bare", 1.05), ("PSS MiB at the last minute", "bare", 1.05),
          ("s beyond 16.7 ms", "bare", 1.05),
          ("CPU s (tree + X server)", "chromium", 1.0), ("PSS MiB at the last minute", "chromium", 0.7),
          ("s beyond 16.7 ms", "chromium", 1.0)]


def ratio(mine, theirs):
    if theirs == 0:
        return 1.0 if mine == 0 else float("inf")
    return mine / theirs


def spread(values):
    values = sorted(values)
    return "%9.2f (%.2f .. %.2f)" % (statistics.median(values), values[0], values[-1])


def serve_feed(standin, media):
    if not os.path.exists(os.path.join(FEED_MODULES, "preact", "package.json")):
        pytest.fail("the feed page's libraries are missing from %s: bench/run.sh installs them with "
                    "npm ci from bench/feed/package-lock.json (is the npm registry reachable?)" % FEED_MODULES,
                    pytrace=False)
    for directory, _, files in os.walk(FEED_MODULES):
        for name in files:
            if name.endswith((".js", ".mjs")):
                path = os.path.join(directory, name)
                with open(path, "rb") as f:
                    standin.serve("/node_modules/" + os.path.relpath(path, FEED_MODULES), f.read(),
                                  content_type="text/javascript", headers={"Cache-Control": "public, max-age=3600"})
    with open(os.path.join(HERE, "feed", "feed.js"), "rb") as f:
        standin.serve("/feed.js", f.read(), content_type="text/javascript")
    with open(os.path.join(HERE, "feed", "index.html"), "rb") as f:
        page = f.read()
    # Clips with motion, as people film them; made once and kept in the build directory.
    for name, codec in (("feed-clip-h264.mp4", ["-c:v", "libx264", "-preset", "veryfast", "-profile:v", "main",
                                               "-pix_fmt", "yuv420p", "-b:v", "1M", "-movflags", "+faststart"]),
                        ("feed-clip-vp9.webm", ["-c:v", "libvpx-vp9", "-b:v", "800k", "-deadline", "realtime",
                                               "-cpu-used", "8"])):
        path = os.path.join(media, name)
        if not os.path.exists(path):
            part = path + ".part" + os.path.splitext(name)[1]
            subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc2=size=640x360:rate=30:duration=8"] + codec + ["-an", part],
                           check=True, timeout=300)
            os.rename(part, path)
        with open(path, "rb") as f:
            standin.serve("/media/" + name, f.read(), content_type=media_clips.CONTENT_TYPES[os.path.splitext(name)[1]],
                          ranges=True, headers={"Cache-Control": "public, max-age=3600"})
    return page, (480, 270)


def serve_images(standin, media, size):
    images = os.path.join(media, "feed-images-%dx%d" % size)
    if not os.path.exists(os.path.join(images, "%d.jpg" % (IMAGES - 1))):
        os.makedirs(images, exist_ok=True)
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=%dx%d:rate=1" % size, "-frames:v", str(IMAGES), "-start_number", "0",
                        os.path.join(images, "%d.jpg")], check=True, timeout=120)
    for i in range(IMAGES):
        with open(os.path.join(images, "%d.jpg" % i), "rb") as f:
            standin.serve("/img/%d.jpg" % i, f.read(), content_type="image/jpeg",
                          headers={"Cache-Control": "public, max-age=3600"})


def test_working_session(dorrant, standin, x, tmp_path):
    assert PAGE_NAME in ("feed", "stress"), "BENCH_SESSION_PAGE is feed or stress"
    media = os.path.join(BUILD, "bench", "media")
    os.makedirs(media, exist_ok=True)
    if PAGE_NAME == "feed":
        page, size = serve_feed(standin, media)
    else:
        for name in ("h264-main-aac.mp4", "vp9-opus.webm"):
            media_clips.serve(standin, media, name)
            standin.pages[(None, "/media/" + name)].headers["Cache-Control"] = "public, max-age=3600"
        page = (STRESS_PAGE.replace("@IMAGES@", str(IMAGES)).replace("@PORT@", str(SOCKET_PORT))
                .replace("@PER_TICK@", "8"))
        size = (960, 540)
    serve_images(standin, media, size)
    for script in ("frame_timing.js", "session_schedule.js"):
        with open(os.path.join(HERE, script), "rb") as f:
            standin.serve("/" + script.replace("_", "-"), f.read(), content_type="text/javascript")
    for path in ("/",) + tuple("/section/%d" % n for n in range(1, 12)):
        standin.serve(path, page)
    live = LiveSocket(standin.context, SOCKET_PORT)
    clients = [c for c in CLIENTS if base(c) != "chromium" or CHROMIUM]
    results = {client: [] for client in clients}
    load = [os.getloadavg()]
    print("\n== %s page, %.1f minutes, %d rounds; load average (1, 5, 15 min) before: %.2f %.2f %.2f" % (
        (PAGE_NAME, MINUTES, ROUNDS) + load[0]))
    try:
        for i in range(ROUNDS):
            turn = i % len(clients)
            for client in clients[turn:] + clients[:turn]:
                result = run_client(client, dorrant, standin, x,
                                    str(tmp_path / ("%s-%d-%d" % (base(client), clients.index(client), i))))
                results[client].append(result)
                print_run("%s (round %d)" % (client, i + 1), result)
    finally:
        live.stop()
    load.append(os.getloadavg())
    for client in clients:
        for result in results[client]:
            assert result["rows"], "no figures for " + client
            assert result["posts"] > 0, client + "'s page never reported"
    viewports = {tuple(r["viewport"]) for c in clients for r in results[c]}
    print("\n== %s page: medians over %d rounds (min .. max); load average after: %.2f %.2f %.2f" % (
        (PAGE_NAME, ROUNDS) + load[1]))
    print("  %-28s" % "" + "".join("%26s" % c for c in clients))
    for figure, value in FIGURES:
        print("  %-28s" % figure + "".join("%26s" % spread([value(r) for r in results[c]]) for c in clients))
    print("  viewports: %s" % ", ".join("%dx%d" % v for v in sorted(viewports)))
    assert viewports == {VIEWPORT}, "the clients' viewports differ: %r" % viewports
    agents = {r["user_agent"] for c in clients if base(c) != "chromium" for r in results[c]}
    assert len(agents) == 1, "the WebKit clients' user agents differ: %r" % agents
    if PAGE_NAME != "feed" or "dorrant" not in results:
        return
    posts = {c: [r["posts"] for r in results[c]] for c in clients}
    print("  posts seen per run: %s" % "; ".join("%s %s" % (c, posts[c]) for c in clients))
    print("\n== budget (feed page): Dorrant against the bare engine and, as the aim, against Chromium")
    for figure, against, limit in BUDGET:
        if against not in results:
            print("  %-28s <= %.2f x %-8s: (no %s)" % (figure, limit, against, against))
            continue
        value = dict(FIGURES)[figure]
        per_round = [ratio(value(d), value(o)) for d, o in zip(results["dorrant"], results[against])]
        middle = statistics.median(per_round)
        print("  %-28s <= %.2f x %-8s: median %.3f %s; per round %s" % (
            figure, limit, against, middle, "OK" if middle <= limit else "OVER",
            " ".join("%.3f %s" % (r, "OK" if r <= limit else "OVER") for r in per_round)))
    if not CHROMIUM:
        print("  (no Chromium comparison: bench/run.sh setup installs it, or BENCH_CHROMIUM was 0)")
