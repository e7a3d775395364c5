"""Start-up and memory: Dorrant against the bare engine and Chromium, paired A B C / C B A.

For each start: time from process start to the page's load signal at the server,
time to the window being mapped, and the PSS of the whole process tree one
second after the load. Each client starts twice with one profile: cold (a fresh
profile) and warm (the same profile again, with the cookies, HTTP cache and
local storage of the first start; the script is served cacheable, as a service
serves its static files; the document is not).

The stage table says where the time goes: Dorrant's own trace (CASEMENT_TRACE_T0:
its stages, and when the engine's network process, sandbox and web process first
appeared below it) and, for every client, what the stand-in server saw of the
document's request (connection accepted, TLS handshake done, request line read)
and of the script's.

The bare engine (bench/bare.c) is the web view that Dorrant must have and nothing
that Dorrant adds. When Debian's chromium is installed (bench/run.sh setup), each
pair also runs a Chromium --app window, cold and warm with a profile of its own.
As root Chromium must run without its sandbox, which flatters it a little;
BENCH_CHROMIUM=0 leaves it out. BENCH_STARTUP_FLOOR=1 adds the floor
(bench/floor.c) as a fourth client, without budget lines. BENCH_STARTUP_CLIENTS
lists the clients instead, the first one set against each of the others; a
client "dorrant:NAME=VALUE,..." is Dorrant with those variables in its
environment, to try a change against Dorrant as it is in one run.
"""
import base64
import functools
import hashlib
import os
import re
import shutil
import subprocess
import time

from e2e_conftest import BINARY, HOST, WORK
from measure import (BARE, FLOOR, PAIRS, kill_tree, load_average, median, pss_kib, summary,
                     user_agent, wait_mapped)

CHROMIUM = shutil.which("chromium") if os.environ.get("BENCH_CHROMIUM", "1") != "0" else None
# BENCH_STARTUP_CLIENTS lists the clients instead; "dorrant:NAME=VALUE,..." is
# Dorrant with those variables, to try a change against Dorrant in one run.
CLIENTS = os.environ.get("BENCH_STARTUP_CLIENTS", "").split() or (
    ["dorrant", "bare"] + (["floor"] if os.environ.get("BENCH_STARTUP_FLOOR") == "1" else [])
    + (["chromium"] if CHROMIUM else []))


def base(client):
    """"dorrant:NAME=VALUE" -> "dorrant"."""
    return client.split(":")[0]


def variables(client):
    _, _, text = client.partition(":")
    return dict(item.split("=", 1) for item in text.split(",") if item)


URL = "https://www.%s/" % HOST


@functools.lru_cache(maxsize=None)
def stand_in_key_hash():
    """The base64 SHA-256 of the stand-in certificate's public key, as Chromium takes it."""
    key = subprocess.run(["openssl", "x509", "-in", os.path.join(WORK, "server.pem"), "-noout",
                          "-pubkey"], capture_output=True, check=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=key,
                         capture_output=True, check=True).stdout
    return base64.b64encode(hashlib.sha256(der).digest()).decode()


def chromium_command(url, home):
    command = [CHROMIUM, "--app=" + url, "--user-data-dir=" + os.path.join(home, "chromium"),
               "--no-first-run", "--no-default-browser-check", "--disable-sync",
               "--disable-component-update", "--disable-background-networking",
               "--password-store=basic",
               # The stand-in's certificate comes from the harness's throw-away CA,
               # which Chromium's own certificate store does not know. Accepted by its
               # key, the certificate counts as valid, so that Chromium caches what it
               # serves (--ignore-certificate-errors would keep its cache empty, and its
               # warm start cold).
               "--ignore-certificate-errors-spki-list=" + stand_in_key_hash()]
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    return command

SCRIPT = "\n".join("function f%d(a){let s=0;for(let i=0;i<a;i++)s+=i*%d;return s+%d;}" % (i, i, i)
                   for i in range(3300))  # about 200 KB
ROWS = "".join("<tr><td class='c'>row %d</td><td><span>%d</span></td><td><a href='#'>x</a></td></tr>"
               % (i, i * 7) for i in range(100))
