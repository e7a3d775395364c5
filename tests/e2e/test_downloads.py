"""Downloads keep every file, stay inside the download directory, and tell the user;
other sites cannot save files unasked, flood the desktop or fill the disk."""
import os
import stat
import subprocess
import threading
import time

import pytest

from conftest import HOST, main_window, page, wait_until

EVIL = "evil" + HOST

# The page starts download n once the test serves a gate of n or more.
GATED_DOWNLOADS_SCRIPT = """
  const paths = %s;
  let started = 0;
  setInterval(() => fetch('/gate').then((r) => r.text()).then((allowed) => {
    while (started < Math.min(Number(allowed), paths.length)) {
      const a = document.createElement('a');
      a.href = paths[started++];
      document.body.appendChild(a);
      a.click();
    }
  }), 100);
  report({event: 'load'});
"""
GATED_DOWNLOADS = page(GATED_DOWNLOADS_SCRIPT)


def serve_attachment(standin, path, body, name, **extra):
    standin.serve(path, body, content_type="application/octet-stream",
                  headers={"Content-Disposition": 'attachment; filename="%s"' % name}, **extra)


def use_download_directory(dorrant, name="Downloads"):
    config = os.path.join(dorrant.home, ".config")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
        f.write('XDG_DOWNLOAD_DIR="$HOME/%s"\n' % name)
    directory = os.path.join(dorrant.home, name)
    os.makedirs(directory, exist_ok=True)
    return directory


