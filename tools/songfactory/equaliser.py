"""A random smooth equaliser for the trainers' augmentation: a tilt of up to 3 dB per octave and two
broad bumps of up to 6 dB, so that a network does not learn one sound font's timbres."""
import numpy as np


def random_curve_db(octaves, rng):
    """Gains in dB at the given positions (in octaves from the lowest band)."""
    db = rng.uniform(-3.0, 3.0) * (octaves - octaves.mean())
    for _ in range(2):
        db += rng.uniform(-6.0, 6.0) * np.exp(-0.5 * ((octaves - rng.uniform(0.0, octaves[-1])) / rng.uniform(0.3, 1.5)) ** 2)
    return db
