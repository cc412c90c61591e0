#!/usr/bin/python3
"""Scores the program's analyses on a song factory set against the set's labels, beside aubio's
beat tracker on the same files.

    evaluate.py <set folder> [--analyse build/bin/lyrevale_analyse] [--jobs N] [--results DIR]
                [--only beats,chords,key,sections] [--no-aubio] [--json summary.json]
                [--beat-network candidate.onnx] [--limit N]

For every song it runs `lyrevale_analyse <song>.flac --beats ...` and `aubiotrack -i <song>.flac`
(results are kept in the results folder, default <set>/results, and reused: the program's in a
folder of their own for each beat network and program build, named "shipped" for the program's
own network or by the candidate file's digest, followed by the program file's digest, so that a
candidate never reports another network's figures; aubio's beside them), then scores with
mir_eval: beats (F-measure, CMLt and AMLt continuity; the first 5 s are left out as usual),
downbeats (F-measure), chords (majmin and sevenths, weighted by duration), key (the mir_eval
key score against the song's main key) and section boundaries (hit rate F-measure at 0.5 s and
3 s of the level the program picks, and at 3 s of the hierarchy's best level for each song). Prints
the means per style, per metre and over the set, with the share of songs whose beat F-measure is
below 0.5; --json also keeps every song's scores.
"""
import argparse
import glob
import hashlib
import json
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import mir_eval
import numpy as np

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def digest(path):
    """The first 12 hex digits of the file's SHA-256."""
    hasher = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            hasher.update(block)
    return hasher.hexdigest()[:12]


def results_key(analyse, network=None):
    """The name of the folder that keeps one program build's results with one beat network: the
    program's own ("shipped") or a candidate's (its digest), then the program file's digest."""
    return "%s-program-%s" % ("network-" + digest(network) if network else "shipped", digest(analyse))


