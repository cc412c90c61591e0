#!/usr/bin/env python3
"""Writes the untrained reference chord models, and holds the image layout that the chord training
(tools/train_chords) and the fuzz seeds share: the feature parameter header and the "GMM" record.
The program embeds the trained image; this one is what the training's evaluation compares it with.

The file has the exact layout and sizes of the trained "ChordModels" image the chord recogniser
expects: version 2, the 192-byte feature-parameter header, then five model sets (one per chroma
sub-band), each a "GMM Models" block of the same 34 mixtures in the same order, every mixture of
140 diagonal Gaussian components over 12-element chroma (127 for "#11"): 4,798,663 bytes.

Nothing is trained. Each mixture is drawn around the chord's pitch-class template rotated to the
root C: the chord tones strong, tensions weaker, a slash chord's bass stronger in the low bands,
the other pitch classes a small noise floor; every component mean is such a template with its
tone levels and floor varied at random, scaled to unit length (the features are L2-normalised),
with small variances. The draws come from Python's Mersenne Twister seeded per band and mixture,
so the file is the same byte for byte on every run and machine.

Usage: make_chord_models.py <output file>
"""
import math
import random
import struct
import sys

TWO_PI = 6.283185307179586
DIMENSION = 12
COMPONENTS = 140
SETS = 5

# Name, chord tones (semitones above the root), tensions, bass interval or None; in stored order.
MODELS = [
    ("7", [0, 4, 7, 10], [], None),
    ("maj/3", [0, 4, 7], [], 4),
    ("min/5", [0, 3, 7], [], 7),
    ("dim", [0, 3, 6], [], None),
    ("maj/5", [0, 4, 7], [], 7),
    ("min", [0, 3, 7], [], None),
    ("min/b3", [0, 3, 7], [], 3),
    ("maj", [0, 4, 7], [], None),
    ("sus4", [0, 5, 7], [], None),
    ("5", [0, 7], [], None),
    ("sus2", [0, 2, 7], [], None),
    ("maj6", [0, 4, 7, 9], [], None),
    ("1", [0], [], None),
    ("aug", [0, 4, 8], [], None),
    ("maj/7", [0, 4, 7], [], 11),
    ("min7", [0, 3, 7, 10], [], None),
    ("maj/2", [0, 4, 7], [], 2),
    ("min/b7", [0, 3, 7], [], 10),
    ("min11", [0, 3, 7, 10], [2, 5], None),
    ("maj7", [0, 4, 7, 11], [], None),
    ("maj/b7", [0, 4, 7], [], 10),
    ("#9", [0, 4, 7, 10], [3], None),
    ("maj9", [0, 4, 7, 11], [2], None),
    ("13", [0, 4, 7, 10], [2, 9], None),
    ("11", [0, 4, 7, 10], [2, 5], None),
    ("min9", [0, 3, 7, 10], [2], None),
    ("minmaj7", [0, 3, 7, 11], [], None),
    ("dim7", [0, 3, 6, 9], [], None),
    ("#11", [0, 4, 7, 10], [2, 6], None),
    ("9", [0, 4, 7, 10], [2], None),
    ("hdim7", [0, 3, 6, 10], [], None),
    ("b9", [0, 4, 7, 10], [1], None),
    ("maj13", [0, 4, 7, 11], [2, 9], None),
    ("min13", [0, 3, 7, 10], [2, 9], None),
]

# How much a slash chord's bass note, or else the root, stands out in each sub-band, lowest first.
BASS_BOOST = [2.0, 1.8, 1.6, 1.5, 1.4]
ROOT_BOOST = [1.4, 1.3, 1.2, 1.15, 1.1]


def note_frequency(midi_note):
    return 440.0 * 2.0 ** ((midi_note - 69) / 12.0)


