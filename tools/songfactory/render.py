"""Renders a generated song to audio: one fluidsynth run that plays each instrument group (stem)
alone in turn; the mix is the sum of the stems, so that the stems add up to it sample for sample,
after the same level and the same lossy coding."""
import json
import os
import subprocess
import tempfile

import mido
import numpy as np

import arrangement
import hydrogen_kits
import synth_kits
import synth_pianos

RATE = 44100
FULL_SCALE = 32768.0
FORMAT_VERSION = 3  # 2: six stems, note, bend and drum-hit labels; 3: the widened arrangement

SOUND_FONTS = {
    "fluidr3": "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "timgm6mb": "/usr/share/sounds/sf2/TimGM6mb.sf2",
    # csound's General MIDI bank: it plays TimGM6mb's own samples, so its sets are held out with
    # TimGM6mb's (make_set.HELDOUT_FONTS) and no trainer takes them
    "csound": "/usr/share/sounds/sf2/sf_GMbank.sf2",
}


# Drum kits that may stand in for a font's acoustic kits (standard, room, power and jazz), so that
# a network hears more than one font's drums: "<font>+<kit>" renders the drum stem with the kit and
# everything else with the font. These are four-piece kits (one floor tom, one rack tom, no bass
# drum 2): the keys they lack are played on the nearest piece they have, and labelled as it.
DRUM_KITS = {
    "black-pearl": "/usr/share/sounds/sf2/Black_Pearl_4_LV2.sf2",
    "red-zeppelin": "/usr/share/sounds/sf2/Red_Zeppelin_4_LV2.sf2",
}
KIT_KEYS = {35: 36, 48: 45, 50: 47}
# More acoustic kits, from Hydrogen's collection (hydrogen_kits.py), each with its own moved keys,
# and kits synthesised from a seed (synth_kits.py), which play every key.
KIT_NAMES = sorted(DRUM_KITS) + sorted(hydrogen_kits.KITS) + synth_kits.KITS
REPLACED_KITS = {arrangement.KITS[k] for k in ("standard", "room", "power", "jazz")}


def font_and_kit(sound_font):
    """The General MIDI font and the drum kit or piano (or None) of a sound font name such as
    "csound+black-pearl" or "fluidr3+piano-3"."""
    font, _, kit = sound_font.partition("+")
    if font not in SOUND_FONTS or (kit and kit not in KIT_NAMES + synth_pianos.PIANOS):
        raise ValueError("unknown sound font %s" % sound_font)
    return font, kit or None


def sound_font_names():
    return sorted(SOUND_FONTS) + ["%s+%s" % (f, k) for f in sorted(SOUND_FONTS) for k in KIT_NAMES + synth_pianos.PIANOS]


def drum_kit_file(kit):
    """The SoundFont file of a drum kit (a Hydrogen or synthesised kit's is built on first use)."""
    if kit in DRUM_KITS:
        return DRUM_KITS[kit]
    return synth_kits.kit_file(kit) if kit in synth_kits.KITS else hydrogen_kits.kit_file(kit)


def kit_keys(kit):
    """{key: key it is played as} for the pieces the kit lacks."""
    if kit in DRUM_KITS:
        return KIT_KEYS
    return {} if kit in synth_kits.KITS else hydrogen_kits.KITS[kit][2]


# TimGM6mb's whistle sounds nine semitones below its key; its ocarina is in tune.
MISTUNED = {"timgm6mb": {78: 79}}