def click_middle(x, window):
    left, top, width, height = x.geometry(window)
    x.run("xdotool", "mousemove", str(left + width // 2), str(top + height // 2), "click", "1")


# A page whose whole area is one link: a click anywhere follows it.
def link_page(href, script=""):
    return page(script, "<a id=link href='%s' style='position:fixed;inset:0;display:block'>get it</a>"
                % href)


def test_downloads_keep_every_file_inside_the_directory_and_notify(dorrant, standin, x, notifications):
    config = os.path.join(dorrant.home, ".config")
    os.makedirs(config)
    with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
        f.write('XDG_DOWNLOAD_DIR="$HOME/Fetched"\n')  # missing: created on the first download
    downloads = os.path.join(dorrant.home, "Fetched")
    os.makedirs(os.path.join(dorrant.home, "keep"))

    cases = [("/first", "report.csv", b"first,1\n", "report.csv"),
             ("/second", "report.csv", b"second,2\n", "report (1).csv"),
             ("/hostile", "../../.bashrc", b"# not your shell\n", "bashrc"),
             ("/dots", "..", b"dots\n", "download"),
             ("/markup", "R&D.txt", b"markup\n", "R&D.txt")]
    for path, suggested, body, _ in cases:
        serve_attachment(standin, path, body, suggested)
    serve_attachment(standin, "/broken", b"x" * 200000, "broken.bin", cut_at=1000)
    standin.serve("/gate", "0", content_type="text/plain")
    standin.serve("/", GATED_DOWNLOADS % repr([c[0] for c in cases] + ["/broken"]))
    app = dorrant.start()
    main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")

    for n, (_, _, body, expected) in enumerate(cases, start=1):
        standin.serve("/gate", str(n), content_type="text/plain")
        target = os.path.join(downloads, expected)
        wait_until(lambda: os.path.exists(target), timeout=15, message=expected)
        assert open(target, "rb").read() == body, expected
        # This server reads no markup: the name goes as it is.
        notifications.wait_for(lambda c: c["summary"] == "Download finished" and
                               c["body"] == expected)

    standin.serve("/gate", str(len(cases) + 1), content_type="text/plain")
    failed = notifications.wait_for(lambda c: c["summary"] == "Download failed", timeout=20)
    assert failed["body"].startswith("broken.bin")
    time.sleep(0.5)  # stands for "no partial file turns up late"
    # Both reports, nothing partial, nothing outside the directory.
    assert sorted(os.listdir(downloads)) == ["R&D.txt", "bashrc", "download", "report (1).csv",
                                             "report.csv"]
    assert not os.path.exists(os.path.join(dorrant.home, ".bashrc"))
    assert os.listdir(os.path.join(dorrant.home, "keep")) == []

    finished = notifications.wait_for(lambda c: c["body"] == "report (1).csv")
    assert finished["actions"] == ["open", "Open", "show", "Show in folder"]
    assert finished["app_name"] == "Dorrant"
    notifications.invoke(finished["id"], "show")
    shown = notifications.wait_for(lambda c: True, method="ShowItems")
    assert shown["uris"] == ["file://" + os.path.join(downloads, "report%20(1).csv")]
    assert app.poll() is None


def test_download_goes_home_when_no_directory_is_configured(dorrant, standin, x, notifications):
    serve_attachment(standin, "/file", b"plain\n", "notes.txt")
    standin.serve("/gate", "1", content_type="text/plain")
    standin.serve("/", GATED_DOWNLOADS % repr(["/file"]))
    with open(os.path.join(dorrant.home, "notes.txt"), "wb") as f:
        f.write(b"the user's own notes\n")
    app = dorrant.start()
    main_window(x, app)
    target = os.path.join(dorrant.home, "notes (1).txt")
    wait_until(lambda: os.path.exists(target), timeout=15, message="the download")
    assert open(target, "rb").read() == b"plain\n"
    assert open(os.path.join(dorrant.home, "notes.txt"), "rb").read() == b"the user's own notes\n"


def test_closing_during_a_download_leaves_no_partial_file(dorrant, standin, x, notifications):
    downloads = os.path.join(dorrant.home, "Downloads")
    config = os.path.join(dorrant.home, ".config")
    os.makedirs(config)
    with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
        f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
    # Half the file comes at once, the rest never while the program runs.
    serve_attachment(standin, "/big", b"x" * 400000, "big.bin", cut_at=200000, hold=30)
    standin.serve("/gate", "1", content_type="text/plain")
    standin.serve("/", GATED_DOWNLOADS % repr(["/big"]))
    app = dorrant.start()
    window = main_window(x, app)
    wait_until(lambda: os.path.isdir(downloads) and os.listdir(downloads), timeout=15,
               message="the temporary file")
    x.close_window(window)
    assert app.wait(timeout=15) == 0
    assert os.listdir(downloads) == []


def test_another_site_saves_only_what_the_user_clicks(dorrant, standin, x, notifications):
    downloads = use_download_directory(dorrant)
    # The engine keeps 6 connections to a host, and holds each a while after
    # a refused response: more frames would only wait for the timed navigation
    # to stop them.
    frames = 5
    for n in range(frames):
        serve_attachment(standin, "/framed%d" % n, b"framed\n", "framed%d.bin" % n, host=EVIL)
    serve_attachment(standin, "/timed", b"timed\n", "timed.bin", host=EVIL)
    serve_attachment(standin, "/clicked", b"clicked\n", "clicked.bin", host=EVIL)
    # The link leads there through a redirect, as download links often do.
    standin.serve("/go", "", status=302, headers={"Location": "/clicked"}, host=EVIL)
    # The timed navigation comes once every frame has asked for its file (a
    # navigation sooner would stop the frames' loads): the page looks every
    # 50 ms whether /later is there yet.
    standin.serve("/page", link_page("/go", """
      for (let n = 0; n < %d; n++) {
        const f = document.createElement('iframe');
        f.style.display = 'none';
        f.src = '/framed' + n;
        document.body.appendChild(f);
      }
      const later = setInterval(async () => {
        const answer = await fetch('/later', {cache: 'no-store'}).catch(() => null);
        if (answer && answer.ok) { clearInterval(later); location.href = '/timed'; }
      }, 50);
    """ % frames), host=EVIL)
    standin.serve("/", page("location.href = 'https://%s/page';" % EVIL))
    app = dorrant.start()
    window = main_window(x, app)
    for path in ["/framed%d" % n for n in range(frames)]:
        standin.wait_for_request(lambda r: r.host == EVIL and r.path == path, timeout=20)
    standin.serve("/later", "now", content_type="text/plain", host=EVIL)
    standin.wait_for_request(lambda r: r.host == EVIL and r.path == "/timed", timeout=20)
    blocked = notifications.wait_for(lambda c: c["summary"] == "Download blocked", timeout=15)
    assert EVIL in blocked["body"]

    click_middle(x, window)
    clicked = os.path.join(downloads, "clicked.bin")
    wait_until(lambda: os.path.exists(clicked), timeout=15, message="the clicked download")
    assert open(clicked, "rb").read() == b"clicked\n"
    notifications.wait_for(lambda c: c["summary"] == "Download finished" and c["body"] == "clicked.bin")
    # Nothing else, not even a partial file; one notice for the whole flood.
    assert os.listdir(downloads) == ["clicked.bin"]
    assert [c["summary"] for c in notifications.calls("Notify")].count("Download blocked") == 1
    assert app.poll() is None


def test_a_frame_of_another_site_in_the_service_page_saves_nothing(dorrant, standin, x, notifications):
    downloads = use_download_directory(dorrant)
    serve_attachment(standin, "/attachment", b"framed\n", "framed.bin", host=EVIL)
    serve_attachment(standin, "/own", b"own\n", "own.bin")
    standin.serve("/frame", page("""
      const a = document.createElement('a');
      a.href = '/attachment';
      a.download = 'linked.bin';
      document.body.appendChild(a);
      a.click();
      report({event: 'frame clicked'});
    """), host=EVIL)
    standin.serve("/", page("""
      for (const src of ['https://%s/attachment', 'https://%s/frame']) {
        const f = document.createElement('iframe');
        f.src = src;
        document.body.appendChild(f);
      }
    """ % (EVIL, EVIL) + GATED_DOWNLOADS_SCRIPT % repr(["/own"])))
    standin.serve("/gate", "0", content_type="text/plain")
    app = dorrant.start()
    main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "frame clicked", timeout=30)
    standin.wait_for_request(lambda r: r.host == EVIL and r.path == "/attachment")
    blocked = notifications.wait_for(lambda c: c["summary"] == "Download blocked", timeout=15)
    assert EVIL in blocked["body"]
    # The service's own page still saves what it starts.
    standin.serve("/gate", "1", content_type="text/plain")
    wait_until(lambda: "own.bin" in os.listdir(downloads), timeout=15, message="the service's download")
    time.sleep(1)  # stands for "no late file from the frames"
    assert os.listdir(downloads) == ["own.bin"]


class UsageWatch:
    """The highest use of a file system seen, looked at every few milliseconds."""

    def __init__(self, path):
        self.path = path
        self.highest = 0.0
        self.running = True
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()

    def watch(self):
        while self.running:
            st = os.statvfs(self.path)
            self.highest = max(self.highest, 1 - st.f_bavail / st.f_blocks)
            time.sleep(0.005)

    def stop(self):
        self.running = False
        self.thread.join()
        return self.highest


def test_a_download_never_fills_its_file_system(dorrant, standin, x, notifications):
    downloads = use_download_directory(dorrant)
    # 256 MiB of its own, in this test's mount namespace.
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256m", "tmpfs", downloads], check=True)
    try:
        chunk = b"z" * (256 * 1024)
        # 320 MB: one says so in advance, the other is an endless stream, at
        # up to 25 MB/s.
        serve_attachment(standin, "/announced", chunk, "announced.bin", repeat=1221)
        serve_attachment(standin, "/stream", chunk, "stream.bin", repeat=1221, announce=False,
                         pace=0.01)
        standin.serve("/gate", "0", content_type="text/plain")
        standin.serve("/", GATED_DOWNLOADS % repr(["/announced", "/stream"]))
        app = dorrant.start()
        main_window(x, app)
        standin.wait_for_report(lambda r: r.get("event") == "load")
        watch = UsageWatch(downloads)

        standin.serve("/gate", "1", content_type="text/plain")
        refused = notifications.wait_for(lambda c: c["summary"] == "Download failed" and
                                         c["body"].startswith("announced.bin"), timeout=20)
        assert "not enough space" in refused["body"]
        standin.serve("/gate", "2", content_type="text/plain")
        stopped = notifications.wait_for(lambda c: c["summary"] == "Download failed" and
                                         c["body"].startswith("stream.bin"), timeout=60)
        assert "not enough space" in stopped["body"]
        wait_until(lambda: os.listdir(downloads) == [], timeout=10, message="no partial file")
        highest = watch.stop()
        print("highest use of the 256 MiB file system: %.1f %%" % (highest * 100))
        assert 0.5 < highest <= 0.9, highest  # it did write, and stopped in time
        assert app.poll() is None
    finally:
        subprocess.run(["umount", "-l", downloads], check=False)


def test_another_sites_flood_runs_three_at_a_time_and_is_told_once(dorrant, standin, x, notifications):
    downloads = use_download_directory(dorrant)
    count = 20
    for n in range(count):
        # About 8 s each, so that they overlap and are shown while they run.
        serve_attachment(standin, "/slow%d" % n, b"s" * 1000, "slow%d.dat" % n, repeat=40, pace=0.2,
                         host=EVIL)
    standin.serve("/flood", link_page("#", """
      document.getElementById('link').addEventListener('click', (event) => {
        event.preventDefault();
        // One after another within the second that the click vouches for:
        // links clicked in the same turn would replace each other.
        for (let n = 0; n < %d; n++) {
          setTimeout(() => {
            const a = document.createElement('a');
            a.href = '/slow' + n;
            a.download = 'slow' + n + '.dat';
            document.body.appendChild(a);
            a.click();
            if (n == 0) report({event: 'clicked'});
          }, 40 * n);
        }
      });
      report({event: 'ready'});
    """ % count), host=EVIL)
    standin.serve("/", page("location.href = 'https://%s/flood';" % EVIL))
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "ready")
    click_middle(x, window)
    standin.wait_for_report(lambda r: r.get("event") == "clicked")

    most = 0
    def partial_files():
        nonlocal most
        # The engine writes "NAME.part.wkdownload" beside each placeholder.
        partial = [name for name in os.listdir(downloads) if name.endswith(".part")]
        most = max(most, len(partial))
        return partial
    wait_until(lambda: len(partial_files()) == 3, timeout=15, message="three downloads running")
    blocked = notifications.wait_for(lambda c: c["summary"] == "Download blocked", timeout=15)
    assert EVIL in blocked["body"] and "too many" in blocked["body"]

    # Shown while they run, with the file, the site and Cancel.
    running = notifications.wait_for(lambda c: c["summary"] == "Downloading", timeout=15)
    assert EVIL in running["body"] and running["body"].startswith("slow")
    assert running["actions"] == ["cancel", "Cancel"]
    name = running["body"].split("\n")[0]
    notifications.invoke(running["id"], "cancel")
    cancelled = notifications.wait_for(lambda c: c["id"] == running["id"] and
                                       c["summary"] == "Download cancelled", timeout=15)
    assert cancelled["body"].startswith(name)

    wait_until(lambda: len([c for c in notifications.calls("Notify")
                            if c["summary"] == "Download finished"]) == 2 and
               not [n for n in os.listdir(downloads) if ".part" in n],
               timeout=30, message="the other two")
    finished = [c for c in notifications.calls("Notify") if c["summary"] == "Download finished"]
    # Each finished notification took the place of its running one.
    running_ids = {c["id"] for c in notifications.calls("Notify") if c["summary"] == "Downloading"}
    assert {c["id"] for c in finished} <= running_ids
    saved = sorted(os.listdir(downloads))
    assert len(saved) == 2 and name not in saved, saved
    assert most <= 3, most
    assert [c["summary"] for c in notifications.calls("Notify")].count("Download blocked") == 1