# The load signal waits for the page's state to be stored, so that the warm
# start has cookies and local storage as well as the cache.
PAGE = """<!doctype html><html><head><title>reference</title><style>
body{font:14px sans-serif;margin:0} table{border-collapse:collapse;width:100%%}
td{border:1px solid #ccc;padding:2px 6px} .c{color:#059669} tr:nth-child(odd){background:#f4f4f4}
</style><script src="/app.js"></script></head><body><h1>Reference</h1><table>%s</table>
<script>addEventListener('load', () => { document.body.offsetHeight;
  const starts = Number(localStorage.getItem('starts') || 0) + 1;
  localStorage.setItem('starts', String(starts));
  document.cookie = 'starts=' + starts + '; max-age=86400; secure';
  fetch('/loaded', {method: 'POST', body: String(f10(10))}); });</script></body></html>""" % ROWS

# The stand-in's observations of the document's and the script's requests,
# in the order in which they happen.
SERVER_STAGES = (("server: / accepted", "/", "accepted"),
                 ("server: / TLS done", "/", "handshaken"),
                 ("server: / request", "/", "line_time"),
                 ("server: /app.js request", "/app.js", "line_time"),
                 ("server: /loaded", "/loaded", "time"))


def command_of(client, home):
    client = base(client)
    if client == "dorrant":
        return [BINARY]
    if client == "chromium":
        return chromium_command(URL, home)
    if client == "bare":
        return [BARE, URL, user_agent(), os.path.join(home, "bare-data")]
    return [FLOOR, URL]


def run_once(dorrant, standin, client, home, keep_home=False):
    os.makedirs(os.path.join(home, "runtime"), exist_ok=True)
    env = dorrant.env(HOME=home, XDG_CONFIG_HOME=home + "/.config",
                      XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache",
                      XDG_RUNTIME_DIR=home + "/runtime")
    t0 = time.monotonic_ns()
    env.update(variables(client))
    traced = base(client) == "dorrant"
    if traced:
        env["CASEMENT_TRACE_T0"] = str(t0)
    process = subprocess.Popen(command_of(client, home), env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE if traced else subprocess.DEVNULL,
                               text=True)
    mapped = wait_mapped(env, process.pid)
    loaded = standin.wait_for_request(
        lambda r: r.path == "/loaded" and r.time * 1e9 > t0, timeout=30).time
    time.sleep(1.0)
    pss = pss_kib(process.pid)
    kill_tree(process)
    stages = {}
    if traced:
        for line in process.stderr.read().splitlines():
            m = re.match(r"casement-trace: (\S+(?: \S+)?) ([\d.]+)$", line)
            if m:
                stages.setdefault(m.group(1), float(m.group(2)))
    if not keep_home:
        shutil.rmtree(home, ignore_errors=True)
    requests = [r for r in list(standin.requests) if r.time * 1e9 > t0]
    for name, path, attribute in SERVER_STAGES:
        first = next((r for r in requests if r.path.split("?")[0] == path), None)
        value = getattr(first, attribute, None) if first else None
        if value is not None:
            stages[name] = (value * 1e9 - t0) / 1e6
    return {"load_ms": (loaded * 1e9 - t0) / 1e6,
            "fetched_script": any(r.path.split("?")[0] == "/app.js" for r in requests),
            "mapped_ms": (mapped - t0) / 1e6 if mapped else float("nan"),
            "pss_mib": pss / 1024.0, "stages": stages}


def print_stages(results, starts):
    """One row per stage, one column per client and start: medians in ms since launch."""
    columns = [(client, start) for client in CLIENTS for start in starts]
    names = {client: client if ":" not in client else "dorrant'%d" % i
             for i, client in enumerate(CLIENTS)}
    medians = {}
    for column in columns:
        found = {}
        for r in results[column]:
            for stage, ms in r["stages"].items():
                found.setdefault(stage, []).append(ms)
        medians[column] = {stage: (median(v), len(v)) for stage, v in found.items()}
    # In the order of the first column, where it has the stage; the last column is
    # the step from the stage before, in the first column: where a regression is.
    first = medians[columns[0]]
    order = sorted({s for c in columns for s in medians[c]},
                   key=lambda s: first[s][0] if s in first else
                   min(medians[c][s][0] for c in columns if s in medians[c]))
    for client in CLIENTS:
        if names[client] != client:
            print("  %s is %s" % (names[client], client))
    print("  %-26s" % "stage (ms since launch)" + "".join(
        "%15s" % ("%s %s" % (names[c], s)) for c, s in columns) + "%8s" % "step")
    previous = 0.0
    for stage in order:
        cells = []
        for column in columns:
            value, n = medians[column].get(stage, (None, 0))
            total = len(results[column])
            cells.append("%15s" % ("-" if value is None else
                                   "%.1f" % value + ("" if n == total else " (%d/%d)" % (n, total))))
        step = ""
        if stage in first:
            step = "%8.1f" % (first[stage][0] - previous)
            previous = first[stage][0]
        print("  %-26s" % stage + "".join(cells) + step)


