"""The page bridge and the six window commands, from real pages."""
import time

import pytest

from conftest import HOST, WWW, main_window, page, wait_until

# Runs `calls` (a JS array of [name, thunk]) and reports each outcome.
SETTLE = """
async function settle(calls) {
  const results = {};
  for (const [name, thunk] of calls) {
    try { results[name] = {ok: true, value: await thunk()}; }
    catch (e) { results[name] = {ok: false, error: String(e)}; }
  }
  return results;
}
const api = window.__CASEMENT__;
const invoke = (cmd, args) => api.core.invoke(cmd, args);
"""


def run_calls(standin, dorrant, x, calls_js, host="www." + HOST, url=None):
    body = SETTLE + "settle(%s).then((r) => report({event: 'results', results: r}));" % calls_js
    standin.serve("/", page(body))
    standin.serve("/calls", page(body))
    app = dorrant.start()
    window = main_window(x, app)
    return app, window, standin.wait_for_report(lambda r: r.get("event") == "results")["results"]


def test_page_api_exists_on_every_origin_but_not_in_frames(dorrant, standin, x):
    # The top document leaves once the frame has reported, not at a time.
    frame = page("report({event: 'frame', api: typeof window.__CASEMENT__, "
                 "marker: typeof window.isCasement}).then(() => parent.postMessage('reported', '*'))")
    standin.serve("/frame", frame)
    members = ("Object.keys(window.__CASEMENT__).sort()")
    standin.serve("/", page("""
      report({event: 'top', members: %s, marker: window.isCasement,
              current: typeof window.__CASEMENT__.window.getCurrentWindow().minimize,
              windowState: typeof window.__CASEMENT__.windowState});
      addEventListener('message', (e) => {
        if (e.data === 'reported') location.href = 'https://%s/elsewhere';
      });
      const f = document.createElement('iframe'); f.src = '/frame'; document.body.appendChild(f);
    """ % (members, HOST)))
    standin.serve("/elsewhere", page("report({event: 'bare', api: typeof window.__CASEMENT__})"))
    app = dorrant.start()
    top = standin.wait_for_report(lambda r: r.get("event") == "top")
    assert top["members"] == sorted(["app", "core", "dpi", "event", "image", "menu", "mocks",
                                     "path", "tray", "webview", "webviewWindow", "window"])
    assert top["marker"] is True and top["current"] == "function"
    assert top["windowState"] == "object"
    assert standin.wait_for_report(lambda r: r.get("event") == "frame")["api"] == "undefined"
    assert standin.wait_for_report(lambda r: r.get("event") == "bare")["api"] == "object"


def test_is_maximized_and_toggle_maximize(dorrant, standin, x):
    standin.serve("/", page(SETTLE + """
      const w = api.window.getCurrentWindow();
      (async () => {
        report({event: 'start', maximized: await w.isMaximized()});
        await w.toggleMaximize();
        const until = async (want) => { for (let i = 0; i < 100; i++) {
            if (await w.isMaximized() === want) return true;
            await new Promise((r) => setTimeout(r, 50)); } return false; };
        report({event: 'maximized', ok: await until(true)});
        await w.toggleMaximize();
        report({event: 'restored', ok: await until(false)});
      })();
    """))
    app = dorrant.start()
    window = main_window(x, app)
    assert standin.wait_for_report(lambda r: r.get("event") == "start")["maximized"] is False
    assert standin.wait_for_report(lambda r: r.get("event") == "maximized")["ok"] is True
    assert standin.wait_for_report(lambda r: r.get("event") == "restored")["ok"] is True
    assert "MAXIMIZED" not in x.net_wm_state(window)


@pytest.mark.parametrize("method, seen", [
    ("toggleMaximize", lambda x, w: "_NET_WM_STATE_MAXIMIZED_VERT" in x.net_wm_state(w)),
    ("minimize", lambda x, w: "Iconic" in x.prop(w, "WM_STATE")),
    ("hide", lambda x, w: x.map_state(w) != "IsViewable"),
])
def test_window_commands_resolve_and_reach_the_window_manager(dorrant, standin, x, method, seen):
    app, window, results = run_calls(standin, dorrant, x, """[
      ['call', () => api.window.getCurrentWindow().%s()]]""" % method)
    assert results["call"] == {"ok": True}
    wait_until(lambda: seen(x, window), message="%s seen by the window manager" % method)
    time.sleep(0.5)  # stands for "nothing ends the program meanwhile"
    assert app.poll() is None


def test_close_ends_the_program_with_status_zero(dorrant, standin, x):
    # The answer to close() reaches a page whose view is being destroyed in
    # the same turn of the main loop: nothing the page does then can be seen
    # from outside, so the exit status is what is checked.
    standin.serve("/", page(SETTLE + "api.window.getCurrentWindow().close();"))
    app = dorrant.start()
    main_window(x, app)
    assert app.wait(timeout=15) == 0


@pytest.mark.parametrize("origin", [
    "http://www.%s" % HOST,          # wrong scheme
    "https://www.%s:8443" % HOST,    # wrong port
    "https://other.%s" % HOST,       # another subdomain
    "https://evil%s" % HOST,         # a host that merely ends with the service's host
])
def test_refused_from_pages_outside_the_service(dorrant, standin, x, origin):
    target = page(SETTLE + """
      settle([['minimize', () => invoke('plugin:window|minimize', {label: 'main'})],
              ['isMax', () => api.window.getCurrentWindow().isMaximized()]])
        .then((r) => report({event: 'remote', results: r}));
    """)
    standin.serve("/remote", target)
    standin.serve("/", page("location.href = %r + '/remote';" % origin))
    app = dorrant.start()
    main_window(x, app)
    results = standin.wait_for_report(lambda r: r.get("event") == "remote")["results"]
    assert results["minimize"] == {
        "ok": False, "error": "Command plugin:window|minimize not allowed by ACL"}
    assert results["isMax"] == {
        "ok": False, "error": "Command plugin:window|is_maximized not allowed by ACL"}