def header():
    """The feature parameters of the models, in their 192-byte stored layout."""
    h = bytearray(192)
    struct.pack_into("<?", h, 0, True)            # adjustTuning
    struct.pack_into("<ii", h, 4, 11025, 4096)    # tuningSampleRate, tuningFftSize
    struct.pack_into("<dd", h, 16, 100.0, 1600.0)  # tuningMinFreq, tuningMaxFreq
    struct.pack_into("<iii", h, 32, 0, 11025, 1024)  # hppssAlgo, sampleRate, cq_nhop
    struct.pack_into("<ff", h, 44, note_frequency(24), note_frequency(108))  # cq_minFreq C1, cq_maxFreq C8
    struct.pack_into("<iii", h, 52, 60, 1000, 2)  # cq_bpo, cq_gamma, reservedInt
    struct.pack_into("<??", h, 64, False, False)  # subMeanStdDevFromBG, subtractBG
    struct.pack_into("<i", h, 68, 1)              # numOutsideBinsToIgnore
    struct.pack_into("<f", h, 72, 0.0001)         # subtractBgMinThreshold
    struct.pack_into("<ii", h, 76, 2, SETS)       # chromaNormalize L2, numSubBands
    struct.pack_into("<10d", h, 88, 0.8, 1.0, 1.2, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.0)  # bandScoreWeights
    struct.pack_into("<????", h, 168, False, True, False, True)  # useBassBand, applyGaussianFilterChroma,
                                                                  # beatsync, beatsyncUseAverage
    struct.pack_into("<i", h, 172, 0)             # beatsyncDoubleBpmIfLessThan
    struct.pack_into("<f", h, 176, 1.0)           # beatsync_neighborhood
    struct.pack_into("<?????", h, 180, False, False, True, False, False)  # verbose, showPlots, writeFeatures,
                                                                          # useBPConstQ, useDnnConstQ
    return bytes(h)


def normal(rng):
    """A standard normal deviate by the Box-Muller transform, from two uniform draws."""
    u = 1.0 - rng.random()
    v = rng.random()
    return math.sqrt(-2.0 * math.log(u)) * math.cos(TWO_PI * v)


def template(tones, tensions, bass, band):
    levels = [0.0] * DIMENSION
    for t in tones:
        levels[t % 12] = 1.0
    for t in tensions:
        levels[t % 12] = max(levels[t % 12], 0.55)
    if bass is not None:
        levels[bass % 12] = max(levels[bass % 12], 1.0) * BASS_BOOST[band]
    else:
        levels[0] *= ROOT_BOOST[band]
    return levels


def mixture(name, tones, tensions, bass, band, rng):
    count = 127 if name == "#11" else COMPONENTS
    base = template(tones, tensions, bass, band)

    raw_weights = [0.5 + rng.random() for _ in range(count)]
    total = sum(raw_weights)
    weights = [w / total for w in raw_weights]

    components = []
    for _ in range(count):
        floor = 0.02 + 0.12 * rng.random()
        mean = []
        for level in base:
            if level > 0.0:
                mean.append(max(level * (1.0 + 0.15 * normal(rng)), 0.1))
            else:
                mean.append(floor * rng.random())
        norm = math.sqrt(sum(m * m for m in mean))
        mean = [m / norm for m in mean]
        spread = 0.04 + 0.06 * rng.random()
        variance = [(spread * (0.6 + 0.8 * rng.random())) ** 2 for _ in range(DIMENSION)]
        components.append((mean, variance))
    return weights, components


def record(name, weights, components):
    out = bytearray(b"GMM\0")
    out += name.encode("ascii")[:15].ljust(15, b"\0")
    out += struct.pack("<hh", len(weights), 1)
    out += struct.pack("<%dd" % len(weights), *weights)
    for mean, variance in components:
        out += struct.pack("<h", len(mean))
        out += struct.pack("<%dd" % len(mean), *mean)
        out += struct.pack("<%dd" % len(variance), *variance)
    return bytes(out)


def build():
    out = bytearray(b"ChordModels\0")
    out += struct.pack("<hh", 2, 192)
    out += header()
    for band in range(SETS):
        out += b"GMM Models\0" + struct.pack("<hh", 1, len(MODELS))
        for index, (name, tones, tensions, bass) in enumerate(MODELS):
            rng = random.Random(1000 * (band + 1) + index)
            weights, components = mixture(name, tones, tensions, bass, band, rng)
            out += record(name, weights, components)
    return bytes(out)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    image = build()
    assert len(image) == 4798663, len(image)
    with open(sys.argv[1], "wb") as f:
        f.write(image)


if __name__ == "__main__":
    main()
