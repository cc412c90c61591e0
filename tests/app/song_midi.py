#!/usr/bin/env python3
"""The MIDI side of the program tests on the practice song (practice_song.py), through mido:

    song_midi.py write <out.mid>
        a melody over a bass line in time with the practice song (120 BPM, 4/4, one chord a bar:
        C F G C Am F G C), the notes a user would import as a note group;
    song_midi.py check <file.mid> <chord>...
        reads an exported file: type 1 at 960 ticks a quarter, the chords named as markers, and a
        "Ref Chords" track that sounds each named chord's tones where its marker is;
        prints what it found;
    song_midi.py score <file.musicxml> <notes.mid or -> <chord>...
        reads an exported score: the chords named in its harmony, and the imported notes, each once
        (tied pieces counted as one note), in its pitched parts (with "-": a chord chart, a lead
        sheet part alone).
"""
import sys
import xml.etree.ElementTree as ElementTree

import mido

BPM = 120
PROGRESSION = ("C", "F", "G", "C", "Am", "F", "G", "C")
ROOTS = {"C": 48, "F": 41, "G": 43, "Am": 45}
CHORD_TONES = {"C": {0, 4, 7}, "F": {5, 9, 0}, "G": {7, 11, 2}, "Am": {9, 0, 4}}
# Each bar: (beat, length in beats, note) over the bar's chord; beats from 0.
MELODY = {
    "C": ((0, 1, 72), (1, 1, 76), (2, 1.5, 79), (3.5, 0.5, 77)),
    "F": ((0, 1, 77), (1, 0.5, 76), (1.5, 0.5, 74), (2, 2, 72)),
    "G": ((0, 1, 74), (1, 1, 71), (2, 1, 67), (3, 1, 71)),
    "Am": ((0, 2, 72), (2, 1, 69), (3, 1, 76)),
}


def notes_of_song(bars):
    """(start beat, length in beats, note) of every note, the bass a half note twice a bar."""
    notes = []
    for bar in range(bars):
        chord = PROGRESSION[bar % len(PROGRESSION)]
        for beat, length, note in MELODY[chord]:
            notes.append((bar * 4 + beat, length, note))
        notes.append((bar * 4, 2, ROOTS[chord]))
        notes.append((bar * 4 + 2, 2, ROOTS[chord] + 7))
    return sorted(notes)


def write(path, bars=16):
    ticks = 480
    track = mido.MidiTrack()
    track.append(mido.MetaMessage("track_name", name="Melody and bass", time=0))
    track.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(BPM), time=0))
    track.append(mido.MetaMessage("time_signature", numerator=4, denominator=4, time=0))
    events = []
    for start, length, note in notes_of_song(bars):
        events.append((round(start * ticks), 1, note))
        events.append((round((start + length) * ticks) - 1, 0, note))
    now = 0
    for tick, on, note in sorted(events):
        kind = "note_on" if on else "note_off"
        track.append(mido.Message(kind, note=note, velocity=90 if on else 0, time=tick - now))
        now = tick
    out = mido.MidiFile(type=1, ticks_per_beat=ticks)
    out.tracks.append(track)
    out.save(path)


def note_starts(midi):
    """Per track: its name and its notes as (seconds, note), the file's tempo map applied."""
    tempo_changes = []
    for track in midi.tracks:
        tick = 0
        for message in track:
            tick += message.time
            if message.type == "set_tempo":
                tempo_changes.append((tick, message.tempo))
    tempo_changes.sort()

    def seconds(tick):
        total, last_tick, tempo = 0.0, 0, 500000
        for at, value in tempo_changes:
            if at >= tick:
                break
            total += mido.tick2second(at - last_tick, midi.ticks_per_beat, tempo)
            last_tick, tempo = at, value
        return total + mido.tick2second(tick - last_tick, midi.ticks_per_beat, tempo)

    tracks = []
    for track in midi.tracks:
        name, notes, tick = "", [], 0
        for message in track:
            tick += message.time
            if message.type == "track_name" and not name:
                name = message.name
            if message.type == "note_on" and message.velocity > 0:
                notes.append((seconds(tick), message.note))
        tracks.append((name, sorted(notes)))
    return tracks


