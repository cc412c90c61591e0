#!/usr/bin/python3
"""Scores of stem separation, note transcription and drum transcription against a song factory
set's labels.

    stem_scores.py <set folder> <estimates folder> [--layout 6|4] [--limit N] [--json summary.json]

The estimates folder holds, for each song of the set, whatever the system under test made, named
as the set names its own files: <song>.<stem>.flac (separated stems), <song>.<stem>.notes (notes:
onset, offset, MIDI pitch per line) and <song>.drums.hits (time, General MIDI key of the class per
line; further columns are ignored). Missing estimates count as silence or as no notes. With
--layout 4 the stems are drums, bass, vocals and rest (piano, guitar and other together).

The measures:
- sdr: signal-to-distortion ratio in dB, 10 log10((sum s^2 + d) / (sum (s - e)^2 + d)) with
  d = 1e-7 (samples in full-scale units, both channels together), over 8-second windows; windows in
  which the reference stem is silent (below -100 dB full scale) are skipped and the others
  averaged. A perfect estimate scores far above any real one (80 dB and more on the factory's stems),
  silence 0 dB.
- note_scores: mir_eval.transcription with onsets within 50 ms, F-measure (with precision and
  recall) without offsets, and with offsets (within 20 % of the note's length or 50 ms, whichever
  is more); pitches within half a semitone.
- drum_scores: mir_eval.onset F-measure per drum class within 30 ms; the class of a hit is its
  General MIDI key (kick 36, snare 38, closed hi-hat 42, open hi-hat 46, low tom 43, mid tom 47,
  high tom 50, crash 49, ride 51).
A score with nothing to find and nothing found (a silent stem, a stem without notes, a class
without hits) is None and left out of the means.
"""
import argparse
import glob
import json
import os
import sys
import warnings

import mir_eval
import numpy as np

import arrangement
import render

WINDOW_SECONDS = 8.0
DELTA = 1e-7
SILENT_POWER = 1e-10  # mean square below -100 dB full scale
ONSET_TOLERANCE = 0.05
DRUM_TOLERANCE = 0.03
LAYOUTS = {6: arrangement.GROUPS, 4: ("drums", "bass", "vocals", "rest")}
REST = ("piano", "guitar", "other")


def sdr(reference, estimate, rate=render.RATE, window=WINDOW_SECONDS):
    """Mean signal-to-distortion ratio (dB) over the windows where the reference sounds, or None
    when it never does. Arrays of samples (frames, or frames x channels) in full-scale units; the
    estimate is cut or padded to the reference's length."""
    reference = np.asarray(reference, dtype=np.float64)
    estimate = np.asarray(estimate, dtype=np.float64)
    if estimate.shape[0] < reference.shape[0]:
        pad = [(0, reference.shape[0] - estimate.shape[0])] + [(0, 0)] * (estimate.ndim - 1)
        estimate = np.pad(estimate, pad)
    estimate = estimate[: reference.shape[0]]
    size = int(round(window * rate))
    values = []
    for start in range(0, reference.shape[0], size):
        s = reference[start:start + size]
        e = estimate[start:start + size]
        if np.mean(s ** 2) < SILENT_POWER:
            continue
        values.append(10 * np.log10((np.sum(s ** 2) + DELTA) / (np.sum((s - e) ** 2) + DELTA)))
    return float(np.mean(values)) if values else None


def _note_arrays(notes):
    notes = np.asarray(notes, dtype=float).reshape(-1, 3) if len(notes) else np.zeros((0, 3))
    return notes[:, :2], mir_eval.util.midi_to_hz(notes[:, 2])


