#!/usr/bin/python3
"""Scores the program's drum transcription on a song factory set, beside a band-filtered onset
baseline on the same files.

    score.py <set folder> [--program build/bin/lyrevale_analyse] [--jobs 3] [--limit N] [--json out.json]

For every song the program transcribes the mix and the drum stem (`lyrevale_analyse <file> --drums`;
a set without stems, as the second family's, has its mixes alone);
the baseline finds onsets of each class in its own frequency band. Both are scored with the song
factory's drum scorer (onset F-measure per class within 30 ms); the tables give the mean over the
songs that have the class (or where something was found), per class, for mixes and drum stems, and
per style for the mixes. Estimates are kept in <set>/results/drums-<program digest>/ (the baseline's in
drums-baseline/); `--program none` scores the baseline alone.
"""
import argparse
import concurrent.futures
import glob
import hashlib
import json
import os
import subprocess
import sys

import numpy as np
from scipy.ndimage import maximum_filter1d, median_filter

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "songfactory"))
sys.path.insert(0, HERE)

import stem_scores  # noqa: E402
from dsp import read_mono, RATE  # noqa: E402
from network import CLASS_KEYS, CLASS_NAMES  # noqa: E402

# The baseline's band per class (Hz): where each drum's attack stands out most on a kit.
BANDS = {36: (40, 120), 38: (180, 350), 42: (8000, 14000), 46: (5000, 8000), 43: (80, 160),
         47: (120, 220), 50: (200, 320), 49: (3500, 5500), 51: (2500, 3500)}
BASE_HOP = 441
BASE_WINDOW = 2048


def program_hits(program, path):
    done = subprocess.run([program, path, "--drums"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        raise RuntimeError("%s failed on %s: %s" % (program, path, done.stderr.strip()))
    return [[h[0], h[1], h[2]] for h in json.loads(done.stdout)["hits"]]


def baseline_hits(path):
    """Spectral flux of each class's band above both a moving median plus its deviation and a fifth of
    its largest value (chosen on training songs), peaks at least 30 ms apart."""
    x = read_mono(path).astype(np.float64)
    if len(x) < BASE_WINDOW:
        return []
    frames = 1 + (len(x) - BASE_WINDOW) // BASE_HOP
    index = np.arange(BASE_WINDOW)[None, :] + BASE_HOP * np.arange(frames)[:, None]
    spectrum = np.abs(np.fft.rfft(x[index] * np.hanning(BASE_WINDOW), axis=1))
    freqs = np.fft.rfftfreq(BASE_WINDOW, 1.0 / RATE)
    hits = []
    for key in CLASS_KEYS:
        lo, hi = BANDS[key]
        band = np.log1p(1000.0 * spectrum[:, (freqs >= lo) & (freqs < hi)]).sum(axis=1)
        flux = np.maximum(np.diff(band, prepend=band[:1]), 0.0)
        if not np.any(flux > 0):
            continue
        level = np.maximum(median_filter(flux, size=21, mode="nearest") + np.std(flux), 0.2 * flux.max()) + 1e-9
        peaks = np.flatnonzero((flux > level) & (flux == maximum_filter1d(flux, 7, mode="nearest")))
        for f in peaks:
            hits.append([(f * BASE_HOP + BASE_WINDOW / 2) / RATE, key, 0.0])
    return hits


def write_hits(path, hits):
    with open(path, "w") as f:
        for h in sorted(hits):
            f.write("%.4f\t%d\t%.3f\n" % (h[0], h[1], h[2]))


def read_hits(path):
    rows = []
    if not os.path.exists(path):
        return rows
    with open(path) as f:
        for line in f:
            parts = line.split()
            if parts:
                rows.append([float(parts[0]), int(parts[1])])
    return rows


def mean_table(rows):
    table = {}
    for scores in rows:
        for name, value in scores.items():
            if value is not None:
                table.setdefault(name, []).append(value)
    return {name: (float(np.mean(v)), len(v)) for name, v in table.items()}


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("set")
    parser.add_argument("--program", help='the analyser, or "none" for the baseline alone', default=os.path.join(HERE, "..", "..", "build", "bin", "lyrevale_analyse"))
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--limit", type=int)
    parser.add_argument("--json")
    args = parser.parse_args(argv[1:])

    digest = "none"
    if args.program != "none":
        with open(args.program, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()[:12]
    folders = {"mix": os.path.join(args.set, "results", "drums-" + digest, "mix"),
               "stem": os.path.join(args.set, "results", "drums-" + digest, "stem"),
               "baseline-mix": os.path.join(args.set, "results", "drums-baseline", "mix"),
               "baseline-stem": os.path.join(args.set, "results", "drums-baseline", "stem")}
    names = sorted(os.path.basename(p)[:-5] for p in glob.glob(os.path.join(args.set, "song-*.json")))
    names = names[:args.limit] if args.limit else names
    for folder in folders.values():
        os.makedirs(folder, exist_ok=True)

    def one(name):
        for kind, suffix in (("mix", ".flac"), ("stem", ".drums.flac")):
            audio = os.path.join(args.set, name + suffix)
            if not os.path.exists(audio):  # a set without stems (the second family's) has mixes alone
                continue
            target = os.path.join(folders[kind], name + ".drums.hits")
            if args.program != "none" and not os.path.exists(target):
                write_hits(target, program_hits(args.program, audio))
            target = os.path.join(folders["baseline-" + kind], name + ".drums.hits")
            if not os.path.exists(target):
                write_hits(target, baseline_hits(audio))

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(one, names))

    summary = {}
    styles = {}
    for name in names:
        with open(os.path.join(args.set, name + ".json")) as f:
            labels = json.load(f)
        styles[name] = labels["style"]
    for kind in ("mix", "stem", "baseline-mix", "baseline-stem"):
        per_song = {}
        suffix = ".drums.flac" if kind.endswith("stem") else ".flac"
        for name in names:
            if not os.path.exists(os.path.join(args.set, name + suffix)):
                continue
            with open(os.path.join(args.set, name + ".json")) as f:
                reference = json.load(f).get("drum_hits")
            if reference is None:
                raise SystemExit("%s has no drum hits labelled: make the set again with this version of the tools"
                                 % os.path.join(args.set, name + ".json"))
            per_song[name] = stem_scores.drum_scores(reference, read_hits(os.path.join(folders[kind], name + ".drums.hits")))
        summary[kind] = {"classes": mean_table(per_song.values())}
        by_style = {}
        for name, scores in per_song.items():
            values = [v for v in scores.values() if v is not None]
            if values:
                by_style.setdefault(styles[name], []).append(float(np.mean(values)))
        summary[kind]["styles"] = {s: (float(np.mean(v)), len(v)) for s, v in sorted(by_style.items())}

    print("| class | mix | drum stem | baseline, mix | baseline, drum stem |")
    print("|---|---|---|---|---|")
    for cname in CLASS_NAMES:
        cells = []
        for kind in ("mix", "stem", "baseline-mix", "baseline-stem"):
            value = summary[kind]["classes"].get(cname)
            cells.append("%.3f (%d)" % value if value else "-")
        print("| %s | %s |" % (cname, " | ".join(cells)))
    print()
    print("| style | mix, classes' mean | baseline |")
    print("|---|---|---|")
    for style, (value, count) in summary["mix"]["styles"].items():
        base = summary["baseline-mix"]["styles"].get(style, (float("nan"), 0))
        print("| %s | %.3f (%d) | %.3f |" % (style, value, count, base[0]))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"songs": len(names), "program": digest, "summary": summary}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
