#!/usr/bin/python3
"""Makes the metronome's own click sounds.

Usage: make_click_sounds.py <fluidsynth> <soundfont.sf2> <output folder>

Fourteen short mono 16-bit WAV files, one per click sound of the metronome: claves, tambourine,
side sticks and a wood block rendered from the General MIDI sound font with fluidsynth (the same
dry render as the synthesiser's samples), the rest synthesised here. All are 44.1 kHz except
"stick hi", which is 48 kHz.

The metronome's sampler plays sound number n at n semitones above its recording (each sound
answers its own number as MIDI note, rooted at note 0), so every file is written n semitones
lower and correspondingly longer than it is meant to sound. The same inputs always give the
same files.
"""

import os
import sys
import tempfile
import wave

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_synth_samples as synth  # noqa: E402  (the sound-font render is shared)

RATE = 44100

# name, id, how it is made, rate of the file, peak
SOUNDS = [
    ("clave lo", 1, ("gm", 75, 0.80, 0.12), RATE, 0.9),
    ("clave hi", 2, ("gm", 75, 1.00, 0.12), RATE, 0.9),
    ("snap", 3, ("snap",), RATE, 0.8),
    ("tambourine", 4, ("gm", 54, 1.00, 0.16), RATE, 0.8),
    ("stick lo", 5, ("gm", 37, 0.85, 0.18), RATE, 0.9),
    ("stick hi", 6, ("gm", 37, 1.15, 0.18), 48000, 0.9),
    ("block", 7, ("gm", 76, 1.00, 0.12), RATE, 0.9),
    ("thud", 8, ("thud",), RATE, 0.9),
    ("blip lo", 9, ("blip", 880.0), RATE, 0.7),
    ("blip hi", 10, ("blip", 1760.0), RATE, 0.7),
    ("pop lo", 11, ("pop", 700.0, 220.0), RATE, 0.8),
    ("pop hi", 12, ("pop", 1400.0, 440.0), RATE, 0.8),
    ("click", 13, ("click", 0.004), RATE, 0.9),
    ("soft click", 14, ("click", 0.0015), RATE, 0.35),
]

GM_SPACING = 2.0


def seconds(n, rate=RATE):
    return np.arange(int(round(n * rate))) / rate


def fade_tail(x, length):
    n = min(len(x), int(length * RATE))
    if n > 0:
        x[-n:] *= np.linspace(1.0, 0.0, n) ** 2
    return x


def make_snap():
    rng = np.random.default_rng(3)
    t = seconds(0.05)
    noise = rng.standard_normal(len(t))
    # A crude band around 2-3 kHz: the difference of two one-pole low-passes.
    def lowpass(x, cutoff):
        a = np.exp(-2.0 * np.pi * cutoff / RATE)
        y = np.empty_like(x)
        state = 0.0
        for i, v in enumerate(x):
            state = (1.0 - a) * v + a * state
            y[i] = state
        return y
    band = lowpass(noise, 3200.0) - lowpass(noise, 1400.0)
    return fade_tail(band * np.exp(-t / 0.008), 0.005)


def make_thud():
    t = seconds(0.12)
    frequency = 60.0 + 90.0 * np.exp(-t / 0.015)
    phase = 2.0 * np.pi * np.cumsum(frequency) / RATE
    return fade_tail(np.sin(phase) * np.exp(-t / 0.035), 0.01)


def make_blip(frequency):
    t = seconds(0.045)
    attack = np.minimum(1.0, t / 0.001)
    return fade_tail(np.sin(2.0 * np.pi * frequency * t) * attack * np.exp(-t / 0.015), 0.005)


def make_pop(start, end):
    t = seconds(0.04)
    frequency = end + (start - end) * np.exp(-t / 0.008)
    phase = 2.0 * np.pi * np.cumsum(frequency) / RATE
    attack = np.minimum(1.0, t / 0.0005)
    return fade_tail(np.sin(phase) * attack * np.exp(-t / 0.01), 0.004)


def make_click(decay):
    t = seconds(decay * 2.5)
    # An alternating impulse train under a fast decay: a short, bright tick.
    tick = np.cos(np.pi * np.arange(len(t)) / 2.2)
    return fade_tail(tick * np.exp(-t / (decay / 3.0)), decay / 2.0)


def render_gm(fluidsynth, soundfont, folder):
    notes = sorted({how[1] for _, _, how, _, _ in SOUNDS if how[0] == "gm"})
    events = []
    for i, note in enumerate(notes):
        events.append((1.0 + i * GM_SPACING, [0x99, note, 110]))
        events.append((1.0 + i * GM_SPACING + 0.1, [0x89, note, 0]))
    data = synth.render(fluidsynth, soundfont, events, folder, "clicks")
    hits = {}
    for i, note in enumerate(notes):
        hit = synth.cut_note(data, 1.0 + i * GM_SPACING, 0.3, 0.02)
        hits[note] = hit.mean(axis=1)
    return hits


def resample(x, factor):
    """x played `factor` times faster (factor below 1: slower and lower)."""
    length = int(np.floor((len(x) - 1) / factor)) + 1
    return np.interp(np.arange(length) * factor, np.arange(len(x)), x)


def write_wav(path, samples, rate):
    ints = np.clip(np.round(samples * 32767.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(rate)
        f.writeframes(ints.tobytes())


def file_name(name):
    return name.replace(" ", "_") + ".wav"


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    fluidsynth, soundfont, output = sys.argv[1:]
    os.makedirs(output, exist_ok=True)

    with tempfile.TemporaryDirectory() as folder:
        gm = render_gm(fluidsynth, soundfont, folder)

    for name, number, how, rate, peak in SOUNDS:
        kind = how[0]
        if kind == "gm":
            _, note, pitch, length = how
            sound = fade_tail(resample(gm[note], pitch)[: int(length * RATE)].copy(), 0.02)
        elif kind == "snap":
            sound = make_snap()
        elif kind == "thud":
            sound = make_thud()
        elif kind == "blip":
            sound = make_blip(how[1])
        elif kind == "pop":
            sound = make_pop(how[1], how[2])
        else:
            sound = make_click(how[1])

        # To the file's rate, then as many semitones lower as the sampler will raise it.
        sound = resample(sound, RATE / rate)
        sound = resample(sound, 2.0 ** (-number / 12.0))
        sound *= peak / max(np.max(np.abs(sound)), 1.0e-9)
        write_wav(os.path.join(output, file_name(name)), sound, rate)


if __name__ == "__main__":
    main()