class RenderOptions:
    def __init__(self, sound_font="fluidr3", lossy=0.0, min_seconds=35.0, max_seconds=85.0, mix_only=False,
                 tempo_spread=False, offbeat=False, lone=False, waltz_comp=False, feels=False):
        self.sound_font = sound_font
        self.mix_only = bool(mix_only)
        self.tempo_spread = bool(tempo_spread)
        self.offbeat = bool(offbeat)
        self.lone = bool(lone)
        self.waltz_comp = bool(waltz_comp)
        self.feels = bool(feels)
        self.lossy = float(lossy)
        self.min_seconds = float(min_seconds)
        self.max_seconds = float(max_seconds)

    def describe(self):
        parts = [self.sound_font]
        if self.lossy > 0:
            parts.append("lossy%g" % self.lossy)
        if (self.min_seconds, self.max_seconds) != (35.0, 85.0):
            parts.append("%g-%gs" % (self.min_seconds, self.max_seconds))
        if self.mix_only:
            parts.append("mix")
        if self.tempo_spread:
            parts.append("spread")
        if self.offbeat:
            parts.append("offbeat")
        if self.lone:
            parts.append("lone")
        if self.waltz_comp:
            parts.append("waltzcomp")
        if self.feels:
            parts.append("feels")
        parts.append("v%d" % FORMAT_VERSION)
        return "_".join(parts)


def song_id(seed):
    return "song-%07d" % seed


BLOCK_MILLISECONDS = 640  # 28224 samples: a whole number of the synthesiser's 64-sample blocks

# Order of events at the same moment: the pedal lifts first, then notes end, the pitch wheel moves,
# notes start, and the pedal goes down last; so a note that ends as the pedal goes down is not
# held, and a note starts with the bend it is meant to start with.
PEDAL_UP, NOTE_OFF, BEND, NOTE_ON, PEDAL_DOWN = range(5)


def _channel_setup(song, group, sends, volumes, time, taken=None):
    programs = {arrangement.CH_BASS: song.programs["bass"], arrangement.CH_PIANO: song.programs["piano"],
                arrangement.CH_PAD: song.programs["pad"], arrangement.CH_LEAD: song.programs["lead"],
                arrangement.CH_SOLO: song.programs["solo"], arrangement.CH_GUITAR: song.programs["guitar"],
                arrangement.CH_OTHER: song.programs["other"],
                arrangement.CH_PERCUSSION: song.programs["kit"] if group == "drums" else 0}
    events = []
    # Groups that play together share a channel's program and volume: the first group to use a
    # channel sets it up (the drums before the hand percussion on the percussion channel).
    for ch in sorted({n[4] for n in song.notes[group]} - (taken if taken is not None else set())):
        if taken is not None:
            taken.add(ch)
        events.append((time, 0, mido.Message("program_change", channel=ch, program=programs[ch])))
        controls = [(7, volumes[group]), (91, sends[ch][0]), (93, sends[ch][1])]
        if ch in arrangement.BEND_CHANNELS:  # pitch-bend range by registered parameter 0
            controls += [(101, 0), (100, 0), (6, arrangement.BEND_RANGE), (38, 0), (101, 127), (100, 127)]
        for control, value in controls:
            events.append((time, 0, mido.Message("control_change", channel=ch, control=control, value=value)))
    return events


def _group_events(song, group, to_time, offset, end):
    """The group's notes, pedals and pitch-wheel messages at to_time(tick) + offset."""
    events = []
    for on, off, pitch, velocity, ch in song.notes[group]:
        events.append((offset + to_time(on), NOTE_ON, mido.Message("note_on", channel=ch, note=pitch, velocity=velocity)))
        events.append((offset + min(to_time(off), end), NOTE_OFF,
                       mido.Message("note_off", channel=ch, note=pitch, velocity=0)))
    for down, up, ch in song.pedals[group]:
        events.append((offset + to_time(down), PEDAL_DOWN, mido.Message("control_change", channel=ch, control=64, value=127)))
        events.append((offset + min(to_time(up), end), PEDAL_UP,
                       mido.Message("control_change", channel=ch, control=64, value=0)))
    for tick, ch, value in song.bends[group]:
        events.append((offset + min(to_time(tick), end), BEND, mido.Message("pitchwheel", channel=ch, pitch=value)))
    return events


