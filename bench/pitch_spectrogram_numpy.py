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
import math
import sys
import time

import numpy as np

RATE = 44100.0
HOP_EXPONENT = 11
BANDS_PER_OCTAVE = 108
MIN_HZ = 20.0
REFERENCE_HZ = 440.0
OVERLAP = 0.7
MAX_ERROR = 1e-5


def erfc(x):
    """Complementary error function to a relative error below 1.2e-7 (Chebyshev fit)."""
    z = np.abs(x)
    t = 1.0 / (1.0 + 0.5 * z)
    r = t * np.exp(-z * z - 1.26551223 + t * (1.00002368 + t * (0.37409196 + t * (0.09678418 + t * (
        -0.18628806 + t * (0.27886807 + t * (-1.13520398 + t * (1.48851587 + t * (
            -0.82215223 + t * 0.17087277)))))))))
    return np.where(x >= 0.0, r, 2.0 - r)


def step_half_width(e):
    low, high = 0.0, 40.0
    for _ in range(100):
        mid = 0.5 * (low + high)
        if 0.5 * math.erfc(mid / math.sqrt(2.0)) > e:
            low = mid
        else:
            high = mid
    return high


def support_cycles(sigma, reach):
    """How many periods of its centre a band's response reaches above MAX_ERROR of its peak."""
    low, high = 2.0 ** -reach, 2.0 ** reach
    f = np.linspace(low, high, 2049)
    u = np.log2(f)
    gains = np.exp(-u * u / (2 * sigma * sigma))
    gains[0] *= 0.5
    gains[-1] *= 0.5
    sigma_t = 1.0 / (2 * math.pi * math.log(2.0) * sigma)
    dt = 1.0 / (8.0 * (high - low))
    t = np.arange(dt, 12.0 * sigma_t, dt)
    magnitude = np.abs(np.exp(2j * np.pi * np.outer(t, f)) @ gains)
    above = np.nonzero(magnitude > MAX_ERROR * gains.sum())[0]
    return (t[above[-1]] if len(above) else 0.0) + dt


def constant_q(x):
    sigma = OVERLAP / BANDS_PER_OCTAVE
    reach = sigma * math.sqrt(2.0 * math.log(1.0 / MAX_ERROR))
    z = step_half_width(MAX_ERROR)
    roll_width = 0.5 * (1.0 - 2.0 ** -reach) / (2.0 * z)
    roll_centre = 0.5 - z * roll_width

    reference = REFERENCE_HZ / RATE
    highest = math.floor(BANDS_PER_OCTAVE * math.log2(0.5 / reference) + 1e-9)
    lowest = math.floor(BANDS_PER_OCTAVE * math.log2(MIN_HZ / RATE / reference) + 1e-9)
    centres = reference * 2.0 ** (np.arange(highest, lowest - 1, -1) / BANDS_PER_OCTAVE)

    support = support_cycles(sigma, reach) / centres[-1] + 2 ** HOP_EXPONENT
    n = 1 << int(math.ceil(math.log2(len(x) + support)))
    spectrum = np.fft.rfft(x, n) / n
    m = n >> HOP_EXPONENT
    frames = len(x) >> HOP_EXPONENT

    folded = np.zeros((len(centres), m), dtype=np.complex128)
    for band, centre in enumerate(centres):
        lo = max(1, math.ceil(centre * n * 2.0 ** -reach))
        hi = min(n // 2, math.floor(centre * n * 2.0 ** reach))
        bins = np.arange(lo, hi + 1)
        f = bins / n
        u = np.log2(f / centre)
        response = 2.0 * np.exp(-u * u / (2 * sigma * sigma))
        if f[-1] > roll_centre - 8.0 * roll_width:
            response *= 0.5 * erfc((f - roll_centre) / (math.sqrt(2.0) * roll_width))
        weighted = spectrum[lo:hi + 1] * response
        folded[band] = np.bincount(bins % m, weights=weighted.real, minlength=m) \
            + 1j * np.bincount(bins % m, weights=weighted.imag, minlength=m)
    return np.abs(np.fft.ifft(folded, axis=1)[:, :frames] * m)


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
    alpha = picture_alpha(constant_q(samples))
    seconds, cpu_seconds = time.perf_counter() - start, time.process_time() - start_cpu
    alpha.tofile(sys.argv[2])
    print(f"{seconds:.6f} {cpu_seconds:.6f} {alpha.shape[0]} {alpha.shape[1]}")


if __name__ == "__main__":
    main()
