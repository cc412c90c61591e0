#!/usr/bin/python3
"""Scores chord model images on a song factory set through the program's chord recogniser.

    evaluate.py <set folder> --work DIR [--models name=image.bin ...] [--jobs 3] [--limit N]
                [--json summary.json]

Each song goes through `lyrevale_chord_tool <song>.flac --templates [--models image]`, which runs
the recogniser as the chord job does (tuning measured on the analysis signal, the job's classifier
settings, uniform HMM) and, as a peer on the same chroma, the template classifier (major and minor
templates on the middle sub-band, the best frame by frame). A model named "embedded" (the default) is the image built into the
program. Results are kept in DIR/results/<name>/ and reused.

Scores, with mir_eval and the song factory's own scoring: chords majmin and sevenths (weighted by
duration, per song, then averaged over songs), the key from the chords against the song's main key:
the share of songs where it is exactly right and mir_eval's weighted key score.
"""
import argparse
import glob
import importlib.util
import json
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
# The song factory's scoring, loaded by path: its module has this file's name.
_spec = importlib.util.spec_from_file_location("songfactory_evaluate",
                                               os.path.join(ROOT, "tools", "songfactory", "evaluate.py"))
songfactory_evaluate = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(songfactory_evaluate)

from chord_labels import key_to_mir_eval, to_harte  # noqa: E402


def recognise(tool, flac, image, path):
    if os.path.exists(path):
        with open(path) as f:
            return json.load(f)
    command = [tool, flac, "--templates"] + (["--models", image] if image else [])
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(command), done.stderr.strip()))
    result = json.loads(done.stdout)
    with open(path + ".partial", "w") as f:
        json.dump(result, f)
    os.replace(path + ".partial", path)
    return result


def scores_of(labels, chords, key):
    result = {"chords": [[c[0], c[1], to_harte(c[2])] for c in chords], "key": key_to_mir_eval(key).replace(" ", ":")}
    scores = songfactory_evaluate.score_song(labels, result)
    scores["key exact"] = 1.0 if scores["key"] == 1.0 else 0.0
    return scores


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("set")
    parser.add_argument("--work", required=True)
    parser.add_argument("--models", nargs="*", default=["embedded="], help="name=image (empty image: embedded)")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--limit", type=int)
    parser.add_argument("--json")
    args = parser.parse_args(argv[1:])

    tool = os.path.join(args.build, "bin", "lyrevale_chord_tool")
    names = sorted(os.path.basename(p)[:-5] for p in glob.glob(os.path.join(args.set, "song-*.json")))
    names = names[:args.limit] if args.limit else names

    summary = {}
    for entry in args.models:
        tag, _, image = entry.partition("=")
        folder = os.path.join(args.work, "results", tag)
        os.makedirs(folder, exist_ok=True)

        def evaluate(name):
            with open(os.path.join(args.set, name + ".json")) as f:
                labels = json.load(f)
            found = recognise(tool, os.path.join(args.set, name + ".flac"), os.path.abspath(image) if image else "",
                              os.path.join(folder, name + ".json"))
            return (scores_of(labels, found["chords"], found["key"]),
                    scores_of(labels, found["templateChords"], found["templateKey"]))

        with ThreadPoolExecutor(args.jobs) as pool:
            rows = list(pool.map(evaluate, names))
        # The template classifier reads the features only, the same for every model image.
        for who, index in ((tag, 0),) + ((("templates", 1),) if "templates" not in summary else ()):
            metrics = sorted(rows[0][index])
            summary[who] = {m: float(np.mean([r[index][m] for r in rows])) for m in metrics}

    metrics = ["chords majmin", "chords sevenths", "key exact", "key"]
    print("%-14s %s" % ("models", " ".join("%16s" % m for m in metrics)))
    for who, values in summary.items():
        print("%-14s %s" % (who, " ".join("%16.3f" % values[m] for m in metrics)))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"songs": len(names), "summary": summary}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
