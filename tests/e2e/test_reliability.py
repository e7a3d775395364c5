"""Faults, stress and secrets: the program keeps the user's state and answers every page."""
import glob
import json
import os
import re
import signal
import subprocess
import time

from conftest import HOST, main_window, page, single_instance_name_owned, wait_until

STATE = ".config/com.brelvane.reseller.desktop/.window-state.json"
RED_PAGE = page("report({event: 'load', n: performance.now()})",
                "<div style='position:fixed;inset:0;background:#ff0000'></div>")


def web_process_pids():
    return subprocess.run(["pgrep", "-x", "WebKitWebProces"], capture_output=True,
                          text=True).stdout.split()


def kill_web_process():
    pids = wait_until(web_process_pids, message="a web process")
    for pid in pids:
        os.kill(int(pid), signal.SIGKILL)


def loads(standin):
    return len(standin.reports_matching(lambda r: r.get("event") == "load"))


def test_web_process_crash_reloads_then_offers_retry(dorrant, standin, x):
    standin.serve("/", RED_PAGE)
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    left, top, width, height = x.geometry(window)
    for expected in (2, 3):
        kill_web_process()
        wait_until(lambda: loads(standin) == expected, timeout=15, message="reload %d" % expected)
    kill_web_process()  # the third crash within 30 s: a message with Retry instead
    wait_until(lambda: x.pixel(left + 20, top + height - 20) == (5, 150, 105), timeout=10,
               message="the crash message over the window's background")
    time.sleep(1)  # stands for "no further reload comes"
    assert loads(standin) == 3
    assert app.poll() is None
    shot = os.path.join(os.environ["E2E_WORK"], "crash.png")
    x.screenshot(shot)
    # Retry: the button sits centred below the icon, the title and the sentence.
    x.run("xdotool", "mousemove", str(left + width // 2), str(top + height // 2 + 123), "click", "1")
    wait_until(lambda: loads(standin) == 4, timeout=15, message="the page after Retry")


def test_full_disk_keeps_the_old_file_and_exits_zero(dorrant, standin, x):
    config = os.path.join(dorrant.home, ".config")
    os.makedirs(config, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", config], check=True)
    try:
        directory = os.path.join(config, "com.brelvane.reseller.desktop")
        os.makedirs(directory)
        old = json.dumps({"main": {"width": 1000, "height": 700, "x": 100, "y": 50, "prev_x": 0,
                                   "prev_y": 0, "maximized": False, "visible": True,
                                   "decorated": False, "fullscreen": False},
                          "keep": [1, 2, 3, 4, 5, 6, True, True, True, True]})
        with open(os.path.join(directory, ".window-state.json"), "w") as f:
            f.write(old)
        fd = os.open(os.path.join(config, "filler"), os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(fd, b"\0" * 1024):
                pass
        except OSError:
            pass  # the disk is full
        os.close(fd)
        app = dorrant.start()
        window = main_window(x, app)
        standin.wait_for_report(lambda r: r.get("event") == "load")
        x.close_window(window)
        assert app.wait(timeout=15) == 0
        assert open(os.path.join(directory, ".window-state.json")).read() == old
        assert os.listdir(directory) == [".window-state.json"]
    finally:
        subprocess.run(["umount", config], check=False)


def test_session_bus_dying_changes_nothing_for_the_user(dorrant, standin, x):
    standin.serve("/", page("""
      window.check = () => window.__CASEMENT__.window.getCurrentWindow().isMaximized()
        .then((v) => report({event: 'answer', v}));
      report({event: 'load'});
    """))
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    wait_until(lambda: single_instance_name_owned(dorrant.bus_address),
               message="the single-instance name")
    dorrant.bus.kill()
    dorrant.bus.wait()
    time.sleep(0.5)  # stands for "losing the bus ends nothing"
    assert app.poll() is None
    x.close_window(window)
    assert app.wait(timeout=15) == 0
    assert os.path.exists(os.path.join(dorrant.home, STATE))


def test_sigterm_and_sigint_end_in_order_and_save(dorrant, standin, x):
    for signal_number in (signal.SIGTERM, signal.SIGINT):
        state = os.path.join(dorrant.home, STATE)
        if os.path.exists(state):
            os.remove(state)
        app = dorrant.start()
        window = main_window(x, app)
        standin.wait_for_report(lambda r: r.get("event") == "load")
        x.run("xdotool", "windowmove", str(window), "111", "99")
        wait_until(lambda: x.geometry(window)[:2] == (111, 99), message="moved")
        # The program has read the move's event before the signal comes.
        x.caught_up(window)
        app.send_signal(signal_number)
        assert app.wait(timeout=10) == 0
        saved = json.load(open(state))["main"]
        assert (saved["x"], saved["y"]) == (111, 99)


def test_the_invoke_key_stays_secret(dorrant, standin, x):
    # The page itself can watch its own requests; nothing else may show the key.
    standin.serve("/", page("""
      const realFetch = window.fetch;
      window.fetch = (url, init) => {
        if (String(url).startsWith('casement-ipc:'))
          report({event: 'key', key: init.headers['Casement-Invoke-Key']});
        return realFetch(url, init);
      };
      window.__CASEMENT__.window.getCurrentWindow().isMaximized();
      window.__CASEMENT__.window.getCurrentWindow().setTitle('x').catch(() => {});
    """))
    app = dorrant.start()
    window = main_window(x, app)
    key = standin.wait_for_report(lambda r: r.get("event") == "key")["key"]
    assert re.fullmatch(r"[0-9a-f]{32}", key)
    pids = [str(app.pid)] + web_process_pids() + subprocess.run(
        ["pgrep", "-f", "WebKitNetworkProcess"], capture_output=True, text=True).stdout.split()
    for pid in pids:
        for name in ("cmdline", "environ"):
            try:
                data = open("/proc/%s/%s" % (pid, name), "rb").read()
            except OSError:
                continue
            assert key.encode() not in data, (pid, name)
    x.close_window(window)
    out, err = app.communicate(timeout=15)
    assert key.encode() not in out + err
    for path in glob.glob(os.path.join(dorrant.home, "**"), recursive=True):
        if os.path.isfile(path):
            assert key.encode() not in open(path, "rb").read(), path
    # Only the service's own host was contacted.
    assert {r.host for r in standin.requests} == {"www." + HOST}


def rss_kib(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def settled_rss_kib(pid):
    """RSS once it has stopped growing after the page's load: two readings
    half a second apart within 1 MiB."""
    readings = [rss_kib(pid)]

    def settled():
        time.sleep(0.5)
        readings.append(rss_kib(pid))
        return abs(readings[-1] - readings[-2]) < 1024
    wait_until(settled, timeout=10, message="memory to settle")
    return readings[-1]



STRESS = page("""
  const w = window.__CASEMENT__.window.getCurrentWindow();
  const invoke = window.__CASEMENT__.core.invoke;
  async function round(n) {
    const settled = new Array(n).fill(0);
    const kinds = {ok: 0, refused: 0, malformed: 0, other: 0};
    await Promise.all(Array.from({length: n}, (_, i) => {
      const call = i % 3 === 0 ? w.isMaximized()
                 : i % 3 === 1 ? invoke('plugin:window|set_title', {label: 'main'})
                 : invoke('plugin:window|is_maximized', {label: 5});
      return call.then(() => { settled[i]++; kinds.ok++; },
                       (e) => { settled[i]++;
                                if (String(e).endsWith('not allowed by ACL')) kinds.refused++;
                                else if (String(e).startsWith('invalid args')) kinds.malformed++;
                                else kinds.other++; });
    }));
    return {settled, kinds};
  }
  window.stress = async (rounds, inFlight) => {
    const totals = {ok: 0, refused: 0, malformed: 0, other: 0, once: 0, calls: 0};
    for (let r = 0; r < rounds; r++) {
      const {settled, kinds} = await round(inFlight);
      for (const k in kinds) totals[k] += kinds[k];
      totals.once += settled.filter((c) => c === 1).length;
      totals.calls += settled.length;
    }
    await new Promise((r) => setTimeout(r, 200));
    report({event: 'stress', totals});
  };
  report({event: 'load'});
""")


def test_ten_thousand_invocations_settle_once_and_memory_returns(dorrant, standin, x):
    # The page waits for /go (held back 4 s), so memory is measured before the storm.
    standin.serve("/", STRESS.replace("report({event: 'load'});",
                                      "report({event: 'load'}); fetch('/go').then(() => stress(10, 1000));"))
    standin.serve("/go", "{}", content_type="application/json", delay=4)
    app = dorrant.start()
    main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    before = settled_rss_kib(app.pid)
    totals = standin.wait_for_report(lambda r: r.get("event") == "stress", timeout=180)["totals"]
    assert totals["calls"] == 10000 and totals["once"] == 10000
    assert totals["ok"] == 3340 and totals["refused"] == 3330 and totals["malformed"] == 3330
    assert totals["other"] == 0
    if not os.environ.get("E2E_SANITIZED"):  # ASan's quarantine holds freed memory
        wait_until(lambda: rss_kib(app.pid) - before < 32 * 1024, timeout=15,
                   message="memory to return to within 32 MiB of %d KiB" % before)
    print("UI process RSS before %d KiB, after %d KiB" % (before, rss_kib(app.pid)))


def test_garbage_on_both_transports_gets_errors_or_nothing(dorrant, standin, x):
    standin.serve("/", page("""
      const huge = 'x'.repeat(4 * 1024 * 1024);
      const post = (body, headers) => fetch('casement-ipc://localhost/' + encodeURIComponent('plugin:window|minimize'),
          {method: 'POST', body, headers}).then((r) => r.status, () => 'failed');
      // Raw requests to the relay, as "<id>\\n<invoke key>\\n<body>"; the message
      // handler itself is out of the page's reach.
      let nextId = 1;
      const message = (key, body) => new Promise((resolve) => {
        const id = 'garbage' + nextId++;
        const timer = setTimeout(() => resolve('no reply'), 2000);
        document.addEventListener('casement-ipc-reply', (e) => {
          if (!String(e.detail).startsWith(id + '\\n')) return;
          clearTimeout(timer);
          resolve(e.detail.slice(id.length + 1));
        });
        document.dispatchEvent(new CustomEvent('casement-ipc-request',
          {detail: id + '\\n' + key + '\\n' + body}));
      });
      (async () => {
        const scheme = await Promise.all([
          post('{not json', {'Content-Type': 'application/json'}),
          post(huge, {'Content-Type': 'application/json'}),
          post('{}', {}),
          post('{}', {'Casement-Invoke-Key': huge.slice(0, 100000)}),
          fetch('casement-ipc://localhost/x').then((r) => r.status, () => 'failed'),
        ]);
        const messages = await Promise.all([
          message('', 'just a string'), message('', '42'), message('x', 'null'), message('', '[1, 2]'),
          message('', '{"cmd": 5}'), message('', '{"cmd": "plugin:window|minimize"}'),
          message('x', JSON.stringify({cmd: 'plugin:window|minimize', payload: huge})),
          message(huge.slice(0, 100000), '{"cmd": "plugin:window|minimize", "bytes": 7}'),
        ]);
        const still = await window.__CASEMENT__.window.getCurrentWindow().isMaximized();
        report({event: 'garbage', scheme, messages, still});
      })();
    """))
    app = dorrant.start()
    window = main_window(x, app)
    report = standin.wait_for_report(lambda r: r.get("event") == "garbage", timeout=60)
    # Without the invoke key nothing is answered (202 on the scheme, "none" on messages).
    assert report["scheme"][:4] == [202, 202, 202, 202]
    assert report["scheme"][4] in (405, "failed")
    assert all(m == '{"none":true}' for m in report["messages"]), report["messages"]
    assert report["still"] is False
    assert app.poll() is None and "Iconic" not in x.prop(window, "WM_STATE")
    app.kill()
    _, err = app.communicate()
    assert err.decode().count("invoke key") >= 1


def test_window_closed_while_queries_wait(dorrant, standin, x):
    standin.serve("/", page("""
      const w = window.__CASEMENT__.window.getCurrentWindow();
      report({event: 'load'}).then(() => {
        for (let i = 0; i < 100; i++)
          w.isMaximized().then((v) => navigator.sendBeacon('/report', JSON.stringify({event: 'q', ok: true, v})),
                               (e) => navigator.sendBeacon('/report', JSON.stringify({event: 'q', ok: false, e: String(e)})));
        w.close();
      });
    """))
    app = dorrant.start()
    main_window(x, app)
    assert app.wait(timeout=15) == 0
    for r in standin.reports_matching(lambda r: r.get("event") == "q"):
        assert (r["ok"] and r["v"] is False) or r["e"].startswith("runtime error: "), r
