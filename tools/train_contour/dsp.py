"""What the program's pitch-contour runner does around the network, in numpy: the mono 22,050 Hz
signal it hands over (peak 20/21) and the contour decoder with the settings of a new note group
(instrument profile "other": onset 0.6, frame 0.3, velocity cut -2, notes longer than 5 frames)."""
import subprocess

import numpy as np
from scipy.signal import resample_poly

RATE = 22050
HOP = 256
LOWEST_MIDI = 21
FRAME_THRESHOLD = 0.3
MIN_NOTE_FRAMES = 5
ENERGY_TOLERANCE = 11
VELOCITY_CUT = -2.0


def read_mono(path):
    """A 16-bit stereo 44.1 kHz FLAC file as the program reads it: floats in [-1, 1), channels averaged."""
    raw = subprocess.run(["flac", "-s", "-d", "-c", "--force-raw-format", "--endian=little", "--sign=signed", path],
                         check=True, stdout=subprocess.PIPE).stdout
    stereo = np.frombuffer(raw, dtype="<i2").reshape(-1, 2).astype(np.float32) / 32768.0
    return (stereo[:, 0] + stereo[:, 1]) * np.float32(0.5)


def prepare(mono_44100):
    """The runner's input: resampled to 22,050 Hz, largest sample 20/21."""
    x = resample_poly(np.asarray(mono_44100, np.float64), 1, 2) if len(mono_44100) else np.zeros(0)
    return normalise(x)


def normalise(x):
    peak = float(np.max(np.abs(x))) if len(x) else 0.0
    if peak > 0.0:
        x = x * ((1.0 / 1.05) / peak)
    return np.asarray(x, np.float32)


def frame_of(seconds):
    """The frame the decoder gives a time of the song (frame f starts at HOP f / RATE)."""
    return int(round(seconds * RATE / HOP))


_kernel = np.exp(-0.5 * np.arange(-3, 4) ** 2)
_kernel = _kernel / _kernel.sum()


def smooth_rows(o):
    padded = np.concatenate([o[:, 2::-1], o, o[:, :-4:-1]], axis=1) if o.shape[1] >= 3 else o
    if o.shape[1] < 3:
        return o.copy()
    out = np.zeros_like(o)
    for k in range(7):
        out += _kernel[k] * padded[:, k:k + o.shape[1]]
    return out


def decode(onset, note, onset_threshold, frame_threshold=FRAME_THRESHOLD):
    """The contour decoder over [88, frames] activations: [(start s, end s, MIDI, velocity)]."""
    rows, T = onset.shape
    if T < 3:
        return []
    O = smooth_rows(onset.astype(np.float32))
    N = note.astype(np.float32).copy()
    events = []
    for r in range(rows):
        o = O[r]
        cand = np.zeros(T, bool)
        cand[1:T - 1] = o[1:T - 1] >= onset_threshold
        peak = np.zeros(T, bool)
        peak[2:T - 1] = (o[2:T - 1] > o[1:T - 2]) & (o[2:T - 1] >= o[3:T])
        peak[1] = True
        starts = np.flatnonzero(cand & peak)[::-1]
        n = N[r]
        for j in starts:
            quiet, k = 0, j + 1
            while quiet < ENERGY_TOLERANCE and k < T:
                quiet = quiet + 1 if n[k] < frame_threshold else 0
                k += 1
            end = k - quiet
            length = end - j
            if length <= MIN_NOTE_FRAMES:
                continue
            velocity = float(np.mean(n[j:j + min(length, 6)], dtype=np.float64))
            n[j:end] = 0.0
            events.append((HOP * j / RATE, HOP * end / RATE, r + LOWEST_MIDI, velocity))
    if len(events) > 1:
        v = np.array([e[3] for e in events])
        cut = v.mean() + VELOCITY_CUT * v.std(ddof=1)
        events = [e for e in events if not e[3] < cut]
    return events
