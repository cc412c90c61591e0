"""What the program's note runner does around the network, in numpy: the mono 16 kHz signal it hands
over (768 zeros in front, quiet blocks silenced by the level gate, peak 20/21), the note decoder, and
the latency shift of the found notes."""
import subprocess

import numpy as np
from scipy.signal import resample_poly

RATE = 16000
HOP = 384
LATENCY = 768
ONSET_THRESHOLD = 0.1
FRAME_THRESHOLD = 0.3
MIN_NOTE_FRAMES = 2
OFF_FRAME_TOLERANCE = 1
TIME_OFFSET = 0.012
LOWEST_MIDI = 21
# The note extraction job's level gate: blocks of one hop, opened at an RMS of 0.0032 (before the
# signal is scaled to its peak), released at half of it.
GATE_THRESHOLD = 0.0032
GATE_RELEASE_RATIO = 0.5
GATE_ATTACK_BLOCKS = 2
GATE_PRE_ROLL_BLOCKS = 1
GATE_HOLD_BLOCKS = 3
GATE_MAX_GAP_BLOCKS = 3
GATE_FADE_SAMPLES = 128


def read_mono(path):
    """A 16-bit stereo 44.1 kHz FLAC file as the program reads it: floats in [-1, 1), channels averaged."""
    raw = subprocess.run(["flac", "-s", "-d", "-c", "--force-raw-format", "--endian=little", "--sign=signed", path],
                         check=True, stdout=subprocess.PIPE).stdout
    stereo = np.frombuffer(raw, dtype="<i2").reshape(-1, 2).astype(np.float32) / 32768.0
    return (stereo[:, 0] + stereo[:, 1]) * np.float32(0.5)


def prepare(mono_44100, gated=False):
    """The runner's input: resampled to 16 kHz, 768 zeros in front, (gated=True) quiet blocks silenced
    as the note extraction job does, largest sample 20/21."""
    x = resample_poly(np.asarray(mono_44100, np.float64), 160, 441) if len(mono_44100) else np.zeros(0)
    x = np.concatenate([np.zeros(LATENCY), x])
    return normalise(level_gate(x) if gated else x)


