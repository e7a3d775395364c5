"""Video playback: 720p30 and 1080p30 H.264 and 1080p30 VP9 clips, muted,
played from the local stand-in by Dorrant and by Chromium's app window, in
pairs (A B / B A, one namespace). The load average is printed before and
after: on a busy machine the figures say little.

For each run: the CPU time of the whole process tree (user and system, all
processes and threads, the web and GPU processes included) per second of
playback, counted from one second into the clip to its end, and the dropped
frames that the page reads from video.getVideoPlaybackQuality() at the end.
WebKitGTK's own counters stay at 0 when the page is drawn without
compositing (no GPU), and so does requestVideoFrameCallback (printed where
the engine fires it), so the frames that reached the screen are counted from
screen grabs of the video's area, in runs of their own: paced at three times
the clip's rate, the rate reached printed, and a run refused when it falls
under twice the clip's rate. The X server's CPU per second of playback is
printed beside each client's. Where the time goes: the CPU time by process
and thread name, summed over each client's runs.

BENCH_PLAYBACK_SECONDS sets the clips' length (20; the smoke pass uses 3),
BENCH_PAIRS the number of pairs (3), BENCH_PLAYBACK_FORMATS the clips
(h264-720p h264-1080p vp9-1080p; the smoke pass plays h264-1080p),
BENCH_PLAYBACK_CLIENTS the clients ("dorrant chromium"; "dorrant bare" sets
Dorrant against the bare engine of the session benchmark). BENCH_PROFILE=1 also samples Dorrant's
web process with perf during its first run and prints where its time goes, by
library and by function. Without Debian's chromium, or with
BENCH_CHROMIUM=0, only Dorrant runs. The clips are made once with ffmpeg and
kept in the build directory (bench/media).
"""
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import media_clips  # noqa: E402
from e2e_conftest import BINARY, HOST  # noqa: E402
from measure import BUILD, cpu_by_thread, cpu_seconds, descendant_named, kill_tree, median, summary, x_server  # noqa: E402
from test_session import BARE, user_agent  # noqa: E402
from test_startup import CHROMIUM, chromium_command  # noqa: E402

SECONDS = int(os.environ.get("BENCH_PLAYBACK_SECONDS", "20"))
PROFILE = os.environ.get("BENCH_PROFILE") == "1" and shutil.which("perf")
PAIRS = int(os.environ.get("BENCH_PAIRS", "3"))
FORMATS = os.environ.get("BENCH_PLAYBACK_FORMATS", "h264-720p h264-1080p vp9-1080p").split()
CLIENTS = os.environ.get("BENCH_PLAYBACK_CLIENTS", "dorrant chromium").split()
RATE = 30
# Set by run.sh --smoke: one short pass that shows the benchmark still runs.
SMOKE = os.environ.get("BENCH_SMOKE") == "1"
GRAB_RATE = 3 * RATE
COUNT_FRAMES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "count_frames.py")

PAGE = """<!doctype html><html><head><title>playback</title></head>
<body style="margin:0;background:#000">
<video id="v" src="/clip" autoplay muted style="width:960px;height:540px"></video>
<script>
const v = document.getElementById('v');
const report = data => fetch('/report', {method: 'POST', body: JSON.stringify(data)});
const quality = () => { const q = v.getVideoPlaybackQuality();
  return {total: q.totalVideoFrames, dropped: q.droppedVideoFrames}; };
// The frames that the engine says it presented.
let started = false, presented = 0;
if ('requestVideoFrameCallback' in v) {
  const count = () => { if (started) presented++; v.requestVideoFrameCallback(count); };
  v.requestVideoFrameCallback(count);
} else {
  presented = null;
}
v.addEventListener('timeupdate', () => {
  if (!started && v.currentTime >= 1.0) {
    started = true;
    report(Object.assign({event: 'start', at: v.currentTime}, quality()));
  }
});
v.addEventListener('ended', () =>
  report(Object.assign({event: 'ended', at: v.currentTime, presented}, quality())));
v.addEventListener('error', () => report({event: 'error', error: v.error && v.error.message}));
</script></body></html>"""


