#!/usr/bin/env python3
"""Writes a song to practise with, as a 16-bit stereo WAV at 44.1 kHz:

    practice_song.py <out.wav> [seconds]

120 BPM in 4/4: one chord a bar (C F G C Am F G C, harmonic tones over a bass note an octave and a
half down, swelling at each bar) and a click on every beat, louder on the bar's first beat, so that
the beats, bars, chords and key can be found and the waveform has a shape.
"""
import sys
import wave

import numpy as np

RATE = 44100
BPM = 120.0
CHORDS = {"C": (60, 64, 67), "F": (65, 69, 72), "G": (67, 71, 74), "Am": (69, 72, 76)}
PROGRESSION = ("C", "F", "G", "C", "Am", "F", "G", "C")


def make_song(seconds):
    count = int(RATE * seconds)
    song = np.zeros(count)
    bar = 4 * 60.0 / BPM
    for index in range(int(np.ceil(seconds / bar))):
        start, end = int(index * bar * RATE), min(count, int((index + 1) * bar * RATE))
        t = np.arange(end - start) / RATE
        swell = 0.4 + 0.6 * np.exp(-0.8 * t)
        notes = CHORDS[PROGRESSION[index % len(PROGRESSION)]]
        for note in notes + (notes[0] - 24,):
            frequency = 440.0 * 2.0 ** ((note - 69) / 12.0)
            song[start:end] += 0.08 * swell * (np.sin(2 * np.pi * frequency * t) + 0.3 * np.sin(4 * np.pi * frequency * t))

    click_t = np.arange(int(0.03 * RATE)) / RATE
    click = np.sin(2 * np.pi * 1500.0 * click_t) * np.exp(-150.0 * click_t)
    for beat in range(int(seconds * BPM / 60.0)):
        start = int(beat * 60.0 / BPM * RATE)
        length = max(0, min(len(click), count - start))
        song[start:start + length] += (0.5 if beat % 4 == 0 else 0.3) * click[:length]
    return np.clip(song, -1.0, 1.0)


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    seconds = float(argv[2]) if len(argv) > 2 else 60.0
    samples = (make_song(seconds) * 32000.0).astype("<i2")
    with wave.open(argv[1], "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(np.repeat(samples[:, None], 2, axis=1).tobytes())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
