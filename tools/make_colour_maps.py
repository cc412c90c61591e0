#!/usr/bin/python3
"""Writes the colour tables of the spectrogram colour maps (src/ui/pitchviewer/keyboards/ColorMapTables.cpp):
the nine-colour ramp from dark blue to dark red and matplotlib's listed colour maps "plasma" and "inferno", every value
as matplotlib publishes it (six decimals), taken from Debian's python3-matplotlib.

Usage: make_colour_maps.py [output.cpp]   (default: the checked-in file)
"""
import os
import sys

from matplotlib import _cm_listed

RAMP = [
    (0.0, 0.0, 0.5), (0.0, 0.0, 1.0), (0.0, 0.5, 1.0), (0.0, 1.0, 1.0), (0.5, 1.0, 0.5),
    (1.0, 1.0, 0.0), (1.0, 0.5, 0.0), (1.0, 0.0, 0.0), (0.5, 0.0, 0.0),
]


def table(name, rows):
    lines = [f"const float {name}[{3 * len(rows)}] = {{"]
    for r, g, b in rows:
        lines.append(f"    {r:.6f}f, {g:.6f}f, {b:.6f}f,")
    lines.append("};")
    return "\n".join(lines)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "src", "ui", "pitchviewer", "keyboards", "ColorMapTables.cpp")
    target = sys.argv[1] if len(sys.argv) > 1 else default
    plasma = [tuple(entry) for entry in _cm_listed._plasma_data]
    assert len(plasma) == 256
    inferno = [tuple(entry) for entry in _cm_listed._inferno_data]
    assert len(inferno) == 256
    text = "\n".join([
        "// Written by tools/make_colour_maps.py from matplotlib's published colour map data; do not edit.",
        '#include "ui/pitchviewer/keyboards/ColorMapTables.h"',
        "",
        "namespace colour_map_tables",
        "{",
        table("ramp", RAMP),
        "",
        table("plasma", plasma),
        "",
        table("inferno", inferno),
        "} // namespace colour_map_tables",
        "",
    ])
    with open(target, "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main()
