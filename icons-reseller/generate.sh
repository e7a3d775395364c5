#!/usr/bin/env bash
# Renders every icon file, and the compiled-in 32x32 RGBA window icon, from icon.svg.
# Needs rsvg-convert (librsvg2-bin) and icotool (icoutils).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
render() { rsvg-convert -w "$1" -h "$1" icon.svg -o "$2"; }
render 32 32x32.png
render 128 128x128.png
render 256 128x128@2x.png
for s in 16 32 48 256; do render "$s" "$tmp/$s.png"; done
icotool -c -o icon.ico "$tmp/16.png" "$tmp/32.png" "$tmp/48.png" -r "$tmp/256.png"
# Raw RGBA, row by row, for the default window icon (no PNG decoding at start-up).
python3 - "$here/32x32.png" "$here/../src/config/default_icon.rgba" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
pos, chunks = 8, []
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    chunks.append((kind, data[pos + 8:pos + 8 + n])); pos += 12 + n
ihdr = dict(chunks)[b"IHDR"]
w, h, depth, ctype = struct.unpack(">IIBB", ihdr[:10])
assert (w, h, depth) == (32, 32, 8) and ctype in (2, 6), "expected 32x32 8-bit RGB(A)"
bpp = 4 if ctype == 6 else 3
raw = zlib.decompress(b"".join(c for k, c in chunks if k == b"IDAT"))
stride, out, prev = w * bpp, bytearray(), bytearray(w * bpp)
for y in range(h):
    f, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i]; c = prev[i - bpp] if i >= bpp else 0
        if f == 1: row[i] = (row[i] + a) & 255
        elif f == 2: row[i] = (row[i] + b) & 255
        elif f == 3: row[i] = (row[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    for x in range(w):
        out += row[x * bpp:x * bpp + 3] + (row[x * bpp + 3:x * bpp + 4] if bpp == 4 else b"\xff")
    prev = row
open(sys.argv[2], "wb").write(bytes(out))
PY
