"""The desktop's clipboard and the page: an image copied on the desktop is
pasted into the page's editor with its bytes, and text copied in the page
reaches the desktop.

WebKitGTK's paste event carries no File for an image on the clipboard (its
clipboardData lists only text, HTML and URI lists, and files only from file
paths); the engine's own paste puts the image into the editor instead, as a
blob: image with the clipboard's bytes. That is what the page can rely on.
"""
import struct
import subprocess
import zlib

from conftest import FOCUS_REPORT_JS, main_window, page, wait_until

CLIPBOARD_PAGE = page("""
  const editor = document.getElementById('editor');
  editor.addEventListener('paste', event => {
    const files = Array.from(event.clipboardData.files);
    report({event: 'paste', files: files.map(file => file.type)});
  });
  // What the engine's own paste put into the editor: an image, whose bytes the page can read.
  editor.addEventListener('input', async () => {
    const image = editor.querySelector('img');
    if (!image) return;
    const bytes = new Uint8Array(await (await fetch(image.src)).arrayBuffer());
    report({event: 'pasted image', src: image.src.split(':')[0], bytes: Array.from(bytes)});
  });
  window.getSelection().selectAllChildren(document.getElementById('words'));
  report({event: 'load'});
""" + FOCUS_REPORT_JS,
    "<p id='words' style='font-size:24px'>Copied from the page: Grüße</p>"
    "<div id='editor' contenteditable='true' style='position:absolute;left:0;top:100px;"
    "width:600px;height:200px;border:1px solid #888'></div>")


def small_png(width=24, height=16):
    """A PNG with a different colour in every pixel: a re-encoded image would differ."""
    rows = b"".join(b"\0" + bytes(v for x in range(width) for v in (x * 10, y * 15, 255 - x * 10))
                    for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def clipboard_text(x):
    out = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"],
                         env=x.env, capture_output=True, timeout=10)
    return out.stdout.decode(errors="replace") if out.returncode == 0 else None


def test_copy_text_out_and_paste_an_image_in(dorrant, standin, x, tmp_path):
    standin.serve("/", CLIPBOARD_PAGE)
    app = dorrant.start()
    window = main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    x.run("xdotool", "windowactivate", "--sync", str(window), check=False)
    standin.wait_for_report(lambda r: r.get("event") == "focus")

    # Ctrl+C on the page's selection puts the text on the desktop's clipboard.
    x.run("xdotool", "key", "ctrl+c")
    wait_until(lambda: clipboard_text(x) == "Copied from the page: Grüße", timeout=10,
               message="the page's text on the clipboard (it holds %r)" % clipboard_text(x))

    # An image copied by another program is pasted into the editor.
    png = small_png()
    image = tmp_path / "copied.png"
    image.write_bytes(png)
    owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "image/png",
                              "-i", str(image)], env=x.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until(lambda: "image/png" in x.run("xclip", "-selection", "clipboard", "-o",
                                                "-t", "TARGETS", check=False),
                   message="xclip owning the clipboard")
        left, top, _, _ = x.geometry(window)
        x.run("xdotool", "mousemove", str(left + 300), str(top + 200), "click", "1")
        x.run("xdotool", "key", "ctrl+v")
        standin.wait_for_report(lambda r: r.get("event") == "paste", timeout=15)
        pasted = standin.wait_for_report(lambda r: r.get("event") == "pasted image", timeout=15)
    finally:
        owner.terminate()
        owner.wait()
    assert pasted["src"] == "blob"
    assert bytes(pasted["bytes"]) == png
    app.kill()
