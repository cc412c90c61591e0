"""Chord label forms of the chord training tools: the song factory's Harte labels, the mixture
names of the program's chord models, and the program's own chord label text."""

NOTE_PITCH = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}

# Harte qualities that the models name otherwise.
ALTERED_SEVENTHS = {"7(b9)": "b9", "7(#9)": "#9", "7(#11)": "#11"}

MODEL_NAMES = {"7", "maj/3", "min/5", "dim", "maj/5", "min", "min/b3", "maj", "sus4", "5", "sus2", "maj6", "1",
               "aug", "maj/7", "min7", "maj/2", "min/b7", "min11", "maj7", "maj/b7", "#9", "maj9", "13", "11",
               "min9", "minmaj7", "dim7", "#11", "9", "hdim7", "b9", "maj13", "min13"}


def read_lab(path):
    """The (start, end, label) rows of a .lab file; lines of fewer than three fields are skipped."""
    chords = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 3:
                chords.append((float(parts[0]), float(parts[1]), parts[2]))
    return chords


def root_pitch_class(label):
    """Pitch class of a label's root ("Ab:min" -> 8); None for no chord or an unknown root."""
    root = label.split(":")[0].split("/")[0]
    if not root or root[0] not in NOTE_PITCH:
        return None
    pitch = NOTE_PITCH[root[0]]
    for accidental in root[1:]:
        pitch += {"#": 1, "b": -1}.get(accidental, 0)
    return pitch % 12


def model_name(label):
    """The model mixture a Harte label trains ("Ab:min/b3" -> "min/b3", "C:7(b9)" -> "b9"); None for
    no chord and for qualities the models do not have."""
    if ":" not in label or root_pitch_class(label) is None:
        return None
    quality = label.split(":", 1)[1]
    name = ALTERED_SEVENTHS.get(quality, quality)
    return name if name in MODEL_NAMES else None


def to_harte(label):
    """A Harte label of the program's chord label text ("A:m7" -> "A:min7", "C/3" -> "C:maj/3",
    "C:b9" -> "C:7(b9)", the template classifier's "C:5th" -> "C:5"); "N" stays."""
    if label in ("N", "X", ""):
        return "N"
    root, _, rest = label.partition(":")
    bass = ""
    if "/" in root:
        root, bass = root.split("/", 1)
    elif "/" in rest:
        rest, bass = rest.split("/", 1)
    quality = rest
    if quality == "":
        quality = "maj"
    elif quality == "6":
        quality = "maj6"
    elif quality == "mM7":
        quality = "minmaj7"
    elif quality == "5th":
        quality = "5"
    elif quality.startswith("m") and not quality.startswith("maj") and not quality.startswith("min"):
        quality = "min" + quality[1:]
    for harte, name in ALTERED_SEVENTHS.items():
        if quality == name:
            quality = harte
    return "%s:%s%s" % (root, quality, "/" + bass if bass else "")


def key_to_mir_eval(name):
    """The key step's name ("Eb", "F#m") as mir_eval's "Eb major" / "F# minor"."""
    if name.endswith("m"):
        return "%s minor" % name[:-1]
    return "%s major" % name
