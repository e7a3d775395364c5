"""Counts the distinct pictures that a screen area shows over some seconds,
grabbing it at a paced rate: the frames a video really showed.

    count_frames.py X Y WIDTH HEIGHT SECONDS RATE   ->   "grabs distinct seconds"

The grabs are spaced 1/RATE apart (a grab that runs late is followed at once
by the next, never by two); the caller checks the rate that was reached.
"""
import hashlib
import sys
import time

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

left, top, width, height = (int(v) for v in sys.argv[1:5])
seconds, rate = float(sys.argv[5]), float(sys.argv[6])
root = Gdk.get_default_root_window()
seen, grabs, previous = 0, 0, None
t0 = time.monotonic()
due = t0
while time.monotonic() - t0 < seconds:
    picture = Gdk.pixbuf_get_from_window(root, left, top, width, height)
    digest = hashlib.md5(picture.get_pixels()).digest()
    grabs += 1
    if digest != previous:  # a new frame (the clip never shows the same picture twice)
        seen += 1
        previous = digest
    due = max(due + 1 / rate, time.monotonic())
    time.sleep(max(0.0, due - time.monotonic()))
print(grabs, seen, round(time.monotonic() - t0, 3))
