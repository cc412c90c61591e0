#!/usr/bin/python3
"""Makes the second family's held-out set: songs of the second arranger (arranger.py), rendered with
a sound font whose samples no training set plays (TimGM6mb), with exact beat, downbeat, tempo, chord,
key and section labels in the song factory's format. For evaluation only: the set is marked held out,
and the trainers refuse it.

    make_heldout.py [--first 2000000] [--count 200] [--jobs N] [--cache DIR | --out DIR]
                    [--sound-font timgm6mb|musescore] [--min-seconds 45] [--max-seconds 100]
                    [--lossy 0] [--stems]

--stems also writes each song's stems in the song factory's six groups (song-NNNNNNN.<group>.flac:
drums, bass, vocals, piano, guitar, other), each group played alone with the song's own settings and
brought to the mix's level; for a song already made it adds them and checks that the mix it plays
again is the one on disk. The stems add up to the mix within the rounding of their samples.

--sound-font musescore renders with MuseScore General (Debian's musescore-general-soundfont-small)
instead. It is held out too, but it is no unseen font: most of its drum keys and many of its
melodic programs play FluidR3's own samples, and FluidR3 is what the beat network was trained on.

The set is named by its seed range, sound font and options ("second-2000000-2000199_timgm6mb_v1")
and written to the cache folder ($LYREVALE_DATA, else ~/.cache/lyrevale/songfactory), never into the
repository; its set.json and every song's labels say the sound font.
Seeds start at 2000000, a range the first family never uses. The same seed always gives the same
files; a song whose .json exists is kept, so an interrupted run goes on where it stopped.
"""
import argparse
import json
import multiprocessing
import os
import sys
import tempfile
import time

import mido
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, HERE)

import arranger  # noqa: E402
import render  # noqa: E402  (the synthesiser run, FLAC and MP3 round trip of the song factory)
from make_set import default_cache, write_manifest  # noqa: E402

FORMAT_VERSION = 1
# TimGM6mb shares no sample with FluidR3, the training font. MuseScore General plays FluidR3's drum kit
# and many of its melodic samples (rendered alike, they correlate 0.92 to 1.00), so a network trained
# on FluidR3 has heard much of it: its figures are kept beside the others, not in their place.
SOUND_FONTS = {
    "timgm6mb": (render.SOUND_FONTS["timgm6mb"], "timgm6mb-soundfont"),
    "musescore": ("/usr/share/sounds/sf3/MuseScore_General_Lite.sf3", "musescore-general-soundfont-small"),
}
DEFAULT_SOUND_FONT = "timgm6mb"
SEEDS = range(2000000, 3000000)


def song_id(seed):
    return "song-%07d" % seed


def timed_notes(song):
    """The notes in whole milliseconds, (on, off, pitch, velocity, channel), one note per key and channel
    at a time (a new note on a sounding key ends the old one, as the synthesiser does), none shorter
    than 20 ms (drums 5 ms), none past the song's end."""
    end = int(song.end_seconds() * 1000)
    notes = []
    for start, length, pitch, velocity, channel in song.parts.notes:
        on = int(round(song.seconds(start) * 1000))
        off = min(int(round(song.seconds(start + length) * 1000)), end)
        notes.append([on, off, pitch, velocity, channel])
    notes.sort(key=lambda n: (n[4], n[2], n[0], -n[1]))
    kept = []
    for note in notes:
        if kept and kept[-1][4] == note[4] and kept[-1][2] == note[2]:
            if kept[-1][0] == note[0]:
                continue
            kept[-1][1] = min(kept[-1][1], note[0])
        kept.append(note)
    return sorted((n for n in kept if n[1] - n[0] >= (5 if n[4] == 9 else 20)), key=lambda n: (n[0], n[4], n[2]))


def channel_programs(song):
    programs = {}
    for part in song.lineup:
        if part == "drums":
            programs[arranger.CH["drums"]] = song.programs["kit"]
        elif part == "percussion":
            continue
        elif song.drumless and part == song.lineup[0]:
            programs[arranger.CH["alone"]] = song.programs[part]
        else:
            programs[arranger.CH[part]] = song.programs[part]
    return programs


# The first family's stem groups: the lead line is "vocals", pianos and electric pianos "piano",
# organs, strings, horns and hand percussion "other", the kit's keys "drums".
STEM_GROUPS = render.arrangement.GROUPS
PIANO_PROGRAMS = range(0, 8)


def stem_group(song, channel, pitch):
    if channel == arranger.CH["drums"]:
        return "drums" if pitch in render.arrangement.KIT_CLASS else "other"
    if channel in (arranger.CH["alone"], arranger.CH["alone bass"]):
        part = song.lineup[0]  # a lone instrument plays its own bass
        return {"piano": "piano", "guitar": "guitar"}.get(part, "other")
    part = next(p for p, c in arranger.CH.items() if c == channel)
    if part == "keys":
        return "piano" if song.programs["keys"] in PIANO_PROGRAMS else "other"
    return {"bass": "bass", "lead": "vocals", "guitar": "guitar"}.get(part, "other")