def check(path, chords):
    midi = mido.MidiFile(path)
    problems = []
    if midi.type != 1:
        problems.append("type %d, not 1" % midi.type)
    if midi.ticks_per_beat != 960:
        problems.append("%d ticks a quarter, not 960" % midi.ticks_per_beat)
    markers, sounding, names = [], {}, []
    for track in midi.tracks:
        tick, name = 0, ""
        for message in track:
            tick += message.time
            if message.type == "track_name" and not name:
                name = message.name
            if message.type == "marker":
                markers.append((tick, message.text))
            if message.type == "note_on" and message.velocity > 0 and name == "Ref Chords":
                sounding.setdefault(tick, set()).add(message.note % 12)
        names.append(name)
    texts = [text for _, text in markers]
    missing = [c for c in chords if c not in texts]
    if missing:
        problems.append("chords without a marker: %s (markers: %s)" % (missing, texts[:40]))
    if "Ref Chords" not in names or not sounding:
        problems.append("no \"Ref Chords\" track with notes (tracks: %s)" % names)
    # The song's last chord too: it sounds up to the end of what was exported.
    wrong = [(tick, text, sorted(sounding.get(tick, ()))) for tick, text in sorted(markers)
             if text in CHORD_TONES and sounding.get(tick) != CHORD_TONES[text]]
    if wrong:
        problems.append("chords the \"Ref Chords\" track does not sound at their marker: %s" % wrong[:10])
    print("type %d, %d ticks a quarter, tracks %s, %d markers, first %s"
          % (midi.type, midi.ticks_per_beat, names, len(markers), texts[:12]))
    for problem in problems:
        print("PROBLEM:", problem)
    return 1 if problems else 0


STEPS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def harmony_name(harmony):
    """The chord of a harmony element as the chart names it: "Am" for A minor, "C" for C major."""
    root = harmony.findtext("root/root-step", "") + {"1": "#", "-1": "b"}.get(harmony.findtext("root/root-alter", ""), "")
    return root + {"minor": "m"}.get(harmony.findtext("kind", ""), "")


def score(path, imported, chords):
    document = ElementTree.parse(path).getroot()
    problems = []
    harmonies = [harmony_name(h) for h in document.iter("harmony")]
    missing = [c for c in chords if c not in harmonies]
    if missing:
        problems.append("chords without a harmony: %s (harmonies: %s)" % (missing, harmonies[:40]))
    parts = document.findall("part")
    names = {p.get("id"): p.findtext("part-name") for p in document.iter("score-part")}
    pitched = []
    for part in parts:
        if names.get(part.get("id")) == "Lead Sheet":
            continue
        for note in part.iter("note"):
            if note.find("pitch") is None or any(t.get("type") == "stop" for t in note.findall("tie")):
                continue
            step = note.findtext("pitch/step")
            alter = int(note.findtext("pitch/alter", "0"))
            octave = int(note.findtext("pitch/octave"))
            pitched.append(12 * (octave + 1) + STEPS[step] + alter)
    if imported == "-":
        if [names.get(p.get("id")) for p in parts] != ["Lead Sheet"]:
            problems.append("a chord chart of parts %s" % list(names.values()))
        expected = []
    else:
        expected = [n for _, n in note_starts(mido.MidiFile(imported))[0][1]]
    if sorted(pitched) != sorted(expected):
        problems.append("the pitched parts hold %d notes, not the %d imported ones" % (len(pitched), len(expected)))
    print("%d parts, %d harmonies, first %s; %d notes in the pitched parts"
          % (len(parts), len(harmonies), harmonies[:12], len(pitched)))
    for problem in problems:
        print("PROBLEM:", problem)
    return 1 if problems else 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "write":
        write(argv[2])
        return 0
    if len(argv) >= 3 and argv[1] == "check":
        return check(argv[2], argv[3:])
    if len(argv) >= 4 and argv[1] == "score":
        return score(argv[2], argv[3], argv[4:])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