def level_gate(x, block=HOP, threshold=GATE_THRESHOLD):
    """The program's block level gate: blocks whose RMS stays below the threshold are zeroed. Two loud
    blocks in a row open it (with the block before them), three blocks at or under the release level
    close it, gaps shorter than three blocks between kept blocks are kept, and kept stretches fade in
    and out over 128 samples where they meet silenced blocks."""
    x = np.asarray(x, np.float32)
    n = len(x)
    if n == 0:
        return x.copy()
    blocks = (n + block - 1) // block
    squares = np.zeros(blocks * block)
    squares[:n] = x.astype(np.float64) ** 2
    lengths = np.full(blocks, block)
    lengths[-1] = n - (blocks - 1) * block
    mean_squares = squares.reshape(blocks, block).sum(axis=1) / lengths
    open_level = threshold * threshold
    release_level = min(max(GATE_RELEASE_RATIO * threshold, 0.0), threshold) ** 2
    kept = np.zeros(blocks, bool)
    is_open, loud, run_start, quiet = False, 0, 0, 0
    for j, m in enumerate(mean_squares):
        if is_open:
            kept[j] = True
            if m > release_level:
                quiet = 0
            elif quiet + 1 >= GATE_HOLD_BLOCKS:
                is_open, quiet = False, 0
            else:
                quiet += 1
        elif m >= open_level:
            if loud == 0:
                run_start = j
            loud += 1
            if loud >= GATE_ATTACK_BLOCKS:
                kept[max(run_start - GATE_PRE_ROLL_BLOCKS, 0):j + 1] = True
                is_open, loud, quiet = True, 0, 0
        else:
            loud = 0
    dropped = np.flatnonzero(~kept)
    if len(dropped):
        # runs of dropped blocks with kept blocks on both sides and shorter than the gap limit are kept
        starts = dropped[np.r_[True, np.diff(dropped) > 1]]
        ends = dropped[np.r_[np.diff(dropped) > 1, True]] + 1
        for a, b in zip(starts, ends):
            if a > 0 and b < blocks and b - a < GATE_MAX_GAP_BLOCKS:
                kept[a:b] = True
    y = x.copy()
    y[~np.repeat(kept, block)[:n]] = 0.0
    fade = max(min(GATE_FADE_SAMPLES, block // 2), 0)
    after_dropped = np.r_[False, ~kept[:-1]]
    before_dropped = np.r_[~kept[1:], False]
    for b in np.flatnonzero(kept & (after_dropped | before_dropped)) if fade else ():
        start = b * block
        k = min(fade, min(block, n - start))
        if after_dropped[b]:
            y[start:start + k] *= (np.arange(1, k + 1, dtype=np.float32) / np.float32(k + 1))
        if before_dropped[b]:
            end = start + min(block, n - start)
            y[end - k:end] *= (np.arange(k, 0, -1, dtype=np.float32) / np.float32(k + 1))
    return y


def normalise(x):
    peak = float(np.max(np.abs(x))) if len(x) else 0.0
    if peak > 0.0:
        x = x * ((1.0 / 1.05) / peak)
    return np.asarray(x, np.float32)


def frame_of(seconds):
    """The frame whose centre (in the runner's input, after the latency) is nearest to a time of the song."""
    return int(round((seconds + LATENCY / RATE) * RATE / HOP - 0.5))


def decode(onset, note, velocity):
    """The note decoder over [88, frames] activations: [(start s, end s, MIDI, velocity, onset value)]
    after the latency shift, in the decoder's order. A note longer than 3 frames that starts in the
    first 4 frames gets the onset value 0.7, as in the program."""
    rows, frames = onset.shape
    if frames < 5 or np.isnan(onset[0, 0]):
        return []
    events = []  # [row, start, length]
    for r in range(rows):
        for f in np.flatnonzero(onset[r] > ONSET_THRESHOLD):
            events.append([r, int(f), 0])
    j = 0
    while j < len(events):
        r, start, _ = events[j]
        a = j + 1
        limit = events[a][1] if a < len(events) and events[a][0] == r else frames
        min_frames = 4 if r <= 16 else 3 if r <= 24 else 0
        k, off = start, 0
        while True:
            stopped = False
            while k < limit:
                if k - start >= min_frames and off >= OFF_FRAME_TOLERANCE + 1:
                    stopped = True
                    break
                off = off + 1 if note[r, k] < FRAME_THRESHOLD else 0
                k += 1
            if stopped:
                end = k
                break
            if off == 0 and limit < frames and a < len(events) and onset[r, limit] < 0.9 * onset[r, start]:
                events[a][2] = 0
                a += 1
                limit = events[a][1] if a < len(events) and events[a][0] == r else frames
                continue
            end = limit - 1
            break
        length = end - start - off
        events[j][2] = max(length, MIN_NOTE_FRAMES) if length > 0 else 0
        j = a
    out = []
    shift = LATENCY / RATE
    for r, start, length in events:
        if length <= 1:
            continue
        k = min(max(start - 1, 0), frames - 3)
        vel = float(velocity[r, k] + velocity[r, k + 1] + velocity[r, k + 2]) * 0.33333334
        begin = np.float32(start * HOP) / np.float32(RATE) + np.float32(TIME_OFFSET)
        finish = np.float32((start + length) * HOP) / np.float32(RATE) + np.float32(TIME_OFFSET)
        probability = 0.7 if start <= 3 and length > 3 else float(onset[r, start])
        out.append((max(float(begin) - shift, 0.0), max(float(finish) - shift, 0.0), r + LOWEST_MIDI, vel,
                    probability))
    return out


def shown(notes, sensitivity):
    """The decoded notes a group with this sensitivity shows: those whose onset value is not below it."""
    return [n for n in notes if not n[4] < sensitivity]
