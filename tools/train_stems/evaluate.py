#!/usr/bin/python3
"""Scores the program's stem separation on a song factory set beside a harmonic/percussive
median-filter baseline on the same songs.

    evaluate.py <set folder> --models DIR [--count 4|6] [--analyse build/bin/lyrevale_analyse]
                [--results DIR] [--jobs N] [--limit N] [--json summary.json]

Every song goes through the program's own path, `lyrevale_analyse <song>.flac --stems <folder>
--count N --stem-models DIR` (one WAV per stem; kept in the results folder, default
<set>/results-stems-<count>-<models digest>, and reused; the baseline's scores in
<set>/results-stems-baseline). The baseline splits the mix's 2048-point
spectrogram (hop 512, Hann) by median filtering over 31 frames (harmonic) and over 31 bins
(percussive) with soft (Wiener) masks: drums = the percussive part, the rest = the harmonic part;
it cannot tell bass, vocals, guitar or piano apart and gives the harmonic part for each of them too
(silence would score 0 dB). The measure is the factory scorer's (stem_scores.sdr: 8-second windows,
silent reference windows left out, means over the songs where the stem sounds); the 4-stem layout
compares "the rest" with piano, guitar and other together, the 6-stem layout "the rest" with other.
Prints the means per stem and per style.
"""
import argparse
import functools
import glob
import hashlib
import json
import os
import subprocess
import sys
import wave
from concurrent.futures import ThreadPoolExecutor

import numpy as np
from scipy.ndimage import median_filter

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "songfactory"))
import render  # noqa: E402
import stem_scores  # noqa: E402

# program stem name -> factory stems it is compared with
LAYOUTS = {
    4: {"Drums": ["drums"], "Bass": ["bass"], "Vocals": ["vocals"], "the rest": ["piano", "guitar", "other"]},
    6: {"Drums": ["drums"], "Bass": ["bass"], "Vocals": ["vocals"], "the rest": ["other"], "Guitar": ["guitar"],
        "Piano": ["piano"]},
}
HOP, SIZE, KERNEL = 512, 2048, 31


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()[:12]


def read_wav(path):
    with wave.open(path) as w:
        assert w.getsampwidth() == 2 and w.getnchannels() == 2
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").reshape(-1, 2)
    return data / 32768.0


