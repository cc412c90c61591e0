#!/usr/bin/python3
"""Trains the threshold of the chord recogniser's no-chord rule on the song factory.

    no_chord.py <training set with stems> --work DIR [--songs 40] [--seed 1] [--jobs 3]
                [--out resources/models/no_chord_rule.json]

The recogniser hears a frame as "N" when no chord stands out in it: when its fit (the natural
logarithm of the best chord's share of all chords' combined scores) stays below a threshold. This
script measures that fit frame by frame with `lyrevale_chord_tool --fit` (the recogniser exactly as
the chord job runs it, with the embedded models; the fit does not depend on the rule) on

- the drum stems of the songs (`song-N.drums.flac`, from `make_set.py ... --stems`): "N";
- noise it makes itself from the seed (white, pink and brown, at three levels): "N";
- the mixes, the frames that lie inside a labelled chord: a chord.

Frames of digital silence (fit at the floor) are "N" whatever the threshold and are left out. The
threshold chosen is the one with the best balanced accuracy (chord frames against the mean of drum
and noise frames) among those that take at most 2 % of the chord frames for "N"; it is written with the measured shares to the output file, and the
program carries it as `ChordClassifier::trainedNoChordFit`. Every step is seeded and resumable.
"""
import argparse
import glob
import json
import os
import subprocess
import sys
import wave
from concurrent.futures import ThreadPoolExecutor

import numpy as np

from chord_labels import read_lab

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
SILENT_FIT = -700.0
MAX_CHORD_LOSS = 0.02


def song_names(folder, limit):
    names = sorted(os.path.basename(p)[:-5] for p in glob.glob(os.path.join(folder, "song-*.json")))
    names = [n for n in names if os.path.exists(os.path.join(folder, n + ".drums.flac"))]
    return names[:limit] if limit else names


def write_wav(path, samples, rate=44100):
    data = (np.clip(samples, -1.0, 1.0) * 32767.0).astype("<i2")
    with wave.open(path + ".partial", "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(data.tobytes())
    os.replace(path + ".partial", path)


def coloured_noise(rng, count, colour):
    white = rng.standard_normal(count)
    if colour == "white":
        return white
    spectrum = np.fft.rfft(white)
    f = np.arange(len(spectrum), dtype=float)
    f[0] = 1.0
    spectrum /= np.sqrt(f) if colour == "pink" else f
    noise = np.fft.irfft(spectrum, count)
    return noise / np.std(noise)


def make_noise(args, names):
    """Paths of noise files made from the seed: three colours at three levels."""
    folder = os.path.join(args.work, "noise")
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(args.seed)
    files = []
    for colour in ("white", "pink", "brown"):
        for level_db in (-10, -25, -40):
            path = os.path.join(folder, "%s%d.wav" % (colour, -level_db))
            noise = coloured_noise(rng, 44100 * 30, colour)
            noise *= 10.0 ** (level_db / 20.0) / max(np.max(np.abs(noise)), 1e-9)
            if not os.path.exists(path):
                write_wav(path, noise)
            files.append(path)
    return files


def run_tool(args, audio, target):
    if os.path.exists(target):
        return
    tool = os.path.join(args.build, "bin", "lyrevale_chord_tool")
    done = subprocess.run([tool, audio, "--fit"], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        raise RuntimeError("%s failed: %s" % (audio, done.stderr.strip()))
    with open(target + ".partial", "w") as f:
        f.write(done.stdout)
    os.replace(target + ".partial", target)


def frame_fits(path):
    with open(path) as f:
        return [(t, fit) for t, fit in json.load(f)["frameFit"]]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("set")
    parser.add_argument("--work", required=True)
    parser.add_argument("--out", default=os.path.join(ROOT, "resources", "models", "no_chord_rule.json"))
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--songs", type=int, default=40)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=3)
    args = parser.parse_args(argv[1:])

    names = song_names(args.set, args.songs)
    if not names:
        sys.exit("no songs with drum stems in %s" % args.set)
    noise = make_noise(args, names)
    fits = os.path.join(args.work, "fits")
    os.makedirs(fits, exist_ok=True)

    jobs = []
    for name in names:
        jobs.append((os.path.join(args.set, name + ".flac"), os.path.join(fits, name + ".mix.json")))
        jobs.append((os.path.join(args.set, name + ".drums.flac"), os.path.join(fits, name + ".drums.json")))
    for path in noise:
        jobs.append((path, os.path.join(fits, os.path.basename(path) + ".json")))
    print("fits: %d files" % len(jobs), flush=True)
    with ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(lambda job: run_tool(args, *job), jobs))

    chord, drums, noisy = [], [], []
    for name in names:
        chords = [(s, e) for s, e, label in read_lab(os.path.join(args.set, name + ".lab")) if label != "N"]
        frames = frame_fits(os.path.join(fits, name + ".mix.json"))
        for i, (t, fit) in enumerate(frames[:-1]):
            end = frames[i + 1][0]
            if fit > SILENT_FIT and any(s <= t and end <= e for s, e in chords):
                chord.append(fit)
        drums += [fit for _, fit in frame_fits(os.path.join(fits, name + ".drums.json")) if fit > SILENT_FIT]
    for path in noise:
        noisy += [fit for _, fit in frame_fits(os.path.join(fits, os.path.basename(path) + ".json")) if fit > SILENT_FIT]

    chord, drums, noisy = np.array(chord), np.array(drums), np.array(noisy)
    best = None
    for threshold in np.unique(np.round(np.concatenate([chord, drums, noisy]), 2)):
        loss = float(np.mean(chord < threshold))
        if loss > MAX_CHORD_LOSS:
            continue
        drum_share = float(np.mean(drums < threshold)) if len(drums) else 0.0
        noise_share = float(np.mean(noisy < threshold)) if len(noisy) else 0.0
        score = (1.0 - loss) + 0.5 * (drum_share + noise_share)
        if best is None or score > best[0]:
            best = (score, float(threshold), loss, drum_share, noise_share)

    _, threshold, loss, drum_share, noise_share = best
    result = {
        "threshold": threshold,
        "set": os.path.basename(os.path.normpath(args.set)),
        "songs": len(names),
        "seed": args.seed,
        "frames": {"chord": int(len(chord)), "drums": int(len(drums)), "noise": int(len(noisy))},
        "chordFramesTakenForN": round(loss, 4),
        "drumFramesN": round(drum_share, 4),
        "noiseFramesN": round(noise_share, 4),
        "fitQuantiles": {kind: [round(float(q), 2) for q in np.quantile(values, [0.05, 0.25, 0.5, 0.75, 0.95])]
                         for kind, values in (("chord", chord), ("drums", drums), ("noise", noisy)) if len(values)},
    }
    with open(args.out + ".partial", "w") as f:
        json.dump(result, f, indent=1)
        f.write("\n")
    os.replace(args.out + ".partial", args.out)
    print(json.dumps(result, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
