"""What the program's drum runner does around the network, in numpy: the mono mix of a decoded file,
the level gate and the loudness normalisation before inference, the decoder's peak picking of one
class, and the 30 ms onset matching of the scorer."""
import importlib.machinery
import os
import subprocess
import types

import mir_eval
import numpy as np
from scipy.ndimage import maximum_filter1d

RATE = 44100
HOP = 512
# Per class: peak half-width and suppression window in frames (the decoder's class table).
HALF_WIDTH = (2, 1, 1, 1, 2, 1, 1, 1, 2)
SUPPRESSION = (0, 4, 4, 6, 0, 4, 4, 4, 4)
SNARE = 1
TOLERANCE = 0.03


def read_mono(path):
    """A 16-bit stereo FLAC file as the program reads it: floats in [-1, 1), channels averaged."""
    raw = subprocess.run(["flac", "-s", "-d", "-c", "--force-raw-format", "--endian=little", "--sign=signed", path],
                         check=True, stdout=subprocess.PIPE).stdout
    stereo = np.frombuffer(raw, dtype="<i2").reshape(-1, 2).astype(np.float32) / 32768.0
    return (stereo[:, 0] + stereo[:, 1]) * np.float32(0.5)


def note_tool_module(name):
    """A module of the note trainer's folder (tools/train_notes/<name>.py), loaded from its file: both
    trainers name their numpy copy of the runner dsp, so it cannot simply be imported."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "train_notes", name + ".py")
    loader = importlib.machinery.SourceFileLoader("note_" + name, path)
    module = types.ModuleType(loader.name)
    module.__file__ = path
    loader.exec_module(module)
    return module


# The program's block level gate, in numpy.
_level_gate = note_tool_module("dsp").level_gate


def prepare(samples, gated=False):
    """The runner's input: (gated=True) blocks of one frame that stay below a thousandth of the
    signal's peak silenced by the level gate, as the drum transcription does, then the loudness
    normalised."""
    x = np.asarray(samples, np.float32)
    if gated and x.size:
        x = _level_gate(x, block=HOP, threshold=float(np.float32(0.001) * np.max(np.abs(x))))
    return normalise_loudness(x)


def normalise_loudness(samples):
    """Brings the mean level of the active 0.1 s blocks to -27 dB; a boost never lifts the peak above -1 dB."""
    x = np.asarray(samples, np.float64)
    if not x.size:
        return samples.astype(np.float32)
    blocks = [x[i:i + 4410] for i in range(0, len(x), 4410)]
    squares = np.array([np.mean(b * b) for b in blocks])
    active = squares[np.sqrt(squares) >= 0.001]
    peak = float(np.max(np.abs(x)))
    if not active.size:
        return x.astype(np.float32)
    gain = -27.0 - 20.0 * np.log10(np.sqrt(np.mean(active)))
    if gain > 0 and peak > 0:
        gain = min(gain, max(-1.0 - 20.0 * np.log10(peak), 0.0))
    return (x * 10.0 ** (gain * 0.05)).astype(np.float32)


def pick_peaks(row, threshold, half_width):
    row = np.asarray(row)
    local = maximum_filter1d(row, 2 * half_width + 1, mode="nearest")
    candidates = np.flatnonzero((row >= threshold) & (row == local)).tolist()
    peaks, run = [], []
    for i in candidates + [None]:
        if run and (i is None or i != run[-1] + 1):
            top = max(row[j] for j in run)
            equal = [j for j in run if row[j] == top]
            peaks.append(equal[len(equal) // 2])
            run = []
        if i is not None:
            run.append(i)
    return peaks


def decode_class(row, c, threshold, velocity=None):
    """Hit times (s) of class c from its onset row, as the decoder picks them (no hi-hat rule). Given
    the class's velocity row, a snare hit of MIDI velocity 21 or less is dropped unless its onset
    probability is at least 0.95, as the decoder drops ghost notes."""
    peaks = pick_peaks(row, threshold, HALF_WIDTH[c])
    window = SUPPRESSION[c]
    if window > 0:
        marked = np.zeros(len(row), bool)
        kept = []
        for f in sorted(peaks, key=lambda f: (-row[f], f)):
            if marked[f]:
                continue
            kept.append(f)
            marked[max(f - (window - 1), 0):min(f + window, len(row))] = True
        peaks = sorted(kept)
    if velocity is not None and c == SNARE:
        peaks = [f for f in peaks if np.floor(127.0 * velocity[f] + 0.5) > 21 or row[f] >= 0.95]
    return [f * HOP / RATE for f in peaks]


def f_measure(reference, estimate):
    """(true positives, false positives, false negatives) within 30 ms."""
    reference, estimate = np.asarray(reference, float), np.asarray(estimate, float)
    if not reference.size or not estimate.size:
        return 0, len(estimate), len(reference)
    matched = len(mir_eval.util.match_events(reference, estimate, TOLERANCE))
    return matched, len(estimate) - matched, len(reference) - matched