def test_files_that_can_run_are_not_offered_open_and_texts_are_our_own(dorrant, standin, x, notifications):
    downloads = use_download_directory(dorrant)
    files = [("/tool", "tool.desktop", b"[Desktop Entry]\nType=Application\nExec=sh -c 'touch ~/ran'\n"),
             ("/setup", "setup.sh", b"#!/bin/sh\ntouch ~/ran\n"),
             ("/hidden", "notes.txt", b"#!/bin/sh\ntouch ~/ran\n"),
             ("/doc", "doc.pdf", b"%PDF-1.4\n%%EOF\n")]
    for path, name, body in files:
        serve_attachment(standin, path, body, name)
    serve_attachment(standin, "/refused", b"Call +1-555-0100 now", "refused.bin", status=500,
                     reason="Your computer is infected, call +1-555-0100")
    standin.serve("/gate", "0", content_type="text/plain")
    standin.serve("/", GATED_DOWNLOADS % repr([f[0] for f in files] + ["/refused"]))
    app = dorrant.start()
    main_window(x, app)
    for n, (_, name, body) in enumerate(files, start=1):
        standin.serve("/gate", str(n), content_type="text/plain")
        done = notifications.wait_for(lambda c: c["summary"] == "Download finished" and c["body"] == name,
                                      timeout=15)
        expected = ["open", "Open", "show", "Show in folder"] if name == "doc.pdf" else ["show", "Show in folder"]
        assert done["actions"] == expected, name
        path = os.path.join(downloads, name)
        assert open(path, "rb").read() == body
        assert stat.S_IMODE(os.stat(path).st_mode) == 0o644, name
    standin.serve("/gate", str(len(files) + 1), content_type="text/plain")
    failed = notifications.wait_for(lambda c: c["summary"] == "Download failed", timeout=15)
    assert failed["body"].startswith("refused.bin")
    assert "555" not in failed["body"] and "infected" not in failed["body"], failed["body"]
    assert "500" in failed["body"]


