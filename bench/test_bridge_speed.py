"""The bridge against the raw transports, measured in the same run.

Dorrant's page times a refused command and is_maximized through the page API;
the floor's page times a bare custom-scheme fetch and a bare script-message
round trip. Sequential latency is the median of 100-call batch means (the
page clock has 1 ms resolution); throughput is calls per second with 1,000
calls in flight.
"""
import os
import subprocess

from e2e_conftest import BINARY, HOST, main_window
from measure import FLOOR, PAIRS, kill_tree, median

N = int(os.environ.get("BENCH_CALLS", "10000"))

PAGE = """<!doctype html><html><body><script>
const N = %d, BATCH = 100, IN_FLIGHT = 1000, ROUNDS = Math.max(1, Math.floor(N / 1000));
async function sequential(call) {
  // Warm up (JIT, caches) before timing; the page also waits 1 s after load.
  for (let i = 0; i < 500; i++) { try { await call(); } catch (e) {} }
  const means = [];
  for (let b = 0; b < N / BATCH; b++) {
    const start = performance.now();
    for (let i = 0; i < BATCH; i++) { try { await call(); } catch (e) {} }
    means.push((performance.now() - start) * 1000 / BATCH);
  }
  means.sort((a, b) => a - b);
  return means[Math.floor(means.length / 2)];
}
async function throughput(call) {
  const rates = [];
  for (let r = 0; r < ROUNDS; r++) {
    const start = performance.now();
    await Promise.all(Array.from({length: IN_FLIGHT}, () => call().catch(() => {})));
    rates.push(IN_FLIGHT / ((performance.now() - start) / 1000));
  }
  rates.sort((a, b) => a - b);
  return rates[Math.floor(rates.length / 2)];
}
(async () => {
  await new Promise((resolve) => addEventListener('load', () => setTimeout(resolve, 1000)));
  const out = {};
  if (window.__CASEMENT__) {
    const invoke = window.__CASEMENT__.core.invoke;
    const w = window.__CASEMENT__.window.getCurrentWindow();
    out.refused_us = await sequential(() => invoke('plugin:window|set_title', {}));
    out.is_maximized_us = await sequential(() => w.isMaximized());
    out.is_maximized_per_s = await throughput(() => w.isMaximized());
    out.refused_per_s = await throughput(() => invoke('plugin:window|set_title', {}));
  } else {
    // The answer is read, as a bridge must read it.
    const scheme = () => fetch('bench-raw://localhost/x', {method: 'POST', body: '{}'})
      .then((r) => r.text());
    const message = () => window.webkit.messageHandlers.benchRaw.postMessage({});
    out.scheme_us = await sequential(scheme);

    out.message_us = await sequential(message);
    out.scheme_per_s = await throughput(scheme);
    out.message_per_s = await throughput(message);
  }
  fetch('/report', {method: 'POST', body: JSON.stringify({event: 'bridge', out})});
})();
</script></body></html>""" % N


def measure(dorrant, standin, client):
    standin.reports.clear()
    if client == "dorrant":
        process = dorrant.start()
    else:
        process = subprocess.Popen([FLOOR, "https://www.%s/" % HOST], env=dorrant.env(),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    out = standin.wait_for_report(lambda r: r.get("event") == "bridge", timeout=600)["out"]
    kill_tree(process)
    return out


def test_bridge_against_raw_transports(dorrant, standin, x):
    standin.serve("/", PAGE)
    mine, raw = [], []
    for i in range(PAIRS):
        for client in (("dorrant", "floor") if i % 2 == 0 else ("floor", "dorrant")):
            (mine if client == "dorrant" else raw).append(measure(dorrant, standin, client))
    refused = [m["refused_us"] / r["scheme_us"] for m, r in zip(mine, raw)]
    flight = [m["is_maximized_per_s"] / r["scheme_per_s"] for m, r in zip(mine, raw)]
    med = lambda key, runs: median([run[key] for run in runs])
    print("\n== bridge, %d calls, %d pairs (ABBA), medians" % (N, PAIRS))
    print("  raw custom-scheme fetch      %8.1f us   %8.0f calls/s in flight" % (med("scheme_us", raw), med("scheme_per_s", raw)))
    print("  raw script message           %8.1f us   %8.0f calls/s in flight" % (med("message_us", raw), med("message_per_s", raw)))
    print("  refused command (Dorrant)    %8.1f us   %8.0f calls/s in flight" % (med("refused_us", mine), med("refused_per_s", mine)))
    print("  is_maximized (Dorrant)       %8.1f us   %8.0f calls/s in flight" % (med("is_maximized_us", mine), med("is_maximized_per_s", mine)))
    print("  per pair, refused / raw scheme:        %s" % " ".join("%.2f" % r for r in refused))
    print("  per pair, in flight / raw scheme:      %s" % " ".join("%.2f" % r for r in flight))
    print("\n== budget (medians of per-pair ratios)")
    r, t = median(refused), median(flight)
    print("  refused round trip  <= 1.25 x raw scheme: %.2f %s" % (r, "OK" if r <= 1.25 else "OVER"))
    print("  1,000 in flight     >= 0.8 x raw scheme:  %.2f %s" % (t, "OK" if t >= 0.8 else "UNDER"))
