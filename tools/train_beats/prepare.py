#!/usr/bin/python3
"""Computes the beat network's input for every song of a song factory set with the program's own
code (`lyrevale_analyse <song> --network-input <file>`), so training sees exactly what the program
feeds the network; and makes the synthesised examples of examples.py (beat-free sound, click
tracks, click tracks under louder chords or tones, songs framed by beat-free sound) and their
network inputs the same way.

    prepare.py <set folder>... [--analyse build/bin/lyrevale_analyse] [--jobs 4]
               [--beat-free 150] [--clicks 100] [--quiet-clicks 0] [--framed 120] [--frame-seeds 140]
               [--seed 7]

Writes <set>/network-input/<song>.lvni, and <first set>/network-input/examples/<kind>-NNNN.wav,
.json and .lvni. Songs are framed from the training songs among the first --frame-seeds seeds of
the first set (validation songs left out), so the examples do not depend on how far the set has
grown.
"""
import argparse
import glob
import os
import subprocess
import sys
from concurrent.futures import ProcessPoolExecutor, ThreadPoolExecutor

import numpy as np

import examples

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
VALIDATION_EVERY = 20  # train.py keeps every 20th seed for validation


def read_network_input(path):
    with open(path, "rb") as f:
        header = f.read(16)
        if header[:4] != b"LVNI":
            raise ValueError("%s is not a network input file" % path)
        frames, bands = np.frombuffer(header[4:12], dtype="<i4")
        data = np.frombuffer(f.read(), dtype="<f4")
    return data.reshape(int(frames), int(bands))


def extract(analyse, audio, out):
    if os.path.exists(out):
        return
    part = out + ".part"
    subprocess.run([analyse, audio, "--network-input", part], check=True)
    os.replace(part, out)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("sets", nargs="+")
    parser.add_argument("--analyse", default=os.path.join(ROOT, "build", "bin", "lyrevale_analyse"))
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--beat-free", type=int, default=150)
    parser.add_argument("--clicks", type=int, default=100)
    parser.add_argument("--quiet-clicks", type=int, default=0)
    parser.add_argument("--framed", type=int, default=120)
    parser.add_argument("--frame-seeds", type=int, default=140)
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args(argv[1:])
    work = []
    for folder in args.sets:
        out = os.path.join(folder, "network-input")
        os.makedirs(out, exist_ok=True)
        for flac in sorted(glob.glob(os.path.join(folder, "song-???????.flac"))):
            if os.path.exists(flac[:-5] + ".json"):
                work.append((flac, os.path.join(out, os.path.basename(flac)[:-5] + ".lvni")))

    frame_from = [os.path.join(args.sets[0], "song-%07d.flac" % seed) for seed in range(args.frame_seeds)
                  if seed % VALIDATION_EVERY != VALIDATION_EVERY - 1]
    missing = [f for f in frame_from if not os.path.exists(f[:-5] + ".json")]
    if missing and args.framed:
        print("songs to frame are missing: %s" % ", ".join(missing[:5]), file=sys.stderr)
        return 1
    folder = os.path.join(args.sets[0], "network-input", "examples")
    os.makedirs(folder, exist_ok=True)
    counts = {"beat-free": args.beat_free, "clicks": args.clicks, "framed": args.framed,
              "quiet-clicks": args.quiet_clicks}
    with ProcessPoolExecutor(args.jobs) as pool:
        wavs = list(pool.map(examples.make_example, *zip(*[(folder, kind, i, frame_from, args.seed)
                                                            for kind in examples.KINDS
                                                            for i in range(counts[kind])])))
    work += [(wav, wav[:-4] + ".lvni") for wav in wavs]
    with ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(lambda w: extract(args.analyse, *w), work))
    print("%d network inputs" % len(work))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