def run_program(analyse, flac, folder, count, models):
    names = LAYOUTS[count]
    if all(os.path.exists(os.path.join(folder, n + ".wav")) for n in names):
        return
    for n in names:
        if os.path.exists(os.path.join(folder, n + ".wav")):
            os.remove(os.path.join(folder, n + ".wav"))
    done = subprocess.run([analyse, flac, "--stems", folder, "--count", str(count), "--stem-models", models],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        raise RuntimeError("%s failed on %s: %s" % (analyse, flac, done.stderr.strip()))


def stft(x):
    """[samples] -> complex [frames, 1025], centred with mirrored ends."""
    padded = np.pad(x, SIZE // 2, mode="reflect")
    frames = 1 + (len(padded) - SIZE) // HOP
    window = np.hanning(SIZE + 1)[:-1]
    index = np.arange(SIZE)[None, :] + HOP * np.arange(frames)[:, None]
    return np.fft.rfft(padded[index] * window, axis=1)


def istft(spectrum, length):
    window = np.hanning(SIZE + 1)[:-1]
    frames = np.fft.irfft(spectrum, n=SIZE, axis=1) * window
    out = np.zeros(HOP * (len(frames) - 1) + SIZE)
    norm = np.zeros_like(out)
    for i, frame in enumerate(frames):
        out[i * HOP:i * HOP + SIZE] += frame
        norm[i * HOP:i * HOP + SIZE] += window ** 2
    out = out / np.maximum(norm, 1e-8)
    return out[SIZE // 2:SIZE // 2 + length]


def harmonic_percussive(mix):
    """mix [samples, 2] -> (harmonic, percussive), each [samples, 2]."""
    spectra = [stft(mix[:, c]) for c in range(2)]
    power = sum(np.abs(s) ** 2 for s in spectra)
    h = median_filter(power, size=(KERNEL, 1), mode="reflect")
    p = median_filter(power, size=(1, KERNEL), mode="reflect")
    total = h ** 2 + p ** 2 + 1e-20
    mask_h, mask_p = h ** 2 / total, p ** 2 / total
    harmonic = np.stack([istft(s * mask_h, len(mix)) for s in spectra], axis=1)
    percussive = np.stack([istft(s * mask_p, len(mix)) for s in spectra], axis=1)
    return harmonic, percussive


def references(set_folder, name, count, length):
    return {stem: sum(stem_scores._read_audio(os.path.join(set_folder, "%s.%s.flac" % (name, p)), length) for p in parts)
            for stem, parts in LAYOUTS[count].items()}


@functools.lru_cache(maxsize=2)
def split_song(set_folder, name, length):
    mix = render.read_flac(os.path.join(set_folder, name + ".flac"))[:length] / render.FULL_SCALE
    return harmonic_percussive(mix)


def baseline_scores(set_folder, name, count, length, cache_folder):
    """The baseline's SDR per stem (None for a silent stem); kept in the cache folder and reused."""
    path = os.path.join(cache_folder, "%s-%d.json" % (name, count))
    if os.path.exists(path):
        with open(path) as f:
            return json.load(f)
    harmonic, percussive = split_song(set_folder, name, length)
    scores = {stem: stem_scores.sdr(reference, percussive if stem == "Drums" else harmonic)
              for stem, reference in references(set_folder, name, count, length).items()}
    os.makedirs(cache_folder, exist_ok=True)
    with open(path, "w") as f:
        json.dump(scores, f)
    return scores


def score_song(set_folder, name, folder, count, cache_folder):
    with open(os.path.join(set_folder, name + ".json")) as f:
        labels = json.load(f)
    length = int(round(labels["duration"] * render.RATE))
    baseline = baseline_scores(set_folder, name, count, length, cache_folder)
    scores = {"style": labels["style"], "program": {}, "baseline": {}}
    for stem, reference in references(set_folder, name, count, length).items():
        ours = stem_scores.sdr(reference, read_wav(os.path.join(folder, stem + ".wav")))
        if ours is not None:
            scores["program"][stem] = ours
            scores["baseline"][stem] = baseline[stem]
    return scores


def summarise(per_song, stems):
    def means(rows):
        out = {}
        for stem in stems:
            ours = [r["program"][stem] for r in rows if stem in r["program"]]
            theirs = [r["baseline"][stem] for r in rows if stem in r["baseline"]]
            if ours:
                out[stem] = {"program": float(np.mean(ours)), "baseline": float(np.mean(theirs)), "songs": len(ours)}
        return out

    styles = sorted({r["style"] for r in per_song.values()})
    return {"all": means(list(per_song.values())),
            "styles": {s: means([r for r in per_song.values() if r["style"] == s]) for s in styles}}


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("set")
    parser.add_argument("--models", required=True)
    parser.add_argument("--count", type=int, choices=(4, 6), default=4)
    parser.add_argument("--analyse", default=os.path.join(ROOT, "build", "bin", "lyrevale_analyse"))
    parser.add_argument("--results")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--limit", type=int)
    parser.add_argument("--json")
    args = parser.parse_args(argv[1:])
    model = os.path.join(args.models, "assets4.dat" if args.count == 4 else "assets3.dat")
    results = args.results or os.path.join(args.set, "results-stems-%d-%s" % (args.count, digest(model)))
    names = sorted(os.path.basename(p)[:-5] for p in glob.glob(os.path.join(args.set, "song-*.json")))
    names = names[:args.limit] if args.limit else names

    def one(name):
        folder = os.path.join(results, name)
        run_program(args.analyse, os.path.join(args.set, name + ".flac"), folder, args.count, args.models)
        return name, score_song(args.set, name, folder, args.count, os.path.join(args.set, "results-stems-baseline"))

    with ThreadPoolExecutor(args.jobs) as pool:
        per_song = dict(pool.map(one, names))
    stems = list(LAYOUTS[args.count])
    summary = summarise(per_song, stems)
    print("%-10s %9s %9s %7s  songs" % ("stem", "program", "baseline", "gain"))
    for stem, row in summary["all"].items():
        print("%-10s %9.2f %9.2f %7.2f  %d" % (stem, row["program"], row["baseline"], row["program"] - row["baseline"],
                                                 row["songs"]))
    print()
    print("%-12s" % "style" + "".join("%18s" % s for s in stems))
    for style, rows in summary["styles"].items():
        print("%-12s" % style + "".join("%9.2f /%6.2f " % (rows[s]["program"], rows[s]["baseline"]) if s in rows
                                         else "%18s" % "-" for s in stems))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"set": os.path.basename(os.path.normpath(args.set)), "count": args.count,
                       "model": digest(model), "summary": summary, "songs": per_song}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
