"""Chord vocabulary, keys and chord progressions of the song factory.

The chord qualities are the 34 the chord recogniser knows: a quality name, optionally followed by
"/" and the bass as an interval above the root. Each quality has its pitch classes (semitones above
the root), the bass interval, and its name in Harte syntax as written in ".lab" files.
"""

NOTE_NAMES = ["C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"]

# name: (intervals above the root, bass interval, Harte quality as written after "root:")
QUALITIES = {
    "7": ((0, 4, 7, 10), 0, "7"),
    "maj/3": ((0, 4, 7), 4, "maj/3"),
    "min/5": ((0, 3, 7), 7, "min/5"),
    "dim": ((0, 3, 6), 0, "dim"),
    "maj/5": ((0, 4, 7), 7, "maj/5"),
    "min": ((0, 3, 7), 0, "min"),
    "min/b3": ((0, 3, 7), 3, "min/b3"),
    "maj": ((0, 4, 7), 0, "maj"),
    "sus4": ((0, 5, 7), 0, "sus4"),
    "5": ((0, 7), 0, "5"),
    "sus2": ((0, 2, 7), 0, "sus2"),
    "maj6": ((0, 4, 7, 9), 0, "maj6"),
    "1": ((0,), 0, "1"),
    "aug": ((0, 4, 8), 0, "aug"),
    "maj/7": ((0, 4, 7), 11, "maj/7"),
    "min7": ((0, 3, 7, 10), 0, "min7"),
    "maj/2": ((0, 4, 7), 2, "maj/2"),
    "min/b7": ((0, 3, 7), 10, "min/b7"),
    "min11": ((0, 3, 7, 10, 14, 17), 0, "min11"),
    "maj7": ((0, 4, 7, 11), 0, "maj7"),
    "maj/b7": ((0, 4, 7), 10, "maj/b7"),
    "#9": ((0, 4, 7, 10, 15), 0, "7(#9)"),
    "maj9": ((0, 4, 7, 11, 14), 0, "maj9"),
    "13": ((0, 4, 7, 10, 14, 21), 0, "13"),
    "11": ((0, 7, 10, 14, 17), 0, "11"),
    "min9": ((0, 3, 7, 10, 14), 0, "min9"),
    "minmaj7": ((0, 3, 7, 11), 0, "minmaj7"),
    "dim7": ((0, 3, 6, 9), 0, "dim7"),
    "#11": ((0, 4, 7, 10, 18), 0, "7(#11)"),
    "9": ((0, 4, 7, 10, 14), 0, "9"),
    "hdim7": ((0, 3, 6, 10), 0, "hdim7"),
    "b9": ((0, 4, 7, 10, 13), 0, "7(b9)"),
    "maj13": ((0, 4, 7, 11, 14, 21), 0, "maj13"),
    "min13": ((0, 3, 7, 10, 14, 21), 0, "min13"),
}

MAJOR_SCALE = (0, 2, 4, 5, 7, 9, 11)
MINOR_SCALE = (0, 2, 3, 5, 7, 8, 10)

# Diatonic function of each scale degree (0-based) in each mode: "M" major, "m" minor, "d"
# diminished, "D" dominant.
DEGREE_KINDS = {
    "major": ("M", "m", "m", "M", "D", "m", "d"),
    "minor": ("m", "d", "M", "m", "D", "M", "M"),
}

# Qualities a chord of each kind may take, with weights for plain styles and for jazz-like ones.
KIND_QUALITIES = {
    "M": {"maj": (12, 1), "maj7": (1, 4), "maj6": (1, 2), "maj9": (0.3, 2), "maj13": (0.2, 1),
          "sus2": (1, 0.3), "sus4": (1, 0.3), "5": (1, 0), "1": (0.3, 0), "maj/3": (1.5, 0.3),
          "maj/5": (1.2, 0.2), "maj/7": (0.5, 0.2), "maj/2": (0.5, 0.1), "maj/b7": (0.5, 0.2), "aug": (0.3, 0.3)},
    "m": {"min": (12, 1), "min7": (2, 5), "min9": (0.3, 2), "min11": (0.3, 1), "min13": (0.1, 0.8),
          "minmaj7": (0.2, 0.5), "min/b3": (1, 0.2), "min/5": (1, 0.2), "min/b7": (0.8, 0.2), "5": (0.5, 0)},
    "d": {"dim": (5, 1), "hdim7": (1, 5), "dim7": (1, 2)},
    "D": {"maj": (8, 0.3), "7": (4, 5), "9": (0.5, 3), "13": (0.3, 2), "11": (0.3, 1), "#9": (0.3, 1),
          "b9": (0.3, 1.5), "#11": (0.2, 1), "sus4": (1.5, 0.3), "maj/3": (0.5, 0.1), "aug": (0.3, 0.3),
          "maj/b7": (0.3, 0.1), "dim7": (0.2, 0.5)},
}

# Progressions by scale degree (0-based); each entry is one chord of the harmonic rhythm.
PROGRESSIONS = [
    (0, 4, 5, 3), (0, 5, 3, 4), (0, 3, 4, 0), (5, 3, 0, 4), (1, 4, 0, 0), (0, 3, 0, 4),
    (0, 6, 5, 4), (0, 2, 3, 4), (3, 4, 2, 5), (0, 0, 3, 4), (1, 4, 0, 5), (0, 4, 3, 3),
    (5, 4, 3, 4), (0, 3, 5, 4), (0, 1, 2, 3, 4, 4, 0, 0), (0, 5, 1, 4), (0, 3, 1, 4),
]


def key_name(tonic, mode):
    return "%s:%s" % (NOTE_NAMES[tonic % 12], mode)


def chord_label(root, quality):
    return "%s:%s" % (NOTE_NAMES[root % 12], QUALITIES[quality][2])


def chord_pitch_classes(root, quality):
    return [(root + i) % 12 for i in QUALITIES[quality][0]]


def chord_bass(root, quality):
    return (root + QUALITIES[quality][1]) % 12


def choose_quality(rng, kind, jazz, colour):
    """A quality for a chord of the given diatonic kind; `colour` (0..1) raises the rare ones."""
    names = list(KIND_QUALITIES[kind])
    weights = []
    for name in names:
        plain, jazzy = KIND_QUALITIES[kind][name]
        base = jazzy if jazz else plain
        weights.append(base if name in ("maj", "min", "dim", "7") else base * (0.4 + 2.0 * colour))
    total = sum(weights)
    return names[rng.choice(len(names), p=[w / total for w in weights])]


def make_progression(rng, tonic, mode, length, jazz, colour):
    """`length` chords (root pitch class, quality) from a stock progression in the key."""
    degrees = PROGRESSIONS[rng.integers(len(PROGRESSIONS))]
    scale = MAJOR_SCALE if mode == "major" else MINOR_SCALE
    chords = []
    for i in range(length):
        degree = degrees[i % len(degrees)]
        kind = DEGREE_KINDS[mode][degree]
        root = (tonic + scale[degree]) % 12
        if mode == "minor" and degree == 4:
            kind = "D"  # harmonic minor dominant
        chords.append((root, choose_quality(rng, kind, jazz, colour)))
    # Secondary dominants and chromatic colour, now and then.
    if jazz and length >= 2 and rng.random() < 0.5:
        i = int(rng.integers(length - 1))
        target_root = chords[i + 1][0]
        chords[i] = ((target_root + 7) % 12, choose_quality(rng, "D", True, colour))
    return chords