def write_midi(song, notes, path, setup, ticks_per_beat, tick_of, tempo_events):
    midi = mido.MidiFile(type=0, ticks_per_beat=ticks_per_beat)
    events = list(tempo_events)
    for channel, messages in setup.items():
        events += [(0, 0, m.copy(channel=channel)) for m in messages]
    for beat, level in song.expression:
        for channel in setup:
            events.append((tick_of(beat=beat), 1, mido.Message("control_change", channel=channel, control=11,
                                                                value=level)))
    for on, off, pitch, velocity, channel in notes:
        events.append((tick_of(ms=on), 3, mido.Message("note_on", channel=channel, note=pitch, velocity=velocity)))
        events.append((tick_of(ms=off), 2, mido.Message("note_off", channel=channel, note=pitch, velocity=0)))
    events.sort(key=lambda e: (e[0], e[1]))
    track = mido.MidiTrack()
    last = 0
    for tick, _, message in events:
        track.append(message.copy(time=tick - last))
        last = tick
    track.append(mido.MetaMessage("end_of_track", time=0))
    midi.tracks.append(track)
    midi.save(path)


def render_song(seed, folder, min_seconds=45.0, max_seconds=100.0, lossy=0.0, sound_font=DEFAULT_SOUND_FONT,
                stems=False):
    song = arranger.SecondSong(seed, min_seconds, max_seconds)
    labels = song.labels()
    rng = np.random.default_rng([seed, 0xD15C])
    notes = timed_notes(song)
    programs = channel_programs(song)
    setup = {}
    for channel, program in programs.items():
        setup[channel] = [mido.Message("program_change", program=program),
                          mido.Message("control_change", control=7, value=int(rng.integers(85, 128))),
                          mido.Message("control_change", control=10, value=int(rng.integers(24, 104))),
                          mido.Message("control_change", control=91, value=int(rng.integers(0, 80))),
                          mido.Message("control_change", control=93, value=int(rng.integers(0, 40)))]
    effects = {"room": rng.uniform(0.2, 0.9), "damp": rng.uniform(0.0, 0.6), "reverb": rng.uniform(0.1, 0.9),
               "chorus": rng.uniform(0.0, 1.5), "chorus_depth": rng.uniform(2.0, 8.0)}
    level_db = float(rng.uniform(-18.0, -1.0))
    bitrate = int(rng.choice((96, 128, 192))) if rng.random() < lossy else 0
    name = song_id(seed)
    length = int(round(labels["duration"] * render.RATE))

    # The song's MIDI file: one quarter note per labelled beat, the silence before it a beat of its own.
    def song_tick(beat=None, ms=None):
        if beat is None:
            seconds = ms / 1000.0
            k = int(np.searchsorted(song.beat_times, seconds, side="right")) - 1
            if k < 0:
                return int(round(seconds / song.beat_times[0] * 480))
            k = min(k, len(song.beat_us) - 1)
            beat = k + (seconds - song.beat_times[k]) / (song.beat_us[k] / 1e6)
        return int(round((beat + 1) * 480))

    tempo = [(0, 0, mido.MetaMessage("set_tempo", tempo=song.preroll_us))]
    tempo += [((k + 1) * 480, 0, mido.MetaMessage("set_tempo", tempo=int(us))) for k, us in enumerate(song.beat_us)]
    num, den = labels["time_signature"].split("/")
    tempo.append((480, 0, mido.MetaMessage("time_signature", numerator=int(num), denominator=int(den))))
    write_midi(song, notes, os.path.join(folder, name + ".mid"), setup, 480, song_tick, tempo)

    with tempfile.TemporaryDirectory(prefix="songfactory2-") as work:
        def ms_tick(beat=None, ms=None):
            return int(round(song.seconds(beat) * 1000)) if ms is None else ms

        def play(played, tag):
            path = os.path.join(work, tag + ".mid")
            write_midi(song, played, path, setup, 1000, ms_tick, [(0, 0, mido.MetaMessage("set_tempo", tempo=1000000))])
            audio = render.run_fluidsynth(path, SOUND_FONTS[sound_font][0], effects, os.path.join(work, tag + ".raw"))
            out = np.zeros((length, 2))
            out[:min(length, len(audio))] = audio[:length]
            return out

        mix = play(notes, "render")
        peak = max(np.abs(mix).max(), 1e-9)
        scale = 10 ** (level_db / 20) * (render.FULL_SCALE - 1) / peak
        mix = np.round(mix * scale)
        if bitrate:
            mix = render.lossy_round_trip(mix, bitrate, work)
        groups = {}
        if stems:
            if bitrate:
                raise ValueError("stems are made for sets without lossy coding")
            for group in STEM_GROUPS:
                played = [n for n in notes if stem_group(song, n[4], n[2]) == group]
                groups[group] = np.round(play(played, group) * scale) if played else np.zeros((length, 2))
    mix_path = os.path.join(folder, name + ".flac")
    if stems and os.path.exists(mix_path):
        if not np.array_equal(render.read_flac(mix_path)[:length], mix):
            raise RuntimeError("%s: the mix played again differs from the one on disk" % mix_path)
    else:
        render.write_flac(mix_path, mix)
    for group, audio in groups.items():
        render.write_flac(os.path.join(folder, "%s.%s.flac" % (name, group)), audio)
    labels.update({"sound_font": sound_font, "level_db": round(level_db, 3), "lossy_bitrate": bitrate,
                   "effects": {k: round(float(v), 4) for k, v in effects.items()}, "heldout": True,
                   "first_note": notes[0][0] / 1000.0, "format": FORMAT_VERSION,
                   "drum_hits": drum_hits(notes)})
    if stems:
        labels["stems"] = list(STEM_GROUPS)
    write_labels(folder, name, labels)
    return labels


