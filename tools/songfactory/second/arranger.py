"""The second arranger: songs made another way than the song factory's own arrangement, for
evaluation only. A seed gives a style, a feel (straight, swung, shuffled, compound, triplet,
half-time, double-time or odd groupings), a form, a band (or one instrument, or strings alone) and a
tempo map (steady, drifting, a rubato intro, fermatas, a closing ritardando); the parts are played
from this module's own rhythm patterns and voicings.

Time is counted in labelled beats (a float: beat 12.5 is halfway through beat 12); every labelled
beat has its own length in whole microseconds, so the MIDI file's tempo map (one quarter note per
labelled beat) and the beat labels are one and the same time line. Events are played on whole
milliseconds.
"""
import math

import numpy as np

# Chord qualities: intervals above the root and the quality as written in ".lab" files.
QUALITIES = {
    "maj": ((0, 4, 7), "maj"), "min": ((0, 3, 7), "min"), "7": ((0, 4, 7, 10), "7"),
    "maj7": ((0, 4, 7, 11), "maj7"), "min7": ((0, 3, 7, 10), "min7"), "sus4": ((0, 5, 7), "sus4"),
    "6": ((0, 4, 7, 9), "maj6"), "9": ((0, 4, 7, 10, 14), "9"), "min9": ((0, 3, 7, 10, 14), "min9"),
    "hdim7": ((0, 3, 6, 10), "hdim7"), "add9": ((0, 4, 7, 14), "maj(9)"),
}
NAMES = ["C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"]

# Progressions as (semitones above the tonic, quality), one chord per bar unless the form says
# otherwise; "major" or "minor" is the key's mode.
PROGRESSIONS = {
    "blues": ("major", [(0, "7"), (5, "7"), (0, "7"), (0, "7"), (5, "7"), (5, "7"), (0, "7"), (0, "7"),
                        (7, "7"), (5, "7"), (0, "7"), (7, "7")]),
    "minor blues": ("minor", [(0, "min7"), (0, "min7"), (0, "min7"), (0, "min7"), (5, "min7"), (5, "min7"),
                              (0, "min7"), (0, "min7"), (8, "7"), (7, "7"), (0, "min7"), (7, "7")]),
    "one-four": ("major", [(0, "maj"), (5, "maj"), (0, "maj"), (7, "maj")]),
    "reggae minor": ("minor", [(0, "min"), (10, "maj"), (8, "maj"), (10, "maj")]),
    "ska": ("major", [(0, "maj"), (9, "min"), (5, "maj"), (7, "7")]),
    "ballad": ("major", [(0, "add9"), (7, "maj"), (9, "min7"), (5, "maj7")]),
    "ballad minor": ("minor", [(0, "min9"), (8, "maj7"), (3, "maj"), (10, "sus4")]),
    "bossa": ("major", [(2, "min7"), (7, "9"), (0, "maj7"), (9, "7")]),
    "modal": ("minor", [(0, "min7"), (5, "7")]),
    "andalusian": ("minor", [(0, "min"), (10, "maj"), (8, "maj"), (7, "7")]),
    "folk": ("major", [(0, "maj"), (0, "maj"), (5, "maj"), (7, "maj"), (9, "min"), (5, "maj"), (7, "sus4"),
                       (7, "maj")]),
    "gospel": ("major", [(0, "maj"), (4, "7"), (9, "min7"), (5, "6"), (0, "maj"), (7, "7")]),
    "jazz": ("major", [(0, "maj7"), (9, "7"), (2, "min7"), (7, "7"), (4, "min7"), (9, "7"), (2, "min7"),
                       (7, "7")]),
    "minor jazz": ("minor", [(0, "min7"), (0, "min7"), (2, "hdim7"), (7, "7")]),
}