def _track(events, end):
    track = mido.MidiTrack()
    events.sort(key=lambda e: (e[0], e[1]))
    last = 0
    for tick, _, message in events:
        track.append(message.copy(time=tick - last))
        last = tick
    track.append(mido.MetaMessage("end_of_track", time=max(0, end - last)))
    return track


def write_song_midi(song, path, sends, volumes):
    """The song as a type-1 MIDI file in its own beat grid: one beat per quarter note of the file
    and the song's tempo map as one tempo change per beat; one track per stem."""
    tpb = arrangement.TICKS_PER_BEAT
    midi = mido.MidiFile(type=1, ticks_per_beat=tpb)
    num, den = (int(x) for x in song.metre.split("/"))
    end = song.num_beats * tpb
    meta = [(0, 0, mido.MetaMessage("time_signature", numerator=num, denominator=den))]
    meta += [(k * tpb, 0, mido.MetaMessage("set_tempo", tempo=int(us))) for k, us in enumerate(song.beat_us)]
    midi.tracks.append(_track(meta, end))
    for group in arrangement.GROUPS:
        events = [(0, 0, mido.MetaMessage("track_name", name=group))] + _channel_setup(song, group, sends, volumes, 0)
        events += _group_events(song, group, int, 0, end)
        midi.tracks.append(_track(events, end))
    midi.save(path)


def write_render_midi(song, blocks, path, sends, volumes):
    """The MIDI file the synthesiser plays: a steady clock of one tick per millisecond (the
    synthesiser's player drifts by up to a block at every tempo change, so the tempo map is
    applied here instead), playing the song once per block with the notes of that block's groups.
    Blocks start on multiples of 0.64 s, at least 3 s after the previous one ends. Returns the
    blocks' start times in seconds."""
    midi = mido.MidiFile(type=1, ticks_per_beat=1000)
    song_ms = song.song_ms()
    block_ms = -(-(song_ms + 3000) // BLOCK_MILLISECONDS) * BLOCK_MILLISECONDS if len(blocks) > 1 else song_ms
    end = (len(blocks) - 1) * block_ms + song_ms
    midi.tracks.append(_track([(0, 0, mido.MetaMessage("set_tempo", tempo=1000000))], end))
    for b, groups in enumerate(blocks):
        offset = b * block_ms
        taken = set()
        for group in groups:
            events = _channel_setup(song, group, sends, volumes, offset, taken)
            events += _group_events(song, group, song.ms, offset, song_ms)
            midi.tracks.append(_track(events, end))
    midi.save(path)
    return [b * block_ms / 1000.0 for b in range(len(blocks))]


def run_fluidsynth(midi_path, sound_font, effects, out_path, drum_kit=None, piano=None):
    # Samples are loaded as the song's programs ask for them (the same sound, far quicker for a
    # large font); no voice is ever stolen, and notes keep their exact lengths.
    settings = ["synth.sample-rate=%d" % RATE, "synth.cpu-cores=1", "synth.dynamic-sample-loading=1",
                "synth.polyphony=1024", "synth.min-note-length=0",
                "synth.reverb.room-size=%.3f" % effects["room"], "synth.reverb.damp=%.3f" % effects["damp"],
                "synth.reverb.level=%.3f" % effects["reverb"], "synth.chorus.level=%.3f" % effects["chorus"],
                "synth.chorus.depth=%.3f" % effects["chorus_depth"], "synth.gain=0.5"]
    command = ["fluidsynth", "-q", "-n", "-i", "-T", "raw", "-O", "float", "-F", out_path]
    for s in settings:
        command += ["-o", s]
    if drum_kit or piano:
        # The kit's one preset (bank 0, program 0) is loaded over the font's standard drum kit
        # (bank 128, program 0), a piano's over its acoustic grand (bank 0, program 0); every other
        # preset is still the font's.
        commands = out_path + ".commands"
        with open(commands, "w") as f:
            if drum_kit:
                f.write("load \"%s\" 1 128\n" % drum_kit)
            if piano:
                f.write("load \"%s\" 1 0\n" % piano)
        command += ["-f", commands]
    command += [sound_font, midi_path]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return np.fromfile(out_path, dtype="<f4").reshape(-1, 2).astype(np.float64)


def write_flac(path, samples):
    """16-bit stereo FLAC of float samples in full-scale units (already rounded)."""
    data = np.clip(samples, -FULL_SCALE, FULL_SCALE - 1).astype("<i2").tobytes()
    subprocess.run(["flac", "-s", "-f", "-1", "--force-raw-format", "--endian=little", "--sign=signed",
                    "--channels=2", "--bps=16", "--sample-rate=%d" % RATE, "--no-seektable", "-o", path, "-"],
                   input=data, check=True)


def read_flac(path):
    raw = subprocess.run(["flac", "-s", "-d", "-c", "--force-raw-format", "--endian=little", "--sign=signed", path],
                         check=True, stdout=subprocess.PIPE).stdout
    return np.frombuffer(raw, dtype="<i2").reshape(-1, 2).astype(np.int32)


def lossy_round_trip(samples, bitrate, work):
    """Through MP3 (lame) and back (ffmpeg, which drops the encoder delay), at the same length."""
    wav = os.path.join(work, "lossy.raw")
    mp3 = os.path.join(work, "lossy.mp3")
    np.clip(samples, -FULL_SCALE, FULL_SCALE - 1).astype("<i2").tofile(wav)
    subprocess.run(["lame", "--quiet", "-q", "7", "-r", "-s", "44.1", "--bitwidth", "16", "--signed", "--little-endian",
                    "-b", str(bitrate), wav, mp3], check=True, stderr=subprocess.DEVNULL)
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", mp3, "-f", "s16le", "-ac", "2", "-ar", str(RATE), "-"],
                         check=True, stdout=subprocess.PIPE).stdout
    decoded = np.frombuffer(raw, dtype="<i2").reshape(-1, 2).astype(np.float64)
    out = np.zeros_like(samples)
    n = min(len(out), len(decoded))
    out[:n] = decoded[:n]
    return out


