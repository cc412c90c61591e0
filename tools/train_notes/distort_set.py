#!/usr/bin/python3
"""Makes the distorted guitar network's test set from a held-out song factory set: every song's guitar
stem heard through a held-out amp (distortion.py's clipping styles that no training amp uses), or as
it is where the song's guitar already is an overdriven or distortion guitar, beside the song's
labels. The new set is marked held out, so no trainer reads it.

    distort_set.py <held-out set> <new set folder> [--native-only]

--native-only keeps only the songs whose own guitar is distorted (the sound font's overdriven and
distortion guitars, no amp of ours). score.py scores the new set's guitar stems.
"""
import argparse
import json
import os
import shutil
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "songfactory"))

import distortion  # noqa: E402
import dsp  # noqa: E402
import make_set  # noqa: E402
import render  # noqa: E402
import train  # noqa: E402


def write_flac(path, mono):
    """A mono signal as the song factory's 16-bit stereo stem file, written whole or not at all."""
    pcm = np.round(np.asarray(mono, np.float64) * render.FULL_SCALE)
    render.write_flac(path + ".part", np.repeat(pcm[:, None], 2, axis=1))
    os.replace(path + ".part", path)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("set")
    parser.add_argument("out")
    parser.add_argument("--native-only", action="store_true")
    args = parser.parse_args(argv[1:])
    if make_set.heldout_reason(args.set) is None:
        print("%s is not a held-out set: the distorted guitars are made only to test on" % args.set, file=sys.stderr)
        return 2
    existing = os.path.join(args.out, "set.json")
    foreign = False
    if os.path.exists(existing):
        with open(existing) as f:
            foreign = "distorted guitars from" not in json.load(f)
    if os.path.realpath(args.out) == os.path.realpath(args.set) or foreign:
        print("%s holds a set of its own: the distorted guitars go into a new folder" % args.out, file=sys.stderr)
        return 2
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.set, "set.json")) as f:
        manifest = json.load(f)
    kept = []
    for name in train.song_names(args.set):
        source = os.path.join(args.set, name + ".guitar.flac")
        if not os.path.exists(source):
            continue
        with open(os.path.join(args.set, name + ".json")) as f:
            labels = json.load(f)
        native = not train.distorts_guitar(labels)
        if args.native_only and not native:
            continue
        target = os.path.join(args.out, name + ".guitar.flac")
        if native:
            shutil.copyfile(source, target)
        else:
            rng = np.random.default_rng(distortion.seed_of("held-out " + name))
            write_flac(target, distortion.distorted(dsp.read_mono(source), rng, distortion.HELD_OUT_STYLES))
        labels["guitar amp"] = "its own" if native else "held-out amp"
        with open(os.path.join(args.out, name + ".json"), "w") as f:
            json.dump(labels, f)
        kept.append(name)
    manifest.update({"name": os.path.basename(os.path.normpath(args.out)), "songs": kept, "count": len(kept),
                     "heldout": True, "distorted guitars from": manifest.get("name")})
    with open(os.path.join(args.out, "set.json"), "w") as f:
        json.dump(manifest, f, indent=1)
    print("%d guitar stems in %s" % (len(kept), args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
