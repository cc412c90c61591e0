#!/usr/bin/env python3
"""Reference implementations of the section analysis' maths in numpy and scipy.

They serve two purposes: the MFCC fixture of the unit tests (written by `fixture`), and the peers
that the benchmarks run beside the program's own code (`peer`), each timing only its computation
and printing the best time in seconds.

    reference.py fixture OUT.txt
    reference.py peer mfcc SECONDS REPEATS
    reference.py peer eigh N REPEATS [SMALLEST]
"""
import os
import sys

import numpy as np
import scipy.fft
import scipy.linalg
import scipy.signal

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from peer_timing import best_time  # noqa: E402


def test_signal(rate, seconds):
    """The fixed test signal that the unit tests synthesise the same way: two tones and a chirp
    under a slow swell, computed in double precision and handed over as 32-bit floats."""
    t = np.arange(int(round(rate * seconds))) / rate
    x = (0.4 * np.sin(2 * np.pi * 220.0 * t)
         + 0.25 * np.sin(2 * np.pi * 1375.3 * t + 0.3)
         + 0.1 * np.sin(2 * np.pi * (100.0 * t + 2000.0 * t * t)))
    x *= 0.6 + 0.4 * np.sin(2 * np.pi * 0.7 * t)
    return x.astype(np.float32)


def hz_to_mel(f):
    f = np.asanyarray(f, dtype=np.float64)
    linear = f * 3.0 / 200.0
    logstep = np.log(6.4) / 27.0
    return np.where(f >= 1000.0, 15.0 + np.log(np.maximum(f, 1e-12) / 1000.0) / logstep, linear)


def mel_to_hz(m):
    m = np.asanyarray(m, dtype=np.float64)
    logstep = np.log(6.4) / 27.0
    return np.where(m >= 15.0, 1000.0 * np.exp(logstep * (m - 15.0)), 200.0 * m / 3.0)


def mel_filter_bank(rate, nfft, n_mels, fmin, fmax):
    bins = np.arange(nfft // 2 + 1) * rate / nfft
    edges = mel_to_hz(np.linspace(hz_to_mel(fmin), hz_to_mel(fmax), n_mels + 2))
    lower = (bins[None, :] - edges[:-2, None]) / np.diff(edges)[:-1, None]
    upper = (edges[2:, None] - bins[None, :]) / np.diff(edges)[1:, None]
    weights = np.maximum(0.0, np.minimum(lower, upper))
    weights *= (2.0 / (edges[2:] - edges[:-2]))[:, None]
    return weights


def mfcc(x, rate, nfft, hop, n_mels, n_mfcc):
    """Centred reflect-padded frames, periodic Hann window, power spectrum, Slaney mel bank with
    equal-area bands, decibels with an 80 dB floor, orthonormal DCT-II: frames x n_mfcc."""
    padded = np.pad(x.astype(np.float64), nfft // 2, mode="reflect")
    frames = np.lib.stride_tricks.sliding_window_view(padded, nfft)[::hop]
    window = scipy.signal.get_window("hann", nfft, fftbins=True)
    power = np.abs(np.fft.rfft(frames * window, axis=1)) ** 2
    mel = power @ mel_filter_bank(rate, nfft, n_mels, 0.0, rate // 2).T
    db = 10.0 * np.log10(np.maximum(mel, 1e-10))
    db = np.maximum(db, db.max() - 80.0)
    return scipy.fft.dct(db, type=2, norm="ortho", axis=1)[:, :n_mfcc]


# rate, nfft, hop, mel bands, coefficients, seconds: the section job's two settings and a frame
# length that the program's vectorised transform does not serve.
FIXTURE_CASES = [
    (11025, 1024, 256, 128, 13, 1.5),
    (22050, 2048, 512, 128, 13, 1.0),
    (8000, 1000, 250, 40, 20, 0.8),
]


def write_fixture(path):
    with open(path, "w") as out:
        out.write("# MFCC of the fixed test signal, written by tools/sections/reference.py fixture\n")
        for rate, nfft, hop, n_mels, n_mfcc, seconds in FIXTURE_CASES:
            coefficients = mfcc(test_signal(rate, seconds), rate, nfft, hop, n_mels, n_mfcc)
            out.write(f"case {rate} {nfft} {hop} {n_mels} {n_mfcc} {seconds} {coefficients.shape[0]}\n")
            for row in coefficients:
                out.write(" ".join(f"{v:.9g}" for v in row) + "\n")


def peer(kind, size, repeats, extra):
    if kind == "mfcc":
        rate = 11025
        x = test_signal(rate, size)
        seconds = best_time(repeats, lambda: mfcc(x, rate, 1024, 256, 128, 13))
    elif kind == "eigh":
        n = int(size)
        a = np.random.default_rng(1).random((n, n)).astype(np.float32)
        a = a + a.T
        smallest = int(extra[0]) if extra else 0
        subset = [0, smallest - 1] if smallest > 0 else None
        seconds = best_time(repeats, lambda: scipy.linalg.eigh(a, subset_by_index=subset))
    else:
        raise SystemExit(f"unknown peer {kind}")
    print(f"{seconds:.6f}")


def main(argv):
    if len(argv) >= 2 and argv[0] == "fixture":
        write_fixture(argv[1])
    elif len(argv) >= 4 and argv[0] == "peer":
        peer(argv[1], float(argv[2]), int(argv[3]), argv[4:])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
