"""A working session: Dorrant and Chromium's app window over the same long-lived
single-page application, in pairs in one namespace (A B, then B A).

The stand-in page behaves like a social-media application: an endless feed
that adds and removes a few thousand elements a minute, with images and short
H.264 and VP9 clips that play while they are in view; timers, and a WebSocket
that pushes a small update every second; a navigation within the application
(the History API) every two minutes, and once, halfway, a new document. The
session types into the page's composer and scrolls the feed with real input
(xdotool), a few times a minute.

For each client, once a minute: PSS and USS of the whole process tree, the web
process's part of the PSS (WebKit's web process; Chromium's renderers), the
CPU time so far, and the page's long frames: requestAnimationFrame gaps over
50 ms, which both engines report the same way, and the long tasks that
PerformanceObserver reports where the engine has them (Chromium has; WebKitGTK
2.50 does not). At the end: the CPU time of the whole session, and the budget
lines.

BENCH_SESSION_MINUTES sets the length (10; the smoke pass runs 1),
BENCH_SESSION_PAIRS the number of pairs (1). Without Debian's chromium, or with
BENCH_CHROMIUM=0, only Dorrant runs. As root Chromium runs without its
sandbox, which flatters it a little.
"""
import base64
import hashlib
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import media_clips  # noqa: E402
from e2e_conftest import BINARY, HOST, wait_until  # noqa: E402
from measure import BUILD, cpu_by_thread, cpu_seconds, descendants, kill_tree, memory_kib  # noqa: E402
from test_startup import CHROMIUM, chromium_command  # noqa: E402

MINUTES = float(os.environ.get("BENCH_SESSION_MINUTES", "10"))
PAIRS = int(os.environ.get("BENCH_SESSION_PAIRS", "1"))
SOCKET_PORT = 9443
IMAGES = 24

PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Feed</title><style>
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
<script>
const report = data => fetch('/report', {method: 'POST',
  body: JSON.stringify(Object.assign({at: Date.now() / 1000}, data))});
const feed = document.getElementById('feed');
const compose = document.getElementById('compose');
let config = null, seq = 0, frames = {gaps: 0, longtasks: 0, posts: 0, removed: 0, played: 0, failed: 0};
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
    video.addEventListener('error', () => frames.failed++);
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
    for (const video of old.querySelectorAll('video')) { viewer.unobserve(video); video.removeAttribute('src'); video.load(); }
    old.remove();
    frames.removed++;
  }
}

