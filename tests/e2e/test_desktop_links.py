"""Mail and phone links that the user clicks in the service's own page open
the desktop's handler, once per click: GIO's default handler for the scheme,
or the OpenURI portal in a sandbox. A frame's link, another site's page, a
script without a click and other schemes open nothing."""
import json
import os
import stat

from conftest import HOST, WWW, main_window, page, wait_until
from fake_service import FakeService

MAIL = "mailto:someone@plexo.example?subject=Hello%20there"
TEL = "tel:+15550100"
# A link that opens its own window asks the engine for one; the click is the same.
BLANK = "mailto:sales@plexo.example"


def block(element_id, href, left, top, target=""):
    return ("<a id='%s' href='%s' %s style='position:fixed;display:block;left:%dpx;top:%dpx;"
            "width:200px;height:100px;background:white'>%s</a>"
            % (element_id, href, "target='%s'" % target if target else "", left, top, element_id))


# Where each link's middle is, from the window's top-left corner.
SPOTS = {"mail": (100, 50), "tel": (100, 200), "other": (100, 350), "blank": (100, 500),
         "frame-mail": (700, 50), "frame-top": (700, 200)}

READY_JS = "report({event: 'ready', top: window === window.top, href: location.href});"
SERVICE_LINKS = (block("mail", MAIL, 0, 0) + block("tel", TEL, 0, 150) +
                 block("other", "sms:+15550100", 0, 300) + block("blank", BLANK, 0, 450, "_blank"))
FRAME_PAGE = page(READY_JS.replace(";", ".then(() => parent.postMessage('ready', '*'));"), block("frame-mail", "mailto:frame@other.plexo.example", 0, 0) +
                  block("frame-top", "mailto:top@other.plexo.example", 0, 150, target="_top"))


def install_handler(dorrant):
    """A desktop's default handler for mail and phone links, in the program's
    own XDG directories, that appends each address it is given to a file."""
    launched = os.path.join(dorrant.home, "launched")
    script = os.path.join(dorrant.home, "handler.sh")
    with open(script, "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> %s\n" % launched)
    os.chmod(script, stat.S_IRWXU)
    applications = os.path.join(dorrant.home, ".local/share/applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "fake-links.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Fake links\nExec=%s %%u\n"
                "MimeType=x-scheme-handler/mailto;x-scheme-handler/tel;x-scheme-handler/sms;\n"
                % script)
    config = os.path.join(dorrant.home, ".config")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n" + "".join(
            "x-scheme-handler/%s=fake-links.desktop\n" % s for s in ("mailto", "tel", "sms")))
    return launched


def launches(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return f.read().splitlines()


def click(x, window, name):
    left, top, _, _ = x.geometry(window)
    dx, dy = SPOTS[name]
    x.run("xdotool", "mousemove", str(left + dx), str(top + dy), "click", "1")


def start(dorrant, standin, x, frames=1, **env):
    app = dorrant.start(**env)
    window = main_window(x, app)
    wait_until(lambda: x.geometry(window)[2:] == (1280, 820), message="the window's size")
    wait_until(lambda: len(standin.reports_matching(lambda r: r.get("event") == "ready")) >= frames,
               message="the page and its frame")
    return app, window


def test_one_launch_per_click_in_the_service_page_and_none_for_anything_else(dorrant, standin, x):
    launched = install_handler(dorrant)
    # A script's navigations without a click: to the address, and a click of
    # its own on the link (which the engine does not call the user's).
    standin.serve("/", page(READY_JS + """
      // Once the frame has told its place: a navigation stops the loads under way.
      addEventListener('message', (event) => {
        if (event.data !== 'ready') return;
        document.getElementById('mail').click();
        location.href = 'mailto:script@plexo.example';
        const said = () => report({event: 'scripted'}).catch(() => setTimeout(said, 50));
        said();
      });
    """, SERVICE_LINKS + "<iframe src='https://other.%s/frame' style='position:fixed;left:600px;"
                         "top:0;width:600px;height:400px;border:0'></iframe>" % HOST))
    standin.serve("/frame", FRAME_PAGE, host="other." + HOST)
    app, window = start(dorrant, standin, x, frames=2)
    standin.wait_for_report(lambda r: r.get("event") == "scripted")
    # A frame's links, its own and the one that targets the top page; a link
    # of another scheme in the service's page.
    for name in ("frame-mail", "frame-top", "other"):
        click(x, window, name)
    # The clicks that count, each once. A launch for anything before would
    # have come first.
    click(x, window, "mail")
    wait_until(lambda: MAIL in launches(launched), message="the mail handler")
    assert launches(launched) == [MAIL]
    click(x, window, "tel")
    wait_until(lambda: TEL in launches(launched), message="the phone handler")
    assert launches(launched) == [MAIL, TEL]
    click(x, window, "blank")
    wait_until(lambda: BLANK in launches(launched), message="the handler for a new window's link")
    x.caught_up(window)
    assert launches(launched) == [MAIL, TEL, BLANK]
    assert x.visible_windows(app.pid) == [window]
    assert app.poll() is None


def test_another_sites_page_opens_nothing(dorrant, standin, x):
    launched = install_handler(dorrant)
    standin.serve("/", page("report({event: 'left'}).then(() => { location.href = "
                            "'https://other.%s/links'; });" % HOST))
    # Another site's page, with the same links; a key sends it back to the service.
    standin.serve("/links", page(READY_JS + """
      addEventListener('keydown', () => { location.href = '%s/back'; });
    """ % WWW, SERVICE_LINKS), host="other." + HOST)
    standin.serve("/back", page(READY_JS, SERVICE_LINKS))
    app, window = start(dorrant, standin, x)
    standin.wait_for_report(lambda r: r.get("event") == "ready" and "/links" in r["href"])
    click(x, window, "mail")
    click(x, window, "tel")
    x.run("xdotool", "key", "space")
    standin.wait_for_report(lambda r: r.get("event") == "ready" and r["href"].endswith("/back"))
    click(x, window, "mail")
    wait_until(lambda: MAIL in launches(launched), message="the mail handler")
    x.caught_up(window)
    assert launches(launched) == [MAIL]


class Portal(FakeService):
    """The desktop portal, as fake_portal.py plays it."""
    script = "fake_portal.py"
    names = ("org.freedesktop.portal.Desktop",)


def test_in_a_sandbox_the_portal_opens_the_link(dorrant, standin, x, fake_service):
    launched = install_handler(dorrant)
    portal = fake_service(Portal, 0)
    standin.serve("/", page(READY_JS, SERVICE_LINKS))
    # GLib's own sign of a sandbox that it cannot see, as a sandbox sets it.
    app, window = start(dorrant, standin, x, GIO_USE_PORTALS="1")
    click(x, window, "mail")
    portal.wait_for(lambda c: True, "OpenURI")
    click(x, window, "tel")
    wait_until(lambda: len(portal.calls("OpenURI")) == 2, message="the second OpenURI")
    x.caught_up(window)
    assert [(c["window"], c["uri"]) for c in portal.calls("OpenURI")] == [("", MAIL), ("", TEL)]
    assert launches(launched) == []