def lossy_round_trip_stems(stems, bitrate, work):
    """Every stem through the same MP3 coding, in one pass: the stems one after another with a
    second of silence between them, coded and decoded, and cut apart again."""
    gap = np.zeros((RATE, 2))
    joined = np.concatenate([piece for stem in stems for piece in (stem, gap)])
    decoded = lossy_round_trip(joined, bitrate, work)
    out, start = [], 0
    for stem in stems:
        out.append(decoded[start:start + len(stem)])
        start += len(stem) + len(gap)
    return out


def _rms(audio):
    return float(np.sqrt(np.mean(np.square(audio)))) if len(audio) else 0.0


# How far a song may be played away from its own tempo when its set spreads the tempos.
SPREAD_FACTORS = (0.7, 1.45)


def spread_tempo(bpm, rng):
    """How many times as fast a song of this tempo is played to spread the tempos: to a tempo drawn
    from rng evenly on a log scale over the beat tracker's range, within SPREAD_FACTORS of the
    song's own, so that slow and fast songs are as common as middling ones; None (and nothing drawn)
    when the song's reach leaves the range."""
    low = max(arrangement.TEMPO_RANGE[0], bpm * SPREAD_FACTORS[0])
    high = min(arrangement.TEMPO_RANGE[1], bpm * SPREAD_FACTORS[1])
    if low >= high:
        return None
    return float(np.exp(rng.uniform(np.log(low), np.log(high)))) / bpm


def spread_factor(seed, bpm):
    """How many times as fast a song of this seed and tempo is played in a set that spreads the
    tempos (spread_tempo, the same for a seed every time)."""
    factor = spread_tempo(bpm, np.random.default_rng([seed, 0x5B12EAD]))
    return 1.0 if factor is None else factor