function section(name) {
  for (const video of feed.querySelectorAll('video')) { viewer.unobserve(video); video.removeAttribute('src'); video.load(); }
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

// Long frames: requestAnimationFrame gaps over 50 ms, and long tasks where the engine reports them.
let lastFrame = performance.now();
const tick = now => { if (now - lastFrame > 50) frames.gaps++; lastFrame = now; requestAnimationFrame(tick); };
requestAnimationFrame(tick);
const hasLongTasks = typeof PerformanceObserver !== 'undefined' &&
  (PerformanceObserver.supportedEntryTypes || []).includes('longtask');
if (hasLongTasks) new PerformanceObserver(list => { frames.longtasks += list.getEntries().length; })
  .observe({entryTypes: ['longtask']});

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

// The counters since the last report, every ten seconds and as the document goes.
function flush(final) {
  const data = JSON.stringify(Object.assign({event: 'frames', at: Date.now() / 1000, hasLongTasks, final},
                                           frames));
  frames = {gaps: 0, longtasks: 0, posts: 0, removed: 0, played: 0, failed: 0};
  if (final) navigator.sendBeacon('/report', data);
  else fetch('/report', {method: 'POST', body: data});
}
addEventListener('pagehide', () => flush(true));

fetch('/config').then(r => r.json()).then(c => {
  config = c;
  const elapsed = () => Date.now() - config.start;
  section(location.pathname);
  live();
  setInterval(() => grow(@PER_TICK@), 2000);
  setInterval(() => flush(false), 10000);
  let sections = Math.floor(elapsed() / config.historyEveryMs);
  setInterval(() => {
    const due = Math.floor(elapsed() / config.historyEveryMs);
    if (due > sections) {
      sections = due;
      history.pushState({}, '', '/section/' + due);
      section('/section/' + due);
      report({event: 'section', n: due});
    }
    if (!location.search.includes('second') && elapsed() > config.newDocumentAtMs)
      location.assign('/?second');
  }, 1000);
  report({event: 'ready', search: location.search, chrome: outerHeight - innerHeight,
          hasLongTasks});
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


def web_process(pid, client):
    """Whether pid is the client's web content process."""
    try:
        if client == "dorrant":
            return open("/proc/%d/comm" % pid).read().strip().startswith("WebKitWebProces")
        return b"--type=renderer" in open("/proc/%d/cmdline" % pid, "rb").read()
    except OSError:
        return False


def sample(process, client):
    tree = descendants(process.pid)
    total = {"pss": 0, "uss": 0}
    web = 0
    for pid in tree:
        memory = memory_kib(pid)
        total["pss"] += memory["pss"]
        total["uss"] += memory["uss"]
        if web_process(pid, client):
            web += memory["pss"]
    return {"pss_mib": total["pss"] / 1024, "uss_mib": total["uss"] / 1024,
            "web_mib": web / 1024, "cpu_s": sum(cpu_seconds(pid) for pid in tree)}


class Input:
    """Types into the composer and scrolls the feed with real X input."""

    def __init__(self, x, window):
        self.x, self.window = x, window

    def act(self, step):
        x = self.x
        x.run("xdotool", "windowactivate", "--sync", str(self.window), check=False)
        _, _, width, height = x.geometry(self.window)
        x.run("xdotool", "mousemove", "--window", str(self.window), str(width // 3), str(height // 2))
        x.run("xdotool", "click", "--repeat", "10", "--delay", "100", "5")
        if step % 3 == 0:
            x.run("xdotool", "click", "--repeat", "3", "--delay", "120", "4")
        x.run("xdotool", "type", "--delay", "60", "session note %d, looking good" % step)
        x.run("xdotool", "key", "Return")


def run_client(client, dorrant, standin, x, home, size):
    os.makedirs(os.path.join(home, "runtime"), exist_ok=True)
    env = dorrant.env(HOME=home, XDG_CONFIG_HOME=home + "/.config",
                      XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache",
                      XDG_RUNTIME_DIR=home + "/runtime")
    start = time.time()
    history_ms = 120000 if MINUTES >= 4 else 20000
    standin.serve("/config", json.dumps({"start": int(start * 1000), "historyEveryMs": history_ms,
                                         "newDocumentAtMs": int(MINUTES * 60000 / 2)}),
                  content_type="application/json")
    if client == "dorrant":
        process = subprocess.Popen([BINARY], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
    else:
        command = chromium_command("https://www.%s/" % HOST, home)
        if size:
            command.append("--window-size=%d,%d" % size)
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
    try:
        standin.wait_for_report(lambda r: r.get("event") == "ready" and r.get("at", 0) >= start
                                and "second" not in r.get("search", ""), timeout=60)
        window = wait_until(lambda: x.visible_windows(process.pid), timeout=20,
                            message="the client's window")[0]
        geometry = x.geometry(window)
        user = Input(x, window)
        rows = []
        step = 0
        began = time.time()
        for minute in range(1, int(MINUTES) + 1 if MINUTES >= 1 else 2):
            end = began + 60 * minute
            while time.time() < end - 1:
                user.act(step)
                step += 1
                time.sleep(max(0.0, min(15.0, end - 1 - time.time())))
            time.sleep(max(0.0, end - time.time()))
            row = sample(process, client)
            row["minute"] = minute
            rows.append(row)
        time.sleep(11)  # the page's last frame counts arrive
        reports = [r for r in standin.reports_matching(lambda r: r.get("event") == "frames")
                   if r.get("at", 0) >= began]
        for row in rows:
            window_end = began + 60 * row["minute"]
            row["gaps"] = sum(r["gaps"] for r in reports if r["at"] <= window_end + 10)
            row["longtasks"] = sum(r["longtasks"] for r in reports if r["at"] <= window_end + 10)
        sections = len(standin.reports_matching(
            lambda r: r.get("event") == "section" and r.get("at", 0) >= began))
        second_document = bool(standin.reports_matching(
            lambda r: r.get("event") == "ready" and "second" in r.get("search", "") and r.get("at", 0) >= began))
        played = sum(r["played"] for r in reports)
        failed = sum(r.get("failed", 0) for r in reports)
        posts = sum(r["posts"] for r in reports)
        has_long_tasks = any(r.get("hasLongTasks") for r in reports)
        threads = sorted(cpu_by_thread(process.pid).items(), key=lambda kv: -kv[1])[:8]
    finally:
        kill_tree(process)
    shutil.rmtree(home, ignore_errors=True)
    return {"rows": rows, "size": geometry[2:], "sections": sections, "played": played,
            "posts": posts, "failed": failed, "second_document": second_document,
            "has_long_tasks": has_long_tasks, "threads": threads}


def print_table(client, result):
    print("\n== %s: %d posts added, %d clips played (%d failed), %d in-app navigations, "
          "new document: %s" % (client, result["posts"], result["played"], result["failed"],
                                result["sections"],
             "yes" if result["second_document"] else "NO"))
    print("  min   PSS MiB   USS MiB   web PSS MiB (share)   CPU s   rAF gaps>50ms   long tasks")
    for row in result["rows"]:
        share = row["web_mib"] / row["pss_mib"] if row["pss_mib"] else 0
        print("  %3d   %7.1f   %7.1f   %7.1f (%3.0f %%)         %6.1f   %8d        %s" % (
            row["minute"], row["pss_mib"], row["uss_mib"], row["web_mib"], share * 100, row["cpu_s"],
            row["gaps"], row["longtasks"] if result["has_long_tasks"] else "n/a"))
    print("  CPU time for the session: %.1f s; where it went:" % result["rows"][-1]["cpu_s"])
    for (process_name, thread_name), seconds in result["threads"]:
        print("    %-18s %-22s %6.1f s" % (process_name, thread_name, seconds))


def test_working_session(dorrant, standin, x, tmp_path):
    media = os.path.join(BUILD, "bench", "media")
    for name in ("h264-main-aac.mp4", "vp9-opus.webm"):
        media_clips.serve(standin, media, name)
        path = standin.pages[(None, "/media/" + name)]
        path.headers["Cache-Control"] = "public, max-age=3600"
    images = os.path.join(media, "feed-images")
    if not os.path.exists(os.path.join(images, "%d.jpg" % (IMAGES - 1))):
        os.makedirs(images, exist_ok=True)
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=960x540:rate=1", "-frames:v", str(IMAGES), "-start_number", "0",
                        os.path.join(images, "%d.jpg")], check=True, timeout=120)
    for i in range(IMAGES):
        with open(os.path.join(images, "%d.jpg" % i), "rb") as f:
            standin.serve("/img/%d.jpg" % i, f.read(), content_type="image/jpeg",
                          headers={"Cache-Control": "public, max-age=3600"})
    page = (PAGE.replace("@IMAGES@", str(IMAGES)).replace("@PORT@", str(SOCKET_PORT))
            .replace("@PER_TICK@", "8"))
    for path in ("/", "/section/1", "/section/2", "/section/3", "/section/4", "/section/5"):
        standin.serve(path, page)
    live = LiveSocket(standin.context, SOCKET_PORT)
    clients = ["dorrant"] + (["chromium"] if CHROMIUM else [])
    results = {client: [] for client in clients}
    size = None
    try:
        for i in range(PAIRS):
            for client in (clients if i % 2 == 0 else list(reversed(clients))):
                result = run_client(client, dorrant, standin, x, str(tmp_path / ("%s%d" % (client, i))),
                                    size)
                if client == "dorrant":
                    size = tuple(result["size"])
                results[client].append(result)
                print_table("%s (pair %d)" % (client, i + 1), result)
    finally:
        live.stop()
    for client in clients:
        for result in results[client]:
            assert result["rows"], "no figures for " + client
            assert result["posts"] > 0, client + "'s page never reported"
    if not CHROMIUM:
        print("\n(no Chromium comparison: apt-get install chromium, or BENCH_CHROMIUM was 0)")
        return
    print("\n== budget (per pair, Dorrant against Chromium)")
    for d, c in zip(results["dorrant"], results["chromium"]):
        last_d, last_c = d["rows"][-1], c["rows"][-1]
        lines = [("PSS at the last minute", last_d["pss_mib"] / last_c["pss_mib"], 0.60, "x Chromium")]
        if len(d["rows"]) >= 3:
            growth = d["rows"][-1]["pss_mib"] / d["rows"][1]["pss_mib"] - 1
            lines.append(("PSS growth, minute 2 to last", growth, 0.10, ""))
        lines.append(("CPU time for the session", last_d["cpu_s"] / last_c["cpu_s"], 1.0, "x Chromium"))
        print("  %-30s <= %.2f %-11s: %.3f %s" % (lines[0][0], lines[0][2], lines[0][3], lines[0][1],
                                                  "OK" if lines[0][1] <= lines[0][2] else "OVER"))
        for figure, value, limit, unit in lines[1:]:
            print("  %-30s <= %.2f %-11s: %.3f %s" % (figure, limit, unit, value,
                                                      "OK" if value <= limit else "OVER"))
        gaps_d, gaps_c = last_d["gaps"], last_c["gaps"]
        print("  %-30s <= Chromium's   : %d vs %d %s" % ("rAF gaps over 50 ms", gaps_d, gaps_c,
                                                          "OK" if gaps_d <= gaps_c else "OVER"))
