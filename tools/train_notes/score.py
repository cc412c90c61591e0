#!/usr/bin/python3
"""Scores the program's note transcription on a song factory set, beside aubionotes on the same files.

    score.py <set folder> [--program build/bin/lyrevale_analyse] [--jobs 3] [--limit N] [--json out.json]
             [--algorithm general|"grand piano"|"guitar dist"]

For every song the program transcribes the mix and each pitched stem (`lyrevale_analyse <file>
--notes`), and aubionotes (aubio-tools, default settings) does the same. Both are scored with the
song factory's note scorer (mir_eval: onsets within 50 ms, pitches within half a semitone; with
offsets within 20 % of the note's length or 50 ms): a stem against its own notes, a mix against the
notes of every pitched stem together. The tables give the mean over the songs where there was
something to find or something was found, per stem and, for the mixes, per style. Estimates are kept
in <set>/results/notes-<program digest>/ and notes-aubionotes/.
"""
import argparse
import concurrent.futures
import glob
import hashlib
import json
import os
import subprocess
import sys

import mido
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "songfactory"))
sys.path.insert(0, os.path.join(HERE, "..", "songfactory", "second"))

import arranger  # noqa: E402  (the second family's channels)
import stem_scores  # noqa: E402

PITCHED = ("piano", "guitar", "bass", "vocals", "other")
KINDS = ("mix",) + PITCHED
SHOWN = {"mix": "mix (all pitched stems)", "vocals": "lead (vocals)"}


def program_notes(program, path, algorithm="general"):
    done = subprocess.run([program, path, "--notes", "--note-algorithm", algorithm], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        raise RuntimeError("%s failed on %s: %s" % (program, path, done.stderr.strip()))
    return [[n[0], n[1], n[2]] for n in json.loads(done.stdout)["notes"]]


def aubio_notes(path):
    done = subprocess.run(["aubionotes", "-i", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                          check=True)
    notes = []
    for line in done.stdout.splitlines():
        parts = line.split()
        if len(parts) == 3:  # pitch, onset, offset; lone times mark silences
            notes.append([float(parts[1]), float(parts[2]), float(parts[0])])
    return notes


def write_notes(path, notes):
    with open(path, "w") as f:
        for n in sorted(notes):
            f.write("%.4f\t%.4f\t%d\n" % (n[0], n[1], int(round(n[2]))))


def read_notes(path):
    rows = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if parts:
                rows.append([float(parts[0]), float(parts[1]), float(parts[2])])
    return rows


# The second family's unpitched channels: the drum kit and the hand percussion.
UNPITCHED_CHANNELS = (arranger.CH["drums"], arranger.CH["percussion"])


def midi_notes(path):
    """[onset, offset, MIDI pitch] of every note the MIDI file plays on a pitched channel (a new note on a
    sounding key ends the old one)."""
    now, sounding, notes = 0.0, {}, []
    for message in mido.MidiFile(path):
        now += message.time
        if message.type not in ("note_on", "note_off") or message.channel in UNPITCHED_CHANNELS:
            continue
        key = (message.channel, message.note)
        if key in sounding:
            notes.append([sounding.pop(key), now, message.note])
        if message.type == "note_on" and message.velocity > 0:
            sounding[key] = now
    notes += [[on, now, key[1]] for key, on in sounding.items()]
    return sorted(notes)


def reference_notes(folder, name, labels, kind):
    """The notes a stem (or, for "mix", every pitched stem) plays: from the labels, or from the song's MIDI
    file where the labels have none (the second family)."""
    if "notes" in labels:
        parts = PITCHED if kind == "mix" else (kind,)
        return sorted(n[:3] for p in parts for n in labels["notes"].get(p, []))
    return midi_notes(os.path.join(folder, name + ".mid")) if kind == "mix" else []


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("set")
    parser.add_argument("--program", default=os.path.join(HERE, "..", "..", "build", "bin", "lyrevale_analyse"))
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--limit", type=int)
    parser.add_argument("--json")
    parser.add_argument("--algorithm", default="general", choices=("general", "grand piano", "guitar dist"),
                        help="the note groups' algorithm the program transcribes with (each has its own network)")
    args = parser.parse_args(argv[1:])

    with open(args.program, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()[:12]
    suffix = "" if args.algorithm == "general" else "-" + args.algorithm.replace(" ", "-")
    folders = {"program": os.path.join(args.set, "results", "notes-" + digest + suffix),
               "aubionotes": os.path.join(args.set, "results", "notes-aubionotes")}
    for folder in folders.values():
        os.makedirs(folder, exist_ok=True)
    names = sorted(os.path.basename(p)[:-5] for p in glob.glob(os.path.join(args.set, "song-*.json")))
    names = names[:args.limit] if args.limit else names

    def audio_of(name, kind):
        return os.path.join(args.set, name + ("" if kind == "mix" else "." + kind) + ".flac")

    jobs = [(n, k) for n in names for k in KINDS if os.path.exists(audio_of(n, k))]
    scored = set(jobs)

    def one(job):
        name, kind = job
        audio = audio_of(name, kind)
        program = lambda p: program_notes(args.program, p, args.algorithm)  # noqa: E731
        for system, find in (("program", program), ("aubionotes", aubio_notes)):
            target = os.path.join(folders[system], "%s.%s.notes" % (name, kind))
            if not os.path.exists(target):
                write_notes(target + ".part", find(audio))
                os.replace(target + ".part", target)

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(one, jobs))

    summary = {}
    for system in folders:
        per_kind, per_style = {}, {}
        for name in names:
            with open(os.path.join(args.set, name + ".json")) as f:
                labels = json.load(f)
            for kind in KINDS:
                if (name, kind) not in scored:
                    continue
                reference = reference_notes(args.set, name, labels, kind)
                estimate = read_notes(os.path.join(folders[system], "%s.%s.notes" % (name, kind)))
                scores = stem_scores.note_scores(reference, estimate)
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

    print("| stem (songs) | network: onset F | network: with offsets | aubionotes: onset F | aubionotes: with offsets |")
    print("|---|---|---|---|---|")
    for kind in KINDS:
        ours, theirs = summary["program"]["stems"].get(kind), summary["aubionotes"]["stems"].get(kind)
        if ours is None:
            continue
        print("| %s (%d) | %.3f | %.3f | %.3f | %.3f |" % (SHOWN.get(kind, kind), ours[2], ours[0], ours[1],
                                                          theirs[0], theirs[1]))
    print()
    print("| style, mixes (songs) | network: onset F | network: with offsets | aubionotes: onset F |")
    print("|---|---|---|---|")
    for style, ours in summary["program"]["styles"].items():
        theirs = summary["aubionotes"]["styles"][style]
        print("| %s (%d) | %.3f | %.3f | %.3f |" % (style, ours[2], ours[0], ours[1], theirs[0]))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"songs": len(names), "program": digest, "summary": summary}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