def note_scores(reference, estimate):
    """{"F", "P", "R", "F with offsets", ...} for lists of [onset, offset, MIDI pitch]; None when
    both lists are empty."""
    if not len(reference) and not len(estimate):
        return None
    if not len(reference) or not len(estimate):
        return {"F": 0.0, "P": 0.0, "R": 0.0, "F with offsets": 0.0, "P with offsets": 0.0, "R with offsets": 0.0}
    ref_i, ref_p = _note_arrays(reference)
    est_i, est_p = _note_arrays(estimate)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        p, r, f, _ = mir_eval.transcription.precision_recall_f1_overlap(
            ref_i, ref_p, est_i, est_p, onset_tolerance=ONSET_TOLERANCE, offset_ratio=None)
        po, ro, fo, _ = mir_eval.transcription.precision_recall_f1_overlap(
            ref_i, ref_p, est_i, est_p, onset_tolerance=ONSET_TOLERANCE, offset_ratio=0.2,
            offset_min_tolerance=0.05)
    return {"F": f, "P": p, "R": r, "F with offsets": fo, "P with offsets": po, "R with offsets": ro}


def drum_scores(reference, estimate):
    """F-measure per drum class name (None for a class with neither reference nor estimated hits)
    for lists of [time, class key, ...]."""
    scores = {}
    for name, key in arrangement.DRUM_CLASSES:
        ref = np.array(sorted(h[0] for h in reference if int(h[1]) == key))
        est = np.array(sorted(h[0] for h in estimate if int(h[1]) == key))
        if not ref.size and not est.size:
            scores[name] = None
        elif not ref.size or not est.size:
            scores[name] = 0.0
        else:
            scores[name] = mir_eval.onset.f_measure(ref, est, window=DRUM_TOLERANCE)[0]
    return scores


def _read_audio(path, length):
    if not os.path.exists(path):
        return np.zeros((length, 2))
    return render.read_flac(path) / render.FULL_SCALE


def _read_rows(path, columns):
    if not os.path.exists(path) or not os.path.getsize(path):
        return []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return np.loadtxt(path, ndmin=2)[:, :columns].tolist()


def score_song(set_folder, estimates, name, layout=6):
    """Every score of one song: {"sdr <stem>", "notes <stem> F", ..., "drums <class> F"}."""
    with open(os.path.join(set_folder, name + ".json")) as f:
        labels = json.load(f)
    length = int(round(labels["duration"] * render.RATE))
    scores = {}
    for stem in LAYOUTS[layout]:
        parts = REST if stem == "rest" else (stem,)
        reference = sum(_read_audio(os.path.join(set_folder, "%s.%s.flac" % (name, p)), length) for p in parts)
        value = sdr(reference, _read_audio(os.path.join(estimates, "%s.%s.flac" % (name, stem)), length))
        if value is not None:
            scores["sdr " + stem] = value
        if stem == "drums":
            continue
        notes = sorted(n[:3] for p in parts for n in labels["notes"][p])
        result = note_scores(notes, _read_rows(os.path.join(estimates, "%s.%s.notes" % (name, stem)), 3))
        for measure, value in (result or {}).items():
            if measure.startswith("F"):
                scores["notes %s %s" % (stem, measure)] = value
    hits = drum_scores(labels["drum_hits"], _read_rows(os.path.join(estimates, name + ".drums.hits"), 2))
    for name_, value in hits.items():
        if value is not None:
            scores["drums %s F" % name_] = value
    return scores


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("set")
    parser.add_argument("estimates")
    parser.add_argument("--layout", type=int, choices=sorted(LAYOUTS), default=6)
    parser.add_argument("--limit", type=int, help="only the first N songs")
    parser.add_argument("--json")
    args = parser.parse_args(argv[1:])
    names = sorted(os.path.basename(p)[:-5] for p in glob.glob(os.path.join(args.set, "song-*.json")))
    names = names[:args.limit] if args.limit else names
    table = {}
    for name in names:
        for measure, value in score_song(args.set, args.estimates, name, args.layout).items():
            table.setdefault(measure, []).append(value)
    summary = {m: {"mean": float(np.mean(v)), "songs": len(v)} for m, v in sorted(table.items())}
    for measure, row in summary.items():
        print("%-32s %8.3f  (%d songs)" % (measure, row["mean"], row["songs"]))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"songs": len(names), "layout": args.layout, "summary": summary}, f, indent=1)
    return 0 if names else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
