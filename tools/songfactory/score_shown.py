#!/usr/bin/python3
"""Scores what a musician sees of the automatic analysis on a song factory set: the sections, how
many chords the chord lane holds against the song's chords, "N" on drums alone and the time
signature, through `lyrevale_analyse` (the program's own jobs and finishing step, without a window).

    score_shown.py <set folder> [--analyse build/bin/lyrevale_analyse] [--work DIR] [--jobs 3]
                   [--limit N] [--excerpt 20] [--json summary.json]

- sections: boundary hit rate (mir_eval F-measure) at 3 s of the main sections, and the share of
  their starts (after the song's first) that lie on one of the program's bar lines;
- chord segments: the chords the program shows (neighbours of one label joined, "N" left out)
  divided by the song's labelled chords counted the same way, per song, and the mean over songs;
- "N" on drums alone: the song's drum stem (`.drums.flac`, sets made with --stems) analysed as a
  song; the share of the time from its first to its last drum hit that the chord analysis calls "N";
- time signature: beats per bar of the program's bars (the most common count of beats between its
  downbeats) against the song's, for songs in 4/4 and 3/4: whole songs and an excerpt of
  --excerpt seconds from the middle of each (cut with sox into the work folder); beside it the
  same figure over the songs whose beats the program found at the song's own rate (the median
  beat period within 10 % of the labelled one), which tells a wrong choice among right beats from
  bars laid over beats at another rate (a 3/4 song's dotted halves or whole bars).

Results are cached per file in the work folder (default <set>/shown-results).
"""
import argparse
import collections
import glob
import json
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import mir_eval
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))