OTHER = "other." + HOST

# In a frame of another site: makes download links every 300 ms, in itself or
# in a nested frame of an opaque origin, and reports once it has made `count`.
FLOODING_FRAME = """
  addEventListener('message', (event) => { if (event.data == 'flooded') report({event: 'flooded'}); });
  function flood(kind, count, nested) {
    let n = 0;
    const timer = setInterval(() => {
      const a = document.createElement('a');
      a.href = kind == 'blob' ? URL.createObjectURL(new Blob(['flood'], {type: 'application/octet-stream'}))
                              : 'data:application/octet-stream,flood';
      a.download = 'flood' + n + '.bin';
      document.body.appendChild(a);
      a.click();
      if (++n == count) { clearInterval(timer); (nested ? parent : window).postMessage('flooded', '*'); }
    }, 300);
  }
  const where = '%s', kind = '%s', count = %d;
  const nested = '<body><script>(' + flood.toString() + ')(' + JSON.stringify(kind) + ', ' + count + ', true)<' + '/script>';
  if (where == 'itself') {
    flood(kind, count, false);
  } else {
    const f = document.createElement('iframe');
    if (where == 'sandboxed') {
      f.setAttribute('sandbox', 'allow-scripts allow-downloads');
      f.srcdoc = nested;
    } else {
      f.src = 'data:text/html,' + encodeURIComponent(nested);
    }
    document.body.appendChild(f);
  }
"""