# name: (picture size, container, encoder arguments): moving and grainy like
# camera video, at the rates a social network serves.
CLIPS = {
    "h264-720p": ((1280, 720), "mp4", ["-c:v", "libx264", "-preset", "veryfast", "-profile:v", "high",
                                       "-level", "3.1", "-pix_fmt", "yuv420p", "-b:v", "3M", "-maxrate", "4M",
                                       "-bufsize", "6M", "-g", "60", "-c:a", "aac", "-b:a", "128k",
                                       "-movflags", "+faststart"]),
    "h264-1080p": ((1920, 1080), "mp4", ["-c:v", "libx264", "-preset", "veryfast", "-profile:v", "high",
                                         "-level", "4.0", "-pix_fmt", "yuv420p", "-b:v", "6M", "-maxrate", "8M",
                                         "-bufsize", "12M", "-g", "60", "-c:a", "aac", "-b:a", "128k",
                                         "-movflags", "+faststart"]),
    "vp9-1080p": ((1920, 1080), "webm", ["-c:v", "libvpx-vp9", "-b:v", "4M", "-deadline", "realtime",
                                         "-cpu-used", "8", "-row-mt", "1", "-g", "60", "-pix_fmt", "yuv420p",
                                         "-c:a", "libopus", "-b:a", "96k"]),
}


def make_clip(seconds, name):
    size, container, encoder = CLIPS[name]
    directory = os.path.join(BUILD, "bench", "media")
    path = os.path.join(directory, "playback-%s-%ds.%s" % (name, seconds, container))
    if not os.path.exists(path):
        os.makedirs(directory, exist_ok=True)
        picture = ("testsrc2=size=%dx%d:rate=%d:duration=%d,noise=alls=8:allf=t" % (size + (RATE, seconds)))
        part = path + ".part." + container
        subprocess.run(
            ["ffmpeg", "-nostdin", "-loglevel", "error", "-y",
             "-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", media_clips.tone(seconds)] + encoder +
            ["-t", str(seconds), part], check=True)
        os.rename(part, path)
    return path, "video/" + container


def summary3(values):
    values = sorted(values)
    return "median %.3f (min %.3f, max %.3f, n=%d)" % (median(values), values[0], values[-1], len(values))


def web_process(pid):
    return descendant_named(pid, "WebKitWebProces")


def print_profile(data):
    for sort in ("dso", "dso,sym"):
        out = subprocess.run(["perf", "report", "-i", data, "--stdio", "--no-children", "--sort", sort,
                              "--percent-limit", "1.5", "-g", "none"],
                             capture_output=True, text=True)
        lines = [line for line in out.stdout.splitlines() if line.strip() and not line.startswith("#")]
        print("\n== perf profile of the web process, by %s" % sort)
        print("\n".join(lines) or "(no samples: %s)" % out.stderr.strip()[-300:])


def frames_shown(x, pid, seconds):
    """Frames per second that the screen showed in the video's area, sampled
    inside the picture (clear of any title bar a client draws itself)."""
    windows = x.visible_windows(pid)
    left, top, _, _ = x.geometry(windows[0])
    out = subprocess.run(["/usr/bin/python3", COUNT_FRAMES, str(left + 320), str(top + 180), "320", "180",
                          str(seconds), str(GRAB_RATE)], env=x.env, capture_output=True, text=True,
                         check=True).stdout
    grabs, seen, elapsed = out.split()
    return {"shown_fps": int(seen) / float(elapsed), "grabs_per_s": int(grabs) / float(elapsed)}



