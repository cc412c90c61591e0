#!/usr/bin/python3
"""The chord features in numpy, as the benchmark's peer: the same Gaussian constant-Q filter bank
(60 bands per octave from C1, overlap 0.7, responses cut at 1e-5, the smooth roll-off below half the
rate, coefficients every 1024 samples), the same semitone sums, compression, five sub-band weights
and normalisations, computed on the whole signal with one transform.

Usage: chord_features_numpy.py <samples.f64> <chroma.f32>
Reads 11025 Hz mono samples as raw float64, writes the chroma as raw float32 (band, frame, pitch
class) and prints the wall-clock and processor seconds the computation took (without reading and
writing).
"""
import sys
import time

import numpy as np

from constant_q_numpy import constant_q

RATE = 11025.0
HOP_EXPONENT = 10
BANDS_PER_OCTAVE = 60
MIN_HZ = 32.703197
REFERENCE_HZ = 440.0
OVERLAP = 0.7
MAX_ERROR = 1e-5
MIN_MIDI, MAX_MIDI = 24, 108
BANDS = 5
GAMMA = 1000.0


def chroma(magnitudes):
    k = BANDS_PER_OCTAVE // 12
    h = k // 2
    kernel = 1.0 - np.abs(np.arange(k) - h) / (h + 1.0)
    lowest_first = magnitudes[::-1]
    count = min(MAX_MIDI - MIN_MIDI, (len(lowest_first) - (k - h)) // k + 1)
    semitones = np.empty((count, lowest_first.shape[1]))
    semitones[0] = kernel[h:] @ lowest_first[:k - h]
    starts = (k - h) + k * np.arange(count - 1)
    windows = lowest_first[starts[:, None] + np.arange(k)[None, :]]
    semitones[1:] = np.einsum("c,icf->if", kernel, windows)

    energy = (semitones ** 2).sum(axis=0)
    l1 = np.abs(semitones).sum(axis=0)
    usable = (energy >= 1e-5) & (l1 > 0.01)
    semitones = np.where(usable, semitones / np.where(usable, l1, 1.0), 1e-13)
    semitones = np.log10(1.0 + GAMMA * semitones)

    width = round(15.0 / ((BANDS + 1) * 0.5))
    notes = np.arange(MIN_MIDI, MIN_MIDI + count)
    fold = np.zeros((count, 12))
    fold[np.arange(count), notes % 12] = 1.0
    result = np.empty((BANDS, semitones.shape[1], 12), dtype=np.float32)
    for j in range(1, BANDS + 1):
        centre = round((j / (BANDS + 1) - 0.5) * 72 + 60)
        weights = np.exp(-((notes - centre) ** 2) / (2.0 * width * width))
        band = (semitones * weights[:, None]).T @ fold
        length = np.sqrt((band ** 2).sum(axis=1, keepdims=True))
        result[j - 1] = np.where(length > 0.001, band / np.where(length > 0.001, length, 1.0), 0.0)
    return result


def main():
    samples = np.fromfile(sys.argv[1], dtype=np.float64)
    start, start_cpu = time.perf_counter(), time.process_time()
    result = chroma(constant_q(samples, RATE, BANDS_PER_OCTAVE, MIN_HZ, HOP_EXPONENT, REFERENCE_HZ, OVERLAP, MAX_ERROR))
    seconds, cpu_seconds = time.perf_counter() - start, time.process_time() - start_cpu
    result.tofile(sys.argv[2])
    print(f"{seconds:.6f} {cpu_seconds:.6f}")


if __name__ == "__main__":
    main()
