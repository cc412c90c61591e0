#!/usr/bin/python3
"""The pitch viewer's constant-Q picture in numpy, as the benchmark's peer: the same Gaussian constant-Q
filter bank (108 bands per octave from 20 Hz up to half the rate at 44.1 kHz, reference 440 Hz, overlap
0.7, responses cut at 1e-5, the smooth roll-off below half the rate), magnitudes every 2048 samples,
compressed as log10(250 v + 1), normalised to their range and turned into the picture's alpha
floor(sqrt(level) x 255), computed on the whole signal with one transform.

Usage: pitch_spectrogram_numpy.py <samples.f32> <alpha.u8>
Reads 44100 Hz mono samples as raw float32, writes the alpha as raw uint8 (band rows, highest first,
by columns) and prints the wall-clock and processor seconds the computation took (without reading
and writing) and the rows and columns.
"""
import sys
import time

import numpy as np

from constant_q_numpy import constant_q

RATE = 44100.0
HOP_EXPONENT = 11
BANDS_PER_OCTAVE = 108
MIN_HZ = 20.0
REFERENCE_HZ = 440.0
OVERLAP = 0.7
MAX_ERROR = 1e-5


def picture_alpha(magnitudes):
    levels = np.log10(250.0 * magnitudes.astype(np.float32) + 1.0)
    lowest, highest = levels.min(), levels.max()
    if highest <= lowest:
        return np.zeros(levels.shape, dtype=np.uint8)
    c = (levels - lowest) / (highest - lowest)
    c[c < 2.0 ** -16] = 0.0
    return np.floor(np.sqrt(np.minimum(c, 1.0)) * 255.0).astype(np.uint8)


def main():
    samples = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)
    start, start_cpu = time.perf_counter(), time.process_time()
    alpha = picture_alpha(constant_q(samples, RATE, BANDS_PER_OCTAVE, MIN_HZ, HOP_EXPONENT, REFERENCE_HZ, OVERLAP, MAX_ERROR))
    seconds, cpu_seconds = time.perf_counter() - start, time.process_time() - start_cpu
    alpha.tofile(sys.argv[2])
    print(f"{seconds:.6f} {cpu_seconds:.6f} {alpha.shape[0]} {alpha.shape[1]}")


if __name__ == "__main__":
    main()
