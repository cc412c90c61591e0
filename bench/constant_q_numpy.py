"""The Gaussian constant-Q filter bank that the benchmarks' numpy peers share: bands spaced evenly
in octaves around a reference, overlapping as the program's analyser does, responses cut where they
fall below max_error of their peak, a smooth roll-off below half the rate, computed on the whole
signal with one transform and read every 2^hop_exponent samples.
"""
import math

import numpy as np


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


def support_cycles(sigma, reach, max_error):
    """How many periods of its centre a band's response reaches above max_error of its peak."""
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
    above = np.nonzero(magnitude > max_error * gains.sum())[0]
    return (t[above[-1]] if len(above) else 0.0) + dt


def constant_q(x, rate, bands_per_octave, min_hz, hop_exponent, reference_hz=440.0, overlap=0.7,
               max_error=1e-5):
    """Magnitudes of the bands, highest first, every 2^hop_exponent samples of x."""
    sigma = overlap / bands_per_octave
    reach = sigma * math.sqrt(2.0 * math.log(1.0 / max_error))
    z = step_half_width(max_error)
    roll_width = 0.5 * (1.0 - 2.0 ** -reach) / (2.0 * z)
    roll_centre = 0.5 - z * roll_width

    reference = reference_hz / rate
    highest = math.floor(bands_per_octave * math.log2(0.5 / reference) + 1e-9)
    lowest = math.floor(bands_per_octave * math.log2(min_hz / rate / reference) + 1e-9)
    centres = reference * 2.0 ** (np.arange(highest, lowest - 1, -1) / bands_per_octave)

    support = support_cycles(sigma, reach, max_error) / centres[-1] + 2 ** hop_exponent
    n = 1 << int(math.ceil(math.log2(len(x) + support)))
    spectrum = np.fft.rfft(x, n) / n
    m = n >> hop_exponent
    frames = len(x) >> hop_exponent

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
