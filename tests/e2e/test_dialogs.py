"""A page's alert, confirm and prompt come in dialogs of the program's own:
named by the frame that asks (never the service for another site),
readable by a screen reader, and stoppable once a page keeps opening them.
The window manager's close asks a page that protects its work; nothing else
that ends the run asks, and nothing the page does holds the close up."""
import json
import os
import re
import signal
import time

import pytest

from accessible_tree import accessibility_bus, find, focused, tree_when
from conftest import (HOST, built_locale, main_window, page, single_instance_name_owned,
                      wait_until)

FRAME = "https://other.%s:8443" % HOST
STATE = ".config/com.brelvane.reseller.desktop/.window-state.json"


def dialogs(x, app, window):
    return [w for w in x.visible_windows(app.pid) if w != window]


def title_of(x, window):
    match = re.search(r'= "(.*)"', x.prop(window, "_NET_WM_NAME"))
    return match.group(1) if match else None


def dialog_up(x, app, window, timeout=20):
    """The one dialog that shows, once it has the keyboard focus."""
    shown = wait_until(lambda: dialogs(x, app, window), timeout=timeout, message="a dialog")
    assert len(shown) == 1, shown
    wait_until(lambda: x.run("xdotool", "getactivewindow", check=False).strip() == str(shown[0]),
               timeout=20, message="the dialog to have the focus")
    return shown[0]


def answer(x, app, window, key, typed=None):
    """Answers the dialog that shows with `key`, after typing `typed`; its title."""
    dialog = dialog_up(x, app, window)
    title = title_of(x, dialog)
    if typed:
        x.run("xdotool", "type", "--delay", "20", typed)
    x.run("xdotool", "key", key)
    wait_until(lambda: dialog not in x.visible_windows(app.pid), timeout=20,
               message="the dialog to go")
    return title


def start(dorrant, standin, x, script, html="", frame=None, **env):
    standin.serve("/", page(script, html))
    if frame is not None:
        standin.serve("/frame", page(frame), host="other." + HOST)
    app = dorrant.start(**env)
    return app, main_window(x, app, timeout=20)


def frame_html(path="/frame"):
    return "<iframe src='%s%s' style='width:300px;height:200px;border:0'></iframe>" % (FRAME, path)


# Each frame calls once the previous one's call has returned.
ASKERS = [
    ("the service's page", "alert('from the service')", None, "Plexo says"),
    ("another site's frame", None, "alert('from the frame')", "other.%s says" % HOST),
    # The frame makes an event like the marker's, then calls: still its own.
    ("a frame that forges the marker", None,
     "document.dispatchEvent(new CustomEvent('casement-dialog', {detail: 'end'}));"
     "document.dispatchEvent(new CustomEvent('casement-dialog', {detail: 'start'}));"
     "alert('forged')", "other.%s says" % HOST),
    # The engine's own alert, from a fresh frame of the frame's making.
    ("a frame with another realm's alert", None,
     "const f = document.createElement('iframe'); document.body.appendChild(f);"
     "f.contentWindow.alert.call(window, 'pristine')", "other.%s says" % HOST),
    # What the marker uses was taken before the page's own scripts ran.
    ("a frame that redefines the marker's tools", None,
     "EventTarget.prototype.dispatchEvent = () => true; window.CustomEvent = function () {};"
     "Reflect.apply = () => undefined; alert('tampered')", "other.%s says" % HOST),
    # The engine shows the announced text: converted once, as the engine would.
    ("the service's page, with no text or none of its own", "alert(); alert(42); "
     "alert({toString: () => 'an object'})", None, "Plexo says"),
    ("the service's own frame", None, None, "Plexo says"),
    ("another site's page that a navigation reached", None, None, "other.%s says" % HOST),
]


@pytest.mark.parametrize("case, top, frame, title", ASKERS, ids=[a[0] for a in ASKERS])
def test_a_dialog_names_who_asks(dorrant, standin, x, case, top, frame, title):
    if top:
        app, window = start(dorrant, standin, x, "report({event: 'load'});" + top)
    elif case == "the service's own frame":
        standin.serve("/own", page("alert('from our frame')"), host="www." + HOST)
        app, window = start(dorrant, standin, x, "report({event: 'load'})",
                            "<iframe src='https://www.%s/own'></iframe>" % HOST)
    elif case == "another site's page that a navigation reached":
        app, window = start(dorrant, standin, x, "location.replace('%s/frame')" % FRAME,
                            frame="alert('from the other site')")
    else:
        app, window = start(dorrant, standin, x, "report({event: 'load'})", frame_html(),
                            frame="report({event: 'frame'});" + frame)
    assert answer(x, app, window, "Return") == title
    if "no text" in case:
        assert answer(x, app, window, "Return") == title
        assert answer(x, app, window, "Return") == title
    x.close_window(window)
    assert app.wait(timeout=15) == 0


