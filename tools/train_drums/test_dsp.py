#!/usr/bin/python3
"""Checks that the drum trainer prepares the network's input as the program does: the level gate
silences the same frames (below a thousandth of the signal's peak) and the loudness is normalised
alike (dsp.prepare against `lyrevale_note_input --drums`, the drum transcription's own
preparation). CTest runs it.

    test_dsp.py <lyrevale_note_input> [work folder]
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dsp  # noqa: E402

# The note trainer's check, whose comparison this one shares.
note_test = dsp.note_tool_module("test_dsp")

BLOCK = dsp.HOP


def hit(blocks, level, rng):
    """A drum-like burst: noise and a low tone under a fast decay."""
    n = blocks * BLOCK
    t = np.arange(n) / dsp.RATE
    decay = np.exp(-t / rng.uniform(0.02, 0.3))
    return level * decay * (rng.normal(0, 0.5, n) + np.sin(2 * np.pi * rng.uniform(50, 200) * t))


def cases():
    """Signals whose frames cross the gate's levels (set by their own peaks) in every way it tells
    apart, and ones the loudness normalisation treats apart: nothing active, a quiet signal it may
    only raise until its peak reaches -1 dB."""
    rng = np.random.default_rng(5)
    loud, under, quiet = 0.5, 0.0004, 0.0001  # the peak's thousandth is about 0.0007
    pieces = [
        hit(8, loud, rng), np.full(1, 0.0),
        np.sin(np.arange(BLOCK) * 0.3) * 0.002, np.zeros(6 * BLOCK),          # one loud frame does not open it
        np.sin(np.arange(2 * BLOCK) * 0.3) * 0.002, np.sin(np.arange(4 * BLOCK) * 0.3) * under,  # two do
        np.sin(np.arange(5 * BLOCK) * 0.3) * quiet,                            # three quiet ones close it
        hit(3, loud, rng), np.zeros(2 * BLOCK), hit(3, loud, rng),             # a gap of two frames is kept
        np.zeros(3 * BLOCK), hit(30, loud, rng),                               # one of three is not
    ]
    steps = np.concatenate(pieces)
    song = np.concatenate([hit(int(rng.integers(4, 40)), 10 ** rng.uniform(-2.5, 0), rng) for _ in range(60)])
    floor = song + rng.normal(0, 1, len(song)) * 10 ** rng.uniform(-5, -3.5)
    return {"steps": steps, "hits": song, "hits over a floor": floor, "quiet hits": song * 0.003,
            "ragged end": hit(7, loud, rng)[:3000], "silence": np.zeros(5000), "faint": rng.normal(0, 1e-4, 9000)}


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    work_folder = argv[2] if len(argv) > 2 else None
    return note_test.compare(argv[1], work_folder, ["--drums"], cases(), lambda signal: dsp.prepare(signal, gated=True),
                             BLOCK, 1e-5, "of the peak")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