def tempo_factor(seed, song, options):
    """How many times as fast the song of this seed is played with these options: spread when the set
    spreads the tempos, but for a song that a set of drum feels plays in half or double time, which
    keeps the tempo its feel chose."""
    felt = getattr(options, "feels", False) and song.drum_feel in arrangement.FEEL_TEMPOS
    return spread_factor(seed, song.bpm) if getattr(options, "tempo_spread", False) and not felt else 1.0


def render_song(seed, options, folder):
    """Generates, renders and labels one song into the folder; returns its labels. The options need
    not say `mix_only`: a song is rendered with its stems unless they ask for the mix alone."""
    mix_only = getattr(options, "mix_only", False)
    song = arrangement.Song(seed, options.min_seconds, options.max_seconds, getattr(options, "offbeat", False),
                            getattr(options, "lone", False), getattr(options, "waltz_comp", False),
                            getattr(options, "feels", False))
    factor = tempo_factor(seed, song, options)
    if factor != 1.0:
        song.play_at(factor)
    font, kit = font_and_kit(options.sound_font)
    piano, piano_font = (kit, None) if kit in synth_pianos.PIANOS else (None, None)
    if piano:
        kit = None
    if kit and mix_only:
        raise ValueError("a drum kit is rendered into the drum stem; a mix-only set has none")
    # A patch a sound font has out of tune is played by a near one instead.
    for part, program in song.programs.items():
        song.programs[part] = MISTUNED.get(font, {}).get(program, program)
    if piano and song.programs["piano"] in synth_pianos.REPLACED_PROGRAMS and song.notes["piano"]:
        # The acoustic pianos are all played by the synthesised one (the electric ones stay the font's).
        piano_font = synth_pianos.piano_file(piano)
        song.programs["piano"] = 0
    kit_font = None
    if kit and song.programs["kit"] in REPLACED_KITS and song.notes["drums"]:
        kit_font = drum_kit_file(kit)
        moved = kit_keys(kit)
        song.programs["kit"] = arrangement.KITS["standard"]
        song.notes["drums"] = [(on, off, moved.get(key, key), velocity, ch)
                               for on, off, key, velocity, ch in song.notes["drums"]]
    labels = song.labels()
    rng = np.random.default_rng([seed, 0xA0D10])
    effects = {"room": rng.uniform(0.1, 0.9), "damp": rng.uniform(0.0, 0.6), "reverb": rng.uniform(0.0, 0.8),
               "chorus": rng.uniform(0.0, 2.0), "chorus_depth": rng.uniform(2.0, 10.0)}
    sends = {ch: (int(rng.integers(0, 90)), int(rng.integers(0, 60))) for ch in range(16)}
    # Group levels as channel volumes (the synthesiser's volume curve is 40 log10 (v / 127) dB).
    volumes = {g: int(round(127 * 10 ** (rng.uniform(-8.0, 0.0) / 40))) for g in arrangement.GROUPS}
    level_db = rng.uniform(-20.0, -0.5)
    lossy_bitrate = int(rng.choice((64, 96, 128, 160, 192))) if rng.random() < options.lossy else 0
    length = int(round(labels["duration"] * RATE))
    name = song_id(seed)

    stems = {g: np.zeros((length, 2)) for g in arrangement.GROUPS}
    with tempfile.TemporaryDirectory(prefix="songfactory-") as work:
        # One synthesiser run loads the sound font once and plays every group that has notes alone
        # in turn; the mix is their sum. A mix-only song plays them all at once, as one "stem".
        blocks = [[g] for g in arrangement.GROUPS if song.notes[g]]
        if mix_only:
            blocks = [[g for block in blocks for g in block]]
        midi_path = os.path.join(work, "render.mid")
        starts = write_render_midi(song, blocks, midi_path, sends, volumes)
        audio = run_fluidsynth(midi_path, SOUND_FONTS[font], effects, os.path.join(work, "render.raw"),
                               piano=piano_font)
        # The kit plays the same file again; the drums' block is taken from it, the rest from the font.
        kit_audio = run_fluidsynth(midi_path, SOUND_FONTS[font], effects, os.path.join(work, "kit.raw"),
                                   kit_font) if kit_font else None
        for block, start in zip(blocks, starts):
            first = int(round(start * RATE))
            part = audio[first:first + length]
            if kit_audio is not None and block == ["drums"]:
                played = kit_audio[first:first + length]
                # Hydrogen's kits are recorded at their own levels and with their own dynamics, and
                # a synthesised kit has levels of its own: their drums are brought to the level the
                # font's kit has in the song.
                if kit not in DRUM_KITS:
                    played = played * (_rms(part) / max(_rms(played), 1e-12))
                part = played
            stems[block[0]][:len(part)] = part
        write_song_midi(song, os.path.join(folder, name + ".mid"), sends, volumes)
        peak = max(np.abs(sum(stems.values())).max(), 1e-9)
        scale = 10 ** (level_db / 20) * (FULL_SCALE - 1) / peak
        for group in stems:
            stems[group] = np.round(stems[group] * scale)
        sounding = [g for g in arrangement.GROUPS if np.any(stems[g])]
        if lossy_bitrate and sounding:
            for group, coded in zip(sounding, lossy_round_trip_stems([stems[g] for g in sounding], lossy_bitrate, work)):
                stems[group] = coded
        # The mix is the sum of the (coded) stems; should a lossy copy overshoot full scale, every
        # stem is turned down alike and the sum taken again.
        mix = sum(stems.values())
        top = max([np.abs(mix).max()] + [np.abs(s).max() for s in stems.values()])
        if top > FULL_SCALE - 1:
            for group in stems:
                stems[group] = np.round(stems[group] * ((FULL_SCALE - 256) / top))
            mix = sum(stems.values())

    write_flac(os.path.join(folder, name + ".flac"), mix)
    for group, stem in stems.items() if not mix_only else ():
        write_flac(os.path.join(folder, "%s.%s.flac" % (name, group)), stem)

    labels.update({"sound_font": options.sound_font, "drum_kit": kit if kit_font else None,
                   "piano": piano if piano_font else None, "level_db": round(level_db, 3),
                   "lossy_bitrate": lossy_bitrate, "tempo_factor": round(factor, 6),
                   "stems": [] if mix_only else list(arrangement.GROUPS),
                   "volumes": volumes,
                   "effects": {k: round(float(v), 4) for k, v in effects.items()},
                   "drum_classes": [[name_, key] for name_, key in arrangement.DRUM_CLASSES],
                   "format": FORMAT_VERSION})
    write_labels(folder, name, labels)
    return labels


