#!/usr/bin/python3
"""Renders the program's own piano and drum samples from a General MIDI sound font.

Usage: make_synth_samples.py <fluidsynth> <flac> <soundfont.sf2> <output folder>

The piano plays F#2, F#3, F#4 and F#5 (the roots of the synthesiser's four piano zones); the drum
kit plays the nine General MIDI drums the drum mode uses. fluidsynth renders each set once, dry
(no reverb, no chorus), at 44.1 kHz; each note is cut out of the render, trimmed to where it
starts, faded out at its end and written as FLAC: the piano in stereo 16-bit, the drums in mono
24-bit. The same inputs always give the same files.
"""

import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

SAMPLE_RATE = 44100
TICKS_PER_QUARTER = 480
SECONDS_PER_TICK = 0.5 / TICKS_PER_QUARTER  # 120 beats per minute

PIANO_NOTES = [("piano_fs2", 42), ("piano_fs3", 54), ("piano_fs4", 66), ("piano_fs5", 78)]
PIANO_SPACING = 8.0    # seconds between the notes of the render
PIANO_HOLD = 2.6       # seconds the key is held
PIANO_LENGTH = 3.0     # seconds kept of each note
PIANO_FADE = 0.5       # seconds of fade-out at the end of each note
PIANO_VELOCITY = 100

DRUM_NOTES = [("drum_kick", 36), ("drum_snare", 38), ("drum_c_hh", 42), ("drum_o_hh", 46),
              ("drum_ltom", 43), ("drum_mtom", 47), ("drum_htom", 50), ("drum_crash", 49),
              ("drum_ride", 51)]
DRUM_SPACING = 4.0
DRUM_LENGTHS = {"drum_crash": 2.5, "drum_ride": 2.0, "drum_o_hh": 1.2}
DRUM_DEFAULT_LENGTH = 0.8
DRUM_FADE = 0.15
DRUM_VELOCITY = 110

# Levels: each piano note is brought to the same loudness over its first half second (as far as
# its peak allows); the drums share one gain so that their balance stays the sound font's.
PIANO_RMS = 0.1
PIANO_MAX_PEAK = 0.95
DRUM_PEAK = 0.9


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def midi_file(events):
    """A format-0 standard MIDI file from (seconds, status bytes) events in time order."""
    track = bytearray()
    track += variable_length(0) + bytes([0xFF, 0x51, 0x03]) + (500000).to_bytes(3, "big")
    last_tick = 0
    for seconds, data in events:
        tick = int(round(seconds / SECONDS_PER_TICK))
        track += variable_length(tick - last_tick) + bytes(data)
        last_tick = tick
    track += variable_length(TICKS_PER_QUARTER) + bytes([0xFF, 0x2F, 0x00])
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_QUARTER)
    return header + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


def render(fluidsynth, soundfont, events, folder, name):
    midi_path = os.path.join(folder, name + ".mid")
    raw_path = os.path.join(folder, name + ".raw")
    with open(midi_path, "wb") as f:
        f.write(midi_file(events))
    subprocess.run([fluidsynth, "-n", "-i", "-q", "-R", "0", "-C", "0", "-g", "0.6",
                    "-r", str(SAMPLE_RATE), "-T", "raw", "-O", "float", "-E", "little",
                    "-F", raw_path, soundfont, midi_path],
                   check=True, stdout=subprocess.DEVNULL)
    samples = np.fromfile(raw_path, dtype="<f4").astype(np.float64)
    return samples.reshape(-1, 2)


def cut_note(render_data, start_seconds, length_seconds, fade_seconds):
    start = int(start_seconds * SAMPLE_RATE)
    # The note begins where the render first rises above the noise floor after its note-on.
    segment = render_data[start:start + int((length_seconds + 0.2) * SAMPLE_RATE)]
    loud = np.nonzero(np.max(np.abs(segment), axis=1) > 1.0e-4)[0]
    onset = int(loud[0]) if len(loud) else 0
    note = segment[onset:onset + int(length_seconds * SAMPLE_RATE)].copy()
    fade = int(fade_seconds * SAMPLE_RATE)
    ramp = np.linspace(1.0, 0.0, fade) ** 2
    note[-fade:] *= ramp[:, None]
    return note


def write_flac(flac, samples, bits, path):
    scale = float(2 ** (bits - 1) - 1)
    ints = np.clip(np.round(samples * scale), -scale - 1, scale).astype("<i4")
    channels = ints.shape[1]
    if bits == 16:
        raw = ints.astype("<i2").tobytes()
    else:
        # Little-endian 24-bit words: the low three bytes of each 32-bit value.
        raw = ints.view(np.uint8).reshape(-1, 4)[:, :3].tobytes()
    subprocess.run([flac, "--silent", "--force", "-8", "--no-padding", "--no-seektable",
                    "--force-raw-format", "--endian=little", "--sign=signed",
                    "--channels=%d" % channels, "--bps=%d" % bits, "--sample-rate=%d" % SAMPLE_RATE,
                    "-o", path, "-"],
                   input=raw, check=True)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    fluidsynth, flac, soundfont, output = sys.argv[1:]
    os.makedirs(output, exist_ok=True)

    with tempfile.TemporaryDirectory() as folder:
        piano_events = [(0.0, [0xC0, 0])]
        for i, (_, note) in enumerate(PIANO_NOTES):
            piano_events.append((1.0 + i * PIANO_SPACING, [0x90, note, PIANO_VELOCITY]))
            piano_events.append((1.0 + i * PIANO_SPACING + PIANO_HOLD, [0x80, note, 0]))
        piano = render(fluidsynth, soundfont, piano_events, folder, "piano")
        for i, (name, _) in enumerate(PIANO_NOTES):
            note = cut_note(piano, 1.0 + i * PIANO_SPACING, PIANO_LENGTH, PIANO_FADE)
            rms = np.sqrt(np.mean(note[:SAMPLE_RATE // 2] ** 2))
            note *= min(PIANO_RMS / max(rms, 1.0e-9), PIANO_MAX_PEAK / max(np.max(np.abs(note)), 1.0e-9))
            write_flac(flac, note, 16, os.path.join(output, name + ".flac"))

        drum_events = []
        for i, (_, note) in enumerate(DRUM_NOTES):
            drum_events.append((1.0 + i * DRUM_SPACING, [0x99, note, DRUM_VELOCITY]))
            drum_events.append((1.0 + i * DRUM_SPACING + 0.1, [0x89, note, 0]))
        drums = render(fluidsynth, soundfont, drum_events, folder, "drums")
        hits = []
        for i, (name, _) in enumerate(DRUM_NOTES):
            length = DRUM_LENGTHS.get(name, DRUM_DEFAULT_LENGTH)
            hit = cut_note(drums, 1.0 + i * DRUM_SPACING, length, DRUM_FADE)
            hits.append((name, hit.mean(axis=1, keepdims=True)))
        gain = DRUM_PEAK / max(max(np.max(np.abs(h)) for _, h in hits), 1.0e-9)
        for name, hit in hits:
            write_flac(flac, hit * gain, 24, os.path.join(output, name + ".flac"))


if __name__ == "__main__":
    main()
