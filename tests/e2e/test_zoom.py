"""Zoom keys and Ctrl+wheel change the page's CSS width, the level survives a
restart, and a page that handles the keys itself keeps them."""
import os
import time

from conftest import FOCUS_REPORT_JS, main_window, page, wait_until

WIDTH_PAGE = page("""
  const send = (why) => report({event: 'width', why, w: window.innerWidth});
  window.addEventListener('resize', () => send('resize'));
  send('load');
""" + FOCUS_REPORT_JS, "<div style='height:3000px'>tall</div>")


def widths(standin):
    return [r["w"] for r in standin.reports_matching(lambda r: r.get("event") == "width")]


def expect_width(standin, expected, message):
    wait_until(lambda: widths(standin) and abs(widths(standin)[-1] - expected) <= 1, timeout=5,
               message="%s: innerWidth %d, seen %r" % (message, expected, widths(standin)[-3:]))


def focus(x, window, standin):
    x.run("xdotool", "windowactivate", "--sync", str(window), check=False)
    wait_until(lambda: x.run("xdotool", "getactivewindow", check=False).strip() == str(window),
               message="the focus")
    standin.wait_for_report(lambda r: r.get("event") == "focus")


def test_keys_and_wheel_zoom_and_the_level_survives_a_restart(dorrant, standin, x):
    standin.serve("/", WIDTH_PAGE)
    app = dorrant.start()
    window = main_window(x, app)
    wait_until(lambda: x.geometry(window)[2:] == (1280, 820), message="window size")
    expect_width(standin, 1280, "at start")
    focus(x, window, standin)
    for keys, level in (("ctrl+plus", 1.1), ("ctrl+plus", 1.25), ("ctrl+minus", 1.1),
                        ("ctrl+0", 1.0), ("ctrl+minus", 0.9), ("ctrl+equal", 1.0)):
        x.run("xdotool", "key", keys)
        expect_width(standin, round(1280 / level), keys)
    left, top, width, height = x.geometry(window)
    x.run("xdotool", "mousemove", str(left + width // 2), str(top + height // 2))
    x.run("xdotool", "keydown", "ctrl", "click", "4", "keyup", "ctrl")
    expect_width(standin, round(1280 / 1.1), "ctrl+wheel up")
    x.run("xdotool", "keydown", "ctrl", "click", "4", "click", "4", "keyup", "ctrl")
    expect_width(standin, round(1280 / 1.5), "ctrl+wheel up twice")
    x.run("xdotool", "keydown", "ctrl", "click", "5", "keyup", "ctrl")
    expect_width(standin, round(1280 / 1.25), "ctrl+wheel down")

    saved = os.path.join(dorrant.home, ".config/com.brelvane.reseller.desktop/zoom.ini")
    assert "level=1.25" in open(saved).read()
    state_before = os.path.join(dorrant.home, ".config/com.brelvane.reseller.desktop")
    x.close_window(window)
    assert app.wait(timeout=10) == 0
    assert sorted(os.listdir(state_before)) == [".window-state.json", "zoom.ini"]

    standin.reset()
    standin.serve("/", WIDTH_PAGE)
    again = dorrant.start()
    main_window(x, again)
    wait_until(lambda: widths(standin), message="the page after the restart")
    expect_width(standin, round(1280 / 1.25), "after the restart")
    again.kill()


def test_a_page_that_handles_the_keys_keeps_them(dorrant, standin, x):
    standin.serve("/", page("""
      window.addEventListener('keydown', (e) => {
        if (e.ctrlKey && ['+', '=', '-', '0'].includes(e.key)) {
          e.preventDefault();
          report({event: 'key', key: e.key, w: window.innerWidth});
        }
      });
      report({event: 'load'});
    """ + FOCUS_REPORT_JS))
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    wait_until(lambda: x.geometry(window)[2:] == (1280, 820), message="window size")
    focus(x, window, standin)
    for keys in ("ctrl+plus", "ctrl+minus", "ctrl+minus", "ctrl+0"):
        x.run("xdotool", "key", keys)
    wait_until(lambda: len(standin.reports_matching(lambda r: r.get("event") == "key")) == 4,
               message="the page's own handling")
    time.sleep(0.5)  # stands for "the zoom does not change"
    assert all(r["w"] == 1280 for r in standin.reports_matching(lambda r: r.get("event") == "key"))
    assert not os.path.exists(os.path.join(dorrant.home, ".config/com.brelvane.reseller.desktop/zoom.ini"))
