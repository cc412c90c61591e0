"""Renders a generated song to audio: one fluidsynth run per instrument group, mixed by summing,
so that the stems add up to the mix; then random level, and an optional lossy round trip."""
import json
import math
import os
import subprocess
import tempfile

import mido
import numpy as np

import arrangement

RATE = 44100
FULL_SCALE = 32768.0

SOUND_FONTS = {
    "fluidr3": "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "timgm6mb": "/usr/share/sounds/sf2/TimGM6mb.sf2",
}


class RenderOptions:
    def __init__(self, sound_font="fluidr3", stems=False, lossy=0.0, min_seconds=35.0, max_seconds=85.0):
        self.sound_font = sound_font
        self.stems = stems
        self.lossy = float(lossy)
        self.min_seconds = float(min_seconds)
        self.max_seconds = float(max_seconds)

    def describe(self):
        parts = [self.sound_font]
        if self.stems:
            parts.append("stems")
        if self.lossy > 0:
            parts.append("lossy%g" % self.lossy)
        if (self.min_seconds, self.max_seconds) != (35.0, 85.0):
            parts.append("%g-%gs" % (self.min_seconds, self.max_seconds))
        return "_".join(parts)


def song_id(seed):
    return "song-%07d" % seed


BLOCK_MILLISECONDS = 640  # 28224 samples: a whole number of the synthesiser's 64-sample blocks


def _channel_setup(song, group, sends, volumes, tick):
    programs = {0: song.programs["bass"], 1: song.programs["other"], 2: song.programs["pad"],
                3: song.programs["lead"], 4: song.programs["solo"]}
    events = []
    for ch in sorted({n[4] for n in song.notes[group]}):
        if ch != 9:
            events.append((tick, 0, mido.Message("program_change", channel=ch, program=programs[ch])))
        for control, value in ((7, volumes[group]), (91, sends[ch][0]), (93, sends[ch][1])):
            events.append((tick, 0, mido.Message("control_change", channel=ch, control=control, value=value)))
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
    and the song's tempo map as one tempo change per beat."""
    tpb = arrangement.TICKS_PER_BEAT
    midi = mido.MidiFile(type=1, ticks_per_beat=tpb)
    num, den = (int(x) for x in song.metre.split("/"))
    end = song.num_beats * tpb
    meta = [(0, 0, mido.MetaMessage("time_signature", numerator=num, denominator=den))]
    meta += [(k * tpb, 0, mido.MetaMessage("set_tempo", tempo=int(us))) for k, us in enumerate(song.beat_us)]
    midi.tracks.append(_track(meta, end))
    for group in arrangement.GROUPS:
        events = _channel_setup(song, group, sends, volumes, 0)
        for on, off, pitch, velocity, ch in song.notes[group]:
            events.append((on, 2, mido.Message("note_on", channel=ch, note=pitch, velocity=velocity)))
            events.append((min(off, end), 1, mido.Message("note_off", channel=ch, note=pitch, velocity=0)))
        midi.tracks.append(_track(events, end))
    midi.save(path)