def write_labels(folder, name, labels):
    """The text labels, then the JSON file that holds them all (written last: a song whose JSON
    file exists is complete)."""
    def lines(path, rows, fmt):
        with open(os.path.join(folder, name + path), "w") as f:
            f.writelines(fmt % tuple(row) for row in rows)

    lines(".beats", labels["beats"], "%.6f\t%d\n")
    lines(".lab", labels["chords"], "%.6f\t%.6f\t%s\n")
    lines(".sections.lab", labels["sections"], "%.6f\t%.6f\t%s\n")
    lines(".keys.lab", labels["keys"], "%.6f\t%.6f\t%s\n")
    for group in arrangement.GROUPS:
        if group == "drums":
            continue
        notes = labels["notes"][group]
        lines(".%s.notes" % group, [n[:3] for n in notes], "%.3f\t%.3f\t%d\n")
        lines(".%s.velocities" % group, [n[3:4] for n in notes], "%d\n")
        lines(".%s.bends" % group, labels["bends"].get(group, []), "%.3f\t%.4f\t%d\n")
    lines(".drums.hits", labels["drum_hits"], "%.3f\t%d\t%d\t%d\n")
    lines(".other.percussion", labels["percussion_hits"], "%.3f\t%d\t%d\n")
    with open(os.path.join(folder, name + ".json"), "w") as f:
        json.dump(labels, f, separators=(",", ":"))
