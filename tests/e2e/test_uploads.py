"""An upload through a file input: the desktop's file chooser opens and the
chosen file's bytes reach the page."""
import os
import time

from conftest import main_window, page, wait_until

UPLOAD_PAGE = page("""
  const input = document.getElementById('f');
  input.addEventListener('change', async () => {
    const file = input.files[0];
    const bytes = Array.from(new Uint8Array(await file.arrayBuffer()));
    report({event: 'chosen', name: file.name, size: file.size, bytes});
  });
  report({event: 'load'});
""", "<input id='f' type='file' style='position:absolute;left:0;top:0;width:400px;height:100px'>")


def test_file_input_delivers_the_chosen_file(dorrant, standin, x, tmp_path):
    content = bytes(range(256)) + "Grüße\n".encode()
    chosen = tmp_path / "upload me.bin"
    chosen.write_bytes(content)
    standin.serve("/", UPLOAD_PAGE)
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    left, top, _, _ = x.geometry(window)
    x.run("xdotool", "mousemove", str(left + 60), str(top + 50), "click", "1")
    chooser = wait_until(lambda: [w for w in x.visible_windows(app.pid) if w != window],
                         message="the file chooser")[0]
    x.run("xdotool", "windowactivate", "--sync", str(chooser), check=False)
    # The program has taken in the chooser's focus. Its main window answers
    # the ping: the same connection reads the chooser's events, and a popup
    # of the chooser found above might not answer one.
    x.caught_up(window)
    # The path typed into the chooser's location entry at a person's pace, and
    # taken with Return. GTK's own chooser complains, in any program, about
    # keys that come before its location entry is realized; the fixture fails
    # the test on any GLib complaint of ours.
    x.run("xdotool", "keydown", "ctrl+l", "sleep", "0.3", "keyup", "ctrl+l")
    time.sleep(0.3)
    x.run("xdotool", "type", "--delay", "60", str(chosen))
    time.sleep(0.3)
    x.run("xdotool", "key", "Return")
    report = standin.wait_for_report(lambda r: r.get("event") == "chosen", timeout=15)
    assert report["name"] == "upload me.bin"
    assert bytes(report["bytes"]) == content
    # The chooser goes and the window stays. Only the chooser is named, so a
    # pop-up of GTK's own (the location entry's completion) cannot fail this.
    wait_until(lambda: (lambda shown: chooser not in shown and window in shown)(x.visible_windows(app.pid)),
               timeout=20, message="the chooser closed")
    x.close_window(window)
    assert app.wait(timeout=15) == 0
