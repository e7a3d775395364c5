"""Spell checking marks a misspelt word for a user whose locale has a dictionary."""
import time

from conftest import FOCUS_REPORT_JS, built_locale, main_window, page, wait_until

EDITOR = page("""
  const t = document.getElementById('t');
  t.focus();
  report({event: 'load'});
""" + FOCUS_REPORT_JS, "<textarea id='t' spellcheck='true' style='position:absolute;left:0;top:0;width:900px;"
     "height:200px;font-size:48px;color:#000;background:#fff;border:0;outline:none'></textarea>")


def marked(x, left, top):
    """Whether any clearly red pixel shows under the typed text."""
    out = x.run("import", "-window", "root", "-crop", "900x200+%d+%d" % (left, top), "-depth", "8", "txt:-")
    for line in out.splitlines()[1:]:
        try:
            r, g, b = (int(v) for v in line.split("(")[1].split(")")[0].split(",")[:3])
        except (IndexError, ValueError):
            continue
        if r > 150 and g < 100 and b < 100:
            return True
    return False


def type_misspelt(dorrant, standin, x, env):
    standin.serve("/", EDITOR)
    app = dorrant.start(**env)
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    x.run("xdotool", "windowactivate", "--sync", str(window), check=False)
    standin.wait_for_report(lambda r: r.get("event") == "focus")
    x.run("xdotool", "type", "--delay", "30", "Thiss sentense iss wrongg ")
    left, top, _, _ = x.geometry(window)
    return app, left, top


def test_misspelt_words_are_marked_for_an_english_locale(dorrant, standin, x):
    app, left, top = type_misspelt(dorrant, standin, x, built_locale("en_US"))
    wait_until(lambda: marked(x, left, top), timeout=5, message="a spelling mark")
    app.kill()


def test_no_marks_without_a_dictionary_for_the_locale(dorrant, standin, x):
    app, left, top = type_misspelt(dorrant, standin, x, {"LANG": "C.UTF-8"})
    time.sleep(1.5)  # stands for "no word gets marked"
    assert not marked(x, left, top)
    app.kill()
