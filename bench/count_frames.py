"""Counts the distinct pictures that a screen area shows over some seconds,
grabbing it as fast as the X server allows: the frames a video really showed.

    count_frames.py X Y WIDTH HEIGHT SECONDS   ->   "grabs distinct seconds"
"""
import hashlib
import sys
import time

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

left, top, width, height = (int(v) for v in sys.argv[1:5])
seconds = float(sys.argv[5])
root = Gdk.get_default_root_window()
seen, grabs, previous = 0, 0, None
t0 = time.monotonic()
while time.monotonic() - t0 < seconds:
    picture = Gdk.pixbuf_get_from_window(root, left, top, width, height)
    digest = hashlib.md5(picture.get_pixels()).digest()
    grabs += 1
    if digest != previous:  # a new frame (the clip never shows the same picture twice)
        seen += 1
        previous = digest
print(grabs, seen, round(time.monotonic() - t0, 3))
