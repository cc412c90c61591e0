#!/usr/bin/env python3
"""Computes the beat network's input for every song of a song factory set with the program's own
code (`lyrevale_analyse <song> --network-input <file>`), so training sees exactly what the program
feeds the network; and makes the beat-free examples (silence, faint and loud noise, steady tones)
that teach the network to stay quiet.

    prepare.py <set folder>... [--analyse build/bin/lyrevale_analyse] [--jobs 4]

Writes <set>/network-input/<song>.lvni, and <first set>/network-input/negatives/*.lvni.
"""
import argparse
import glob
import os
import subprocess
import sys
import wave
from concurrent.futures import ThreadPoolExecutor

import numpy as np

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
RATE = 44100


def read_network_input(path):
    with open(path, "rb") as f:
        header = f.read(16)
        if header[:4] != b"LVNI":
            raise ValueError("%s is not a network input file" % path)
        frames, bands = np.frombuffer(header[4:12], dtype="<i4")
        data = np.frombuffer(f.read(), dtype="<f4")
    return data.reshape(int(frames), int(bands))


def write_wav(path, samples):
    data = np.clip(np.round(samples * 32767), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())


def make_negatives(folder, seed=7):
    """Audio without beats: silence, faint and loud white noise, low-passed noise, steady tones and chords,
    a slowly swelling pad. 20 s each."""
    rng = np.random.default_rng(seed)
    os.makedirs(folder, exist_ok=True)
    n = 20 * RATE
    t = np.arange(n) / RATE
    white = rng.standard_normal(n)
    lowpass = np.convolve(white, np.ones(8) / 8, mode="same")
    cases = {
        "silence": np.zeros(n),
        "noise-86dB": white * 10 ** (-86 / 20) / 3,
        "noise-40dB": white * 10 ** (-40 / 20) / 3,
        "noise-6dB": white * 0.5 / 3,
        "lowpass-noise": lowpass * 0.3,
    }
    for i, f in enumerate((55.0, 220.0, 440.0, 1000.0, 3000.0)):
        cases["tone-%d" % f] = 0.5 * np.sin(2 * np.pi * f * t)
    for i in range(4):
        freqs = 110.0 * 2 ** (rng.integers(0, 24, 3) / 12)
        cases["chord-%d" % i] = sum(0.2 * np.sin(2 * np.pi * f * t + rng.uniform(0, 6.28)) for f in freqs)
    cases["swell"] = 0.3 * np.sin(2 * np.pi * 0.05 * t) ** 2 * np.sin(2 * np.pi * 330 * t)
    paths = []
    for name, samples in cases.items():
        path = os.path.join(folder, name + ".wav")
        write_wav(path, samples)
        paths.append(path)
    return paths


def extract(analyse, audio, out):
    if os.path.exists(out):
        return
    subprocess.run([analyse, audio, "--network-input", out], check=True)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("sets", nargs="+")
    parser.add_argument("--analyse", default=os.path.join(ROOT, "build", "bin", "lyrevale_analyse"))
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args(argv[1:])
    work = []
    for folder in args.sets:
        out = os.path.join(folder, "network-input")
        os.makedirs(out, exist_ok=True)
        for flac in sorted(glob.glob(os.path.join(folder, "song-???????.flac"))):
            if os.path.exists(flac[:-5] + ".json"):
                work.append((flac, os.path.join(out, os.path.basename(flac)[:-5] + ".lvni")))
    negatives = os.path.join(args.sets[0], "network-input", "negatives")
    for wav in make_negatives(negatives):
        work.append((wav, wav[:-4] + ".lvni"))
    with ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(lambda w: extract(args.analyse, *w), work))
    print("%d network inputs" % len(work))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
