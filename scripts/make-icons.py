#!/usr/bin/env python3
"""Draws the application's bundle icons into icons/.

The design is the default window icon's (app/icon.cpp): a violet rounded
square with a white "N", defined by signed distances in unit coordinates and
drawn at each size with one sample per pixel, anti-aliased by distance.
Standard library only; the output is deterministic.

    python3 scripts/make-icons.py [output-folder]
"""

import math
import os
import struct
import sys
import zlib

# Keep in step with app/icon.cpp.
MARGIN = 1.0 / 32
RADIUS = 0.21
STROKE = 0.13
LEFT, RIGHT, TOP, BOTTOM = 0.27, 0.73, 0.25, 0.75
BRAND = (91, 63, 217)
LETTER = (255, 255, 255)

PNG_FILES = {"32x32.png": 32, "128x128.png": 128, "128x128@2x.png": 256}
ICO_SIZES = (16, 24, 32, 48, 64, 256)
# ICNS entries holding PNG data: type code and edge length in pixels.
ICNS_ENTRIES = ((b"ic07", 128), (b"ic08", 256), (b"ic09", 512), (b"ic10", 1024))


def box(x, y, x0, y0, x1, y1):
    qx = abs(x - (x0 + x1) / 2) - (x1 - x0) / 2
    qy = abs(y - (y0 + y1) / 2) - (y1 - y0) / 2
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0)


def rounded_square(x, y):
    half = 0.5 - MARGIN - RADIUS
    qx = abs(x - 0.5) - half
    qy = abs(y - 0.5) - half
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - RADIUS


def letter(x, y):
    left = box(x, y, LEFT, TOP, LEFT + STROKE, BOTTOM)
    right = box(x, y, RIGHT - STROKE, TOP, RIGHT, BOTTOM)
    ax, ay = LEFT + STROKE / 2, TOP
    dx, dy = (RIGHT - STROKE / 2) - ax, BOTTOM - ay
    length = math.hypot(dx, dy)
    across = abs((x - ax) * dy - (y - ay) * dx) / length
    band = across - STROKE / 2 * dy / length
    diagonal = max(band, abs(y - (TOP + BOTTOM) / 2) - (BOTTOM - TOP) / 2)
    return min(left, right, diagonal)


def coverage(distance_px):
    return min(max(0.5 - distance_px, 0.0), 1.0)


def to_byte(v):
    return int(v * 255 + 0.5)


def draw(size):
    """Rows of RGBA bytes, not premultiplied."""
    rows = []
    for row in range(size):
        line = bytearray(size * 4)
        y = (row + 0.5) / size
        for col in range(size):
            x = (col + 0.5) / size
            alpha = to_byte(coverage(rounded_square(x, y) * size))
            if alpha == 0:
                continue  # fully transparent: all four bytes stay 0
            mark = coverage(letter(x, y) * size)
            at = col * 4
            for c in range(3):
                line[at + c] = to_byte((BRAND[c] + (LETTER[c] - BRAND[c]) * mark) / 255.0)
            line[at + 3] = alpha
        rows.append(bytes(line))
    return rows


def png(size):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    raw = b"".join(b"\x00" + line for line in draw(size))  # filter type 0 per row
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    """An ICO whose entries hold PNG data; `images` maps size to PNG bytes."""
    count = len(images)
    out = struct.pack("<HHH", 0, 1, count)
    offset = 6 + 16 * count
    body = b""
    for size, data in images:
        edge = 0 if size >= 256 else size  # 0 stands for 256
        out += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        body += data
    return out + body


def icns(entries):
    body = b"".join(kind + struct.pack(">I", 8 + len(data)) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "icons")
    os.makedirs(out_dir, exist_ok=True)
    cache = {}

    def image(size):
        if size not in cache:
            cache[size] = png(size)
        return cache[size]

    files = {name: image(size) for name, size in PNG_FILES.items()}
    files["icon.ico"] = ico([(size, image(size)) for size in ICO_SIZES])
    files["icon.icns"] = icns([(kind, image(size)) for kind, size in ICNS_ENTRIES])
    for name, data in files.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
