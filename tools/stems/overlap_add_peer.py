#!/usr/bin/env python3
"""The numpy peer of the stem splitter's benchmark (bench/StemSplitterBench.cpp).

  overlap_add_peer.py SECONDS STEMS CHUNK OVERLAP REPEATS

Makes the benchmark's song (stereo, 44,100 Hz), pads it by mirroring, cuts it into chunks of
CHUNK samples that overlap by OVERLAP, passes every chunk through an identity "model" that gives
it back for each of STEMS stems, weights the outputs by the same window (linear fades of
min(OVERLAP, CHUNK // 10) samples, none at the song's two ends), adds them up and divides by the
summed weights. Times the computation only and prints the best of the repetitions in seconds, on a
second line the largest difference of a stem from the song, and on a third the process's peak
resident memory in MiB.
"""
import resource
import sys
import time

import numpy as np

RATE = 44100


def test_song(samples):
    i = np.arange(samples, dtype=np.float64)
    left = 0.5 * np.sin(0.013 * i) + 0.1 * np.cos(0.0007 * i)
    right = 0.5 * np.sin(0.026 * i + 1.0) + 0.1 * np.cos(0.0007 * i)
    return np.stack([left, right]).astype(np.float32)


def separate(song, stems, length, overlap):
    channels, n = song.shape
    hop = length - overlap
    fade = min(overlap, length // 10)
    padded = overlap > 0 and 2 * overlap < n
    pad = overlap if padded else 0
    source = np.pad(song, ((0, 0), (pad, pad)), mode="reflect") if padded else song
    total = source.shape[1]

    window = np.ones(length, dtype=np.float32)
    if fade > 1:
        ramp = np.arange(fade, dtype=np.float32) / (fade - 1)
        window[:fade] *= ramp
        window[length - fade:] *= ramp[::-1]

    accumulated = np.zeros((stems, channels, total), dtype=np.float32)
    weight_sum = np.zeros(total, dtype=np.float32)
    chunk = np.zeros((channels, length), dtype=np.float32)
    position = 0
    while position < total:
        valid = min(total - position, length)
        weights = window[:valid].copy()
        if position == 0:
            weights[:min(fade, valid)] = 1.0
        elif position + length >= total and length - fade < valid:
            weights[max(0, length - fade):valid] = 1.0
        chunk[:, :valid] = source[:, position:position + valid]
        chunk[:, valid:] = 0.0
        output = np.broadcast_to(chunk, (stems, channels, length))  # the identity model
        accumulated[:, :, position:position + valid] += output[:, :, :valid] * weights
        weight_sum[position:position + valid] += weights
        position += hop

    reciprocal = 1.0 / np.maximum(weight_sum[pad:pad + n], 1e-8)
    return accumulated[:, :, pad:pad + n] * reciprocal


def main(argv):
    seconds, stems, length, overlap, repeats = (int(a) for a in argv[1:6])
    song = test_song(seconds * RATE)
    best = float("inf")
    result = None
    for _ in range(repeats):
        start = time.perf_counter()
        result = separate(song, stems, length, overlap)
        best = min(best, time.perf_counter() - start)
    print(best)
    print(float(np.max(np.abs(result - song[None, :, :]))))
    print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0)


if __name__ == "__main__":
    main(sys.argv)
