"""Start-up and memory: Dorrant against the bare-WebKitGTK floor, paired A B / B A.

For each run: time from process start to the page's load signal at the server,
time to the window being mapped, and the PSS of the whole process tree one
second after the load. Dorrant's own stage timestamps come from its start-up
trace. Each client then starts a second time with the same profile: the warm
start, with the HTTP cache that the first start filled (the script is served
cacheable, as a service serves its static files; the document is not).

When Debian's chromium is installed (apt-get install chromium), each pair also
runs a Chromium --app window on the same page, with budget lines of its own for
load time and memory. As root Chromium must run without its sandbox, which
flatters it a little; BENCH_CHROMIUM=0 leaves it out.
"""
import os
import re
import shutil
import subprocess
import time

from e2e_conftest import BINARY, HOST
from measure import FLOOR, PAIRS, kill_tree, median, pss_kib, summary, wait_mapped

CHROMIUM = shutil.which("chromium") if os.environ.get("BENCH_CHROMIUM", "1") != "0" else None


def chromium_command(url, home):
    command = [CHROMIUM, "--app=" + url, "--user-data-dir=" + os.path.join(home, "chromium"),
               "--no-first-run", "--no-default-browser-check", "--disable-sync",
               "--disable-component-update", "--disable-background-networking",
               "--password-store=basic",
               # The stand-in's certificate comes from the harness's throw-away CA,
               # which Chromium's own certificate store does not know.
               "--ignore-certificate-errors"]
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    return command

SCRIPT = "\n".join("function f%d(a){let s=0;for(let i=0;i<a;i++)s+=i*%d;return s+%d;}" % (i, i, i)
                   for i in range(3300))  # about 200 KB
ROWS = "".join("<tr><td class='c'>row %d</td><td><span>%d</span></td><td><a href='#'>x</a></td></tr>"
               % (i, i * 7) for i in range(100))
PAGE = """<!doctype html><html><head><title>reference</title><style>
body{font:14px sans-serif;margin:0} table{border-collapse:collapse;width:100%%}
td{border:1px solid #ccc;padding:2px 6px} .c{color:#059669} tr:nth-child(odd){background:#f4f4f4}
</style><script src="/app.js"></script></head><body><h1>Reference</h1><table>%s</table>
<script>addEventListener('load', () => { document.body.offsetHeight;
  fetch('/loaded', {method: 'POST', body: String(f10(10))}); });</script></body></html>""" % ROWS


