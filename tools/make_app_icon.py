#!/usr/bin/env python3
"""Draws the application's window icon and writes it as a 32 x 32 RGBA PNG.

Usage: make_app_icon.py <output.png>

The icon is the program's own drawing: a lyre in warm gold on a rounded square of deep blue,
with three strings over a small sound hole. Shapes are described by signed distances and
sampled 8 x 8 times per pixel, so edges are smoothly anti-aliased; the same script always
writes the same bytes (no time stamps, fixed compression level).
"""
import struct
import sys
import zlib

import numpy as np

SIZE = 32
OVERSAMPLE = 8

NAVY_TOP = np.array([0x1a, 0x4e, 0x80]) / 255.0
NAVY_BOTTOM = np.array([0x0e, 0x34, 0x5a]) / 255.0
GOLD = np.array([0xf2, 0xc1, 0x4e]) / 255.0
STRING = np.array([0xf8, 0xee, 0xd8]) / 255.0


def rounded_square(x, y, half, radius):
    """Signed distance to a square of half-width `half` centred on 16,16 with rounded corners."""
    qx = np.abs(x - 16.0) - (half - radius)
    qy = np.abs(y - 16.0) - (half - radius)
    outside = np.hypot(np.maximum(qx, 0.0), np.maximum(qy, 0.0))
    inside = np.minimum(np.maximum(qx, qy), 0.0)
    return outside + inside - radius


def segment(x, y, ax, ay, bx, by):
    """Distance to the segment from a to b."""
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    t = np.clip((px * dx + py * dy) / (dx * dx + dy * dy), 0.0, 1.0)
    return np.hypot(px - t * dx, py - t * dy)


def arm(x, y, side):
    """Distance to one curved arm of the lyre: a quadratic curve from the base up and outwards."""
    t = np.linspace(0.0, 1.0, 48)
    # Bezier from the base (near the centre) to the horn tip, bulging outwards.
    p0 = np.array([16.0 + side * 3.0, 25.0])
    p1 = np.array([16.0 + side * 13.5, 20.0])
    p2 = np.array([16.0 + side * 10.0, 5.0])
    points = ((1 - t) ** 2)[:, None] * p0 + (2 * (1 - t) * t)[:, None] * p1 + (t ** 2)[:, None] * p2
    best = np.full(x.shape, np.inf)
    for a, b in zip(points[:-1], points[1:]):
        best = np.minimum(best, segment(x, y, a[0], a[1], b[0], b[1]))
    return best


def coverage(distance):
    """Share of a sample inside a shape, from its signed distance (in pixels)."""
    return np.clip(0.5 - distance * OVERSAMPLE, 0.0, 1.0)


def draw():
    n = SIZE * OVERSAMPLE
    grid = (np.arange(n) + 0.5) / OVERSAMPLE
    x, y = np.meshgrid(grid, grid)

    rgb = np.zeros((n, n, 3))
    alpha = np.zeros((n, n))

    # Background: a vertical blue gradient inside the rounded square.
    shade = (y / SIZE)[..., None]
    rgb[:] = NAVY_TOP * (1 - shade) + NAVY_BOTTOM * shade
    alpha[:] = coverage(rounded_square(x, y, 15.5, 6.0))

    def paint(mask, colour):
        rgb[:] = rgb * (1 - mask[..., None]) + colour * mask[..., None]

    # The lyre's frame: two arms, the crossbar over their tips, the base joining them.
    frame = np.minimum(arm(x, y, -1.0), arm(x, y, 1.0)) - 1.25
    crossbar = segment(x, y, 5.0, 8.5, 27.0, 8.5) - 1.1
    base = segment(x, y, 12.5, 25.5, 19.5, 25.5) - 1.4
    paint(coverage(np.minimum(np.minimum(frame, crossbar), base)), GOLD)

    # Three strings from the crossbar to the base.
    strings = np.full(x.shape, np.inf)
    for sx in (13.5, 16.0, 18.5):
        strings = np.minimum(strings, segment(x, y, sx, 10.0, sx, 24.5) - 0.45)
    paint(coverage(strings), STRING)

    # The sound hole: a gold ring behind the strings' lower half.
    ring = np.abs(np.hypot(x - 16.0, y - 20.0) - 2.6) - 0.55
    paint(coverage(ring) * 0.85, GOLD)

    # Average each 8 x 8 block into one pixel; colours are averaged weighted by coverage.
    blocks = lambda a: a.reshape(SIZE, OVERSAMPLE, SIZE, OVERSAMPLE, *a.shape[2:]).mean(axis=(1, 3))
    a = blocks(alpha)
    c = blocks(rgb * alpha[..., None]) / np.maximum(a, 1e-9)[..., None]
    pixels = np.dstack([c, a])
    return np.round(np.clip(pixels, 0.0, 1.0) * 255.0).astype(np.uint8)


def png(pixels):
    height, width, _ = pixels.shape

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    rows = b"".join(b"\x00" + pixels[row].tobytes() for row in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as out:
        out.write(png(draw()))


if __name__ == "__main__":
    main()