# Styles of the second family: metre (beats per bar and the labelled beat's note value), its
# grouping, the beat's subdivision (2 straight or swung, 3 triplets or compound, 4 sixteenths),
# the swing (where the second of two subdivisions falls in the beat), tempo range of the labelled
# beat, the drum feel, bass and comping patterns, progressions and forms, and the band.
STYLES = {
    "shuffle": dict(metre=("4/4", 4, 4), sub=2, swing=(0.64, 0.69), bpm=(70, 150), drums="shuffle",
                    bass=("boogie", "walk"), comp=("shuffle comp", "spread hold", "triplet chords"),
                    progressions=("blues", "minor blues"), forms=("blues",), drumless=0.25),
    "swing": dict(metre=("4/4", 4, 4), sub=2, swing=(0.58, 0.67), bpm=(90, 215), drums="swing",
                  bass=("walk",), comp=("charleston", "spread hold", "shells"), progressions=("jazz", "minor jazz"),
                  forms=("aaba",), drumless=0.3),
    "reggae": dict(metre=("4/4", 4, 4), sub=2, swing=(0.5, 0.58), bpm=(62, 90), drums="one drop",
                   bass=("reggae",), comp=("skank", "double skank"), progressions=("reggae minor", "one-four"),
                   forms=("verse chorus", "vamp"), drumless=0.1),
    "ska": dict(metre=("4/4", 4, 4), sub=2, swing=(0.5, 0.55), bpm=(150, 215), drums="ska", bass=("walk", "octaves"),
                comp=("upstrokes",), progressions=("ska", "one-four"), forms=("verse chorus",), drumless=0.05),
    "compound 6/8": dict(metre=("6/8", 2, 8), sub=3, swing=None, bpm=(55, 110), drums="compound",
                         bass=("compound",), comp=("compound arpeggio", "spread hold", "fingerpick"),
                         progressions=("ballad", "andalusian", "folk", "ballad minor"), forms=("verse chorus", "rondo"),
                         drumless=0.4),
    "12/8 blues": dict(metre=("12/8", 4, 8), sub=3, swing=None, bpm=(55, 90), drums="compound",
                       bass=("compound", "walk"), comp=("triplet chords", "compound arpeggio"),
                       progressions=("blues", "gospel", "minor blues"), forms=("blues", "verse chorus"), drumless=0.3),
    "triplet pop": dict(metre=("4/4", 4, 4), sub=3, swing=None, bpm=(60, 110), drums="triplet",
                        bass=("push", "roots"), comp=("triplet chords", "compound arpeggio"),
                        progressions=("ballad", "gospel", "one-four"), forms=("verse chorus",), drumless=0.25),
    "half-time": dict(metre=("4/4", 4, 4), sub=4, swing=None, bpm=(120, 190), drums="half time",
                      bass=("push", "octaves"), comp=("stabs", "spread hold"), progressions=("modal", "one-four",
                                                                                             "andalusian"),
                      forms=("verse chorus",), drumless=0.0),
    "double-time": dict(metre=("4/4", 4, 4), sub=4, swing=None, bpm=(55, 85), drums="double time",
                        bass=("roots", "push"), comp=("spread hold", "arpeggio16"), progressions=("ballad", "ballad minor"),
                        forms=("verse chorus",), drumless=0.0),
    "funk push": dict(metre=("4/4", 4, 4), sub=4, swing=(0.5, 0.56), bpm=(80, 120), drums="funk",
                      bass=("syncopated",), comp=("stabs", "skank"), progressions=("modal", "gospel"),
                      forms=("vamp", "verse chorus"), drumless=0.1),
    "bossa": dict(metre=("4/4", 4, 4), sub=2, swing=None, bpm=(110, 150), drums="bossa", bass=("bossa",),
                  comp=("bossa comp", "fingerpick"), progressions=("bossa",), forms=("aaba",), drumless=0.3),
    "odd 5/4": dict(metre=("5/4", 5, 4), sub=2, swing=None, bpm=(90, 170), drums="odd", bass=("odd",),
                    comp=("odd comp", "spread hold", "arpeggio"), progressions=("modal", "minor jazz", "andalusian"),
                    forms=("vamp", "rondo"), drumless=0.25),
    "odd 7/8": dict(metre=("7/8", 7, 8), sub=1, swing=None, bpm=(150, 215), drums="odd", bass=("odd",),
                    comp=("odd comp", "arpeggio"), progressions=("modal", "andalusian", "reggae minor"),
                    forms=("vamp", "rondo"), drumless=0.25),
    "ballad": dict(metre=("4/4", 4, 4), sub=2, swing=None, bpm=(55, 80), drums="ballad",
                   bass=("roots",), comp=("arpeggio", "spread hold", "fingerpick"), progressions=("ballad", "ballad minor",
                                                                                            "gospel"),
                   forms=("verse chorus", "aaba"), drumless=0.6),
    "waltz 3/4": dict(metre=("3/4", 3, 4), sub=2, swing=None, bpm=(85, 200), drums="waltz", bass=("roots",),
                      comp=("waltz comp", "arpeggio"), progressions=("folk", "jazz", "andalusian"), forms=("aaba", "rondo"),
                      drumless=0.4),
}
STYLE_WEIGHTS = {"shuffle": 1.2, "swing": 1.0, "reggae": 1.0, "ska": 0.8, "compound 6/8": 1.2, "12/8 blues": 1.0,
                 "triplet pop": 1.0, "half-time": 0.9, "double-time": 0.8, "funk push": 0.9, "bossa": 0.8,
                 "odd 5/4": 0.8, "odd 7/8": 0.8, "ballad": 1.0, "waltz 3/4": 0.8}

# Drumless line-ups: one instrument alone or strings alone, with the General MIDI programs to draw from.
ALONE = {"piano": (0, 1, 2, 4), "guitar": (24, 25, 26), "strings": (40, 41, 42, 48, 49, 45), "organ": (16, 19)}
BAND_PROGRAMS = {
    "bass": (32, 33, 34, 35, 36, 38, 43),
    "keys": (0, 1, 2, 4, 5, 16, 17, 7),
    "guitar": (24, 25, 26, 27, 28),
    "strings": (48, 49, 40, 42, 50),
    "horns": (61, 56, 57, 65, 66),
    "lead": (52, 53, 56, 65, 66, 71, 73, 22, 40, 68, 11),
}
KITS = (0, 8, 16, 24, 25, 32, 40)

# MIDI channels of the parts; channel 9 is the drum kit.
CH = {"bass": 0, "keys": 1, "guitar": 2, "strings": 3, "horns": 4, "lead": 5, "alone": 6, "alone bass": 7,
      "drums": 9, "percussion": 10}
TICKS = 480


class Part:
    """The notes of the song as (start beat, length in beats, pitch, velocity, channel)."""

    def __init__(self):
        self.notes = []

    def add(self, start, length, pitch, velocity, channel):
        self.notes.append((float(start), max(float(length), 0.02), int(pitch), int(np.clip(velocity, 1, 127)), channel))


