#!/usr/bin/python3
"""Checks that the note trainer prepares the network's input as the program does: the level gate
silences the same blocks and the signal is scaled to the same peak (dsp.py against
lyrevale_note_input, the note extraction job's own preparation). CTest runs it.

    test_dsp.py <lyrevale_note_input> [work folder]
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dsp  # noqa: E402

BLOCK = dsp.HOP


def tone(blocks, level, rng):
    n = blocks * BLOCK
    return level * np.sqrt(2.0) * np.sin(2 * np.pi * rng.uniform(100, 2000) * np.arange(n) / dsp.RATE + rng.uniform(0, 6))


def cases():
    """Signals with the latency's zeros in front whose blocks cross the gate's levels in every way it
    tells apart."""
    rng = np.random.default_rng(3)
    loud, under, quiet = 0.02, 0.002, 0.0005  # above the opening level, between it and the release level, below both
    pieces = [
        tone(1, loud, rng), tone(6, quiet, rng),                      # one loud block does not open the gate
        tone(2, loud, rng), tone(4, under, rng),                      # two open it, with the block before them
        tone(5, quiet, rng),                                          # three quiet blocks close it
        tone(3, loud, rng), tone(2, quiet, rng), tone(3, loud, rng),  # a gap of two blocks is kept
        tone(3, quiet, rng), tone(3, loud, rng), tone(4, 0.0, rng),   # one of three is not
        tone(40, loud, rng) * np.exp(-np.arange(40 * BLOCK) / 3000.0),  # a decay through both levels
    ]
    steps = np.concatenate([np.zeros(dsp.LATENCY)] + pieces)
    levels = 10.0 ** rng.uniform(-3.6, -1.8, 300)  # block levels about the two lines
    random = np.concatenate([np.zeros(dsp.LATENCY)] + [tone(1, v, rng) for v in levels])
    noise = np.concatenate([np.zeros(dsp.LATENCY), rng.normal(0, 1, 20000) * np.repeat(10.0 ** rng.uniform(-3.6, -1.8, 53), BLOCK)[:20000]])
    ragged = np.concatenate([np.zeros(dsp.LATENCY), tone(7, loud, rng)[:2500]])  # a last block shorter than the rest
    return {"steps": steps, "random levels": random, "noise": noise, "ragged end": ragged,
            "silence": np.zeros(5000), "short": tone(1, loud, rng)[:100]}


def compare(tool, work_folder, flags, cases, ours_of, block, tolerance, unit=""):
    """Runs the tool (with the flags) on each case in a temporary folder inside work_folder (None: the
    system's) and compares its output with ours_of(case): the same blocks must be silenced and every
    sample agree within the tolerance (of the output's peak when unit is "of the peak"). Prints a line
    a case; returns the process's exit status."""
    failures = 0
    with tempfile.TemporaryDirectory(dir=work_folder) as work:
        for name, signal in cases.items():
            signal = signal.astype(np.float32)
            source, target = os.path.join(work, "in.f32"), os.path.join(work, "out.f32")
            signal.astype("<f4").tofile(source)
            subprocess.run([tool, *flags, source, target], check=True)
            theirs = np.fromfile(target, dtype="<f4")
            ours = ours_of(signal)
            blocks = (len(signal) + block - 1) // block
            kept = lambda x: np.array([np.any(x[b * block:(b + 1) * block] != 0) for b in range(blocks)])
            same_blocks = len(theirs) == len(ours) and np.array_equal(kept(ours), kept(theirs))
            scale = max(float(np.max(np.abs(theirs))), 1e-30) if unit and len(theirs) else 1.0
            error = float(np.max(np.abs(ours - theirs))) / scale if same_blocks and len(ours) else 0.0
            silenced = blocks - int(np.sum(kept(theirs))) if len(theirs) == len(signal) else -1
            ok = same_blocks and error < tolerance
            print("%-18s %s: %d of %d blocks silenced, largest difference %.2g%s"
                  % (name, "ok" if ok else "DIFFERENT", silenced, blocks, error, " " + unit if unit else ""))
            failures += not ok
    return 1 if failures else 0


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    work_folder = argv[2] if len(argv) > 2 else None
    return compare(argv[1], work_folder, [], cases(), lambda signal: dsp.normalise(dsp.level_gate(signal)), BLOCK,
                   1e-6)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
