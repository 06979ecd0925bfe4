#!/usr/bin/env python3
"""Draws the program's emblem, a stylised remote control, and writes it as a
Windows icon (32-bit images with an alpha channel) at every size that the
system asks for at the usual display scales: the small icon (notification
area, caption bar) of 16 pixels at 100 % to 64 at 400 %, and the large one
of 32 pixels and up.

The emblem is made of a few shapes in a 32-unit square; every image is drawn
at its own size with several samples per pixel, so the edges are smooth at
every size. The tray images of the program put the image of the notification
area's size on their coloured squares.

Usage: make_icon.py OUTPUT.ico [--png-preview OUTPUT.png]
"""
import struct
import sys
import zlib

BODY = (44, 52, 66)        # the remote's case
BODY_EDGE = (20, 24, 32)
LED = (235, 40, 40)        # the infrared window
KEY = (214, 222, 234)      # buttons
KEY_OK = (72, 196, 120)    # the big button in the middle


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


# Shapes in drawing order, in units of a 32-unit square, with the edges on
# whole pixels of the 16 x 16 image; a later one covers an earlier one.
SHAPES = [
    (rounded_rect(8.0, 0.0, 24.0, 32.0, 4.5), BODY_EDGE),
    (rounded_rect(10.0, 2.0, 22.0, 30.0, 3.0), BODY),
    (circle(16.0, 6.0, 2.0), LED),
    (circle(16.0, 14.0, 4.0), KEY_OK),
    (circle(13.0, 21.0, 1.7), KEY),
    (circle(19.0, 21.0, 1.7), KEY),
    (circle(13.0, 27.0, 1.7), KEY),
    (circle(19.0, 27.0, 1.7), KEY),
]


# 32 and 16 first: the sizes of a 96-dpi screen. Then the small icon at 125 %
# to 400 % in steps of 25 % (sizes that the large icon shares are listed once).
SIZES = [32, 16, 20, 24, 28, 36, 40, 48, 56, 64]


def render(size, samples=8):
    """Rows of (r, g, b, a), top row first."""
    scale = 32.0 / size
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0]
            covered = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * scale
                    y = (py + (sy + 0.5) / samples) * scale
                    colour = None
                    for inside, c in SHAPES:
                        if inside(x, y):
                            colour = c
                    if colour is not None:
                        covered += 1
                        for i in range(3):
                            acc[i] += colour[i]
            if covered:
                rgb = [int(round(v / covered)) for v in acc]
                alpha = int(round(255.0 * covered / (samples * samples)))
            else:
                rgb, alpha = [0, 0, 0], 0
            row.append((rgb[0], rgb[1], rgb[2], alpha))
        rows.append(row)
    return rows


def emblem(size):
    """The emblem as the icon holds it at this size. Larger images have
    smaller pixels: 4 x 4 samples smooth them enough."""
    return render(size, 8 if size <= 32 else 4)


def icon_image(rows):
    """A BMP-in-ICO image: header, BGRA bottom-up, then the AND mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(pixels) + bytes(mask)


def write_ico(path, images):
    count = len(images)
    out = bytearray(struct.pack("<HHH", 0, 1, count))
    offset = 6 + 16 * count
    blobs = []
    for rows in images:
        blob = icon_image(rows)
        size = len(rows)
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    for blob in blobs:
        out += blob
    with open(path, "wb") as f:
        f.write(out)


def write_png(path, rows, zoom=8):
    """An enlarged preview, for looking at the drawing."""
    size = len(rows)
    raw = bytearray()
    for row in rows:
        line = bytearray([0])
        for r, g, b, a in row:
            line += bytes((r, g, b, a)) * zoom
        for _ in range(zoom):
            raw += line
    w = h = size * zoom

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    images = [emblem(size) for size in SIZES]
    big, small = images[0], images[1]
    write_ico(argv[1], images)
    if len(argv) >= 4 and argv[2] == "--png-preview":
        write_png(argv[3], big)
        write_png(argv[3].replace(".png", "16.png"), small, zoom=16)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