def run(analyse, audio, target):
    if os.path.exists(target):
        with open(target) as f:
            return json.load(f)
    done = subprocess.run([analyse, audio], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        return None
    with open(target + ".partial", "w") as f:
        f.write(done.stdout)
    os.replace(target + ".partial", target)
    return json.loads(done.stdout)


def chord_count(chords):
    count, previous = 0, None
    for chord in chords:
        label = chord[2]
        if label != previous and label != "N":
            count += 1
        previous = label
    return count


def beats_per_bar(result):
    beats = result.get("beats") or []
    downbeats = result.get("downbeats") or []
    if len(beats) < 2 or len(downbeats) < 2:
        return None
    index = {round(b, 4): i for i, b in enumerate(beats)}
    positions = [index.get(round(d, 4)) for d in downbeats]
    gaps = [b - a for a, b in zip(positions, positions[1:]) if a is not None and b is not None]
    return collections.Counter(gaps).most_common(1)[0][0] if gaps else None


def beat_rate(result, truth, start=0.0, end=None):
    """The median period of the program's beats over the labelled one between start and end
    (seconds of the song; the program's times of an excerpt count from its start)."""
    beats = np.asarray(result.get("beats") or [], dtype=float)
    labelled = np.asarray([b[0] for b in truth["beats"]], dtype=float)
    labelled = labelled[(labelled >= start) & (labelled <= (end if end is not None else np.inf))]
    if len(beats) < 2 or len(labelled) < 2:
        return None
    return float(np.median(np.diff(beats)) / np.median(np.diff(labelled)))


def at_rate(ratio):
    return ratio is not None and 0.9 <= ratio <= 1.1


def on_bars(sections, downbeats):
    starts = [s[0] for s in sections if s[0] > 0]
    if not starts or not downbeats:
        return None
    return sum(1 for t in starts if min(abs(t - d) for d in downbeats) < 0.002) / len(starts)


def n_share(chords, start, end):
    total = max(end - start, 1e-9)
    covered = 0.0
    for s, e, label in chords:
        if label == "N":
            covered += max(0.0, min(e, end) - max(s, start))
    return covered / total


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("set")
    parser.add_argument("--analyse", default=os.path.join(ROOT, "build", "bin", "lyrevale_analyse"))
    parser.add_argument("--work")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--limit", type=int)
    parser.add_argument("--excerpt", type=float, default=20.0)
    parser.add_argument("--json")
    args = parser.parse_args(argv[1:])
    work = args.work or os.path.join(args.set, "shown-results")
    os.makedirs(work, exist_ok=True)

    names = sorted(os.path.basename(p)[:-5] for p in glob.glob(os.path.join(args.set, "song-*.json")))
    names = names[:args.limit] if args.limit else names
    labels = {n: json.load(open(os.path.join(args.set, n + ".json"))) for n in names}

    tasks = []
    for n in names:
        tasks.append((os.path.join(args.set, n + ".flac"), os.path.join(work, n + ".mix.json")))
        drums = os.path.join(args.set, n + ".drums.flac")
        if os.path.exists(drums) and labels[n]["drum_hits"]:
            tasks.append((drums, os.path.join(work, n + ".drums.json")))
        if labels[n]["time_signature"] in ("4/4", "3/4") and labels[n]["duration"] > args.excerpt + 10:
            excerpt = os.path.join(work, n + ".excerpt.flac")
            if not os.path.exists(excerpt):
                start = (labels[n]["duration"] - args.excerpt) / 2
                subprocess.run(["sox", os.path.join(args.set, n + ".flac"), excerpt + ".tmp.flac", "trim",
                                "%.3f" % start, "%.3f" % args.excerpt], check=True)
                os.replace(excerpt + ".tmp.flac", excerpt)
            tasks.append((excerpt, os.path.join(work, n + ".excerpt.json")))

    with ThreadPoolExecutor(args.jobs) as pool:
        results = dict(zip([t[1] for t in tasks], pool.map(lambda t: run(args.analyse, *t), tasks)))

    rows = []
    for n in names:
        truth = labels[n]
        mix = results.get(os.path.join(work, n + ".mix.json"))
        if mix is None:
            continue
        row = {"song": n, "style": truth["style"], "metre": truth["time_signature"]}
        ref = np.array([s[:2] for s in truth["sections"]], dtype=float)
        if mix.get("sections"):
            est = np.array([s[:2] for s in mix["sections"]], dtype=float)
            row["sections 3s"] = mir_eval.segment.detection(ref, est, window=3.0)[2]
            share = on_bars(mix["sections"], mix.get("downbeats") or [])
            if share is not None:
                row["sections on bars"] = share
        truth_count = chord_count(truth["chords"])
        if truth_count:
            row["chord segments"] = chord_count(mix.get("chords", [])) / truth_count
        drums = results.get(os.path.join(work, n + ".drums.json"))
        if drums is not None:
            hits = [h[0] if isinstance(h, list) else h["time"] for h in truth["drum_hits"]]
            row["N on drums"] = n_share(drums.get("chords", []), min(hits), max(hits))
        if truth["time_signature"] in ("4/4", "3/4"):
            wanted = int(truth["time_signature"][0])
            row["metre right"] = float(beats_per_bar(mix) == wanted)
            row["beat rate"] = beat_rate(mix, truth)
            if at_rate(row["beat rate"]):
                row["metre right, beats at rate"] = row["metre right"]
            excerpt = results.get(os.path.join(work, n + ".excerpt.json"))
            if excerpt is not None:
                row["excerpt metre right"] = float(beats_per_bar(excerpt) == wanted)
                start = (truth["duration"] - args.excerpt) / 2
                if at_rate(beat_rate(excerpt, truth, start, start + args.excerpt)):
                    row["excerpt metre right, beats at rate"] = row["excerpt metre right"]
        rows.append(row)

    keys = ["sections 3s", "sections on bars", "chord segments", "N on drums", "metre right", "excerpt metre right",
            "metre right, beats at rate", "excerpt metre right, beats at rate"]
    summary = {}
    for group in ["all", "4/4", "3/4"]:
        chosen = [r for r in rows if group == "all" or r["metre"] == group]
        summary[group] = {k: (round(float(np.mean([r[k] for r in chosen if k in r])), 4),
                              sum(1 for r in chosen if k in r)) for k in keys if any(k in r for r in chosen)}
    print("%-6s %s" % ("", " | ".join("%s (songs)" % k for k in keys)))
    for group, values in summary.items():
        print("%-6s %s" % (group, " | ".join("%.3f (%d)" % values[k] if k in values else "-" for k in keys)))
    wrong = [(r["song"], r["metre"], round(r["beat rate"], 2) if r.get("beat rate") else None) for r in rows
             if r.get("metre right") == 0.0 or r.get("excerpt metre right") == 0.0]
    if wrong:
        print("metre wrong (whole or excerpt; song, metre, beat period over the labelled one):", wrong)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"summary": summary, "songs": rows}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
