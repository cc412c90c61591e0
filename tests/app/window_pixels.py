#!/usr/bin/env python3
"""Turns a window grab (binary PPM) into a PNG and checks that regions of it are not empty.

    window_pixels.py <grab.ppm> <out.png> [<name> <x> <y> <w> <h> <min-share>]...

A region counts as drawn when, besides its most common colour, at least <min-share> of its pixels
(0..1) are of other colours: an empty lane is one flat background colour. Negative x or y count
from the right or bottom edge, and a width or height of 0 reaches to that edge. Prints one line per
region and exits with 1 when any region is empty.
"""
import struct
import sys
import zlib
from collections import Counter


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise ValueError("not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise ValueError("the PPM is cut short")
    return width, height, pixels


def write_png(path, width, height, pixels):
    rows = b"".join(b"\x00" + pixels[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 6)))
        f.write(chunk(b"IEND", b""))


def region_share(width, height, pixels, x, y, w, h):
    x = width + x if x < 0 else x
    y = height + y if y < 0 else y
    w = width - x if w <= 0 else w
    h = height - y if h <= 0 else h
    x0, y0 = max(0, x), max(0, y)
    x1, y1 = min(width, x + w), min(height, y + h)
    counts = Counter()
    for row in range(y0, y1):
        start = (row * width + x0) * 3
        line = pixels[start:start + (x1 - x0) * 3]
        counts.update(line[i:i + 3] for i in range(0, len(line), 3))
    total = sum(counts.values())
    if total == 0:
        return 0.0, 0
    most = counts.most_common(1)[0][1]
    return (total - most) / total, len(counts)


def main(argv):
    if len(argv) < 3 or (len(argv) - 3) % 6 != 0:
        print(__doc__)
        return 2
    width, height, pixels = read_ppm(argv[1])
    write_png(argv[2], width, height, pixels)
    failed = False
    for i in range(3, len(argv), 6):
        name = argv[i]
        x, y, w, h = (int(v) for v in argv[i + 1:i + 5])
        wanted = float(argv[i + 5])
        share, colours = region_share(width, height, pixels, x, y, w, h)
        ok = share >= wanted
        failed |= not ok
        print(f"{'ok' if ok else 'EMPTY'} {name}: {share:.3f} of the pixels differ from the background "
              f"({colours} colours, wanted {wanted})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
