"""Hostile pages, frames and files: nothing they send stops the program or runs a command."""
import json
import os
import time

import pytest

from conftest import HOST, WWW, main_window, page, wait_until

STATE_DIR = ".config/com.brelvane.reseller.desktop"

# Captures the first command request the page's own scripts send, as any page
# can by wrapping fetch: its address and its headers, invoke key included.
CAPTURE = """
const realFetch = window.fetch;
const captured = [];
window.fetch = function (url, init) {
  if (String(url).startsWith('casement-ipc:')) captured.push({url: String(url), init});
  return realFetch.apply(this, arguments);
};
const api = window.__CASEMENT__;
async function capture() {
  await api.window.getCurrentWindow().isMaximized().catch(() => {});
  const {url, init} = captured[0];
  return {query: url.slice(url.indexOf('?')), headers: init.headers,
          key: init.headers['Casement-Invoke-Key']};
}
"""

# Sends a raw request to the relay, as any script of the top page can, and
# waits for its reply (or says there was none).
RELAY = """
let relayId = 1000000;
function relay(detail, wait = 1000) {
  const id = relayId++;
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve('no reply'), wait);
    document.addEventListener('casement-ipc-reply', (e) => {
      if (typeof e.detail === 'string' && e.detail.startsWith(id + '\\n')) {
        clearTimeout(timer);
        resolve(JSON.parse(e.detail.slice(e.detail.indexOf('\\n') + 1)));
      }
    });
    document.dispatchEvent(new CustomEvent('casement-ipc-request',
      {detail: typeof detail === 'string' ? id + '\\n' + detail : detail}));
  });
}
"""

BAD_PATHS = ["%FF", "%C3%28", "%ED%A0%80", "plugin%3Awindow%7C%FF", "plugin%3A%FF%7Cminimize"]


@pytest.mark.parametrize("origin", [WWW, "https://other." + HOST])
def test_malformed_replays_get_answers_and_the_program_lives(dorrant, standin, x, origin):
    standin.serve("/hostile", page(CAPTURE + RELAY + """
      (async () => {
        const c = await capture();
        const replays = {};
        for (const path of %s) {
          const r = await realFetch('casement-ipc://localhost/' + path + c.query,
                                    {method: 'POST', headers: c.headers, body: '{}'});
          replays[path] = JSON.parse(await r.text());
        }
        const post = (m) => window.__CASEMENT_POST__.postMessage(Object.assign({invokeKey: c.key}, m));
        const messages = {
          surrogate: await post({cmd: '\\uD800', payload: {}}),
          badTail: await post({cmd: 'plugin:window|\\uDC00', payload: {}}),
          number: await post({cmd: 5}),
          rawSurrogate: await relay(c.key + '\\n{"cmd":"\\\\ud800"}'),
          rawNotJson: await relay(c.key + '\\n{"cmd":'),
          rawNoKey: await relay('\\n{"cmd":"plugin:window|minimize"}'),
          rawOneLine: await relay('{"cmd":"plugin:window|minimize"}', 300),
          rawObject: await relay({cmd: 'plugin:window|minimize'}, 300),
        };
        const still = await api.window.getCurrentWindow().isMaximized().then(
          (v) => ({ok: true, v}), (e) => ({ok: false, e: String(e)}));
        report({event: 'replays', replays, messages, still});
      })();
    """ % json.dumps(BAD_PATHS)))
    standin.serve("/", page("location.href = %r + '/hostile';" % origin))
    app = dorrant.start()
    main_window(x, app)
    report = standin.wait_for_report(lambda r: r.get("event") == "replays", timeout=30)
    for path, answer in report["replays"].items():
        assert answer["ok"] is False and "\ufffd" in answer["value"], (path, answer)
    messages = report["messages"]
    for name in ("surrogate", "badTail", "rawSurrogate", "rawNotJson"):
        assert messages[name] == {"ok": False, "value": "invalid JSON in the request payload"}, name
    assert messages["number"] == {"ok": False, "value": "malformed command request"}
    assert messages["rawNoKey"] == {"none": True}
    assert messages["rawObject"] == messages["rawOneLine"] == "no reply"
    if origin == WWW:
        assert report["still"] == {"ok": True, "v": False}
    else:
        assert report["still"] == {
            "ok": False, "e": "Command plugin:window|is_maximized not allowed by ACL"}
    assert app.poll() is None


