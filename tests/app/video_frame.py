#!/usr/bin/env python3
"""Reads the frame number that a video window grab (binary PPM) shows, for the video window test:

    video_frame.py <grab.ppm> <control-bar-height>

The test's video shows its frame number n as one flat colour (red 8 x (n mod 32), green
8 x (n div 32 mod 32), blue 128, a drawn number in one corner); the picture is centred in the window
above the control bar. Prints the number read from the median of a patch at the picture's centre,
or -1 (exit status 1) when the colour there is not such a number.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_pixels import read_ppm  # noqa: E402


def main():
    width, height, pixels = read_ppm(sys.argv[1])
    bar = int(sys.argv[2])
    cx, cy = width // 2, (height - bar) // 2
    samples = []
    for y in range(cy - 3, cy + 4):
        for x in range(cx - 3, cx + 4):
            i = (y * width + x) * 3
            samples.append(tuple(pixels[i:i + 3]))
    r, g, b = (sorted(channel)[len(channel) // 2] for channel in zip(*samples))
    if abs(b - 128) > 8:
        print(-1)
        return 1
    print(round(r / 8) + 32 * round(g / 8))
    return 0


if __name__ == "__main__":
    sys.exit(main())
