#!/usr/bin/python3
"""Scores the program's pitch-contour note transcription on a song factory set, beside aubionotes on
the same files.

    score.py <set folder> [--program build/bin/lyrevale_analyse] [--model _BP] [--jobs 3] [--limit N]
             [--json out.json]

For every song the program transcribes the mix and each pitched stem through the pitch-contour
network (`lyrevale_analyse <file> --notes --note-model _BP`, or a network file whose name holds
"_BP"), and aubionotes (aubio-tools, default settings) does the same. Both are scored with the song
factory's note scorer, as tools/train_notes/score.py scores the note network (whose helpers this
uses): a stem against its own notes, a mix against the notes of every pitched stem together.
Estimates are kept in <set>/results/contour-<program digest>/ and notes-aubionotes/.
"""
import argparse
import concurrent.futures
import glob
import hashlib
import importlib.util
import json
import os
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "songfactory"))

import stem_scores  # noqa: E402

_spec = importlib.util.spec_from_file_location("note_score", os.path.join(HERE, "..", "train_notes", "score.py"))
note_score = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(note_score)

PITCHED = note_score.PITCHED
KINDS = note_score.KINDS
SHOWN = note_score.SHOWN


def program_notes(program, model, path):
    done = subprocess.run([program, path, "--notes", "--note-model", model], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        raise RuntimeError("%s failed on %s: %s" % (program, path, done.stderr.strip()))
    return [[n[0], n[1], n[2]] for n in json.loads(done.stdout)["notes"]]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("set")
    parser.add_argument("--program", default=os.path.join(HERE, "..", "..", "build", "bin", "lyrevale_analyse"))
    parser.add_argument("--model", default="_BP")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--limit", type=int)
    parser.add_argument("--json")
    args = parser.parse_args(argv[1:])

    digest = hashlib.sha256()
    for path in [args.program] + ([args.model] if os.path.exists(args.model) else []):
        with open(path, "rb") as f:
            digest.update(f.read())
    digest = digest.hexdigest()[:12]
    folders = {"program": os.path.join(args.set, "results", "contour-" + digest),
               "aubionotes": os.path.join(args.set, "results", "notes-aubionotes")}
    for folder in folders.values():
        os.makedirs(folder, exist_ok=True)
    names = sorted(os.path.basename(p)[:-5] for p in glob.glob(os.path.join(args.set, "song-*.json")))
    names = names[:args.limit] if args.limit else names

    def one(job):
        name, kind = job
        audio = os.path.join(args.set, name + ("" if kind == "mix" else "." + kind) + ".flac")
        for system, find in (("program", lambda p: program_notes(args.program, args.model, p)),
                             ("aubionotes", note_score.aubio_notes)):
            target = os.path.join(folders[system], "%s.%s.notes" % (name, kind))
            if not os.path.exists(target) and os.path.exists(audio):
                note_score.write_notes(target + ".part", find(audio))
                os.replace(target + ".part", target)

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(one, [(n, k) for n in names for k in KINDS]))

    summary = {}
    for system in folders:
        per_kind, per_style = {}, {}
        for name in names:
            with open(os.path.join(args.set, name + ".json")) as f:
                labels = json.load(f)
            for kind in KINDS:
                estimate_file = os.path.join(folders[system], "%s.%s.notes" % (name, kind))
                if not os.path.exists(estimate_file):
                    continue
                parts = PITCHED if kind == "mix" else (kind,)
                reference = sorted(n[:3] for p in parts for n in labels["notes"].get(p, []))
                scores = stem_scores.note_scores(reference, note_score.read_notes(estimate_file))
                if scores is None:
                    continue
                per_kind.setdefault(kind, []).append((scores["F"], scores["F with offsets"]))
                if kind == "mix":
                    per_style.setdefault(labels["style"], []).append((scores["F"], scores["F with offsets"]))
        summary[system] = {
            "stems": {k: [float(np.mean([v[0] for v in vs])), float(np.mean([v[1] for v in vs])), len(vs)]
                      for k, vs in per_kind.items()},
            "styles": {s: [float(np.mean([v[0] for v in vs])), float(np.mean([v[1] for v in vs])), len(vs)]
                       for s, vs in sorted(per_style.items())}}

    print("| stem (songs) | pitch-contour network: onset F | with offsets | aubionotes: onset F | with offsets |")
    print("|---|---|---|---|---|")
    for kind in KINDS:
        ours, theirs = summary["program"]["stems"].get(kind), summary["aubionotes"]["stems"].get(kind)
        if ours is None:
            continue
        print("| %s (%d) | %.3f | %.3f | %.3f | %.3f |" % (SHOWN.get(kind, kind), ours[2], ours[0], ours[1],
                                                          theirs[0], theirs[1]))
    print()
    print("| style, mixes (songs) | pitch-contour network: onset F | with offsets | aubionotes: onset F |")
    print("|---|---|---|---|")
    for style, ours in summary["program"]["styles"].items():
        theirs = summary["aubionotes"]["styles"][style]
        print("| %s (%d) | %.3f | %.3f | %.3f |" % (style, ours[2], ours[0], ours[1], theirs[0]))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"songs": len(names), "program": digest, "model": args.model, "summary": summary}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