def drum_hits(notes):
    """[time, class key, velocity, played key] of every drum-kit hit, labelled as the first family
    labels its own (the kit keys of `arrangement.KIT_CLASS`; hand percussion on the percussion channel
    is no kit hit). The render plays the notes on whole milliseconds from the audio's first sample."""
    return [[on / 1000.0, render.arrangement.DRUM_CLASSES[render.arrangement.KIT_CLASS[key]][1], velocity, key]
            for on, off, key, velocity, channel in notes
            if channel == arranger.CH["drums"] and key in render.arrangement.KIT_CLASS]


def write_labels(folder, name, labels):
    """The text labels, then the JSON file with them all (last: a song whose JSON exists is complete)."""
    def lines(suffix, rows, fmt):
        with open(os.path.join(folder, name + suffix), "w") as f:
            f.writelines(fmt % tuple(row) for row in rows)

    lines(".beats", labels["beats"], "%.6f\t%d\n")
    lines(".lab", labels["chords"], "%.6f\t%.6f\t%s\n")
    lines(".sections.lab", labels["sections"], "%.6f\t%.6f\t%s\n")
    lines(".keys.lab", labels["keys"], "%.6f\t%.6f\t%s\n")
    lines(".drums.hits", labels["drum_hits"], "%.3f\t%d\t%d\t%d\n")
    with open(os.path.join(folder, name + ".json"), "w") as f:
        json.dump(labels, f, separators=(",", ":"))


def _render_one(job):
    seed, folder, options = job
    made = os.path.join(folder, song_id(seed) + ".json")
    if os.path.exists(made):
        if not options.get("stems"):
            return 0.0
        with open(made) as f:
            if "stems" in json.load(f):
                return 0.0
    return render_song(seed, folder, **options)["duration"]


def set_name(first, count, options):
    parts = [options["sound_font"]]
    if options["lossy"] > 0:
        parts.append("lossy%g" % options["lossy"])
    if (options["min_seconds"], options["max_seconds"]) != (45.0, 100.0):
        parts.append("%g-%gs" % (options["min_seconds"], options["max_seconds"]))
    return "second-%d-%d_%s_v%d" % (first, first + count - 1, "_".join(parts), FORMAT_VERSION)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--first", type=int, default=SEEDS.start)
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--cache", default=default_cache())
    parser.add_argument("--out")
    parser.add_argument("--min-seconds", type=float, default=45.0)
    parser.add_argument("--max-seconds", type=float, default=100.0)
    parser.add_argument("--lossy", type=float, default=0.0)
    parser.add_argument("--sound-font", choices=sorted(SOUND_FONTS), default=DEFAULT_SOUND_FONT)
    parser.add_argument("--stems", action="store_true", help="write the stems too")
    args = parser.parse_args(argv[1:])
    if args.count < 1 or args.first < SEEDS.start or args.first + args.count > SEEDS.stop:
        parser.error("the second family's seeds are %d..%d" % (SEEDS.start, SEEDS.stop - 1))
    font_path, package = SOUND_FONTS[args.sound_font]
    if not os.path.exists(font_path):
        parser.error("%s is missing (apt-get install %s)" % (font_path, package))
    options = dict(min_seconds=args.min_seconds, max_seconds=args.max_seconds, lossy=args.lossy,
                   sound_font=args.sound_font)
    folder = args.out or os.path.join(args.cache, set_name(args.first, args.count, options))
    options["stems"] = args.stems
    os.makedirs(folder, exist_ok=True)
    seeds = range(args.first, args.first + args.count)
    manifest = {"name": os.path.basename(folder), "family": "second", "first_seed": args.first, "count": args.count,
                "sound_font": args.sound_font, "lossy": args.lossy, "format": FORMAT_VERSION, "heldout": True,
                "min_seconds": args.min_seconds, "max_seconds": args.max_seconds, "complete": False,
                "songs": [song_id(s) for s in seeds]}
    if args.stems:
        manifest["stems"] = list(STEM_GROUPS)
    write_manifest(folder, manifest)
    started, done, seconds = time.time(), 0, 0.0
    with multiprocessing.Pool(args.jobs) as pool:
        for duration in pool.imap_unordered(_render_one, [(s, folder, options) for s in seeds]):
            done += 1
            seconds += duration
            if done % 10 == 0 or done == args.count:
                print("%d/%d songs, %.1f min of new audio, %.0f s" % (done, args.count, seconds / 60,
                                                                      time.time() - started), flush=True)
    manifest["complete"] = True
    write_manifest(folder, manifest)
    print(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
