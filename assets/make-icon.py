#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Draws the program's clock icon into a Windows .ico: the design of the Linux edition's icon
# code (a 64-unit grid: a cream face in a red ring, four hour marks, two hands, a red hub),
# anti-aliased by 4x4 supersampling. Standard library only.
# Usage: make-icon.py OUTPUT.ico
import math
import struct
import sys
import zlib

RING = (176, 24, 24)
FACE = (255, 250, 240)
MARK = (60, 60, 60)
HAND = (30, 30, 30)


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def strokes():
    for hour in range(0, 12, 3):
        angle = math.radians(hour * 30)
        s, c = math.sin(angle), math.cos(angle)
        yield (32 + 20 * s, 32 - 20 * c, 32 + 24 * s, 32 - 24 * c, 1.5, MARK)
    yield (32, 32, 32, 15, 2.0, HAND)
    yield (32, 32, 45, 38, 1.5, HAND)


STROKES = list(strokes())


def colour_at(x, y):
    """The colour painted last at a point of the 64-unit grid, or None where nothing is."""
    colour = None
    r = math.hypot(x - 32, y - 32)
    if r <= 28:
        colour = FACE
    if 25.5 <= r <= 30.5:
        colour = RING
    for ax, ay, bx, by, half_width, stroke in STROKES:
        if segment_distance(x, y, ax, ay, bx, by) <= half_width:
            colour = stroke
    if r <= 3.5:
        colour = RING
    return colour


def render(side):
    """Rows of (b, g, r, a) from the top, each pixel the mean of 4x4 samples."""
    rows = []
    n = 4
    for py in range(side):
        row = []
        for px in range(side):
            total = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) * 64 / side
                    y = (py + (sy + 0.5) / n) * 64 / side
                    colour = colour_at(x, y)
                    if colour:
                        total[0] += colour[0]
                        total[1] += colour[1]
                        total[2] += colour[2]
                        total[3] += 1
            covered = total[3]
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                r, g, b = (round(total[i] / covered) for i in range(3))
                row.append((b, g, r, round(255 * covered / (n * n))))
        rows.append(row)
    return rows


def dib(side, rows):
    """A 32-bit bottom-up bitmap with its AND mask, as an .ico entry holds it."""
    header = struct.pack("<IiiHHIIiiII", 40, side, 2 * side, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(c for pixel in row for c in pixel) for row in reversed(rows))
    mask_stride = (side + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, pixel in enumerate(row):
            if pixel[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def png(side, rows):
    """The large size as PNG, which .ico files hold from Windows Vista on."""
    raw = b"".join(b"\0" + bytes(c for b, g, r, a in row for c in (r, g, b, a)) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(output):
    images = []
    for side in (16, 20, 24, 32, 40, 48, 64, 256):
        rows = render(side)
        images.append((side, png(side, rows) if side == 256 else dib(side, rows)))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for side, data in images:
        directory += struct.pack("<BBBBHHII", side % 256, side % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(output, "wb") as icon:
        icon.write(directory + b"".join(data for _, data in images))


if __name__ == "__main__":
    main(sys.argv[1])
