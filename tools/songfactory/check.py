#!/usr/bin/env python3
"""Label-consistency check of a song factory set: every song's labels agree with its MIDI tempo map
and with its rendered audio, and its stems (when rendered) sum to the mix.

    check.py <set folder> [song ids...]

Prints one line per failing song and exits with status 1 when any song fails.
"""
import glob
import json
import os
import sys

import mido
import numpy as np

import render

QUANTUM = 1.0  # one 16-bit step
SILENCE = 2.0


def midi_beat_times(path):
    """Times of every beat tick (multiples of ticks_per_beat) from the file's tempo map."""
    midi = mido.MidiFile(path)
    tpb = midi.ticks_per_beat
    changes = []
    tick = 0
    for message in midi.tracks[0]:
        tick += message.time
        if message.type == "set_tempo":
            changes.append((tick, message.tempo))
    end = tick
    times, now, last_tick, tempo = [], 0.0, 0, 500000
    index = 0
    for beat_tick in range(0, end + 1, tpb):
        while index < len(changes) and changes[index][0] <= beat_tick:
            now += (changes[index][0] - last_tick) * tempo / tpb / 1e6
            last_tick, tempo = changes[index]
            index += 1
        times.append(now + (beat_tick - last_tick) * tempo / tpb / 1e6)
    return np.array(times)


def check_song(folder, name):
    problems = []
    with open(os.path.join(folder, name + ".json")) as f:
        labels = json.load(f)
    beats = np.array([b[0] for b in labels["beats"]])
    positions = [b[1] for b in labels["beats"]]
    if len(beats) < 2 or np.any(np.diff(beats) <= 0):
        problems.append("beats are not strictly increasing")

    # Beats lie on the MIDI file's tempo map, one beat per beat tick.
    grid = midi_beat_times(os.path.join(folder, name + ".mid"))
    offsets = np.abs(grid[:, None] - beats[None, :]).min(axis=0)
    if offsets.max() > 2e-6:
        problems.append("beats leave the tempo map by %.6f s" % offsets.max())
    spacing = np.diff(np.searchsorted(grid, beats - 1e-6))
    if np.any(spacing != 1):
        problems.append("beats skip beats of the tempo map")

    # Positions count up within bars; downbeats are the first positions.
    n = labels["beats_per_bar"]
    for a, b in zip(positions, positions[1:]):
        if b != a % n + 1:
            problems.append("bar positions do not count 1..%d" % n)
            break
    if labels["downbeats"] != [t for t, p in labels["beats"] if p == 1]:
        problems.append("downbeats differ from the beats at position 1")

    # Chords, sections and keys: contiguous spans inside the song.
    duration = labels["duration"]
    for kind in ("chords", "sections", "keys"):
        spans = labels[kind]
        if any(b <= a for a, b, _ in spans) or any(abs(s[1] - t[0]) > 1e-6 for s, t in zip(spans, spans[1:])):
            problems.append("%s are not contiguous" % kind)
        if spans[-1][1] > duration + 1e-6:
            problems.append("%s run past the end" % kind)

    # The audio: exact length, silent before the first note, sounding right after it.
    mix = render.read_flac(os.path.join(folder, name + ".flac"))
    if abs(len(mix) - round(duration * render.RATE)) > 1:
        problems.append("audio is %d samples long, labels say %d" % (len(mix), round(duration * render.RATE)))
    onsets = [note[0] for part in labels["notes"].values() for note in part]
    first = min(onsets)
    level = np.abs(mix).max(axis=1)
    if not labels["lossy_bitrate"]:
        head = level[: max(0, int((first - 0.005) * render.RATE))]
        if head.size and head.max() > SILENCE:
            problems.append("sound before the first note at %.3f s" % first)
    # A song sounds as soon as it rises above the silence it had before its first note (a slow-attack
    # pad may take longer than 60 ms to get much louder than that, in a lossy copy as well).
    sounding = np.nonzero(level > SILENCE)[0]
    if sounding.size == 0 or sounding[0] / render.RATE > first + 0.06:
        problems.append("no sound within 60 ms of the first note at %.3f s" % first)
    for part, notes in labels["notes"].items():
        if any(not (0 <= on < off <= duration + 1e-6) for on, off, _, _ in notes):
            problems.append("%s notes lie outside the song" % part)

    # Stems sum to the mix within the rounding of each file.
    if labels["stems"]:
        total = np.zeros_like(mix)
        for group in ("drums", "bass", "lead", "other"):
            total += render.read_flac(os.path.join(folder, "%s.%s.flac" % (name, group)))
        if not labels["lossy_bitrate"]:
            error = np.abs(total - mix).max()
            if error > 4 * QUANTUM:
                problems.append("stems sum to the mix within %d steps, not 4" % error)
    return problems


def main(argv):
    folder = argv[1]
    names = argv[2:] or sorted(os.path.basename(p)[:-5] for p in glob.glob(os.path.join(folder, "song-*.json")))
    failed = 0
    for name in names:
        problems = check_song(folder, name)
        if problems:
            failed += 1
            print("%s: %s" % (name, "; ".join(problems)))
    print("%d of %d songs consistent" % (len(names) - failed, len(names)))
    return 1 if failed or not names else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