def run_once(dorrant, standin, client, home, profile=None, x=None):
    os.makedirs(os.path.join(home, "runtime"), exist_ok=True)
    env = dorrant.env(HOME=home, XDG_CONFIG_HOME=home + "/.config",
                      XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache",
                      XDG_RUNTIME_DIR=home + "/runtime")
    with standin.lock:
        standin.reports.clear()  # a run reads only its own reports
    if client == "dorrant":
        process = subprocess.Popen([BINARY], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
    elif client == "bare":
        process = subprocess.Popen([BARE, "https://www.%s/" % HOST, user_agent(), home + "/bare-data"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    else:
        command = chromium_command("https://www.%s/" % HOST, home)
        command += ["--window-size=1280,820", "--autoplay-policy=no-user-gesture-required"]
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
    try:
        started = standin.wait_for_report(lambda r: r.get("event") in ("start", "error"),
                                          timeout=60)
        if started["event"] == "error":
            raise AssertionError("%s could not play the clip: %s" % (client, started["error"]))
        if x is not None:  # a run that only watches the screen, with no CPU figures
            return frames_shown(x, process.pid, max(1.0, SECONDS - 3.0))
        xvfb = x_server()
        x_before = cpu_seconds(xvfb) if xvfb else 0.0
        before = cpu_by_thread(process.pid)
        perf = None
        if profile:
            perf = subprocess.Popen(["perf", "record", "-q", "-F", "499", "-g", "-o", profile,
                                     "-p", str(web_process(process.pid)), "--", "sleep",
                                     str(max(1, min(10, SECONDS - 3)))],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        ended = standin.wait_for_report(lambda r: r.get("event") == "ended",
                                        timeout=SECONDS * 4 + 60)
        after = cpu_by_thread(process.pid)
        x_after = cpu_seconds(xvfb) if xvfb else 0.0
        if perf and perf.wait() != 0:
            print("perf record failed:", perf.stderr.read()[-300:])
    finally:
        kill_tree(process)
        shutil.rmtree(home, ignore_errors=True)
    # A thread that ended in between counts in its process's CPU no more: its
    # time is lost to both snapshots alike, so only growth counts.
    spent = {key: max(0.0, value - before.get(key, 0.0)) for key, value in after.items()}
    played = ended["at"] - started["at"]
    return {"cpu_per_s": sum(spent.values()) / played, "played_s": played,
            "x_cpu_per_s": (x_after - x_before) / played,
            "dropped": ended["dropped"] - started["dropped"],
            "decoded": ended["total"] - started["total"],
            "presented": ended["presented"], "expected": round(played * 30), "by_thread": spent}


def play_format(dorrant, standin, x, tmp_path, name, clients):
    clip, content_type = make_clip(SECONDS, name)
    with open(clip, "rb") as f:
        standin.serve("/clip", f.read(), content_type=content_type, ranges=True)
    results = {client: [] for client in clients}
    shown = {client: [] for client in clients}
    ratios = []
    for i in range(PAIRS):
        order = clients if i % 2 == 0 else list(reversed(clients))
        pair = {}
        for client in order:
            profile = (str(tmp_path / ("perf-%s.data" % name)) if PROFILE and client == "dorrant" and i == 0
                       else None)
            pair[client] = run_once(dorrant, standin, client, str(tmp_path / ("h%d%s" % (i, client))), profile)
            results[client].append(pair[client])
        # Then what the screen showed, in runs of their own: grabbing the
        # screen costs CPU, which the runs above must not share.
        for client in order:
            grabbed = run_once(dorrant, standin, client, str(tmp_path / ("s%d%s" % (i, client))), x=x)
            if grabbed["grabs_per_s"] < 2 * RATE:
                why = ("%s's screen grabs reached %.1f a second, under twice the clip's %d (a busy X server)"
                       % (client, grabbed["grabs_per_s"], RATE))
                # The short pass only shows that the benchmark still runs.
                assert SMOKE, "refused: " + why
                print("== frames shown not counted (smoke pass): " + why)
            shown[client].append(grabbed)
        others = [c for c in clients if c != "dorrant"]
        if "dorrant" in pair and others:
            ratios.append(pair["dorrant"]["cpu_per_s"] / pair[others[0]]["cpu_per_s"])
    return results, shown, ratios


def print_format(name, clients, results, shown, ratios):
    print("\n== playback of a %d s %s clip (muted), %d pairs (ABBA)" % (SECONDS, name, PAIRS))
    for client in clients:
        runs = results[client]
        print("%-9s CPU s per s of playback %s; X server %s" % (
            client, summary3([r["cpu_per_s"] for r in runs]), summary3([r["x_cpu_per_s"] for r in runs])))
        print("%-9s frames shown per s (screen grabs at %s a s; the clip has %d): %s" % (
            client, summary([r["grabs_per_s"] for r in shown[client]]), RATE,
            summary([r["shown_fps"] for r in shown[client]])))
        print("%-9s dropped frames (the engine's count) %s" % (client, summary([r["dropped"] for r in runs])))
        presented = [r["presented"] for r in runs]
        print("%-9s requestVideoFrameCallback frames per s: %s" % (client, (
            "not offered" if any(p is None for p in presented) else
            "never fired" if not any(presented) else
            summary([r["presented"] / r["played_s"] for r in runs]))))
    if ratios:
        print("CPU ratio dorrant/%s median %.3f (per pair: %s)" % (
            [c for c in clients if c != "dorrant"][0], median(ratios), " ".join("%.2f" % r for r in ratios)))
    for client in clients:
        totals = {}
        for r in results[client]:
            for key, value in r["by_thread"].items():
                totals[key] = totals.get(key, 0.0) + value
        played = sum(r["played_s"] for r in results[client])
        print("  where %s's CPU goes (CPU s per s of playback, by process and thread)" % client)
        for (process_name, thread_name), value in sorted(totals.items(), key=lambda kv: -kv[1])[:10]:
            print("    %-18s %-20s %.3f" % (process_name, thread_name, value / played))


def test_playback(dorrant, standin, x, tmp_path):
    standin.serve("/", PAGE)
    clients = [c for c in CLIENTS if c != "chromium" or CHROMIUM]
    load = [os.getloadavg()]
    print("\n== playback, load average (1, 5, 15 min) before: %.2f %.2f %.2f" % load[0])
    figures = {}
    for name in FORMATS:
        figures[name] = play_format(dorrant, standin, x, tmp_path, name, clients)
        print_format(name, clients, *figures[name])
    load.append(os.getloadavg())
    print("\n== playback, load average after: %.2f %.2f %.2f%s" % (load[1] + (
        "  (busy: the figures are not those of a quiet machine)" if max(load[0][0], load[1][0]) > 2 else "",)))
    print("\n== playback table: CPU s per s of playback (tree; X server), frames shown per s, medians")
    print("  %-11s" % "clip" + "".join("%36s" % c for c in clients))
    for name in FORMATS:
        results, shown, _ = figures[name]
        print("  %-11s" % name + "".join("%36s" % ("%.3f; %.3f, %.1f fps" % (
            median([r["cpu_per_s"] for r in results[c]]), median([r["x_cpu_per_s"] for r in results[c]]),
            median([r["shown_fps"] for r in shown[c]]))) for c in clients))
    if "chromium" in clients and "dorrant" in clients and "h264-1080p" in figures:
        results, shown, ratios = figures["h264-1080p"]
        fps = {c: median([r["shown_fps"] for r in shown[c]]) for c in clients}
        print("\n== budget (1080p30 H.264)")
        print("  frames shown per s >= 0.95 x chromium's: %.1f vs %.1f (%.3f) %s" % (
            fps["dorrant"], fps["chromium"], fps["dorrant"] / fps["chromium"],
            "OK" if fps["dorrant"] >= 0.95 * fps["chromium"] else "OVER"))
        print("  CPU per s of playback <= 1.00 x chromium's: %.3f %s" % (
            median(ratios), "OK" if median(ratios) <= 1.0 else "OVER"))
    elif "chromium" not in clients:
        print("(no Chromium comparison: bench/run.sh setup installs it, or BENCH_CHROMIUM was 0)")
    if PROFILE:
        for name in FORMATS:
            print_profile(str(tmp_path / ("perf-%s.data" % name)))
    print(json.dumps({name: {c: [{k: v for k, v in r.items() if k != "by_thread"} for r in figures[name][0][c]]
                             for c in clients} for name in FORMATS}))