def test_a_cross_origin_frame_with_a_captured_request_cannot_minimise(dorrant, standin, x):
    standin.serve("/frame", page("""
      window.addEventListener('message', async (event) => {
        const c = event.data;
        const minimize = 'casement-ipc://localhost/' + encodeURIComponent('plugin:window|minimize');
        const scheme = await fetch(minimize + c.query, {method: 'POST', headers: c.headers,
                                                        body: '{"label":"main"}'})
          .then((r) => r.text(), (e) => 'failed');
        const handlers = window.webkit && window.webkit.messageHandlers;
        const direct = typeof (handlers && handlers.casementIpc);
        report({event: 'frame', scheme, direct});
      });
    """), host="other." + HOST)
    standin.serve("/", page(CAPTURE + """
      capture().then((c) => {
        const f = document.createElement('iframe');
        f.src = 'https://other.%s/frame';
        f.onload = () => f.contentWindow.postMessage(c, '*');
        document.body.appendChild(f);
      });
    """ % HOST))
    app = dorrant.start()
    window = main_window(x, app)
    frame = standin.wait_for_report(lambda r: r.get("event") == "frame")
    # Refused like any page without a grant; no way to the message handler.
    assert json.loads(frame["scheme"]) == {
        "ok": False, "value": "Command plugin:window|minimize not allowed by ACL"}
    assert frame["direct"] == "undefined"
    time.sleep(1)  # stands for "no command from the frame reaches the window"
    assert "Iconic" not in x.prop(window, "WM_STATE")
    assert app.poll() is None


def test_a_page_flooding_while_it_navigates_to_the_service_runs_nothing(dorrant, standin, x):
    # The service's answer is held back, so the flood runs while its load is provisional.
    standin.serve("/slow", page("""
      window.__CASEMENT__.window.getCurrentWindow().isMaximized().then(
        (v) => report({event: 'service', v}));
    """), delay=1.5)
    standin.serve("/flood", page(CAPTURE + """
      capture().then((c) => {
        const minimize = 'casement-ipc://localhost/' + encodeURIComponent('plugin:window|minimize');
        const send = () => {
          realFetch(minimize + c.query, {method: 'POST', headers: c.headers, body: '{}'}).catch(() => {});
          window.__CASEMENT_POST__.postMessage({cmd: 'plugin:window|minimize', invokeKey: c.key,
                                                payload: {}}).catch(() => {});
        };
        setInterval(() => { for (let i = 0; i < 10; i++) send(); }, 5);
        report({event: 'flooding'}).then(() => { location.href = '%s/slow'; });
      });
    """ % WWW), host="evil" + HOST)
    # Another site: the service's document loads in a new web process, while
    # the old one keeps running.
    standin.serve("/", page("location.href = 'https://evil%s/flood';" % HOST))
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "flooding")
    # Generous: a sanitized build loads the service beside the flood slowly.
    deadline = time.time() + 45
    while not standin.reports_matching(lambda r: r.get("event") == "service"):
        assert "Iconic" not in x.prop(window, "WM_STATE"), "a command ran before the service committed"
        assert time.time() < deadline, "the service page never loaded"
        time.sleep(0.05)
    time.sleep(0.5)  # stands for "no replayed command minimises the window"
    assert "Iconic" not in x.prop(window, "WM_STATE")
    assert standin.reports_matching(lambda r: r.get("event") == "service")[0]["v"] is False


