"""Augmentation of front-end frames (log mel magnitudes, [BANDS, frames]) that imitates other drum
kits, other sound fonts and other mixes: the frames are taken back to band magnitudes, changed there
and logged again.

- pitch: a drum stem played by a kit tuned higher or lower (by default up to three semitones either
  way; the bands read at the frequency divided by the shift);
- equalise: a smooth random curve over the bands (shelves and a few peaks, up to about +-10 dB);
- mix: a drum stem against a song's pitched stems at random levels (magnitudes add), brought back to
  the level of a loudness-normalised signal;
- compress: a fast compressor on the frame level;
- noise: a white or pink noise floor;
- lowpass: a lossy coder's cut-off between 4 and 15 kHz.
"""
import numpy as np

import network

FLOOR = 1e-4
# The level (below) of a whole loudness-normalised signal; set by the trainer from its songs.
NORMAL_LEVEL = 1.0
# The lowest and highest tuning of a kit variant, in semitones; set by the trainer.
KIT_TUNING = (-3.0, 3.0)


def _band_centres():
    mel = lambda hz: 2595.0 * np.log10(1.0 + hz / 700.0)
    edges_mel = np.linspace(mel(network.LOW_HZ), mel(network.HIGH_HZ), network.BANDS + 2)
    return edges_mel[1:-1], edges_mel[1] - edges_mel[0]


CENTRES_MEL, MEL_STEP = _band_centres()
CENTRES_HZ = 700.0 * (10.0 ** (CENTRES_MEL / 2595.0) - 1.0)
OCTAVES = np.log2(CENTRES_HZ / 1000.0)


def to_linear(frames):
    return np.maximum(np.exp(frames.astype(np.float32)) - FLOOR, 0.0)


def to_log(linear):
    return np.log(np.maximum(linear, 0.0) + FLOOR).astype(np.float32)


def level(linear):
    """A loudness proxy of band magnitudes: root mean square over frames of each frame's norm."""
    return float(np.sqrt(np.mean(np.sum(linear * linear, axis=0))) + 1e-12)


def pitch(linear, semitones):
    hz = CENTRES_HZ / 2.0 ** (semitones / 12.0)
    source = (2595.0 * np.log10(1.0 + hz / 700.0) - CENTRES_MEL[0]) / MEL_STEP
    source = np.clip(source, 0.0, network.BANDS - 1.0)
    low = np.floor(source).astype(int)
    high = np.minimum(low + 1, network.BANDS - 1)
    t = (source - low)[:, None]
    return linear[low] * (1.0 - t) + linear[high] * t


def eq_curve(rng, strength=1.0):
    """A random gain per band (linear factors)."""
    db = np.zeros(network.BANDS)
    db += rng.uniform(-8, 8) * strength / (1.0 + np.exp(-(OCTAVES - rng.uniform(-2.5, 0.5)) * 3.0))  # high shelf
    db += rng.uniform(-8, 8) * strength / (1.0 + np.exp((OCTAVES - rng.uniform(-4.0, -1.5)) * 3.0))  # low shelf
    for _ in range(rng.integers(0, 4)):
        centre, width = rng.uniform(-4.5, 3.5), rng.uniform(0.3, 1.5)
        db += rng.uniform(-9, 9) * strength * np.exp(-0.5 * ((OCTAVES - centre) / width) ** 2)
    db += rng.uniform(-1.5, 1.5) * strength * OCTAVES / 4.0  # tilt
    return (10.0 ** (db / 20.0)).astype(np.float32)[:, None]


def lowpass(linear, rng):
    cutoff = np.log2(rng.uniform(4000.0, 15000.0) / 1000.0)
    slope = rng.uniform(24.0, 72.0)
    db = -slope * np.maximum(OCTAVES - cutoff, 0.0)
    return linear * (10.0 ** (db / 20.0)).astype(np.float32)[:, None]


