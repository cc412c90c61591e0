#!/usr/bin/python3
"""Decodes a song factory set's stems once into one int16 cache file that the trainer maps.

    prepare.py <set folder> [<set folder> ...] <cache file> [--songs N] [--jobs N] [--max-seconds S]

The cache is a raw array [songs, 6, samples, 2] of 16-bit samples (stems in the order bass, drums,
vocals, piano, guitar, other), each song cut or zero-extended to the same length (the longest song
of the first N, or --max-seconds, which cuts longer songs and keeps the file small), with <cache file>.json naming the set, the songs and their lengths. The mix is not
stored: the factory's mix is the sum of its stems, and the trainer sums them itself.

With several sets the cache holds the first N songs of each, in the order given; the trainer keeps
the last songs of the cache for validation, so the set named last gives them.
"""
import argparse
import glob
import json
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "songfactory"))
from make_set import heldout_reason  # noqa: E402

STEMS = ("bass", "drums", "vocals", "piano", "guitar", "other")


def read_flac(path):
    raw = subprocess.run(["flac", "-s", "-d", "-c", "--force-raw-format", "--endian=little", "--sign=signed", path],
                         check=True, stdout=subprocess.PIPE).stdout
    return np.frombuffer(raw, dtype="<i2").reshape(-1, 2)


def describe(folder):
    path = os.path.join(folder, "set.json")
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        return json.load(f)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("sets", nargs="+", metavar="set")
    parser.add_argument("cache")
    parser.add_argument("--songs", type=int, default=1000, help="songs taken from each set")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--max-seconds", type=float)
    args = parser.parse_args(argv[1:])
    paths, names, set_names = [], [], []
    for folder in args.sets:
        reason = heldout_reason(folder)
        if reason:
            parser.error("%s: held-out songs are for evaluation, never for training" % reason)
        set_names.append(describe(folder).get("name", os.path.basename(os.path.normpath(folder))))
        songs = sorted(os.path.basename(p)[:-5] for p in glob.glob(os.path.join(folder, "song-*.json")))[:args.songs]
        paths += [os.path.join(folder, name) for name in songs]
        names += songs if len(args.sets) == 1 else ["%s/%s" % (set_names[-1], name) for name in songs]
    lengths = []
    for path in paths:
        with open(path + ".json") as f:
            lengths.append(int(round(json.load(f)["duration"] * 44100)))
    if args.max_seconds:
        lengths = [min(n, int(args.max_seconds * 44100)) for n in lengths]
    width = max(lengths)
    cache = np.lib.format.open_memmap(args.cache, mode="w+", dtype=np.int16, shape=(len(names), len(STEMS), width, 2))

    def decode(index):
        for s, stem in enumerate(STEMS):
            audio = read_flac("%s.%s.flac" % (paths[index], stem))[:width]
            cache[index, s, :len(audio)] = audio
        return index

    with ThreadPoolExecutor(args.jobs) as pool:
        for done, _ in enumerate(pool.map(decode, range(len(names)))):
            if done % 50 == 0:
                print("decoded", done, "of", len(names), flush=True)
    cache.flush()
    with open(args.cache + ".json", "w") as f:
        json.dump({"set": " + ".join(set_names), "songs": names, "lengths": lengths,
                   "stems": STEMS}, f)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