def rss_kib(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


@pytest.mark.parametrize("kind", ["fifo", "dev-zero-link"])
def test_a_state_file_that_is_not_a_regular_file(dorrant, standin, x, kind):
    directory = os.path.join(dorrant.home, STATE_DIR)
    os.makedirs(directory)
    path = os.path.join(directory, ".window-state.json")
    if kind == "fifo":
        os.mkfifo(path)
    else:
        os.symlink("/dev/zero", path)
    app = dorrant.start()
    window = main_window(x, app, timeout=10)
    standin.wait_for_report(lambda r: r.get("event") == "load", timeout=10)
    assert rss_kib(app.pid) < 512 * 1024
    x.close_window(window)
    assert app.wait(timeout=15) == 0
    # Replaced by the save, as an unreadable file is.
    assert not os.path.islink(path) and os.path.isfile(path)
    assert "main" in json.load(open(path))


# Bad requests from a worker of the page, so that the page's own thread stays
# free to time the window's answers.
FLOOD_WORKER = """
onmessage = async (event) => {
  const c = event.data;
  const url = 'casement-ipc://localhost/' + encodeURIComponent('plugin:window|minimize') + c.query;
  const post = (body, key) => fetch(url, {method: 'POST', body, headers: {'Casement-Invoke-Key': key}})
    .then((r) => r.status, () => 'failed');
  const kinds = [['{}', 'wrong'], ['['.repeat(65536), c.key], [new Uint8Array(256 * 1024), 'wrong'],
                 ['{"label":' + '{"a":'.repeat(40) + '1' + '}'.repeat(41), c.key]];
  // Three seconds of flood, and at least 800 requests however slow the machine (60 s at most).
  const start = Date.now();
  let sent = 0;
  const lane = async (n) => {
    while ((Date.now() - start < 3000 || sent < 800) && Date.now() - start < 60000) {
      const [body, key] = kinds[sent++ % kinds.length]; await post(body, key);
    }
  };
  await Promise.all(Array.from({length: 20}, lane));
  postMessage(sent);
};
"""


def test_a_flood_of_bad_requests_leaves_the_window_answering(dorrant, standin, x):
    standin.serve("/", page(CAPTURE + """
      capture().then(async (c) => {
        const w = api.window.getCurrentWindow();
        const worker = new Worker(URL.createObjectURL(new Blob([%s])));
        let sent = 0;
        worker.onmessage = (e) => { sent = e.data; };
        worker.postMessage({query: c.query, key: c.key});
        const times = [];
        while (!sent) {
          const t0 = performance.now();
          await w.isMaximized();
          times.push(performance.now() - t0);
          await new Promise((r) => setTimeout(r, 5));
        }
        report({event: 'flood', sent, slowest: Math.max(...times), count: times.length});
      });
    """ % json.dumps(FLOOD_WORKER)))
    app = dorrant.start()
    window = main_window(x, app)
    result = standin.wait_for_report(lambda r: r.get("event") == "flood", timeout=90)
    print("%d bad requests; slowest of %d is_maximized: %.0f ms"
          % (result["sent"], result["count"], result["slowest"]))
    assert result["sent"] > 500
    # Liveness, not speed: a main loop that copied or parsed these bodies stalls
    # for seconds; a loaded two-core machine still answers within two.
    assert result["count"] >= 10
    assert result["slowest"] < 2000
    assert app.poll() is None and "Iconic" not in x.prop(window, "WM_STATE")


def test_large_bodies_are_never_copied_and_get_clear_errors(dorrant, standin, x):
    standin.serve("/", page(CAPTURE + """
      capture().then(async (c) => {
        const url = 'casement-ipc://localhost/' + encodeURIComponent('plugin:window|is_maximized') + c.query;
        const post = (body, key) => realFetch(url, {method: 'POST', body,
            headers: {'Casement-Invoke-Key': key}}).then((r) => r.text(), () => 'failed');
        const big = new Uint8Array(64 * 1024 * 1024);
        await report({event: 'ready'});
        await new Promise((r) => setTimeout(r, 1500));  // memory is read before the bodies
        const dropped = await Promise.all(Array.from({length: 6}, () => post(big, 'wrong')));
        const answers = await Promise.all([
          post(big, c.key), post('['.repeat(4 * 1024 * 1024), c.key),
          post('['.repeat(1000) + ']'.repeat(1000), c.key), post(big.slice(0, 2048), c.key)]);
        const still = await api.window.getCurrentWindow().isMaximized();
        report({event: 'bodies', dropped, answers: answers.map((b) => JSON.parse(b)), still});
      });
    """))
    app = dorrant.start()
    main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "ready")
    time.sleep(1)  # inside the page's 1.5 s pause: memory after load, before the bodies
    before = rss_kib(app.pid)
    result = standin.wait_for_report(lambda r: r.get("event") == "bodies", timeout=60)
    assert result["dropped"] == [""] * 6
    too_large = {"ok": False, "value": "the request payload is larger than 1048576 bytes"}
    assert result["answers"] == [
        too_large, too_large,
        {"ok": False, "value": "the request payload nests deeper than 32 levels"},
        {"ok": False, "value": "invalid JSON in the request payload"},
    ]
    assert result["still"] is False
    if not os.environ.get("E2E_SANITIZED"):  # ASan's quarantine holds freed memory
        wait_until(lambda: rss_kib(app.pid) - before < 64 * 1024, timeout=15,
                   message="memory to return to within 64 MiB of %d KiB" % before)
    print("UI process RSS before %d KiB, after %d KiB" % (before, rss_kib(app.pid)))
    assert app.poll() is None


# Whether the page was ever given a user's activation, as it can see it, at
# each step: after its load, after the time that the shell looks at a
# document that is coming (about every second), and after its own move to an
# empty document, with the focus in its frame, was refused. Nobody clicks
# or types here.
ACTIVATION = """
function say(step) {
  const activation = navigator.userActivation;
  return report({event: 'activation', step, active: activation ? activation.hasBeenActive : null});
}
window.addEventListener('load', () => setTimeout(async () => {
  await say('loaded');
  await new Promise((resolve) => setTimeout(resolve, 2500));
  await say('looked at');
  document.querySelector('iframe').focus();
  location.href = 'about:blank';
  setInterval(() => say('refused'), 300);
}, 0));
"""


@pytest.mark.parametrize("site", ["service", "other"])
def test_a_page_gets_no_users_activation_from_the_shell(dorrant, standin, x, site):
    body = page(ACTIVATION, "<iframe srcdoc='<p>a frame</p>'></iframe>")
    if site == "service":
        standin.serve("/", body)
    else:
        standin.serve("/away", body, host="other." + HOST)
        standin.serve("/", page("location.replace('https://other.%s/away');" % HOST))
    app = dorrant.start()
    main_window(x, app)
    steps = lambda: standin.reports_matching(lambda r: r.get("event") == "activation")
    wait_until(lambda: len([r for r in steps() if r["step"] == "refused"]) >= 3, timeout=20,
               message="the page still there after its move was refused")
    reports = steps()
    assert reports[0]["active"] is not None, "the engine has no navigator.userActivation"
    assert [(r["step"], r["active"]) for r in reports[:2]] == [("loaded", False), ("looked at", False)]
    assert not [r for r in reports if r["active"]], reports
    assert app.poll() is None
