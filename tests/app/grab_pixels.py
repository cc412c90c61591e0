#!/usr/bin/env python3
"""Reads window grabs (binary PPM, as window_pixels.py reads them) for the user-path test:

    grab_pixels.py compare [--tolerance <n>] <a.ppm> <b.ppm> <x> <y> <w> <h> [<top> <bottom>]
        prints the share of the region's pixels that differ between the grabs; exit status 0 when
        any differ, 1 when the region is the same in both. With two rows, the columns that differ in
        both rows are left out: there a line that crosses the whole view (a playhead) moved between
        the grabs. With a tolerance, a pixel differs only where a channel differs by more than n (an
        edge drawn a fraction of a pixel apart changes its smoothing by a level or two)
    grab_pixels.py column <grab.ppm> <y> <x0> <x1> <r,g,b>
        prints the x of the first pixel in row y, from x0 up to x1, within 6 of the colour in every
        channel (a playhead's line, not the loop's lines beside it); exit status 0 when found, 1 when not
    grab_pixels.py span <grab.ppm> <y> <x0> <x1> <r,g,b>
        prints the x of the first and the last such pixel in row y, from x0 up to x1 (the ends of a
        loop's bar); exit status 0 when found, 1 when not

    grab_pixels.py playing <grab.ppm> <x> <y> <w> <h>
        reads the transport button's glyph in the region: two bars (pause, shown while the song plays)
        or one shape (the play triangle, shown while it stands), counted along the region's middle
        row as runs of pixels far from the region's corner colour; exit status 0 when it shows two
        bars, 1 when one shape

    grab_pixels.py lanes <grab.ppm> <top> <dark|light>
        walks down the work area's header column from y = top (the first header's top edge) and
        prints each lane header found: its rows, and the rows its label takes. A header is a band
        between two edges (a rise of brightness from one row to the next: each header is a gradient
        that darkens downwards) with the column's right border beside it; a label is the first run
        of rows with ink left of the header's menu button. Exit status 0 when every
        header of 12 rows or more shows a label clear of its edges and every header's background is
        the theme's (dark or light), 1 when one does not or no header is found

Negative x or y count from the right or bottom edge, a width or height of 0 reaches to that edge.
Exit status 2 when a grab cannot be read or the grabs cannot be compared.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_pixels import read_ppm  # noqa: E402


def compare(a_path, b_path, x, y, w, h, line_rows=(), tolerance=0):
    width, height, a = read_ppm(a_path)
    other_width, other_height, b = read_ppm(b_path)
    if (width, height) != (other_width, other_height):
        print(f"the grabs differ in size: {width}x{height} and {other_width}x{other_height}")
        return 2
    x = width + x if x < 0 else x
    y = height + y if y < 0 else y
    w = width - x if w <= 0 else w
    h = height - y if h <= 0 else h
    x0, y0, x1, y1 = max(0, x), max(0, y), min(width, x + w), min(height, y + h)

    def pixels_differ(i, j):
        return any(abs(p - q) > tolerance for p, q in zip(a[i:i + 3], b[j:j + 3]))

    def differs(column, row):
        i = (row * width + column) * 3
        return pixels_differ(i, i)

    moved_line = [bool(line_rows) and all(0 <= row < height and differs(column, row) for row in line_rows)
                  for column in range(x0, x1)]
    kept = len(moved_line) - sum(moved_line)
    differing = total = 0
    for row in range(y0, y1):
        start, end = (row * width + x0) * 3, (row * width + x1) * 3
        line_a, line_b = a[start:end], b[start:end]
        total += kept
        if line_a != line_b:
            differing += sum(pixels_differ(start + i, start + i) and not moved_line[i // 3]
                             for i in range(0, end - start, 3))
    print(f"{differing / total if total else 0.0:.4f}")
    return 0 if differing > 0 else 1


def playing(path, x, y, w, h):
    width, height, pixels = read_ppm(path)
    background = pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]
    row = y + h // 2
    runs, inside = 0, False
    for column in range(x, min(width, x + w)):
        i = (row * width + column) * 3
        far = sum(abs(pixels[i + c] - background[c]) for c in range(3)) > 120
        runs += far and not inside
        inside = far
    print(runs)
    if runs == 0:
        return 2
    return 0 if runs == 2 else 1


def matching_columns(path, y, x0, x1, colour):
    width, height, pixels = read_ppm(path)
    y = height + y if y < 0 else y
    wanted = [int(v) for v in colour.split(",")]
    for x in range(max(0, x0), min(width, x1 + 1)):
        i = (y * width + x) * 3
        if all(abs(pixels[i + c] - wanted[c]) <= 6 for c in range(3)):
            yield x


def column(path, y, x0, x1, colour):
    for x in matching_columns(path, y, x0, x1, colour):
        print(x)
        return 0
    return 1


def span(path, y, x0, x1, colour):
    found = list(matching_columns(path, y, x0, x1, colour))
    if not found:
        return 1
    print(found[0], found[-1])
    return 0


def lane_headers(path, top, theme):
    width, height, pixels = read_ppm(path)

    def at(x, y):
        i = (y * width + x) * 3
        return pixels[i:i + 3]

    def far(p, q, amount):
        return sum(abs(a - b) for a, b in zip(p, q)) > amount

    # The column left of the labels: a header's top edge is where it turns brighter going down.
    edges = []
    for y in range(max(1, top), height):
        if sum(at(3, y)) - sum(at(3, y - 1)) > 18:
            if edges and y - edges[-1][1] <= 2:
                edges[-1][1] = y
            else:
                edges.append([y, y])
    found = failed = 0
    for (_, first), (last, _) in zip(edges, edges[1:]):
        rows = range(first + 1, last)
        middle = (first + last) // 2
        # The lane headers have a border at x = 100 beside the lanes; the bottom panel's tabs do not.
        if len(rows) == 0 or not far(at(100, middle), at(97, middle), 18):
            break
        found += 1
        background = at(3, middle)
        light = sum(background) / 3 > 150
        # The label is the first run of rows with ink beside the header's menu button (the audio
        # header lists the stems below its own label).
        ink = []
        for y in rows:
            if any(far(at(x, y), at(3, y), 120) for x in range(8, 86)):
                ink.append(y)
            elif ink:
                break
        problem = None
        if light != (theme == "light"):
            problem = f"a {'light' if light else 'dark'} background {tuple(background)} in the {theme} theme"
        elif len(rows) >= 12 and not ink:
            problem = "no label"
        elif ink and (ink[0] == rows[0] or ink[-1] == rows[-1]):
            problem = "its label reaches its edge (cut)"
        failed += problem is not None
        label = f"label on rows {ink[0]}-{ink[-1]}" if ink else "no label"
        print(f"{'ok' if problem is None else 'FAILED'} header on rows {rows[0]}-{rows[-1]}: "
              f"{problem if problem else label}")
    if found == 0:
        print(f"no lane header below y {top}")
        return 1
    return 1 if failed else 0


def main(argv):
    try:
        if len(argv) >= 4 and argv[1] == "compare" and argv[2] == "--tolerance":
            tolerance, argv = int(argv[3]), argv[:2] + argv[4:]
        else:
            tolerance = 0
        if len(argv) in (8, 10) and argv[1] == "compare":
            return compare(argv[2], argv[3], *(int(v) for v in argv[4:8]), tuple(int(v) for v in argv[8:]),
                           tolerance)
        if len(argv) == 7 and argv[1] == "playing":
            return playing(argv[2], *(int(v) for v in argv[3:7]))
        if len(argv) == 5 and argv[1] == "lanes" and argv[4] in ("dark", "light"):
            return lane_headers(argv[2], int(argv[3]), argv[4])
        if len(argv) == 7 and argv[1] in ("column", "span"):
            find = column if argv[1] == "column" else span
            return find(argv[2], int(argv[3]), int(argv[4]), int(argv[5]), argv[6])
    except (OSError, ValueError) as error:
        print(f"unreadable grab: {error}")
        return 2
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