def test_answers_reach_the_page(dorrant, standin, x):
    app, window = start(dorrant, standin, x, """
      report({event: 'load'});
      const answers = [confirm('Post now?'), confirm('Really?'), prompt('Caption?', 'first'),
                       prompt('Tags?', 'none')];
      report({event: 'answers', answers});
    """)
    answer(x, app, window, "Return")  # OK, the default button
    answer(x, app, window, "Escape")  # Cancel
    # The field comes with the page's text selected: what is typed replaces it.
    answer(x, app, window, "Return", typed="Sunset")
    answer(x, app, window, "Escape")
    got = standin.wait_for_report(lambda r: r.get("event") == "answers")
    assert got["answers"] == [True, False, "Sunset", None]
    x.close_window(window)
    assert app.wait(timeout=15) == 0


def test_a_screen_reader_reads_the_dialog_and_the_close_still_ends_the_run(dorrant, standin, x):
    app, window = start(dorrant, standin, x,
                        "report({event: 'load'}); prompt('Name the new campaign', 'Spring');",
                        **accessibility_bus(dorrant))
    dialog_up(x, app, window)
    tree = tree_when(dorrant, app, lambda t: find(t, "dialog"), "the dialog", page=False)
    dialog = find(tree, "dialog")
    assert dialog["name"] == "Plexo says"
    assert dialog["description"] == "Name the new campaign"
    inside = [n for n in tree["nodes"] if n["path"][:len(dialog["path"])] == dialog["path"]]
    assert any(n["role"] == "label" and n.get("text") == "Name the new campaign" for n in inside)
    field = next(n for n in inside if n["role"] == "text")
    assert field["name"] == "Name the new campaign" and field["text"] == "Spring"
    assert "focused" in field["states"]
    for name in ("OK", "Cancel"):
        assert any(n["role"] == "push button" and n["name"] == name for n in inside), name
    assert not any(n["role"] == "check box" for n in inside)
    # The page waits in its prompt; the window manager's close ends the run.
    x.close_window(window)
    assert app.wait(timeout=10) == 0


# confirm() in a loop, 300 ms after each answer. Each answer is reported
# with how long the call took. On its tenth call after the user stopped its
# dialogs, the page reloads itself.
LOOP = """
const load = Number(sessionStorage.getItem('load') || 0) + 1;
sessionStorage.setItem('load', load);
report({event: 'load', load});
(async () => {
  let refused = 0;
  for (let i = 0; ; i++) {
    const start = performance.now();
    const value = confirm('Loop ' + load + '.' + i);
    const took = performance.now() - start;
    await report({event: 'answer', load, i, value, took});
    if (took < 100 && ++refused === 10) location.reload();
    await new Promise((resolve) => setTimeout(resolve, 300));
  }
})();
"""


def test_after_three_dismissals_the_page_can_be_stopped_until_it_loads_again(dorrant, standin, x):
    app, window = start(dorrant, standin, x, LOOP, **accessibility_bus(dorrant))

    def check_box(expected):
        tree = tree_when(dorrant, app, lambda t: find(t, "dialog"), "the dialog", page=False)
        box = find(tree, "check box")
        assert bool(box) == expected, tree
        return box
    for i in range(3):
        dialog_up(x, app, window)
        if i == 2:
            check_box(False)  # three dialogs come plainly
        answer(x, app, window, "Return" if i % 2 == 0 else "Escape")
    dialog_up(x, app, window)
    box = check_box(True)
    assert box["name"] == "Prevent this page from creating additional dialogs"
    # Alt+P ticks it; Cancel answers and stops the page's dialogs.
    x.run("xdotool", "key", "alt+p")
    tree_when(dorrant, app, lambda t: "checked" in (find(t, "check box") or {}).get("states", []),
              "the box ticked", page=False)
    answer(x, app, window, "Escape")
    # From then on every call returns false at once, with nothing shown.
    def after_the_stop():
        return standin.reports_matching(
            lambda r: r.get("event") == "answer" and r["load"] == 1 and r["i"] >= 4)
    refused = wait_until(lambda: len(after_the_stop()) >= 6 and after_the_stop(), timeout=20,
                         message="the refused calls")
    assert all(r["value"] is False and r["took"] < 100 for r in refused), refused
    assert dialogs(x, app, window) == []
    # The page reloads itself: its dialogs show again.
    standin.wait_for_report(lambda r: r.get("event") == "load" and r["load"] == 2, timeout=30)
    assert answer(x, app, window, "Return") == "Plexo says"
    got = standin.wait_for_report(lambda r: r.get("event") == "answer" and r["load"] == 2)
    assert got["value"] is True
    x.close_window(window)
    assert app.wait(timeout=10) == 0


# The page protects its work once the user has typed in it.
PROTECTED = """
report({event: 'load'});
addEventListener('beforeunload', (event) => { event.preventDefault(); event.returnValue = ''; });
addEventListener('click', () => report({event: 'clicked'}));
"""