def test_bare_host_is_granted_and_unprefixed_keys_differ_by_origin(dorrant, standin, x):
    body = SETTLE + """
      settle([['isMax', () => invoke('plugin:window|is_maximized', {label: 'main'})],
              ['appCmd', () => invoke('open_settings', {})]])
        .then((r) => report({event: 'r', host: location.host, results: r}))
        .then(() => { %s });
    """
    # The service's document goes to the bare host once it has reported.
    standin.serve("/", page(body % ("location.href = 'https://%s/bare';" % HOST)))
    standin.serve("/bare", page(body % ""))
    app = dorrant.start()
    www = standin.wait_for_report(lambda r: r.get("event") == "r" and r["host"] == "www." + HOST)
    bare = standin.wait_for_report(lambda r: r.get("event") == "r" and r["host"] == HOST)
    assert www["results"]["isMax"] == {"ok": True, "value": False}
    assert www["results"]["appCmd"] == {"ok": False, "error": "Command open_settings not found"}
    assert bare["results"]["isMax"] == {"ok": True, "value": False}
    assert bare["results"]["appCmd"] == {
        "ok": False, "error": "Command open_settings not allowed by ACL"}


def test_failure_texts(dorrant, standin, x):
    app, window, results = run_calls(standin, dorrant, x, """[
      ['setTitle', () => invoke('plugin:window|set_title', {label: 'main', value: 'x'})],
      ['toggleInternal', () => invoke('plugin:window|internal_toggle_maximize', {})],
      ['stateSave', () => invoke('plugin:window-state|save_window_state', {})],
      ['nope', () => invoke('plugin:window|minimize', {label: 'nope'})],
      ['five', () => invoke('plugin:window|minimize', {label: 5})],
      ['empty', () => invoke('plugin:window|is_maximized', {label: ''})],
      ['null', () => invoke('plugin:window|is_maximized', {label: null})],
      ['absent', () => invoke('plugin:window|is_maximized', {})],
      ['notObject', () => invoke('plugin:window|is_maximized', [1, 2])],
      ['bytes', () => invoke('plugin:window|hide', new Uint8Array([1, 2, 3]))],
    ]""")
    assert results["setTitle"]["error"] == "Command plugin:window|set_title not allowed by ACL"
    assert results["toggleInternal"]["error"] == \
        "Command plugin:window|internal_toggle_maximize not allowed by ACL"
    assert results["stateSave"]["error"] == \
        "Command plugin:window-state|save_window_state not allowed by ACL"
    assert results["nope"] == {"ok": False, "error": "window not found"}
    assert results["five"]["error"].startswith("invalid args `label` for command `minimize`: ")
    for name in ("empty", "null", "absent", "notObject"):
        assert results[name] == {"ok": True, "value": False}, name
    assert results["bytes"]["error"] == (
        "invalid args `label` for command `hide`: command hide expected a value for key label "
        "but the IPC call used a bytes payload")
    assert app.poll() is None


def test_wrong_invoke_key_gets_no_answer_and_one_stderr_line(dorrant, standin, x):
    standin.serve("/", page("""
      const internals = window.__CASEMENT_INTERNALS__;
      let settled = false;
      new Promise((resolve, reject) => {
        const ok = internals.transformCallback(() => { settled = true; resolve(); }, true);
        const bad = internals.transformCallback(() => { settled = true; reject(); }, true);
        internals.postRequest({cmd: 'plugin:window|is_maximized', callback: ok, error: bad,
                               payload: {}, invokeKey: 'not-the-key'});
      });
      setTimeout(() => report({event: 'after', settled}), 1500);
    """))
    app = dorrant.start()
    main_window(x, app)
    assert standin.wait_for_report(lambda r: r.get("event") == "after")["settled"] is False
    app.kill()
    _, err = app.communicate()
    lines = [l for l in err.decode().splitlines() if "invoke key" in l]
    assert len(lines) == 1, err


def test_message_handler_fallback_answers_the_same(dorrant, standin, x):
    # A content policy that blocks the scheme forces the fallback transport.
    standin.serve("/", page(SETTLE + """
      settle([['probe', () => fetch('casement-ipc://localhost/probe', {method: 'POST'})
                                 .then(() => 'reached', () => 'blocked')],
              ['isMax', () => api.window.getCurrentWindow().isMaximized()],
              ['denied', () => invoke('plugin:window|set_title', {})],
              ['bytes', () => invoke('plugin:window|hide', new Uint8Array([1]))]])
        .then((r) => report({event: 'fallback', results: r}));
    """), headers={"Content-Security-Policy": "connect-src https: 'self'"})
    app = dorrant.start()
    main_window(x, app)
    results = standin.wait_for_report(lambda r: r.get("event") == "fallback")["results"]
    assert results["probe"] == {"ok": True, "value": "blocked"}
    assert results["isMax"] == {"ok": True, "value": False}
    assert results["denied"]["error"] == "Command plugin:window|set_title not allowed by ACL"
    assert results["bytes"]["error"].endswith("but the IPC call used a bytes payload")
