"""Downloads keep every file, stay inside the download directory, and tell the user."""
import html
import os
import time

from conftest import main_window, page, wait_until

# The page starts download n once the test serves a gate of n or more.
GATED_DOWNLOADS = page("""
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
""")


def serve_attachment(standin, path, body, name, **extra):
    standin.serve(path, body, content_type="application/octet-stream",
                  headers={"Content-Disposition": 'attachment; filename="%s"' % name}, **extra)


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
        # The name is shown as text, never read as markup.
        notifications.wait_for(lambda c: c["summary"] == "Download finished" and
                               c["body"] == html.escape(expected, quote=False))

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