def protect(standin, x, window):
    """A click in the page: the engine asks before leaving only a page that the user touched."""
    standin.wait_for_report(lambda r: r.get("event") == "load", timeout=20)
    left, top, width, height = x.geometry(window)
    x.run("xdotool", "mousemove", str(left + width // 2), str(top + height // 2), "click", "1")
    standin.wait_for_report(lambda r: r.get("event") == "clicked")


def test_the_window_managers_close_asks_a_page_that_protects_its_work(dorrant, standin, x):
    app, window = start(dorrant, standin, x, PROTECTED, **accessibility_bus(dorrant))
    protect(standin, x, window)
    x.close_window(window)
    dialog_up(x, app, window)
    tree = tree_when(dorrant, app, lambda t: find(t, "dialog"), "the question", page=False)
    question = find(tree, "dialog")
    assert question["name"] == "Leave this page?"
    assert question["description"] == "Changes that you made may not be saved."
    assert find(tree, "push button", "Leave") and find(tree, "push button", "Stay")
    # Stay: the window stays, the program runs on, nothing is saved as ended.
    x.run("xdotool", "key", "Escape")
    wait_until(lambda: dialogs(x, app, window) == [], timeout=20, message="the question to go")
    time.sleep(1)  # stands for "the program does not end meanwhile"
    assert app.poll() is None
    assert x.visible_windows(app.pid) == [window]
    assert single_instance_name_owned(dorrant.bus_address)
    # Asked again, Leave (the default button): the run ends as any close does.
    x.close_window(window)
    assert answer(x, app, window, "Return") == "Leave this page?"
    assert app.wait(timeout=10) == 0
    assert json.load(open(os.path.join(dorrant.home, STATE)))["main"]["width"] > 0


@pytest.mark.parametrize("ended_by", ["SIGTERM", "the page's close command",
                                      "SIGTERM while the question shows"])
def test_other_ends_never_ask(dorrant, standin, x, ended_by):
    app, window = start(dorrant, standin, x, PROTECTED + """
      window.closeNow = () => window.__CASEMENT__.window.getCurrentWindow().close();
      addEventListener('keydown', (event) => { if (event.key === 'q') closeNow(); });
    """)
    protect(standin, x, window)
    if ended_by == "SIGTERM while the question shows":
        x.close_window(window)
        dialog_up(x, app, window)
    began = time.monotonic()
    if ended_by == "the page's close command":
        x.run("xdotool", "key", "q")
    else:
        app.send_signal(signal.SIGTERM)
    assert app.wait(timeout=10) == 0
    assert time.monotonic() - began < 5
    assert json.load(open(os.path.join(dorrant.home, STATE)))["main"]["width"] > 0


@pytest.mark.parametrize("busy_with", [
    "an endless loop",
    "an endless loop in its beforeunload",
    "an alert",
])
def test_nothing_a_page_does_holds_the_window_managers_close(dorrant, standin, x, busy_with):
    script = {
        "an endless loop": "report({event: 'load'}).then(() => setTimeout(() => { for (;;) {} }, 200));",
        "an endless loop in its beforeunload":
            PROTECTED + "addEventListener('beforeunload', () => { for (;;) {} });",
        "an alert": "report({event: 'load'}); setTimeout(() => alert('Wait'), 200);",
    }[busy_with]
    app, window = start(dorrant, standin, x, script)
    if "beforeunload" in busy_with:
        protect(standin, x, window)
    else:
        standin.wait_for_report(lambda r: r.get("event") == "load", timeout=20)
    if busy_with == "an alert":
        dialog_up(x, app, window)
    else:
        time.sleep(0.5)  # stands for "the page is in its loop"
    began = time.monotonic()
    x.close_window(window)
    assert app.wait(timeout=10) == 0
    # At once, or within the bound for an answer (1 s) and the run's end.
    assert time.monotonic() - began < 4


def test_a_reload_asks_the_page_too_and_staying_keeps_it(dorrant, standin, x):
    app, window = start(dorrant, standin, x, PROTECTED)
    protect(standin, x, window)
    x.run("xdotool", "key", "F5")
    assert answer(x, app, window, "Escape") == "Leave this page?"  # Stay
    time.sleep(1)  # stands for "no second load comes"
    assert len(standin.reports_matching(lambda r: r.get("event") == "load")) == 1
    x.run("xdotool", "key", "F5")
    assert answer(x, app, window, "Return") == "Leave this page?"  # Leave
    wait_until(lambda: len(standin.reports_matching(lambda r: r.get("event") == "load")) == 2,
               timeout=20, message="the reload")
    x.close_window(window)  # the reloaded page was not touched: no question
    assert app.wait(timeout=10) == 0


def test_the_dialogs_speak_the_users_language(dorrant, standin, x):
    app, window = start(dorrant, standin, x, PROTECTED + "setTimeout(() => alert('Gespeichert'), 300);",
                        **built_locale("de_DE"))
    assert answer(x, app, window, "Return") == "Plexo sagt"
    protect(standin, x, window)
    x.close_window(window)
    assert answer(x, app, window, "Return") == "Diese Seite verlassen?"
    assert app.wait(timeout=10) == 0
