"""How the program ends: with work in flight, and in what order the exit
hooks leave their traces."""
import json
import os

import pytest

from conftest import main_window, page, preloading, single_instance_name_owned, wait_until

STATE = ".config/com.brelvane.reseller.desktop/.window-state.json"

STORM = page("""
  const w = window.__CASEMENT__.window.getCurrentWindow();
  window.storm = (close) => {
    if (close) w.close();  // queued first: the queries queue up behind it
    for (let i = 0; i < 1000; i++) w.isMaximized().catch(() => {});
    return report({event: 'fired'});
  };
  report({event: 'load'});
""")


@pytest.mark.parametrize("closed_by", ["window manager", "page"])
def test_closing_with_a_thousand_queries_in_flight(dorrant, standin, x, closed_by):
    # Commands still queued on the worker pool when the loop ends must not
    # run against the destroyed shell (the sanitizer build sees any that do).
    standin.serve("/", STORM.replace("report({event: 'load'});", """
      report({event: 'load'}).then(() => storm(%s));""" % (
        "true" if closed_by == "page" else "false")))
    for round_number in range(20):
        app = dorrant.start()
        window = main_window(x, app)
        if closed_by == "window manager":
            wait_until(lambda: len(standin.reports_matching(lambda r: r.get("event") == "fired"))
                       > round_number, timeout=30, message="the queries fired")
            x.close_window(window)
        _, err = app.communicate(timeout=30)
        assert app.returncode == 0, (round_number, err.decode()[-3000:])
        assert b"ERROR: AddressSanitizer" not in err, err.decode()[-3000:]


def test_a_relaunch_as_soon_as_the_name_is_free_reads_the_new_state(dorrant, standin, x, probe):
    # The window-state file takes its time (the probe holds its rename back);
    # the single-instance name must stay taken until the file is written.
    first = dorrant.start(**preloading(probe, PROBE_SLOW_RENAME_MS="1500"))
    window = main_window(x, first)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    assert single_instance_name_owned(dorrant.bus_address)
    x.run("xdotool", "windowmove", str(window), "111", "99")
    wait_until(lambda: x.geometry(window)[:2] == (111, 99), message="moved")
    x.caught_up(window)  # the program has read the move's event, which has no outside sign
    x.close_window(window)
    wait_until(lambda: not single_instance_name_owned(dorrant.bus_address), interval=0.01,
               message="name released")
    # A launch that gets the name now is the first instance and reads the file.
    second = dorrant.start()
    assert first.wait(timeout=15) == 0
    second_window = main_window(x, second)
    wait_until(lambda: x.geometry(second_window)[:2] == (111, 99),
               message="the relaunched window where the first was left")
    assert json.load(open(os.path.join(dorrant.home, STATE)))["main"]["x"] == 111
    x.close_window(second_window)
    assert second.wait(timeout=15) == 0