# The service's own page, with the flooding frame: its download link and then
# its blob, by script, as the gate opens (links in a row would replace each other).
SERVICE_SAVES_OWN = """
  const f = document.createElement('iframe');
  f.src = 'https://%s/flood';
  document.body.appendChild(f);
  let done = 0;
  setInterval(() => fetch('/gate').then((r) => r.text()).then((gate) => {
    if (Number(gate) <= done) return;
    const link = document.createElement('a');
    link.href = done++ == 0 ? '/own' : URL.createObjectURL(new Blob(['own blob'], {type: 'text/plain'}));
    link.download = done == 1 ? 'own.bin' : 'own-blob.txt';
    document.body.appendChild(link);
    link.click();
  }), 100);
""" % OTHER


@pytest.mark.parametrize("where,kind", [("itself", "data"), ("sandboxed", "blob"), ("data-frame", "blob"),
                                        ("data-frame", "data")])
def test_a_frame_flooding_data_and_opaque_blob_links_saves_nothing(dorrant, standin, x, notifications,
                                                                   where, kind):
    downloads = use_download_directory(dorrant)
    count = 12
    standin.serve("/flood", page(FLOODING_FRAME % (where, kind, count)), host=OTHER)
    standin.serve("/own", b"own\n", content_type="application/octet-stream")
    standin.serve("/gate", "0", content_type="text/plain")
    standin.serve("/", page(SERVICE_SAVES_OWN))
    app = dorrant.start()
    main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "flooded", timeout=30)
    blocked = notifications.wait_for(lambda c: c["summary"] == "Download blocked", timeout=15)
    assert "did not ask for" in blocked["body"]
    # The service's own page still saves by script, with no click and no limit.
    standin.serve("/gate", "1", content_type="text/plain")
    wait_until(lambda: "own.bin" in os.listdir(downloads), timeout=15, message="the service's link")
    standin.serve("/gate", "2", content_type="text/plain")
    wait_until(lambda: "own-blob.txt" in os.listdir(downloads), timeout=15, message="the service's blob")
    assert open(os.path.join(downloads, "own-blob.txt"), "rb").read() == b"own blob"
    time.sleep(1)  # stands for "no late file from the frame"
    assert sorted(os.listdir(downloads)) == ["own-blob.txt", "own.bin"]
    # One notice for the whole flood.
    assert [c["summary"] for c in notifications.calls("Notify")].count("Download blocked") == 1
    assert app.poll() is None