def compress(linear, rng):
    frame = np.sqrt(np.sum(linear * linear, axis=0)) + 1e-9
    threshold = np.percentile(frame, rng.uniform(30, 80))
    ratio = rng.uniform(1.5, 6.0)
    gain = np.minimum(1.0, (frame / threshold) ** (1.0 / ratio - 1.0))
    # A release of a few frames: the gain recovers slowly after a loud frame.
    release = rng.uniform(0.5, 0.9)
    smoothed = gain.copy()
    for i in range(1, len(gain)):
        smoothed[i] = min(gain[i], release * smoothed[i - 1] + (1.0 - release) * gain[i])
    out = linear * smoothed[None, :].astype(np.float32)
    return out * (level(linear) / level(out))


def noise(linear, rng):
    shape = np.ones(network.BANDS, np.float32) if rng.random() < 0.5 else (10.0 ** (-3.0 * OCTAVES / 20.0)).astype(np.float32)
    # Band magnitudes of noise grow with the band's width; the mel bands widen with frequency.
    shape = shape * np.sqrt(np.maximum(CENTRES_HZ, 60.0) / 1000.0).astype(np.float32)
    floor = level(linear) * 10.0 ** (rng.uniform(-65.0, -35.0) / 20.0) / np.sqrt(np.sum(shape * shape))
    n = np.abs(rng.normal(1.0, 0.35, linear.shape)).astype(np.float32) * shape[:, None] * floor
    return np.sqrt(linear * linear + n * n)


def drum_variant(linear, rng):
    """A drum stem as another kit could sound: tuned and equalised."""
    if rng.random() < 0.7:
        linear = pitch(linear, rng.uniform(*KIT_TUNING))
    if rng.random() < 0.8:
        linear = linear * eq_curve(rng)
    return linear


def finish(linear, rng):
    """Whole-signal changes that keep the signal's level (the runner normalises it)."""
    before = level(linear)
    if rng.random() < 0.5:
        linear = linear * eq_curve(rng, 0.6)
    if rng.random() < 0.3:
        linear = compress(linear, rng)
    if rng.random() < 0.25:
        linear = lowpass(linear, rng)
    if rng.random() < 0.3:
        linear = noise(linear, rng)
    linear = linear * (before / level(linear) * 10.0 ** (rng.uniform(-2.0, 2.0) / 20.0))
    return to_log(linear)


def mix(drums, pitched, rng):
    """A new mix of one song's drum stem (a kit variant) and pitched stems at random levels. Each
    stem comes as (excerpt frames, level of the whole normalised stem); the result has about the
    level of a normalised signal."""
    frames, whole = drums
    d = to_linear(frames)
    before = level(d)
    d = drum_variant(d, rng)
    gain = 10.0 ** (rng.uniform(-9.0, 6.0) / 20.0)
    d = d * (before / level(d) * gain / whole)
    total, power = d * d, gain * gain
    for frames, whole in pitched:
        if whole < 0.01 * NORMAL_LEVEL or rng.random() < 0.2:  # a silent stem stays out
            continue
        p = to_linear(frames)
        gain = 10.0 ** (rng.uniform(-12.0, 3.0) / 20.0)
        if rng.random() < 0.3:
            before = level(p)
            p = p * eq_curve(rng, 0.5)
            p = p * (before / max(level(p), 1e-12))
        total, power = total + (p * gain / whole) ** 2, power + gain * gain
    # A stem of unit level at the normalised level: the mix of several is brought back to it.
    return finish(np.sqrt(total) * (NORMAL_LEVEL / np.sqrt(power)), rng)


def stem(frames, rng, drums=True):
    """A real mix or stem, changed: a drum stem as another kit, any signal equalised, compressed..."""
    linear = to_linear(frames)
    if drums:
        before = level(linear)
        linear = drum_variant(linear, rng)
        linear = linear * (before / max(level(linear), 1e-12))
    return finish(linear, rng)