def test_startup_and_memory(dorrant, standin, x, tmp_path):
    standin.serve("/", PAGE)
    standin.serve("/app.js", SCRIPT, content_type="application/javascript",
                  headers={"Cache-Control": "public, max-age=3600"})
    standin.serve("/loaded", "ok", content_type="text/plain")
    starts = ("cold", "warm")
    results = {(client, start): [] for client in CLIENTS for start in starts}
    # Dorrant's figure over another client's, per pair: {(client, start, key): [ratio]}.
    ratios = {}
    print("\n== start-up and memory: %d pairs, clients %s, load average before %s, cores %s" % (
        PAIRS, " ".join(CLIENTS), load_average(),
        ",".join(str(c) for c in sorted(os.sched_getaffinity(0)))))
    for i in range(PAIRS):
        order = CLIENTS if i % 2 == 0 else CLIENTS[::-1]
        pair = {}
        for client in order:
            home = str(tmp_path / ("h%d%d" % (i, CLIENTS.index(client))))
            pair[client, "cold"] = run_once(dorrant, standin, client, home, keep_home=True)
            pair[client, "warm"] = run_once(dorrant, standin, client, home)
        for (client, start), r in pair.items():
            results[client, start].append(r)
            if client == CLIENTS[0]:
                continue
            for key in ("load_ms", "mapped_ms", "pss_mib"):
                ratios.setdefault((client, start, key), []).append(
                    pair[CLIENTS[0], start][key] / r[key])

    print("load average after %s" % load_average())
    for start in starts:
        print("\n== %s start%s" % (start, "" if start == "cold" else
                                  ": the same profile again, after the cold start"))
        for key, unit in (("load_ms", "ms"), ("mapped_ms", "ms"), ("pss_mib", "MiB")):
            for client in CLIENTS:
                print("%-10s %-8s %s %s" % (key, client,
                                            summary([r[key] for r in results[client, start]]), unit))
            for client in CLIENTS[1:]:
                values = ratios[client, start, key]
                print("%-10s ratio    %s/%s median %.3f (per pair: %s)" % (
                    key, CLIENTS[0], client, median(values), " ".join("%.2f" % v for v in values)))
    for client in CLIENTS:
        # The cache at work: the cacheable script should not be fetched again.
        print("script fetched again  %-8s %d of %d warm starts" % (
            client, sum(r["fetched_script"] for r in results[client, "warm"]),
            len(results[client, "warm"])))
    if not CHROMIUM:
        print("(no Chromium comparison: bench/run.sh setup, or BENCH_CHROMIUM was 0)")

    print("\n== where the start-up goes (medians)")
    print_stages(results, starts)

    print("\n== budget (medians of the pairs' ratios)")
    lines = []
    if CLIENTS[0] == "dorrant" and "bare" in CLIENTS:
        lines += [("page loaded, cold", "bare", ratios["bare", "cold", "load_ms"], 1.0),
                  ("page loaded, warm", "bare", ratios["bare", "warm", "load_ms"], 1.0)]
    if CLIENTS[0] == "dorrant" and "chromium" in CLIENTS:
        lines += [("page loaded, cold", "chromium", ratios["chromium", "cold", "load_ms"], 0.95),
                  ("page loaded, warm", "chromium", ratios["chromium", "warm", "load_ms"], 0.95),
                  ("window mapped, cold", "chromium", ratios["chromium", "cold", "mapped_ms"], 0.5),
                  ("PSS after load, cold", "chromium", ratios["chromium", "cold", "pss_mib"], 0.7)]
    for figure, against, values, limit in lines:
        ratio = median(values)
        print("  %-21s <= %.2f x %-8s: %.3f %s" % (figure, limit, against, ratio,
                                                   "OK" if ratio <= limit else "OVER"))