def write_render_midi(song, blocks, path, sends, volumes):
    """The MIDI file the synthesiser plays: a steady clock of one tick per millisecond (the
    synthesiser's player drifts by up to a block at every tempo change, so the tempo map is
    applied here instead), playing the song once per block with the notes of that block's groups.
    Blocks start on multiples of 0.64 s, at least 3 s after the previous one ends. Returns the
    blocks' start times in seconds."""
    midi = mido.MidiFile(type=1, ticks_per_beat=1000)
    song_ms = int(math.ceil(song.beat_times[-1] * 1000))
    block_ms = -(-(song_ms + 3000) // BLOCK_MILLISECONDS) * BLOCK_MILLISECONDS if len(blocks) > 1 else song_ms
    end = (len(blocks) - 1) * block_ms + song_ms
    midi.tracks.append(_track([(0, 0, mido.MetaMessage("set_tempo", tempo=1000000))], end))
    to_ms = lambda tick: int(round(song.tick_to_seconds(tick) * 1000))
    for b, groups in enumerate(blocks):
        offset = b * block_ms
        for group in groups:
            events = _channel_setup(song, group, sends, volumes, offset)
            for on, off, pitch, velocity, ch in song.notes[group]:
                events.append((offset + to_ms(on), 2, mido.Message("note_on", channel=ch, note=pitch, velocity=velocity)))
                events.append((offset + min(to_ms(off), song_ms), 1,
                               mido.Message("note_off", channel=ch, note=pitch, velocity=0)))
            midi.tracks.append(_track(events, end))
    midi.save(path)
    return [b * block_ms / 1000.0 for b in range(len(blocks))]


def run_fluidsynth(midi_path, sound_font, effects, out_path):
    settings = ["synth.sample-rate=%d" % RATE, "synth.cpu-cores=1",
                "synth.reverb.room-size=%.3f" % effects["room"], "synth.reverb.damp=%.3f" % effects["damp"],
                "synth.reverb.level=%.3f" % effects["reverb"], "synth.chorus.level=%.3f" % effects["chorus"],
                "synth.chorus.depth=%.3f" % effects["chorus_depth"], "synth.gain=0.5"]
    command = ["fluidsynth", "-q", "-n", "-i", "-T", "raw", "-O", "float", "-F", out_path]
    for s in settings:
        command += ["-o", s]
    command += [sound_font, midi_path]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return np.fromfile(out_path, dtype="<f4").reshape(-1, 2).astype(np.float64)


def write_flac(path, samples):
    """16-bit stereo FLAC of float samples in full-scale units (already rounded)."""
    data = np.clip(samples, -FULL_SCALE, FULL_SCALE - 1).astype("<i2").tobytes()
    subprocess.run(["flac", "-s", "-f", "--force-raw-format", "--endian=little", "--sign=signed",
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
    subprocess.run(["lame", "--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "--signed", "--little-endian",
                    "-b", str(bitrate), wav, mp3], check=True, stderr=subprocess.DEVNULL)
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", mp3, "-f", "s16le", "-ac", "2", "-ar", str(RATE), "-"],
                         check=True, stdout=subprocess.PIPE).stdout
    decoded = np.frombuffer(raw, dtype="<i2").reshape(-1, 2).astype(np.float64)
    out = np.zeros_like(samples)
    n = min(len(out), len(decoded))
    out[:n] = decoded[:n]
    return out


def render_song(seed, options, folder):
    """Generates, renders and labels one song into the folder; returns its labels."""
    song = arrangement.Song(seed, options.min_seconds, options.max_seconds)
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

    stems = {}
    with tempfile.TemporaryDirectory(prefix="songfactory-") as work:
        # One synthesiser run loads the sound font once: it plays every group in turn when stems are
        # asked for (the mix is then their sum), else the whole arrangement once.
        blocks = [[g] for g in arrangement.GROUPS] if options.stems else [list(arrangement.GROUPS)]
        midi_path = os.path.join(work, "render.mid")
        starts = write_render_midi(song, blocks, midi_path, sends, volumes)
        audio = run_fluidsynth(midi_path, SOUND_FONTS[options.sound_font], effects, os.path.join(work, "render.raw"))
        for block, start in zip(blocks, starts):
            first = int(round(start * RATE))
            part = audio[first:first + length]
            stem = np.zeros((length, 2))
            stem[:len(part)] = part
            stems["+".join(block)] = stem
        write_song_midi(song, os.path.join(folder, name + ".mid"), sends, volumes)
        mix = sum(stems.values())
        peak = max(np.abs(mix).max(), 1e-9)
        scale = 10 ** (level_db / 20) * (FULL_SCALE - 1) / peak
        for group in stems:
            stems[group] = np.round(stems[group] * scale)
        mix = np.round(mix * scale)
        if lossy_bitrate:
            mix = lossy_round_trip(mix, lossy_bitrate, work)

    write_flac(os.path.join(folder, name + ".flac"), mix)
    if options.stems:
        for group, stem in stems.items():
            write_flac(os.path.join(folder, "%s.%s.flac" % (name, group)), stem)

    labels.update({"sound_font": options.sound_font, "level_db": round(level_db, 3),
                   "lossy_bitrate": lossy_bitrate, "stems": bool(options.stems), "volumes": volumes,
                   "effects": {k: round(float(v), 4) for k, v in effects.items()}})
    write_labels(folder, name, labels)
    return labels


def write_labels(folder, name, labels):
    with open(os.path.join(folder, name + ".json"), "w") as f:
        json.dump(labels, f, separators=(",", ":"))
    with open(os.path.join(folder, name + ".beats"), "w") as f:
        f.writelines("%.6f\t%d\n" % (t, p) for t, p in labels["beats"])
    with open(os.path.join(folder, name + ".lab"), "w") as f:
        f.writelines("%.6f\t%.6f\t%s\n" % (a, b, c) for a, b, c in labels["chords"])
    with open(os.path.join(folder, name + ".sections.lab"), "w") as f:
        f.writelines("%.6f\t%.6f\t%s\n" % (a, b, c) for a, b, c in labels["sections"])
    with open(os.path.join(folder, name + ".keys.lab"), "w") as f:
        f.writelines("%.6f\t%.6f\t%s\n" % (a, b, c) for a, b, c in labels["keys"])