class SecondSong:
    def __init__(self, seed, min_seconds=45.0, max_seconds=100.0):
        self.seed = int(seed)
        rng = self.rng = np.random.default_rng([self.seed, 0x5EC0D])
        names = list(STYLES)
        weights = np.array([STYLE_WEIGHTS[n] for n in names])
        self.style = names[rng.choice(len(names), p=weights / weights.sum())]
        st = self.profile = STYLES[self.style]
        self.metre, self.beats_per_bar, self.beat_unit = st["metre"]
        self.grouping = {"7/8": (2, 2, 3), "5/4": (3, 2) if rng.random() < 0.6 else (2, 3)}.get(self.metre)
        self.sub = st["sub"]
        self.swing = float(rng.uniform(*st["swing"])) if st["swing"] else 0.5
        self.bpm = float(rng.uniform(*st["bpm"]))
        self.target_seconds = float(rng.uniform(min_seconds, max_seconds))
        self.tonic = int(rng.integers(12))
        progression = str(rng.choice(st["progressions"]))
        self.mode, self.progression = PROGRESSIONS[progression]
        self.progression_name = progression

        # The band: drumless line-ups or a band with drums.
        self.drumless = rng.random() < st["drumless"]
        if self.drumless:
            kind = str(rng.choice(("piano", "piano", "guitar", "strings", "piano+strings", "organ")))
            self.lineup = kind.split("+")
        else:
            self.lineup = ["drums", "bass"] + [p for p, chance in (("keys", 0.7), ("guitar", 0.55), ("strings", 0.3),
                                                                   ("horns", 0.2)) if rng.random() < chance]
            if not any(p in self.lineup for p in ("keys", "guitar", "strings")):
                self.lineup.append(str(rng.choice(("keys", "guitar"))))
            if rng.random() < 0.6:
                self.lineup.append("lead")
            if rng.random() < 0.3 and self.style in ("reggae", "bossa", "funk push", "compound 6/8", "odd 7/8"):
                self.lineup.append("percussion")
        self.programs = {}
        for part in self.lineup:
            if part in ALONE and self.drumless:
                self.programs[part] = int(rng.choice(ALONE[part]))
            elif part in BAND_PROGRAMS:
                self.programs[part] = int(rng.choice(BAND_PROGRAMS[part]))
        if "drums" in self.lineup:
            self.programs["kit"] = int(rng.choice(KITS if self.style not in ("swing", "bossa") else (32, 40, 0)))
        self.comp = str(rng.choice(st["comp"]))
        self.bass_style = str(rng.choice(st["bass"]))
        self.voicing = str(rng.choice(("spread", "spread", "drop2", "open fifths")))
        self.timing = {p: float(rng.uniform(0.0, 0.012)) for p in self.lineup}  # seconds of spread
        self.lag = {p: float(rng.uniform(-0.006, 0.012)) for p in self.lineup}  # laid back or ahead
        self._form()
        self._tempo_map()
        self.parts = Part()
        self.expression = []  # (beat, level 0..127) of every channel: the quiet passages
        self._play()

    # -------------------------------------------------------------------------------- form
    def _form(self):
        rng = self.rng
        form = str(rng.choice(self.profile["forms"]))
        prog = len(self.progression)
        bar_seconds = 60.0 / self.bpm * self.beats_per_bar
        if form == "blues":
            body = [("Head", 12)]
            repeat = [("Chorus", 12)]
        elif form == "aaba":
            body = [("A", 8), ("A", 8), ("B", 8), ("A", 8)]
            repeat = [("Solo", 8), ("A", 8)]
        elif form == "rondo":
            body = [("A", 8), ("B", 8), ("A", 8), ("C", 8)]
            repeat = [("A", 8), ("B", 8)]
        elif form == "vamp":
            body = [("A", 8), ("B", 8)]
            repeat = [("A", 8), ("Break", 4), ("B", 8)]
        else:
            body = [("Verse", 8), ("Chorus", 8)]
            repeat = [("Verse", 8), ("Chorus", 8), ("Bridge", 4), ("Chorus", 8)]
        sections = []
        if rng.random() < 0.75:
            sections.append(("Intro", int(rng.choice((2, 4)))))
        sections += body
        i = 0
        while sum(b for _, b in sections) * bar_seconds < self.target_seconds - 2 * bar_seconds and i < 12:
            sections.append(repeat[i % len(repeat)])
            i += 1
        while len(sections) > 2 and sum(b for _, b in sections) * bar_seconds > self.target_seconds + 4 * bar_seconds:
            sections.pop()
        sections.append(("Outro", int(rng.choice((1, 2, 4)))))
        # Quiet passages: a break, bridge or intro played 20 to 40 dB down, now and then.
        quiet_names = {"Break", "Bridge", "Intro", "B", "Solo"}
        self.sections = []
        for name, bars in sections:
            quiet = 0.0
            if name in quiet_names and rng.random() < 0.35:
                quiet = float(rng.uniform(-40.0, -20.0))
            drums = "drums" in self.lineup and not (name == "Intro" and rng.random() < 0.5) and not (quiet < -30)
            self.sections.append(dict(name=name, bars=bars, quiet=quiet, drums=drums))
        self.pickup = 1 if rng.random() < 0.2 and self.beats_per_bar >= 3 else 0
        self.progression_bars = prog

    def _tempo_map(self):
        rng = self.rng
        bpb = self.beats_per_bar
        self.total_bars = sum(s["bars"] for s in self.sections)
        self.preroll = float(rng.uniform(0.2, 2.0))
        self.first_downbeat = self.pickup  # labelled beat index of bar 1's downbeat
        self.last_downbeat = self.pickup + self.total_bars * bpb
        n = self.last_downbeat + 1  # beats up to the final downbeat
        factor = np.ones(n + bpb + 4)
        kinds = []
        if rng.random() < 0.35:  # a band that drifts: a slow wander of a few per cent
            walk = np.cumsum(rng.normal(0.0, 0.004, len(factor)))
            factor *= 1.0 + np.clip(walk - walk.mean(), -0.05, 0.05)
            kinds.append("drift")
        intro_bars = self.sections[0]["bars"] if self.sections[0]["name"] == "Intro" else 0
        if intro_bars and (self.drumless or not self.sections[0]["drums"]) and rng.random() < 0.5:
            end = self.pickup + intro_bars * bpb
            free = np.exp(np.cumsum(rng.normal(0.0, 0.06, end)))
            factor[:end] *= np.clip(free / free[-1], 0.75, 1.3)  # a rubato intro that settles into the tempo
            kinds.append("rubato intro")
        held = np.zeros(len(factor), dtype=bool)
        if rng.random() < 0.25:
            beat = self.pickup
            for s in self.sections[:-1]:
                beat += s["bars"] * bpb
                if rng.random() < 0.25:
                    factor[beat - 1] /= rng.uniform(1.8, 3.0)  # a fermata on the last beat of a section
                    held[beat - 1] = True
                    if "fermata" not in kinds:
                        kinds.append("fermata")
        if rng.random() < 0.55:
            span = int(rng.integers(1, 4)) * bpb
            depth = rng.uniform(0.55, 0.8)
            start = self.last_downbeat - span
            factor[start:self.last_downbeat] *= np.linspace(1.0, depth, span)
            kinds.append("ritardando")
        factor[self.last_downbeat:] = factor[self.last_downbeat - 1]  # the final chord rings at the last tempo
        self.tempo_kinds = kinds or ["steady"]
        bpm = self.bpm * factor
        # A fermata may hold a beat far longer; everything else keeps to the tracker's range.
        bpm = np.where(held, bpm, np.clip(bpm, 55.0, 215.0))
        self.beat_us = np.round(60e6 / bpm).astype(np.int64)
        # The silence before the first beat is a whole number of microseconds too: the MIDI file's
        # tempo map gives it as a beat of its own before the labelled ones.
        self.preroll_us = int(round(self.preroll * 1e6))
        self.beat_times = (self.preroll_us + np.concatenate(([0], np.cumsum(self.beat_us)))) / 1e6
        self.final_hold = float(rng.uniform(1.5, 3.5))

    def seconds(self, beat):
        """The time of a (fractional) labelled beat."""
        beat = max(0.0, float(beat))
        k = min(int(math.floor(beat)), len(self.beat_us) - 1)
        return float(self.beat_times[k] + (beat - k) * self.beat_us[k] / 1e6)

    # -------------------------------------------------------------------------------- playing
    def pos(self, bar, beat, step=0, steps=None):
        """The labelled beat of a step of a beat of a bar: steps of the beat's subdivision, the second of
        two swung."""
        steps = steps or self.sub
        base = self.pickup + bar * self.beats_per_bar + beat
        if steps == 2:
            return base + (self.swing if step == 1 else 0.0)
        if steps == 4 and self.swing > 0.5:
            return base + (0.0, self.swing / 2, 0.5, 0.5 + (self.swing - 0.5))[step]
        return base + step / steps

    def chord_of(self, bar, section):
        prog = self.progression
        if section["name"] == "Outro" or section is self.sections[-1]:
            return prog[0]
        return prog[self.bar_in_form[bar] % len(prog)]

    def pitches(self, bar, section):
        interval, quality = self.chord_of(bar, section)
        root = (self.tonic + interval) % 12
        return root, [(root + i) % 12 for i in QUALITIES[quality][0]]

    def voicing_of(self, root, pcs, low=40, high=84):
        """An open voicing across octaves: spread (root low, then fifth, tenth and the rest upwards at
        least a fourth apart), drop 2, or open fifths."""
        if self.voicing == "open fifths":
            r = low + (root - low) % 12
            return [r, r + 7, r + 16 if (root + 4) % 12 in pcs else r + 15, r + 19]
        if self.voicing == "drop2":
            top = 60 + (pcs[-1] - 60) % 12
            close = sorted({top - (top - pc) % 12 for pc in pcs})[-4:]
            if len(close) >= 3:
                close[-2] -= 12
            return sorted(close)
        order = [pcs[0]] + ([pcs[2]] if len(pcs) > 2 else []) + [pcs[1]] + list(pcs[3:])
        out = [low + (order[0] - low) % 12]
        for pc in order[1:]:
            p = out[-1] + 1 + (pc - out[-1] - 1) % 12
            if p - out[-1] < 5:
                p += 12
            if p <= high:
                out.append(p)
        return out

    def _play(self):
        rng = self.rng
        bpb = self.beats_per_bar
        bar = 0
        self.bar_in_form = []
        self.bar_sections = []
        for section in self.sections:
            for b in range(section["bars"]):
                self.bar_in_form.append(b)
                self.bar_sections.append(section)
        # Quiet passages through the channels' expression, every channel alike.
        for section_index, section in enumerate(self.sections):
            first = sum(s["bars"] for s in self.sections[:section_index])
            level = int(round(127 * 10 ** (section["quiet"] / 40.0))) if section["quiet"] else 127
            self.expression.append((self.pickup + first * bpb, level))
        self.velocity_scale = 1.0
        if self.pickup:
            self._pickup()
        for bar in range(self.total_bars):
            section = self.bar_sections[bar]
            in_section = self.bar_in_form[bar]
            last_of_section = in_section == section["bars"] - 1
            root, pcs = self.pitches(bar, section)
            next_section = self.bar_sections[bar + 1] if bar + 1 < self.total_bars else None
            push = (last_of_section or in_section % 4 == 3) and next_section is not None and rng.random() < 0.3 and self.sub != 1
            for part in self.lineup:
                if part == "drums":
                    if section["drums"]:
                        self._drums(bar, section, last_of_section and next_section is not None, push)
                elif part == "bass":
                    self._bass(bar, root, pcs, section, push)
                elif part == "lead":
                    if section["name"] not in ("Intro", "Outro", "Break") and not section["quiet"]:
                        self._lead(bar, root, pcs)
                elif part == "percussion":
                    if section["drums"]:
                        self._percussion(bar)
                else:
                    self._comp(part, bar, root, pcs, section, push)
        self._ending()
        # The music starts on the first labelled beat: a song whose parts all rest there (an off-beat
        # skank, a bass that leaves out the one) gets its root on it.
        if not any(abs(n[0]) < 0.05 for n in self.parts.notes):
            root, _ = self.pitches(0, self.sections[0])
            channel = CH["alone"] if self.drumless else CH["bass"] if "bass" in self.lineup else CH[self.lineup[-1]]
            self.parts.add(0.0, 0.9, (40 if self.drumless else 28) + (root - 28) % 12, 85, channel)

    def _pickup(self):
        part = self.lineup[0] if self.drumless else ("lead" if "lead" in self.lineup else "bass")
        channel = CH["alone"] if self.drumless else CH[part]
        pitch = (67 if part != "bass" else 43) + self.tonic % 12 - 12 * (part == "bass")
        self.parts.add(0.0, 0.9, pitch, 80, channel)

    def _drums(self, bar, section, fill, push):
        rng = self.rng
        bpb = self.beats_per_bar
        hits = []  # (beat within the bar, key, velocity)
        feel = self.profile["drums"]
        sw = self.swing
        if feel == "shuffle":
            for b in range(bpb):
                hits += [(b, 42 if section["name"] != "Solo" else 51, 85), (b + sw, 42, 62)]
                hits.append((b, 36 if b % 2 == 0 else 38, 100 if b % 2 == 0 else 105))
                if b % 2 == 1 and rng.random() < 0.3:
                    hits.append((b + sw, 38, 45))
        elif feel == "swing":
            for b in range(bpb):
                hits.append((b, 51, 80 if b % 2 else 70))
                if b % 2 == 1:
                    hits += [(b + sw, 51, 62), (b, 44, 70)]
                if rng.random() < 0.2:
                    hits.append((b + sw, 38, 40))
                if rng.random() < 0.15:
                    hits.append((b, 36, 55))
        elif feel == "one drop":
            for b in range(bpb):
                hits += [(b, 42, 70), (b + sw, 42, 60)]
            hits += [(2, 36, 105), (2, 37, 95)]
            if rng.random() < 0.3:
                hits.append((3 + sw, 37, 60))
        elif feel == "ska":
            for b in range(bpb):
                hits.append((b + sw, 46 if rng.random() < 0.5 else 42, 80))
                hits.append((b, 36 if b % 2 == 0 else 38, 100))
        elif feel == "compound":
            for b in range(bpb):
                for s in range(3):
                    hits.append((b + s / 3, 42 if self.metre == "6/8" or s == 0 else 44, 70 if s == 0 else 55))
                hits.append((b, 36 if b % 2 == 0 else 38, 100))
                if b % 2 == 1 and rng.random() < 0.4:
                    hits.append((b + 2 / 3, 36, 80))
        elif feel == "triplet":
            for b in range(bpb):
                for s in range(3):
                    hits.append((b + s / 3, 51 if section["name"] == "Chorus" else 42, 72 if s == 0 else 58))
            hits += [(0, 36, 100), (2 + 2 / 3, 36, 80), (1, 38, 100), (3, 38, 100)] if self.bpm > 80 else \
                [(0, 36, 100), (2, 38, 100), (1 + 2 / 3, 36, 75)]
        elif feel == "half time":
            for b in range(bpb):
                hits += [(b, 42, 75), (b + 0.5, 42, 60)]
            hits += [(0, 36, 105), (1.5, 36, 85), (2, 38, 110)]
            if rng.random() < 0.4:
                hits.append((3.75, 36, 80))
        elif feel == "double time":
            for b in range(bpb):
                for s in range(4):
                    hits.append((self.pos(0, b, s, 4) - self.pickup, 42, 70 if s % 2 == 0 else 52))
                hits += [(b, 36, 100), (b + 0.5, 38, 100)]
        elif feel == "funk":
            for b in range(bpb):
                for s in range(4):
                    hits.append((self.pos(0, b, s, 4) - self.pickup, 42, 72 if s == 0 else 50))
            hits += [(0, 36, 105), (1, 38, 105), (3, 38, 105), (self.pos(0, 1, 3, 4) - self.pickup, 36, 85),
                     (2.5, 36, 90)]
            hits += [(self.pos(0, b, s, 4) - self.pickup, 38, 30) for b in range(bpb) for s in (1, 3)
                     if rng.random() < 0.25]
        elif feel == "bossa":
            for b in range(bpb):
                hits += [(b, 42, 60), (b + 0.5, 42, 50), (b, 36, 80), (b + 0.5 if b % 2 else b, 36, 60)]
            clave = (0, 1.5, 3, 4.5, 6) if rng.random() < 0.5 else (0, 1.5, 3)
            hits += [(c % bpb, 37, 85) for c in clave if c < bpb]
        elif feel == "odd":
            starts = np.cumsum((0,) + tuple(self.grouping[:-1])) if self.grouping else (0,)
            for b in range(bpb):
                hits.append((b, 42, 70))
                if self.metre == "5/4":
                    hits.append((b + 0.5, 42, 55))
            for i, s in enumerate(starts):
                hits.append((float(s), 36 if i != len(starts) - 1 else 38, 105 if i == 0 else 95))
        elif feel == "waltz":
            hits += [(0, 36, 100), (1, 42, 70), (2, 42, 70)]
            if self.bpm < 140:
                hits += [(1, 38, 70), (2, 38, 70)]
        else:  # ballad: a soft backbeat, cross-stick in quiet sections
            for b in range(bpb):
                hits += [(b, 42, 60), (b + 0.5, 42, 45)]
            hits += [(0, 36, 90), (2, 36, 80), (1, 37 if section["quiet"] else 38, 85), (3, 37 if section["quiet"] else 38, 85)]
        if fill:
            span = min(bpb, int(rng.choice((1, 2))))
            hits = [h for h in hits if h[0] < bpb - span or h[1] in (35, 36)]
            grid = 1 / 3 if self.sub == 3 else (1.0 if self.sub == 1 else 0.25)
            toms = (50, 48, 45, 43, 41)
            slots = np.arange(bpb - span, bpb - 1e-9, grid)
            for i, t in enumerate(slots):
                hits.append((float(t), 38 if rng.random() < 0.5 else toms[min(4, i * 5 // len(slots))], 70 + 40 * i // len(slots)))
        if push:
            # The next chord comes early, on the last subdivision of the bar: kick and crash there, and the
            # next downbeat left empty.
            at = bpb - (1 / self.sub if self.sub > 1 else 0.5)
            hits = [h for h in hits if h[0] < at - 1e-6] + [(at, 36, 110), (at, 49, 105)]
        if self.bar_in_form[bar] == 0 and not push:
            hits.append((0, 49 if rng.random() < 0.7 else 57, 100))
        jitter = self.timing["drums"]
        for t, key, velocity in hits:
            if self.bar_after_push(bar) and t < 1e-6:
                continue
            start = self.pickup + bar * bpb + t
            self._hit(start, key, velocity, jitter)

    def bar_after_push(self, bar):
        return bar in getattr(self, "_pushed", set())

    def _hit(self, beat, key, velocity, jitter):
        rng = self.rng
        offset = rng.normal(0.0, jitter) + self.lag["drums"] if "drums" in self.lag else 0.0
        self.parts.add(beat + self._beats_of(offset, beat), 0.1, key, velocity + rng.normal(0.0, 6.0), CH["drums"])

    def _beats_of(self, seconds, at):
        """Seconds as beats at a beat (the local beat length)."""
        k = min(max(int(at), 0), len(self.beat_us) - 1)
        return seconds / (self.beat_us[k] / 1e6)

    def _percussion(self, bar):
        bpb = self.beats_per_bar
        rng = self.rng
        for b in range(bpb):
            for s in range(max(self.sub, 2)):
                at = self.pos(bar, b, s, max(self.sub, 2))
                self.parts.add(at, 0.1, 70, 55 if s else 70, CH["drums"])
            if rng.random() < 0.5:
                self.parts.add(self.pos(bar, b, 1, 2), 0.2, int(rng.choice((62, 63, 64))), 80, CH["drums"])

    def _bass(self, bar, root, pcs, section, push):
        rng = self.rng
        bpb = self.beats_per_bar
        low = 28 + (root - 28) % 12
        fifth = low + 7
        style = self.bass_style
        notes = []  # (beat within bar, length, pitch)
        if style == "walk":
            line = [low, low + (pcs[1] - root) % 12, fifth, fifth + 2 if rng.random() < 0.5 else low + 12]
            notes = [(b, 0.9, line[b % 4]) for b in range(bpb)]
        elif style == "boogie":
            steps = [0, 4, 7, 9, 10, 9, 7, 4]
            notes = [(b + (self.swing if s else 0), 0.4, low + steps[(2 * b + s) % 8]) for b in range(bpb) for s in (0, 1)]
        elif style == "reggae":
            notes = [(0, 0.4, low), (0.5 + 0.25, 0.2, low), (1.5, 0.4, fifth), (2.5, 0.4, low + 12 if rng.random() < 0.4 else low),
                     (3, 0.3, fifth - 2), (3.5, 0.4, low)]
            notes = [n for n in notes if n[0] != 0 or rng.random() < 0.5]  # the one is often left out
        elif style == "octaves":
            notes = [(b + h * 0.5, 0.4, low + 12 * ((2 * b + h) % 2)) for b in range(bpb) for h in (0, 1)]
        elif style == "push":
            notes = [(0, 1.4, low), (1.5, 0.5, low), (2, 0.9, fifth), (3.5, 0.5, low + 12 if rng.random() < 0.5 else fifth)]
        elif style == "syncopated":
            pattern = [(0, 0.2), (0.75, 0.2), (1.5, 0.2), (2.25, 0.2), (2.5, 0.2), (3.25, 0.2), (3.75, 0.2)]
            notes = [(t, l, low + int(rng.choice((0, 0, 12, 7, 10)))) for t, l in pattern if t == 0 or rng.random() < 0.7]
        elif style == "bossa":
            notes = [(0, 1.4, low), (1.5, 0.5, fifth), (2, 1.4, fifth), (3.5, 0.5, low)]
        elif style == "compound":
            notes = [(b, 2 / 3 - 0.05, low if b % 2 == 0 else fifth) for b in range(bpb)]
            notes += [(b + 2 / 3, 0.3, low + 12) for b in range(bpb) if rng.random() < 0.4]
        elif style == "odd":
            starts = np.cumsum((0,) + tuple(self.grouping[:-1]))
            for i, (s, g) in enumerate(zip(starts, self.grouping)):
                notes.append((float(s), g * 0.9, (low, fifth, low + 10)[i % 3]))
        else:  # roots: on the one and halfway through the bar
            notes = [(0, bpb / 2 - 0.1, low)]
            if bpb >= 4:
                notes.append((bpb / 2, bpb / 2 - 0.1, fifth if rng.random() < 0.5 else low))
        if push:
            # Anticipate the next bar's root on the last subdivision, held over the bar line.
            nxt_root, _ = self.pitches(bar + 1, self.bar_sections[bar + 1])
            at = bpb - (1 / self.sub if self.sub > 1 else 0.5)
            notes = [n for n in notes if n[0] < at - 1e-6] + [(at, 1.0, 28 + (nxt_root - 28) % 12)]
        if self.bar_after_push(bar):
            notes = [n for n in notes if n[0] > 1e-6]
        for t, length, pitch in notes:
            start = self.pickup + bar * bpb + t
            self._play_note("bass", start, length, pitch, 95, CH["bass"])

    def _play_note(self, part, start, length, pitch, velocity, channel):
        rng = self.rng
        offset = rng.normal(0.0, self.timing.get(part, 0.004)) + self.lag.get(part, 0.0)
        self.parts.add(start + self._beats_of(offset, start), length, pitch, velocity + rng.normal(0.0, 7.0), channel)

    def _comp(self, part, bar, root, pcs, section, push):
        rng = self.rng
        bpb = self.beats_per_bar
        alone = self.drumless
        channel = CH["alone"] if alone and part == self.lineup[0] else CH[part]
        style = self.comp if part in ("keys", "guitar") or alone else ("spread hold" if part == "strings" else "stabs")
        if part == "horns":
            style = "stabs"
        low = {"keys": 48, "guitar": 45, "strings": 48, "horns": 55}.get(part, 40)
        chord = self.voicing_of(root, pcs, low=36 if alone and part == self.lineup[0] else low)
        start_of_bar = self.pickup + bar * bpb
        hits = []  # (beat in bar, length, pitches, velocity)
        if not alone or part != self.lineup[0]:
            style = style if not alone else "spread hold"
        elif style != "fingerpick":
            # A lone instrument also plays its own bass: the root low down on the bar's strong beats.
            bass = 28 + (root - 28) % 12 + 12 * (part == "guitar")
            strong = [0] + ([bpb // 2] if bpb >= 4 and self.grouping is None else [])
            if self.grouping:
                strong = list(np.cumsum((0,) + tuple(self.grouping[:-1])))
            for s in strong:
                hits.append((float(s), 0.9 if self.sub != 3 else 2 / 3, [bass], 85))
            chord = [p for p in chord if p > bass + 7] or chord
        if style == "shuffle comp":
            hits += [(b + (self.swing if h else 0), 0.3, chord, 72 if h else 60) for b in range(bpb) for h in (0, 1)
                     if h or b % 2 == 1]
        elif style == "spread hold":
            if self.bar_in_form[bar] % 2 == 0 or rng.random() < 0.5:
                hits.append((0, bpb - 0.1, chord, 62))
            else:
                hits.append((bpb / 2 if bpb % 2 == 0 else 0, bpb / 2, chord[1:], 55))
        elif style == "triplet chords":
            hits += [(b + s / 3, 0.28, chord[-3:], 66 if s == 0 else 54) for b in range(bpb) for s in range(3)]
        elif style == "charleston":
            hits += [(0, 0.5, chord, 70), (1 + self.swing, 0.4, chord, 74)]
            if rng.random() < 0.5:
                hits.append((2 + self.swing, 0.4, chord, 66))
        elif style == "shells":
            hits += [(b, 0.6, chord[:3], 62) for b in range(bpb) if rng.random() < 0.5]
        elif style in ("skank", "double skank"):
            # The off-beat chop: on 2 and 4 (reggae's off-beats) or on every "and".
            beats = (1, 3) if self.bpm < 100 else tuple(b + 0.5 for b in range(bpb))
            for b in beats:
                hits.append((b, 0.15, chord[-3:], 80))
                if style == "double skank":
                    hits.append((b + 0.25, 0.12, chord[-3:], 60))
        elif style == "upstrokes":
            hits += [(b + self.swing, 0.2, chord[-3:], 82) for b in range(bpb)]
        elif style in ("compound arpeggio", "arpeggio", "arpeggio16", "fingerpick"):
            steps = {"compound arpeggio": 3, "arpeggio16": 4, "fingerpick": 2}.get(style, max(self.sub, 2))
            if self.sub == 1:
                steps = 1
            tones = sorted(set(chord + [p + 12 for p in chord if p + 12 <= 88]))
            path = tones + tones[-2:0:-1] if len(tones) > 2 else tones
            k = 0
            for b in range(bpb):
                for s in range(steps):
                    at = self.pos(0, b, s, steps) - self.pickup
                    if style == "fingerpick" and s == 0:
                        pitch = chord[0] if b % 2 == 0 else chord[0] + 7
                    else:
                        pitch = path[k % len(path)]
                        k += 1
                    hits.append((at, 1.0 / steps * 1.8, [pitch], 60 if s else 68))
        elif style == "stabs":
            patterns = ((0, 1.5, 3.5), (0.75, 2.5), (0, 2.75), (1.5, 3), (0.5, 1.5, 2.5, 3.5))
            for t in patterns[(self.seed + bar // 4) % len(patterns)]:
                if t < bpb:
                    hits.append((self.swung(t), 0.2, chord, 84))
        elif style == "bossa comp":
            for t in (0, 1.5, 2.5, 3.5) if self.bar_in_form[bar] % 2 == 0 else (0.5, 1.5, 3):
                hits.append((t, 0.4, chord, 64))
        elif style == "odd comp":
            starts = np.cumsum((0,) + tuple(self.grouping[:-1])) if self.grouping else (0,)
            for s, g in zip(starts, self.grouping or (bpb,)):
                hits.append((float(s), g * 0.8, chord, 70))
                if g == 3 and self.metre == "5/4":
                    hits.append((float(s) + 1.5, 0.4, chord[-2:], 55))
        elif style == "waltz comp":
            hits += [(1, 0.7, chord[1:], 60), (2, 0.7, chord[1:], 58)]
        if push:
            at = bpb - (1 / self.sub if self.sub > 1 else 0.5)
            nroot, npcs = self.pitches(bar + 1, self.bar_sections[bar + 1])
            hits = [h for h in hits if h[0] < at - 1e-6] + [(at, 1.2, self.voicing_of(nroot, npcs, low=low), 88)]
            self._pushed = getattr(self, "_pushed", set()) | {bar + 1}
        if self.bar_after_push(bar):
            hits = [h for h in hits if h[0] > 1e-6]
        if section["quiet"] and style != "spread hold" and rng.random() < 0.3:
            hits = [h for h in hits if abs(h[0] - round(h[0])) < 1e-6]  # sparser in the quiet passages
        roll = 0.0 if part != "guitar" else float(rng.uniform(0.006, 0.02))
        for t, length, pitches, velocity in hits:
            for i, p in enumerate(pitches):
                at = start_of_bar + t + self._beats_of(i * roll, start_of_bar + t)
                self._play_note(part, at, length, p, velocity, channel)

    def swung(self, t):
        whole = math.floor(t)
        frac = t - whole
        if abs(frac - 0.5) < 1e-6 and self.sub == 2:
            return whole + self.swing
        return t

    def _lead(self, bar, root, pcs):
        rng = self.rng
        bpb = self.beats_per_bar
        scale = (0, 2, 4, 5, 7, 9, 11) if self.mode == "major" else (0, 2, 3, 5, 7, 8, 10)
        tones = [60 + (self.tonic + s) % 12 + o for s in scale for o in (0, 12)]
        tones = sorted(t for t in tones if 60 <= t <= 84)
        pitch = getattr(self, "_lead_pitch", 67)
        t = 0.0
        while t < bpb - 0.01:
            length = float(rng.choice((0.5, 1.0, 1.0, 1.5, 2.0)) if self.sub != 3 else rng.choice((1 / 3, 2 / 3, 1.0)))
            length = min(length, bpb - t)
            if rng.random() < 0.75:
                chord_tones = [p for p in tones if p % 12 in pcs]
                choices = chord_tones if abs(t - round(t)) < 1e-6 else tones
                near = [p for p in choices if abs(p - pitch) <= 5] or choices
                pitch = int(rng.choice(near))
                self._play_note("lead", self.pickup + bar * bpb + self.swung(t), length * 0.9, pitch, 82, CH["lead"])
            t += length
        self._lead_pitch = pitch

    def _ending(self):
        """The final chord on the last downbeat, held (a fermata) and let ring."""
        root, pcs = (self.tonic + self.progression[0][0]) % 12, None
        quality = self.progression[0][1]
        pcs = [(root + i) % 12 for i in QUALITIES[quality][0]]
        hold_beats = self._beats_of(self.final_hold, self.last_downbeat)
        for part in self.lineup:
            if part == "drums":
                self.parts.add(self.last_downbeat, 0.1, 49, 100, CH["drums"])
                self.parts.add(self.last_downbeat, 0.1, 36, 100, CH["drums"])
            elif part == "bass":
                self.parts.add(self.last_downbeat, hold_beats, 28 + (root - 28) % 12, 90, CH["bass"])
            elif part in ("lead", "percussion"):
                continue
            else:
                channel = CH["alone"] if self.drumless and part == self.lineup[0] else CH[part]
                for p in self.voicing_of(root, pcs, low=36 if self.drumless else 48):
                    self.parts.add(self.last_downbeat, hold_beats, p, 70, channel)

    # -------------------------------------------------------------------------------- labels
    def end_seconds(self):
        return self.seconds(self.last_downbeat) + self.final_hold + 2.0

    def labels(self):
        bpb = self.beats_per_bar
        first = 0
        beats = []
        for k in range(first, self.last_downbeat + 1):
            beats.append([round(self.seconds(k), 6), (k - self.first_downbeat) % bpb + 1])
        downbeats = [b[0] for b in beats if b[1] == 1]
        chords, sections = [], []
        t0 = self.seconds(self.first_downbeat)
        bar = 0
        for section in self.sections:
            start = self.seconds(self.pickup + bar * bpb)
            for b in range(section["bars"]):
                root, _ = self.pitches(bar + b, section)
                quality = self.chord_of(bar + b, section)[1]
                label = "%s:%s" % (NAMES[root], QUALITIES[quality][1])
                a, e = self.seconds(self.pickup + (bar + b) * bpb), self.seconds(self.pickup + (bar + b + 1) * bpb)
                if chords and chords[-1][2] == label and abs(chords[-1][1] - a) < 1e-9:
                    chords[-1][1] = e
                else:
                    chords.append([a, e, label])
            bar += section["bars"]
            sections.append([start, self.seconds(self.pickup + bar * bpb), section["name"]])
        end = self.end_seconds()
        final = self.seconds(self.last_downbeat)
        root = (self.tonic + self.progression[0][0]) % 12
        chords.append([final, final + self.final_hold, "%s:%s" % (NAMES[root], QUALITIES[self.progression[0][1]][1])])
        chords.append([final + self.final_hold, end, "N"])
        sections[-1][1] = end
        if t0 > 0:
            chords.insert(0, [0.0, t0, "N"])
            sections.insert(0, [0.0, t0, "Silence"])
        return {
            "seed": self.seed, "family": "second", "style": self.style, "time_signature": self.metre,
            "beats_per_bar": bpb, "beat_unit": self.beat_unit, "grouping": list(self.grouping or ()),
            "subdivision": self.sub, "swing": round(self.swing, 4), "tempo_kind": self.tempo_kinds,
            "bpm": round(self.bpm, 3), "programs": self.programs, "lineup": self.lineup, "drumless": self.drumless,
            "comping": self.comp, "bass_style": self.bass_style, "voicing": self.voicing,
            "quiet_db": [round(s["quiet"], 2) for s in self.sections if s["quiet"]],
            "duration": round(end, 6), "beats": beats, "downbeats": downbeats,
            "tempo": [[round(self.seconds(k), 6), round(60e6 / float(self.beat_us[k]), 4)]
                      for k in range(first, self.last_downbeat + 1)],
            "time_signatures": [[beats[0][0], self.metre]],
            "chords": chords,
            "keys": [[0.0, end, "%s:%s" % (NAMES[self.tonic], self.mode)]],
            "sections": sections,
        }