def run_program(analyse, flac, kinds, path, network=None):
    if os.path.exists(path):
        with open(path) as f:
            return json.load(f)
    extra = ["--beat-network", network] if network else []
    done = subprocess.run([analyse, flac] + ["--" + k for k in kinds] + extra, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        raise RuntimeError("%s failed on %s: %s" % (analyse, flac, done.stderr.strip()))
    result = json.loads(done.stdout)
    with open(path + ".part", "w") as f:
        json.dump(result, f)
    os.replace(path + ".part", path)
    return result


def run_aubio(flac, path):
    if not os.path.exists(path):
        out = subprocess.run(["aubiotrack", "-i", flac], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True, check=True).stdout
        with open(path + ".part", "w") as f:
            f.write(out)
        os.replace(path + ".part", path)
    with open(path) as f:
        return [float(line.split()[0]) for line in f if line.strip()]


def beat_scores(reference, estimate):
    ref = mir_eval.beat.trim_beats(np.array(reference))
    est = mir_eval.beat.trim_beats(np.array(sorted(estimate)))
    f = mir_eval.beat.f_measure(ref, est)
    cmlc, cmlt, amlc, amlt = mir_eval.beat.continuity(ref, est)
    return {"F": f, "CMLt": cmlt, "AMLt": amlt, "F<0.5": float(f < 0.5)}


def main_key(labels):
    spans = labels["keys"]
    name = max(spans, key=lambda s: s[1] - s[0])[2]
    tonic, mode = name.split(":")
    return "%s %s" % (tonic, mode)


def score_song(labels, result):
    scores = {}
    if "beats" in result:
        for k, v in beat_scores([b[0] for b in labels["beats"]], result["beats"]).items():
            scores["beat " + k] = v
    if "downbeats" in result:
        ref = mir_eval.beat.trim_beats(np.array(labels["downbeats"]))
        est = mir_eval.beat.trim_beats(np.array(result["downbeats"]))
        scores["downbeat F"] = mir_eval.beat.f_measure(ref, est)
    if "chords" in result and result["chords"]:
        ref_i = np.array([c[:2] for c in labels["chords"]])
        ref_l = [c[2] for c in labels["chords"]]
        est_i = np.array([c[:2] for c in result["chords"]], dtype=float)
        est_l = [c[2] for c in result["chords"]]
        est_i, est_l = mir_eval.util.adjust_intervals(est_i, est_l, ref_i.min(), ref_i.max(),
                                                      mir_eval.chord.NO_CHORD, mir_eval.chord.NO_CHORD)
        merged, ref_m, est_m = mir_eval.util.merge_labeled_intervals(ref_i, ref_l, est_i, est_l)
        durations = mir_eval.util.intervals_to_durations(merged)
        for rule in ("majmin", "sevenths"):
            comparison = getattr(mir_eval.chord, rule)(ref_m, est_m)
            scores["chords " + rule] = mir_eval.chord.weighted_accuracy(comparison, durations)
    if "key" in result:
        tonic, _, mode = result["key"].partition(":")
        scores["key"] = mir_eval.key.weighted_score(main_key(labels), "%s %s" % (tonic, mode or "major"))
    if "sections" in result and result["sections"]:
        ref = np.array([s[:2] for s in labels["sections"]])
        est = np.array([s[:2] for s in result["sections"]], dtype=float)
        for window in (0.5, 3.0):
            scores["sections %gs" % window] = mir_eval.segment.detection(ref, est, window=window)[2]
        if result.get("sectionLevels"):
            # How far the hierarchy can go: its best level for this song at 3 s.
            scores["sections best level 3s"] = max(
                mir_eval.segment.detection(ref, np.array([s[:2] for s in level], dtype=float), window=3.0)[2]
                for level in result["sectionLevels"])
    return scores


def summarise(rows):
    """Means per group (each style, each metre and "all"); "songs" counts a group's songs and
    "beat F<0.5" is the share of its songs below F 0.5."""
    table = {}
    for groups, who, scores in rows:
        for group in groups + ("all",):
            for metric, value in scores.items():
                table.setdefault(group, {}).setdefault("%s %s" % (who, metric), []).append(value)
    summary = {g: {m: float(np.mean(v)) for m, v in metrics.items()} for g, metrics in table.items()}
    for group, metrics in table.items():
        summary[group]["songs"] = max(len(v) for v in metrics.values())
    return summary


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("set")
    parser.add_argument("--analyse", default=os.path.join(ROOT, "build", "bin", "lyrevale_analyse"))
    parser.add_argument("--results")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--only", default="beats,chords,key,sections")
    parser.add_argument("--no-aubio", action="store_true")
    parser.add_argument("--json")
    parser.add_argument("--limit", type=int, help="only the first N songs")
    parser.add_argument("--beat-network", help="a candidate beat network (ONNX) instead of the program's own")
    args = parser.parse_args(argv[1:])
    kinds = [k for k in args.only.split(",") if k]
    results = args.results or os.path.join(args.set, "results")
    program_results = os.path.join(results, results_key(args.analyse, args.beat_network))
    os.makedirs(program_results, exist_ok=True)
    names = sorted(os.path.basename(p)[:-5] for p in glob.glob(os.path.join(args.set, "song-*.json")))
    names = names[:args.limit] if args.limit else names

    def evaluate(name):
        with open(os.path.join(args.set, name + ".json")) as f:
            labels = json.load(f)
        flac = os.path.join(args.set, name + ".flac")
        tag = "-".join(kinds)
        program = run_program(args.analyse, flac, kinds, os.path.join(program_results, "%s.%s.json" % (name, tag)),
                              args.beat_network)
        groups = (labels["style"], "metre " + labels.get("time_signature", "?"))
        rows = [(groups, "lyrevale", score_song(labels, program))]
        if not args.no_aubio and "beats" in kinds:
            rows.append((groups, "aubio", beat_scores([b[0] for b in labels["beats"]],
                                                      run_aubio(flac, os.path.join(results, name + ".aubio")))))
        return rows

    with ThreadPoolExecutor(args.jobs) as pool:
        per_song = list(pool.map(evaluate, names))
    rows = [row for song_rows in per_song for row in song_rows]
    summary = summarise(rows)
    metrics = sorted({m for g in summary.values() for m in g})
    print("%-12s %s" % ("style", " ".join("%16s" % m[:16] for m in metrics)))
    for group in sorted(summary, key=lambda g: (g == "all", g.startswith("metre"), g)):
        print("%-12s %s" % (group, " ".join("%16.3f" % summary[group].get(m, float("nan")) for m in metrics)))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"songs": len(names), "results": os.path.basename(program_results), "summary": summary,
                       "per_song": {name: {who: scores for _, who, scores in song_rows}
                                    for name, song_rows in zip(names, per_song)}}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
