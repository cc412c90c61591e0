"""A guitar amplifier in numpy, for the distorted guitar note network: a clean guitar stem (mono,
44.1 kHz) heard through an input filter, a driven clipping stage (run at twice the rate, so that
its harmonics above the band do not fold back) and a loudspeaker cabinet, each drawn from ranges
at random.

The training amps clip softly (`soft`, `asymmetric`, `two-stage`); the held-out amps clip in
other ways (`hard`, `fuzz`), so that a network judged on them has not heard its clipper.
"""
import hashlib

import numpy as np
from scipy.signal import butter, resample_poly, sosfilt

RATE = 44100
TRAINING_STYLES = ("soft", "asymmetric", "two-stage")
HELD_OUT_STYLES = ("hard", "fuzz")


def peaking(frequency, gain_db, q, rate=RATE):
    """One peaking equaliser section (RBJ's cookbook biquad) as second-order sections."""
    a = 10.0 ** (gain_db / 40.0)
    w = 2.0 * np.pi * frequency / rate
    alpha = np.sin(w) / (2.0 * q)
    b = np.array([1.0 + alpha * a, -2.0 * np.cos(w), 1.0 - alpha * a])
    den = np.array([1.0 + alpha / a, -2.0 * np.cos(w), 1.0 - alpha / a])
    return np.concatenate([b / den[0], den / den[0]])[None, :]


def clip(x, style, drive, rng_values):
    bias, second = rng_values
    y = x * drive
    if style == "soft":
        return np.tanh(y)
    if style == "asymmetric":
        return np.tanh(y + bias) - np.tanh(bias)
    if style == "two-stage":
        return np.tanh(second * np.tanh(y) + 0.5 * bias) - np.tanh(0.5 * bias)
    if style == "hard":
        return np.clip(y + 0.5 * bias, -1.0, 1.0) - np.clip(0.5 * bias, -1.0, 1.0)
    if style == "fuzz":
        # A rectifying fuzz: the negative half folded up by a share, then squared off.
        folded = np.where(y < 0.0, -bias * y, y)
        return np.sign(folded) * (1.0 - np.exp(-np.abs(folded) * second))
    raise ValueError("unknown clipping style %r" % style)


def distorted(mono, rng, styles=TRAINING_STYLES):
    """The signal through an amp drawn from rng: a clipping style among styles, 6 to 30 dB of drive.
    The result has the input's RMS level; silence stays silence."""
    x = np.asarray(mono, np.float64)
    rms = float(np.sqrt(np.mean(x * x))) if len(x) else 0.0
    if rms <= 1e-9:
        return np.zeros(len(x), np.float32)
    style = styles[int(rng.integers(len(styles)))]
    high_pass = rng.uniform(60.0, 180.0)
    boost = peaking(rng.uniform(500.0, 1500.0), rng.uniform(0.0, 10.0), rng.uniform(0.5, 1.5))
    drive = 10.0 ** (rng.uniform(6.0, 30.0) / 20.0)
    values = (rng.uniform(0.1, 0.5), rng.uniform(1.5, 4.0))
    cabinet_low = rng.uniform(2500.0, 6000.0)
    presence = peaking(rng.uniform(1800.0, 4000.0), rng.uniform(-4.0, 6.0), rng.uniform(0.7, 2.0))

    x = sosfilt(butter(2, high_pass, "highpass", fs=RATE, output="sos"), x)
    x = sosfilt(boost, x)
    x = x / (np.max(np.abs(x)) + 1e-12)
    y = resample_poly(clip(resample_poly(x, 2, 1), style, drive, values), 1, 2)
    y = sosfilt(butter(4, cabinet_low, "lowpass", fs=RATE, output="sos"), y)
    y = sosfilt(butter(1, 80.0, "highpass", fs=RATE, output="sos"), y)
    y = sosfilt(presence, y)
    out_rms = float(np.sqrt(np.mean(y * y)))
    return (y * (rms / max(out_rms, 1e-12))).astype(np.float32)


def seed_of(name):
    """A stable seed for a file name, so that a stem is distorted the same way every time."""
    return int.from_bytes(hashlib.sha256(name.encode("utf-8")).digest()[:8], "little")