def run_once(dorrant, standin, x, client, home, keep_home=False):
    os.makedirs(os.path.join(home, "runtime"), exist_ok=True)
    env = dorrant.env(HOME=home, XDG_CONFIG_HOME=home + "/.config",
                      XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache",
                      XDG_RUNTIME_DIR=home + "/runtime")
    t0 = time.monotonic_ns()
    if client == "dorrant":
        env["CASEMENT_TRACE_T0"] = str(t0)
        process = subprocess.Popen([BINARY], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, text=True)
    elif client == "chromium":
        process = subprocess.Popen(chromium_command("https://www.%s/" % HOST, home), env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    else:
        process = subprocess.Popen([FLOOR, "https://www.%s/" % HOST], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mapped = wait_mapped(env, process.pid)
    loaded = standin.wait_for_request(
        lambda r: r.path == "/loaded" and r.time * 1e9 > t0, timeout=30).time
    time.sleep(1.0)
    pss = pss_kib(process.pid)
    kill_tree(process)
    trace = {}
    if client == "dorrant":
        for line in process.stderr.read().splitlines():
            m = re.match(r"casement-trace: (\S+(?: \S+)?) ([\d.]+)$", line)
            if m:
                trace.setdefault(m.group(1), float(m.group(2)))
    if not keep_home:
        shutil.rmtree(home, ignore_errors=True)
    fetched_script = any(r.path == "/app.js" and r.time * 1e9 > t0 for r in list(standin.requests))
    return {"load_ms": (loaded * 1e9 - t0) / 1e6, "fetched_script": fetched_script,
            "mapped_ms": (mapped - t0) / 1e6 if mapped else float("nan"),
            "pss_mib": pss / 1024.0, "trace": trace}


def test_startup_and_memory(dorrant, standin, x, tmp_path):
    standin.serve("/", PAGE)
    standin.serve("/app.js", SCRIPT, content_type="application/javascript",
                  headers={"Cache-Control": "public, max-age=3600"})
    standin.serve("/loaded", "ok", content_type="text/plain")
    results = {"dorrant": [], "floor": [], "chromium": []}
    warm = {"dorrant": [], "floor": [], "chromium": []}
    warm_ratios = {"load_ms": [], "mapped_ms": []}
    ratios = {"load_ms": [], "mapped_ms": [], "pss_mib": []}
    against_chromium = {"load_ms": [], "mapped_ms": [], "pss_mib": []}
    for i in range(PAIRS):
        order = ("dorrant", "floor") if i % 2 == 0 else ("floor", "dorrant")
        pair = {}
        warm_pair = {}
        for client in order:
            home = str(tmp_path / ("h%d%s" % (i, client)))
            pair[client] = run_once(dorrant, standin, x, client, home, keep_home=True)
            results[client].append(pair[client])
            warm_pair[client] = run_once(dorrant, standin, x, client, home)
            warm[client].append(warm_pair[client])
        for key in ratios:
            ratios[key].append(pair["dorrant"][key] / pair["floor"][key])
        for key in warm_ratios:
            warm_ratios[key].append(warm_pair["dorrant"][key] / warm_pair["floor"][key])
        if CHROMIUM:
            home = str(tmp_path / ("h%dchromium" % i))
            chromium = run_once(dorrant, standin, x, "chromium", home, keep_home=True)
            results["chromium"].append(chromium)
            warm["chromium"].append(run_once(dorrant, standin, x, "chromium", home))
            for key in against_chromium:
                against_chromium[key].append(pair["dorrant"][key] / chromium[key])

    print("\n== start-up and memory, %d pairs (ABBA)" % PAIRS)
    for key, unit in (("load_ms", "ms"), ("mapped_ms", "ms"), ("pss_mib", "MiB")):
        for client in ("floor", "dorrant"):
            print("%-10s %-8s %s %s" % (key, client, summary([r[key] for r in results[client]]), unit))
        print("%-10s ratio    dorrant/floor median %.3f (per pair: %s)" % (
            key, median(ratios[key]), " ".join("%.2f" % r for r in ratios[key])))
        if CHROMIUM:
            print("%-10s %-8s %s %s" % (key, "chromium", summary([r[key] for r in results["chromium"]]), unit))
            print("%-10s ratio    dorrant/chromium median %.3f (per run: %s)" % (
                key, median(against_chromium[key]), " ".join("%.2f" % r for r in against_chromium[key])))
    print("\n== warm start: second start, same profile, %d pairs" % PAIRS)
    for key in ("load_ms", "mapped_ms"):
        for client in ("floor", "dorrant") + (("chromium",) if CHROMIUM else ()):
            print("%-10s %-8s %s ms" % (key, client, summary([r[key] for r in warm[client]])))
        print("%-10s ratio    dorrant/floor median %.3f (per pair: %s)" % (
            key, median(warm_ratios[key]), " ".join("%.2f" % r for r in warm_ratios[key])))
    for client in ("floor", "dorrant") + (("chromium",) if CHROMIUM else ()):
        # The cache at work: the cacheable script should not be fetched again.
        print("script fetched again  %-8s %d of %d warm starts" % (
            client, sum(r["fetched_script"] for r in warm[client]), len(warm[client])))
    if not CHROMIUM:
        print("(no Chromium comparison: apt-get install chromium, or BENCH_CHROMIUM was 0)")
    stages = {}
    for r in results["dorrant"]:
        for stage, ms in r["trace"].items():
            stages.setdefault(stage, []).append(ms)
    print("\n== where Dorrant's start-up goes (ms since launch, medians)")
    for stage, values in sorted(stages.items(), key=lambda kv: median(kv[1])):
        print("  %-22s %8.1f" % (stage, median(values)))
    print("\n== budget")
    lines = [("start to page load", "floor", median(ratios["load_ms"]), 1.0),
             ("start to mapped", "floor", median(ratios["mapped_ms"]), 1.0),
             ("PSS after load", "floor", median(ratios["pss_mib"]), 1.05)]
    if CHROMIUM:
        lines += [("start to page load", "chromium", median(against_chromium["load_ms"]), 0.85),
                  ("PSS after load", "chromium", median(against_chromium["pss_mib"]), 0.60)]
    for figure, against, ratio, limit in lines:
        print("  %-19s <= %.2f x %-8s: %.3f %s" % (figure, limit, against, ratio,
                                                   "OK" if ratio <= limit else "OVER"))
