#!/usr/bin/python3
"""Trains the program's chord models on the song factory's training set, from the program's own
features through its own mixture trainer, and writes the "ChordModels" image the build embeds.

    train.py <training set folder> --work DIR [--out resources/models/chord_models.bin]
             [--songs N] [--seed S] [--jobs 3] [--max-points 8000] [--iterations 25]
             [--min-variance 1e-4] [--steps features,data,train,image]

The chain, every step resumable (a step's outputs in DIR are reused when present):

1. features: every song whose label file (.json) exists, in seed order (the first N with --songs),
   goes through `lyrevale_chord_tool <song>.flac --features` (the song loader, the 11025 Hz
   analysis signal, the tuning measured on it and the chord features of the embedded models'
   parameters: one 12-value chroma per frame and sub-band, exactly what the recogniser classifies).
2. data: every frame that lies wholly inside one labelled chord (at least one frame away from a
   change) becomes a training point of that chord's quality, its chroma rotated so that the root
   sits at C (the recogniser scores root r by rotating the frame r places the same way). Each of
   the five sub-bands gets one sparse data file per quality; a quality with more points than
   --max-points keeps a seeded random choice of them (the same frames in every band).
3. train: `lyrevale_train_gmm` fits each file's diagonal mixture of 140 components (127 for
   "#11") by EM from k-means|| seeding, with a seed of its own derived from --seed.
4. image: the mixtures, their standard deviations squared into variances, become the five
   "GMM Models" blocks of the image behind the feature parameter header.

The chord HMM is not trained: the image holds no transition values, and the recogniser uses its
uniform HMM.
"""
import argparse
import glob
import math
import os
import random
import struct
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import make_chord_models  # noqa: E402  (the image layout and the feature parameter header)

from chord_labels import model_name, read_lab, root_pitch_class  # noqa: E402

sys.path.insert(0, os.path.join(ROOT, "tools", "songfactory"))
from make_set import heldout_reason  # noqa: E402

BANDS = make_chord_models.SETS
NAMES = [m[0] for m in make_chord_models.MODELS]
STEPS = ("features", "data", "train", "image")


def song_names(folder, limit):
    names = sorted(os.path.basename(p)[:-5] for p in glob.glob(os.path.join(folder, "song-*.json")))
    return names[:limit] if limit else names


def read_features(path):
    """(bands x frames x 12 float32 array, frame period) of a feature file."""
    with open(path, "rb") as f:
        head = f.read(20)
        if head[:4] != b"LVCF":
            raise ValueError("%s is not a chord feature file" % path)
        bands, frames, columns = struct.unpack("<iii", head[4:16])
        period = struct.unpack("<f", head[16:20])[0]
        values = np.frombuffer(f.read(), dtype="<f4")
    return values.reshape(bands, frames, columns), float(period)


def run_all(commands, jobs):
    def run(command):
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            raise RuntimeError("%s failed: %s" % (" ".join(command), done.stderr.strip()))
    with ThreadPoolExecutor(jobs) as pool:
        list(pool.map(run, commands))


def step_features(args, names):
    folder = os.path.join(args.work, "features")
    os.makedirs(folder, exist_ok=True)
    tool = os.path.join(args.build, "bin", "lyrevale_chord_tool")
    commands = []
    for name in names:
        target = os.path.join(folder, name + ".lvcf")
        if not os.path.exists(target):
            commands.append([tool, os.path.join(args.set, name + ".flac"), "--features", target])
    print("features: %d songs, %d to compute" % (len(names), len(commands)), flush=True)
    run_all(commands, args.jobs)


def frame_points(features, period, chords):
    """(frame index, quality index, root) of every frame wholly inside one known chord."""
    points = []
    frames = features.shape[1]
    for start, end, label in chords:
        name = model_name(label)
        if name is None:
            continue
        root = root_pitch_class(label)
        first = int(math.ceil((start + period) / period))
        last = int(math.floor((end - period) / period))
        for f in range(max(first, 0), min(last, frames - 1) + 1):
            points.append((f, NAMES.index(name), root))
    return points


