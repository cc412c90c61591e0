#!/usr/bin/python3
"""Label check of a second-family set: each song's beats lie on its MIDI file's tempo map one beat
after another, bar positions count 1..n with the downbeats at 1, chord, key and section spans are
contiguous, the drum-kit hits are the MIDI file's kit notes, the audio has the labelled length, is
silent before the first note and sounds within 60 ms of it, and the text label files hold the JSON
labels.

    check_labels.py <set folder> [song ids...]

Prints one line per failing song and exits with status 1 when any song fails.
"""
import glob
import json
import os
import sys

import mido
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import render  # noqa: E402
from check import midi_beat_times  # noqa: E402


def check_song(folder, name):
    problems = []
    with open(os.path.join(folder, name + ".json")) as f:
        labels = json.load(f)
    beats = np.array([b[0] for b in labels["beats"]])
    positions = [b[1] for b in labels["beats"]]
    if len(beats) < 2 or np.any(np.diff(beats) <= 0):
        problems.append("beats are not strictly increasing")
    grid = midi_beat_times(os.path.join(folder, name + ".mid"))
    offsets = np.abs(grid[:, None] - beats[None, :]).min(axis=0)
    if offsets.max() > 2e-6:
        problems.append("beats leave the tempo map by %.6f s" % offsets.max())
    if np.any(np.diff(np.searchsorted(grid, beats - 1e-6)) != 1):
        problems.append("beats skip beats of the tempo map")
    n = labels["beats_per_bar"]
    if any(b != a % n + 1 for a, b in zip(positions, positions[1:])):
        problems.append("bar positions do not count 1..%d" % n)
    if labels["downbeats"] != [t for t, p in labels["beats"] if p == 1]:
        problems.append("downbeats differ from the beats at position 1")
    tempo = np.array([t[1] for t in labels["tempo"]])
    if len(tempo) != len(beats) or np.any((tempo < 55 - 1e-3) & ~np.isin(np.arange(len(tempo)), fermatas(beats))):
        problems.append("tempo labels leave 55..215 BPM outside fermatas")
    duration = labels["duration"]
    for kind in ("chords", "sections", "keys"):
        spans = labels[kind]
        if any(b <= a for a, b, _ in spans) or any(abs(s[1] - t[0]) > 1e-6 for s, t in zip(spans, spans[1:])):
            problems.append("%s are not contiguous" % kind)
        if spans[0][0] != 0.0 or abs(spans[-1][1] - duration) > 1e-6:
            problems.append("%s do not span the song" % kind)

    hits = labels.get("drum_hits")
    kit = midi_kit_hits(os.path.join(folder, name + ".mid"))
    if hits is None:
        problems.append("no drum-kit hits labelled")
    else:
        # Key by key (two hits a millisecond apart may share a MIDI tick and swap their order there).
        labelled = {}
        for h in hits:
            labelled.setdefault(h[3], []).append(h[0])
        played = {}
        for t, key in kit:
            played.setdefault(key, []).append(t)
        if sorted(labelled) != sorted(played) or any(
                len(labelled[k]) != len(played[k]) or
                np.abs(np.sort(labelled[k]) - np.sort(played[k])).max() > 0.003 for k in played):
            problems.append("the drum-kit hits are not the MIDI file's kit notes")

    mix = render.read_flac(os.path.join(folder, name + ".flac"))
    if abs(len(mix) - round(duration * render.RATE)) > 1:
        problems.append("audio is %d samples long, labels say %d" % (len(mix), round(duration * render.RATE)))
    level = np.abs(mix).max(axis=1)
    first = labels["first_note"]
    if not labels["lossy_bitrate"]:
        head = level[:max(0, int((first - 0.005) * render.RATE))]
        if head.size and head.max() > 0:
            problems.append("sound before the first note at %.3f s" % first)
    sounding = np.nonzero(level > 2)[0]
    if sounding.size == 0 or sounding[0] / render.RATE > first + 0.06:
        problems.append("no sound within 60 ms of the first note at %.3f s" % first)
    if beats[0] < first - 0.1:
        problems.append("the first beat comes before any music")

    text = np.loadtxt(os.path.join(folder, name + ".beats"), ndmin=2)
    if text.shape != (len(beats), 2) or np.abs(text[:, 0] - beats).max() > 1e-6 or list(text[:, 1]) != positions:
        problems.append("the .beats file differs from the JSON beats")
    return problems


def midi_kit_hits(path):
    """(seconds, key) of every kit note the song's MIDI file plays on the drum channel, in order."""
    now, hits = 0.0, []
    for message in mido.MidiFile(path):
        now += message.time
        if message.type == "note_on" and message.velocity > 0 and message.channel == 9 and \
                message.note in render.arrangement.KIT_CLASS:
            hits.append((now, message.note))
    return sorted(hits)


def fermatas(beats):
    """Indices of beats held more than 1.8 times as long as the beat before."""
    lengths = np.diff(beats)
    return [i for i in range(1, len(lengths)) if lengths[i] > 1.8 * lengths[i - 1]]


def main(argv):
    folder = argv[1]
    names = argv[2:] or sorted(os.path.basename(p)[:-5] for p in glob.glob(os.path.join(folder, "song-*.json")))
    failed = 0
    for name in names:
        problems = check_song(folder, name)
        for p in problems:
            print("%s: %s" % (name, p))
        failed += bool(problems)
    print("%d songs checked, %d failing" % (len(names), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