def test_a_click_in_a_frame_that_sends_the_top_to_an_attachment_saves_nothing(dorrant, standin, x,
                                                                             notifications):
    downloads = use_download_directory(dorrant)
    serve_attachment(standin, "/attach", b"framed\n", "framed.bin", host=OTHER)
    serve_attachment(standin, "/export", b"export\n", "export.bin")
    serve_attachment(standin, "/own", b"own\n", "own.bin")
    # Each click goes to the next address: the frame's own attachment, the
    # service's, and the same with the referrer hidden.
    targets = ["https://%s/attach" % OTHER, "https://www.%s/export" % HOST]
    standin.serve("/frame", page("""
      const targets = %r;
      let n = 0;
      const link = document.getElementById('link');
      link.addEventListener('click', () => {
        link.href = targets[n %% targets.length] + '?' + n;
        link.referrerPolicy = n >= targets.length ? 'no-referrer' : '';
        n++;
      });
      report({event: 'ready'});
    """ % targets, "<a id=link target=_top href='#' style='position:fixed;inset:0;display:block'>get it</a>"),
                  host=OTHER)
    standin.serve("/", page("""
      const f = document.createElement('iframe');
      f.src = 'https://%s/frame';
      f.style = 'position:fixed;inset:0;width:100%%;height:100%%;border:0';
      document.body.appendChild(f);
    """ % OTHER + GATED_DOWNLOADS_SCRIPT % repr(["/own"])))
    standin.serve("/gate", "0", content_type="text/plain")
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "ready", timeout=15)
    for n in range(2 * len(targets)):
        click_middle(x, window)
        path = targets[n % len(targets)].split(HOST)[1]
        standin.wait_for_request(lambda r: r.path == "%s?%d" % (path, n), timeout=15)
    blocked = notifications.wait_for(lambda c: c["summary"] == "Download blocked", timeout=15)
    assert OTHER in blocked["body"], blocked["body"]
    # The service's page is still there, and still saves its own.
    standin.serve("/gate", "1", content_type="text/plain")
    wait_until(lambda: "own.bin" in os.listdir(downloads), timeout=15, message="the service's download")
    time.sleep(1)  # stands for "no late file from the clicks"
    assert os.listdir(downloads) == ["own.bin"]
    # One notice for the frame's site; one for the click that hid where it came from.
    blocked = sorted(c["body"] for c in notifications.calls("Notify") if c["summary"] == "Download blocked")
    assert len(blocked) == 2 and blocked[0].startswith("A page") and OTHER in blocked[1], blocked
    assert app.poll() is None