def step_data(args, names):
    points = {q: [] for q in range(len(NAMES))}
    for name in names:
        features, period = read_features(os.path.join(args.work, "features", name + ".lvcf"))
        chords = read_lab(os.path.join(args.set, name + ".lab"))
        for f, q, root in frame_points(features, period, chords):
            # The recogniser scores root r by moving pitch class r to index 0.
            points[q].append(np.roll(features[:, f, :], -root, axis=1))
    rng = random.Random(args.seed)
    folder = os.path.join(args.work, "data")
    os.makedirs(folder, exist_ok=True)
    counts = {}
    for q, rows in points.items():
        if len(rows) > args.max_points:
            rows = [rows[i] for i in sorted(rng.sample(range(len(rows)), args.max_points))]
        # k-means|| needs more points than centres: a rare quality is filled up with slightly moved
        # copies of its points.
        needed = 2 * make_chord_models.COMPONENTS
        if rows and len(rows) < needed:
            jitter = np.random.default_rng(args.seed * 100 + q)
            rows = rows + [rows[i % len(rows)] + jitter.normal(0.0, 0.01, rows[0].shape).astype(np.float32)
                           for i in range(needed - len(rows))]
        counts[NAMES[q]] = len(rows)
        for band in range(BANDS):
            with open(os.path.join(folder, "band%d-%02d.txt" % (band, q)), "w") as f:
                for row in rows:
                    f.write("%d %s\n" % (q, " ".join("%d:%.7g" % (i, v) for i, v in enumerate(row[band]))))
    print("data: points per quality %s" % counts, flush=True)


def step_train(args):
    folder = os.path.join(args.work, "models")
    os.makedirs(folder, exist_ok=True)
    trainer = os.path.join(args.build, "bin", "lyrevale_train_gmm")
    commands = []
    for band in range(BANDS):
        for q, name in enumerate(NAMES):
            target = os.path.join(folder, "band%d-%02d.model" % (band, q))
            if os.path.exists(target):
                continue
            data = os.path.join(args.work, "data", "band%d-%02d.txt" % (band, q))
            components = 127 if name == "#11" else make_chord_models.COMPONENTS
            commands.append([trainer, "--data", data, "--components", str(components), "--output", target,
                             "--dimension", "12", "--iterations", str(args.iterations),
                             "--min-variance", repr(args.min_variance), "--init", "kmeans", "--threads", "1",
                             "--seed", str(args.seed * 1000 + band * 100 + q), "--dump", "", "--quiet"])
    print("train: %d mixtures to fit" % len(commands), flush=True)
    run_all(commands, args.jobs)


def read_model(path, min_variance):
    """(weights, [(mean, variance)]) of a trainer's model text file (standard deviations inside)."""
    with open(path) as f:
        tokens = f.read().split()
    at = 0
    count = int(tokens[at]); at += 1
    weights = [float(t) for t in tokens[at:at + count]]; at += count
    components = []
    for _ in range(count):
        dimension = int(tokens[at]); at += 2  # the dimension, then the covariance type
        mean = [float(t) for t in tokens[at:at + dimension]]; at += dimension
        deviation = [float(t) for t in tokens[at:at + dimension]]; at += dimension
        components.append((mean, [max(d * d, min_variance) for d in deviation]))
    total = math.fsum(weights)
    return [w / total for w in weights], components


def step_image(args):
    out = bytearray(b"ChordModels\0")
    out += struct.pack("<hh", 2, 192)
    out += make_chord_models.header()
    for band in range(BANDS):
        out += b"GMM Models\0" + struct.pack("<hh", 1, len(NAMES))
        for q, name in enumerate(NAMES):
            weights, components = read_model(os.path.join(args.work, "models", "band%d-%02d.model" % (band, q)),
                                             args.min_variance)
            out += make_chord_models.record(name, weights, components)
    if len(out) != 4798663:
        raise RuntimeError("the image has %d bytes, not 4798663" % len(out))
    with open(args.out + ".partial", "wb") as f:
        f.write(out)
    os.replace(args.out + ".partial", args.out)
    print("image: %s" % args.out, flush=True)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("set")
    parser.add_argument("--work", required=True)
    parser.add_argument("--out", default=os.path.join(ROOT, "resources", "models", "chord_models.bin"))
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--songs", type=int, help="only the first N songs with labels")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--max-points", type=int, default=8000)
    parser.add_argument("--iterations", type=int, default=25)
    parser.add_argument("--min-variance", type=float, default=1e-4)
    parser.add_argument("--steps", default=",".join(STEPS))
    args = parser.parse_args(argv[1:])
    reason = heldout_reason(args.set)
    if reason:
        parser.error("%s: held-out songs are for evaluation, never for training" % reason)
    steps = args.steps.split(",")
    names = song_names(args.set, args.songs)
    if "features" in steps:
        step_features(args, names)
    if "data" in steps:
        step_data(args, names)
    if "train" in steps:
        step_train(args)
    if "image" in steps:
        step_image(args)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
