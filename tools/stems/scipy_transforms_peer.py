#!/usr/bin/env python3
"""The scipy peers of the stem engine's spectral benchmarks (bench/StemEngineBench.cpp).

Each makes the same input as the benchmark, times only its computation and prints the best of
the repetitions in seconds:
  scipy_transforms_peer.py stft   SAMPLES N HOP REPEATS   scipy.signal.stft (Hann, centred, mirrored)
  scipy_transforms_peer.py istft  SAMPLES N HOP REPEATS   scipy.signal.istft of that spectrum
  scipy_transforms_peer.py median ROWS COLS HARMONIC PERCUSSIVE REPEATS
        scipy.ndimage.median_filter along the rows and along the columns, then the soft masks
"""
import os
import sys

import numpy as np
from scipy import ndimage, signal

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from peer_timing import best_time  # noqa: E402


def test_signal(n):
    i = np.arange(n, dtype=np.float64)
    return (0.5 * np.sin(0.031 * i) + 0.25 * np.sin(0.47 * i + 1.0)).astype(np.float32)


def test_spectrogram(rows, cols):
    r = np.arange(rows)[:, None]
    c = np.arange(cols)[None, :]
    return (((r * 31 + c * 17) % 101) / 101.0).astype(np.float32)


def main(argv):
    kind = argv[1]
    if kind in ("stft", "istft"):
        samples, n, hop, repeats = (int(a) for a in argv[2:6])
        x = test_signal(samples)

        def forward():
            return signal.stft(x, window="hann", nperseg=n, noverlap=n - hop, boundary="even", padded=False)

        if kind == "stft":
            print(best_time(repeats, forward))
        else:
            _, _, z = forward()
            print(best_time(repeats, lambda: signal.istft(z, window="hann", nperseg=n, noverlap=n - hop)))
    elif kind == "median":
        rows, cols, harmonic, percussive, repeats = (int(a) for a in argv[2:7])
        s = test_spectrogram(rows, cols)

        def masks():
            h = ndimage.median_filter(s, size=(harmonic, 1), mode="reflect")
            p = ndimage.median_filter(s, size=(1, percussive), mode="reflect")
            h2, p2 = h.astype(np.float64) ** 2, p.astype(np.float64) ** 2
            quiet = np.maximum(h, p) < 1e-10
            mh = np.where(quiet, 0.0, (h2 + 5e-10) / (64.0 * p2 + h2 + 1e-9)).astype(np.float32)
            mp = np.where(quiet, 0.0, (p2 + 5e-10) / (h2 + p2 + 1e-9)).astype(np.float32)
            return mh * s, mp * s

        print(best_time(repeats, masks))
    else:
        raise SystemExit("unknown peer " + kind)


if __name__ == "__main__":
    main(sys.argv)
