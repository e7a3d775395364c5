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
from measure import FLOOR, kill_tree, median

N = int(os.environ.get("BENCH_CALLS", "10000"))

PAGE = """<!doctype html><html><body><script>
const N = %d, BATCH = 100, IN_FLIGHT = 1000, ROUNDS = Math.max(1, Math.floor(N / 1000));
async function sequential(call) {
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


def test_bridge_against_raw_transports(dorrant, standin, x):
    standin.serve("/", PAGE)
    app = dorrant.start()
    mine = standin.wait_for_report(lambda r: r.get("event") == "bridge", timeout=600)["out"]
    kill_tree(app)
    standin.reports.clear()
    floor = subprocess.Popen([FLOOR, "https://www.%s/" % HOST], env=dorrant.env(),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    raw = standin.wait_for_report(lambda r: r.get("event") == "bridge", timeout=600)["out"]
    kill_tree(floor)
    print("\n== bridge, %d calls" % N)
    print("  raw custom-scheme fetch      %8.1f us   %8.0f calls/s in flight" % (raw["scheme_us"], raw["scheme_per_s"]))
    print("  raw script message           %8.1f us   %8.0f calls/s in flight" % (raw["message_us"], raw["message_per_s"]))
    print("  refused command (Dorrant)    %8.1f us   ratio to raw scheme %.2f" % (
        mine["refused_us"], mine["refused_us"] / raw["scheme_us"]))
    print("  refused command in flight              %8.0f calls/s" % mine["refused_per_s"])
    print("  is_maximized (Dorrant)       %8.1f us   %8.0f calls/s in flight" % (
        mine["is_maximized_us"], mine["is_maximized_per_s"]))
    print("  in-flight throughput ratio to raw scheme %.2f, to raw message %.2f" % (
        mine["is_maximized_per_s"] / raw["scheme_per_s"], mine["is_maximized_per_s"] / raw["message_per_s"]))
    print("\n== budget")
    r = mine["refused_us"] / raw["scheme_us"]
    t = mine["is_maximized_per_s"] / raw["scheme_per_s"]
    print("  refused round trip  <= 1.25 x raw scheme: %.2f %s" % (r, "OK" if r <= 1.25 else "OVER"))
    print("  1,000 in flight     >= 0.8 x raw scheme:  %.2f %s" % (t, "OK" if t >= 0.8 else "UNDER"))
