"""Procedural songs: a seed makes a whole arrangement (style, metre, tempo map, sections,
chords, key and six instrument groups, the stems) together with its exact labels.

Time is counted in ticks of the song's beat grid: every labelled beat is TICKS_PER_BEAT ticks
long, whatever its note value, and each beat has its own tempo, so the MIDI file's tempo map and
the labels describe one and the same time line. The synthesiser plays every event on a whole
millisecond (`Song.ms`); note labels are given in those milliseconds, as rendered.
"""
import math

import numpy as np

import harmony

TICKS_PER_BEAT = 480
# The stems: each group is rendered on its own and the mix is their sum.
GROUPS = ("drums", "bass", "vocals", "piano", "guitar", "other")
SECTION_NAMES = ("Intro", "Verse", "Chorus", "Bridge", "Solo", "Outro")

# MIDI channels (0-based). Channel 9 is the percussion channel: the drum kit in "drums", hand
# percussion in "other" (each group is rendered alone, so they never meet).
CH_BASS, CH_PIANO, CH_PAD, CH_LEAD, CH_SOLO, CH_GUITAR, CH_OTHER, CH_PERCUSSION = 0, 1, 2, 3, 4, 5, 6, 9
BEND_CHANNELS = (CH_BASS, CH_LEAD, CH_SOLO)
BEND_RANGE = 12  # semitones of a full pitch-wheel deflection on the bending channels

# The nine drum classes with their General MIDI keys, and the class of every kit key the factory
# plays (side stick and hand clap count as snare, pedal hi-hat as closed hi-hat, splash and china
# as crash, ride bell as ride).
DRUM_CLASSES = (("kick", 36), ("snare", 38), ("closed hi-hat", 42), ("open hi-hat", 46), ("low tom", 43),
                ("mid tom", 47), ("high tom", 50), ("crash", 49), ("ride", 51))
KIT_CLASS = {35: 0, 36: 0, 37: 1, 38: 1, 39: 1, 40: 1, 42: 2, 44: 2, 46: 3, 41: 4, 43: 4, 45: 5, 47: 5,
             48: 6, 50: 6, 49: 7, 52: 7, 55: 7, 57: 7, 51: 8, 53: 8, 59: 8}
# Hand percussion (not a drum kit), played in "other".
PERCUSSION_KEYS = (54, 56, 60, 61, 62, 63, 64, 69, 70, 75, 76, 77, 81)
KITS = {"standard": 0, "room": 8, "power": 16, "electronic": 24, "808": 25, "jazz": 32, "brush": 40}

# metre: (label, beats per bar, steps per beat, note value of the beat)
METRES = {
    "4/4": (4, 4, 4), "3/4": (3, 4, 4), "2/4": (2, 4, 4), "6/8": (2, 3, 8), "5/4": (5, 2, 4), "7/8": (7, 1, 8),
    "12/8": (4, 3, 8),
}
COMPOUND = ("6/8", "12/8")  # metres whose labelled beat is a dotted quarter of three eighths
# General MIDI programs of the voices other than a piano that play a lone instrument's part.
LONE_VOICES = {"strings": (48, 49, 40, 41, 42), "organ": (16, 17, 19)}
# Syncopated bass figures of off-beat sets: sixteenths from the bar's downbeat in a bar of four beats.
OFFBEAT_BASS_FIGURES = ((0, 3, 6, 10, 12, 14), (0, 6, 7, 10, 13), (0, 3, 8, 11, 14), (0, 7, 10, 12, 15),
                        (0, 2, 6, 9, 11, 14))
# Tempos (BPM of the labelled beat) a set of drum feels plays them at: half time where it is heard
# at half the tempo, double time where it is heard at twice.
FEEL_TEMPOS = {"half time": (120.0, 200.0), "double time": (55.0, 90.0)}
FEEL_STYLES = ("pop", "rock", "ballad", "funk", "folk")  # the styles whose bands play the drum feels
TEMPO_RANGE = (55.0, 215.0)  # BPM of the labelled beat, the beat tracker's range
# Highest key a lead program sounds at in the training sound font: FluidR3's alto sax has no sample
# above C6, so a higher note would be labelled but never heard.
LEAD_TOP = {65: 84}

# Lead lines (the "vocals" stem) are sung-like or solo instruments: voice patches, lead synths,
# saxes, flute, trumpet, whistle and a few other solo instruments; never a piano or a guitar.
STYLES = {
    # tempo range (BPM of the labelled beat), metre weights, swing, jazz harmony, instruments, and
    # how often a band song has a piano, a guitar and other instruments, and hand percussion
    "pop": dict(bpm=(80, 160), metres={"4/4": 10, "2/4": 1, "6/8": 1, "3/4": 1, "12/8": 0.5}, swing=0.0, jazz=False,
                lead=(52, 53, 54, 85, 80, 81, 73, 65, 78), bass=(33, 34, 38, 39), piano=(0, 0, 1, 2, 4, 5),
                guitar=(25, 27, 24, 28), other=(48, 49, 50, 16, 61, 11, 89, 88), kits=("standard", "room", "power"),
                parts=(0.55, 0.6, 0.6), percussion=0.2),
    "rock": dict(bpm=(90, 180), metres={"4/4": 10, "6/8": 1, "2/4": 1, "12/8": 0.5}, swing=0.0, jazz=False,
                 lead=(81, 84, 52, 54, 87, 65), bass=(33, 34, 35), piano=(0, 1, 3), guitar=(29, 30, 29, 30, 27),
                 other=(16, 17, 18, 48, 61), kits=("power", "standard", "room"), parts=(0.3, 0.95, 0.4), percussion=0.1),
    "ballad": dict(bpm=(55, 90), metres={"4/4": 6, "6/8": 3, "3/4": 2, "12/8": 2}, swing=0.0, jazz=False,
                   lead=(52, 53, 73, 40, 71, 68, 78), bass=(32, 33, 43), piano=(0, 0, 1, 4), guitar=(24, 25, 27),
                   other=(48, 49, 50, 89, 91, 11, 9), kits=("standard", "room", "brush", "jazz"),
                   parts=(0.8, 0.35, 0.7), percussion=0.1),
    "funk": dict(bpm=(85, 125), metres={"4/4": 10}, swing=0.0, jazz=True,
                 lead=(65, 66, 56, 80, 64, 81), bass=(36, 37, 38, 33), piano=(4, 5, 7, 7, 0), guitar=(27, 28, 28, 26),
                 other=(61, 62, 16, 18, 11), kits=("standard", "room", "jazz"), parts=(0.55, 0.75, 0.5), percussion=0.3),
    "jazz": dict(bpm=(90, 215), metres={"4/4": 10, "3/4": 2, "5/4": 1}, swing=0.62, jazz=True,
                 lead=(65, 66, 56, 73, 64, 71, 53), bass=(32, 33), piano=(0, 0, 1, 4), guitar=(26, 26, 27),
                 other=(11, 16, 61, 12), kits=("jazz", "brush", "brush", "standard"), parts=(0.75, 0.35, 0.4),
                 percussion=0.1),
    "latin": dict(bpm=(90, 140), metres={"4/4": 6, "2/4": 3, "6/8": 1, "7/8": 0.5}, swing=0.0, jazz=True,
                  lead=(73, 65, 56, 22, 52, 75, 74), bass=(32, 33, 35), piano=(0, 0, 1, 4), guitar=(24, 24, 25),
                  other=(11, 12, 21, 61, 48), kits=("standard", "room"), parts=(0.45, 0.65, 0.6), percussion=0.7),
    "folk": dict(bpm=(70, 150), metres={"4/4": 5, "3/4": 3, "6/8": 3, "2/4": 1, "12/8": 1}, swing=0.0, jazz=False,
                 lead=(73, 74, 40, 22, 79, 52, 78), bass=(32, 43, 33), piano=(0, 1, 6), guitar=(24, 25, 25),
                 other=(21, 23, 46, 48, 15), kits=("brush", "standard", "room"), parts=(0.35, 0.9, 0.4),
                 percussion=0.3),
    "electronic": dict(bpm=(110, 175), metres={"4/4": 12, "7/8": 0.4, "5/4": 0.4}, swing=0.0, jazz=False,
                       lead=(80, 81, 82, 83, 87, 54, 85), bass=(38, 39, 81, 87), piano=(4, 5, 0, 1), guitar=(27, 28, 30),
                       other=(88, 89, 90, 94, 95, 50, 51), kits=("electronic", "808", "808", "standard"),
                       parts=(0.35, 0.15, 0.95), percussion=0.1),
    "waltz": dict(bpm=(80, 200), metres={"3/4": 10}, swing=0.0, jazz=False,
                  lead=(40, 73, 71, 68, 52, 22), bass=(32, 43, 58), piano=(0, 0, 1, 6), guitar=(24, 25),
                  other=(48, 49, 21, 46, 10), kits=("standard", "brush", "jazz"), parts=(0.6, 0.35, 0.6), percussion=0.1),
}
PADS = (48, 49, 50, 51, 88, 89, 91, 94, 95, 19)


def _weighted(rng, table):
    names = list(table)
    weights = np.array([table[n] for n in names], dtype=float)
    return names[rng.choice(len(names), p=weights / weights.sum())]


def _style_and_metre(rng):
    style = list(STYLES)[rng.integers(len(STYLES))]
    return style, _weighted(rng, STYLES[style]["metres"])


def style_and_metre(seed):
    """The style and metre of the song of a seed, without making the song."""
    return _style_and_metre(np.random.default_rng([int(seed), 0x50F8]))


def drum_class(key):
    """Index into DRUM_CLASSES of a kit key."""
    return KIT_CLASS[key]


class Song:
    """One generated arrangement and its labels. Build with Song(seed)."""

    def __init__(self, seed, min_seconds=40.0, max_seconds=110.0, offbeat=False, lone=False, waltz_comp=False,
                 feels=False):
        self.seed = int(seed)
        rng = np.random.default_rng([self.seed, 0x50F8])
        self.rng = rng
        self.style, self.metre = _style_and_metre(rng)
        profile = STYLES[self.style]
        self.beats_per_bar, self.steps_per_beat, self.beat_unit = METRES[self.metre]
        # The wider playing (feels, pushes, open voicings, tempo events) draws from a stream of its
        # own, so a song that draws none of it keeps most of what its seed made before.
        wide = self.wide = np.random.default_rng([self.seed, 0x71DE])
        # A 4/4 song in triplets now and then: every beat of three steps.
        self.triplet_feel = (self.metre == "4/4" and self.style in ("pop", "rock", "ballad", "folk", "funk")
                             and wide.random() < 0.15)
        if self.triplet_feel:
            self.steps_per_beat = 3
        self.step_ticks = TICKS_PER_BEAT // self.steps_per_beat
        low, high = profile["bpm"]
        if self.metre in COMPOUND:
            low, high = 55, 100
        elif self.metre == "7/8":
            low, high = 150, 215
        self.bpm = float(rng.uniform(low, high))
        self.swing = profile["swing"] if rng.random() < 0.8 else 0.0
        # Swung eighths (up to a 2:1 shuffle) in every style, not only jazz.
        if not self.swing and self.steps_per_beat in (2, 4) and self.style != "electronic" and wide.random() < 0.15:
            self.swing = float(wide.choice((0.58, 0.62, 0.64, 2.0 / 3.0)))
        # Drum feels of a 4/4 band: half time (the backbeat on 3), double time (a backbeat on every
        # off-beat), a one drop (kick and rim on 3 alone, with off-beat chords); a push of the bass
        # and chords onto the last eighth before a chord change; a tresillo bass (3+3+2 eighths).
        self.drum_feel = "plain"
        if self.metre == "4/4" and self.style in FEEL_STYLES and wide.random() < 0.3:
            self.drum_feel = str(wide.choice(("half time", "double time", "one drop")))
        # A set of drum feels (make_set.py --feels) plays every such song in half time, fast, or in
        # double time, slow, where the feel and the labelled beat are twice or half apart (drawn from
        # a stream of their own, so other sets' songs stay as they were).
        if feels and self.metre == "4/4" and self.style in FEEL_STYLES:
            feel = np.random.default_rng([self.seed, 0xFEE15])
            self.drum_feel = str(feel.choice(tuple(FEEL_TEMPOS)))
            self.bpm = float(np.exp(feel.uniform(*np.log(FEEL_TEMPOS[self.drum_feel]))))
        self.pushes = wide.random() < 0.2 and self.steps_per_beat in (2, 4) and not profile["swing"]
        self.tresillo = self.metre == "4/4" and self.steps_per_beat in (2, 4) and wide.random() < 0.12
        self.open_voicings = wide.random() < 0.45
        self.pushed = set()  # bar ticks whose downbeat a push took
        self.jazz = profile["jazz"]
        self.colour = float(rng.random())
        self.tempo_kind = ["steady", "rubato", "stepped"][rng.choice(3, p=[0.6, 0.25, 0.15])]
        self.human_seconds = float(rng.uniform(0.0, 0.012))
        self.velocity_spread = float(rng.uniform(3.0, 10.0))

        # The band: a full band, or one instrument alone (piano or guitar).
        r = rng.random()
        self.solo_instrument = "piano" if r < 0.07 else "guitar" if r < 0.13 else None
        # A set of lone instruments (make_set.py --lone) has most of its songs played by one
        # instrument over its own bass: a piano, a guitar, or strings or an organ playing the piano's
        # part (drawn from a stream of their own, so other sets' songs stay as they were).
        self.lone_voice = None
        alone = np.random.default_rng([self.seed, 0x1013E]) if lone else None
        if alone is not None and alone.random() < 0.7:
            voice = str(alone.choice(("piano", "guitar", "strings", "strings", "organ")))
            self.solo_instrument = "guitar" if voice == "guitar" else "piano"
            self.lone_voice = voice if voice in LONE_VOICES else None
        # A set of off-beat playing (make_set.py --offbeat) draws it from a stream of its own, so
        # the songs of other sets stay as they were: chords chopped loud on the off-beats (straight,
        # swung or doubled a sixteenth later), by a band or by one instrument over its own bass on
        # the strong beats, more often without drums, and half the bands' basses syncopated in sixteenths.
        self.offbeat_comp = None
        self.bass_figure = None
        off = np.random.default_rng([self.seed, 0x0FFB]) if offbeat else None
        if off is not None and self.steps_per_beat in (2, 4) and self.metre not in COMPOUND:
            self.offbeat_comp = str(off.choice(("chop", "chop", "swung chop", "double chop")))
            if self.offbeat_comp == "swung chop":
                self.swing = float(off.uniform(0.6, 0.69))
            if self.solo_instrument is None and off.random() < 0.25:
                self.solo_instrument = "piano" if off.random() < 0.5 else "guitar"
            if off.random() < 0.5:
                self.bass_figure = OFFBEAT_BASS_FIGURES[int(off.integers(len(OFFBEAT_BASS_FIGURES)))]
        self.drumless = self.solo_instrument is not None or rng.random() < 0.12 or self.wide.random() < 0.1
        if feels and self.drum_feel in FEEL_TEMPOS and self.solo_instrument is None:
            self.drumless = False  # the feel is the drums'
        # A set of waltz comping (make_set.py --waltz-comp) has its songs in 3/4 played oom-pah-pah:
        # the bass on one, short chords on two and three (drawn from a stream of their own).
        self.pah_velocity = None
        pah = np.random.default_rng([self.seed, 0x3A17]) if waltz_comp and self.metre == "3/4" else None
        if pah is not None:
            self.pah_velocity = int(pah.integers(50, 80))
            if pah.random() < 0.3:
                self.drumless = True
        if self.offbeat_comp is not None and off.random() < 0.3:
            self.drumless = True
        if self.drumless:
            self.bass_figure = None  # without drums the bass keeps the beat: on it, on the strong beats
        self.has_lead = self.solo_instrument is None and rng.random() > 0.1
        p_piano, p_guitar, p_other = profile["parts"]
        if self.solo_instrument:
            self.parts = {self.solo_instrument}
        else:
            self.parts = {name for name, p in (("piano", p_piano), ("guitar", p_guitar), ("other", p_other))
                          if rng.random() < p}
            if not self.parts:
                self.parts = {("piano", "guitar", "other")[rng.integers(3)]}
            if self.offbeat_comp is not None and not self.parts & {"piano", "guitar"}:
                self.parts.add("guitar")  # someone to chop the chords
            if self.pah_velocity is not None and not self.parts & {"piano", "guitar"}:
                self.parts.add("piano")  # someone to play the pahs
        self.percussion = self.solo_instrument is None and rng.random() < profile["percussion"]
        self.programs = {
            "lead": int(rng.choice(profile["lead"])), "solo": int(rng.choice(profile["lead"])),
            "bass": int(rng.choice(profile["bass"])), "piano": int(rng.choice(profile["piano"])),
            "guitar": int(rng.choice(profile["guitar"])), "other": int(rng.choice(profile["other"])),
            "pad": int(rng.choice(PADS)), "kit": KITS[str(rng.choice(profile["kits"]))],
        }
        if self.solo_instrument == "guitar":
            self.programs["guitar"] = int(rng.choice((24, 25, 25, 26, 27)))
        if self.lone_voice is not None:
            self.programs["piano"] = int(alone.choice(LONE_VOICES[self.lone_voice]))
        # Playing: articulation, bends and slides, runs, pedalling, drum details.
        self.bend_rate = float(rng.choice((0.0, 0.08, 0.2, 0.35)))
        self.bass_slide_rate = float(rng.choice((0.0, 0.05, 0.15)))
        self.run_rate = float(rng.choice((0.0, 0.3, 0.7)))
        self.pedal = rng.random() < 0.7
        if self.lone_voice is not None:
            self.pedal = False  # strings and organs hold their notes themselves
        self.piano_style = str(rng.choice(("block", "arpeggio", "stride" if self.jazz else "ballad", "comp", "alberti")))
        self.guitar_style = str(rng.choice(("power", "power", "strum", "riff") if self.programs["guitar"] in (29, 30)
                                           else ("strum", "strum", "pick", "chop", "riff")))
        if self.steps_per_beat in (2, 4) and (self.drum_feel == "one drop" or self.wide.random() < 0.08):
            if self.wide.random() < 0.5:
                self.guitar_style = "skank"
            else:
                self.piano_style = "skank"
        if self.pah_velocity is not None:
            self.guitar_style = self.piano_style = "pah"
        if self.offbeat_comp is not None:
            self.guitar_style = self.piano_style = "skank"
            self.chop_velocity = int(off.integers(78, 100))
        self.other_style = str(rng.choice(("pad", "strings", "stabs", "arpeggio", "double")))
        self.ghost_rate = float(rng.choice((0.0, 0.1, 0.25))) * (1.6 if self.style == "funk" else 1.0)
        self.flam_rate = float(rng.choice((0.0, 0.0, 0.1, 0.3)))
        self.rim = rng.random() < (0.5 if self.style in ("ballad", "latin") else 0.15)
        self.open_hats = str(rng.choice(("none", "end of bar", "offbeats"))) if self.style != "jazz" else "none"
        self.ride_sections = {name for name in ("Chorus", "Solo", "Bridge") if rng.random() < 0.35}
        self.fill_kind = str(rng.choice(("toms", "roll", "mixed", "unison")))
        self.target_seconds = float(rng.uniform(min_seconds, max_seconds))
        self.notes = {g: [] for g in GROUPS}  # [tick_on, tick_off, pitch, velocity, channel]
        self.bends = {g: [] for g in GROUPS}  # [tick, channel, pitch-wheel value]
        self.pedals = {g: [] for g in GROUPS}  # [tick_down, tick_up, channel]
        self._push = None  # the push of the bar being played: (tick, the chord span it brings early)
        self._plan()
        self._tempo_map()
        self._compose()
        self._tidy()

    # ----------------------------------------------------------------------------- structure
    def _plan(self):
        rng = self.rng
        bar_seconds = 60.0 / self.bpm * self.beats_per_bar
        self.tonic = int(rng.integers(12))
        self.mode = "major" if rng.random() < 0.65 else "minor"
        phrase = 2 if self.target_seconds < 20 else 4 if bar_seconds > 2.6 else 8
        order = ["Intro", "Verse", "Chorus", "Verse", "Chorus"]
        order.append("Solo" if rng.random() < 0.4 else "Bridge")
        order += ["Chorus", "Verse", "Chorus", "Chorus"]
        progressions = {}
        sections = []
        total = 0.0
        if self.target_seconds < 10:
            # A sketch of a song: a verse, a chorus or a solo, a bar of outro, now and then a bar of intro.
            sections = [["Verse", 2], ["Solo" if rng.random() < 0.3 else "Chorus", 2], ["Outro", 1]]
            if rng.random() < 0.3:
                sections.insert(0, ["Intro", 1])
            order = []
        for name in order:
            bars = int(rng.choice((2, 4))) if name == "Intro" and phrase > 2 else phrase
            sections.append([name, bars])
            total += bars * bar_seconds
            if total >= self.target_seconds - 2 * bar_seconds and name in ("Chorus", "Bridge", "Solo"):
                break
        if sections[-1][0] != "Outro":
            sections.append(["Outro", 2 if phrase == 2 else int(rng.choice((2, 4)))])

        # Keys: an optional lift of the last choruses, or a bridge in the relative key.
        keys = [(self.tonic, self.mode)] * len(sections)
        change = rng.random()
        if change < 0.2 and len(sections) > 4:
            lift = int(rng.choice((1, 2)))
            for i in range(len(sections) - 2, len(sections)):
                keys[i] = ((self.tonic + lift) % 12, self.mode)
        elif change < 0.35:
            for i, (name, _) in enumerate(sections):
                if name in ("Bridge", "Solo"):
                    relative = ((self.tonic + 9) % 12, "minor") if self.mode == "major" else ((self.tonic + 3) % 12, "major")
                    keys[i] = relative

        self.harmonic_rhythm = 1
        if self.beats_per_bar == 4 and self.jazz and rng.random() < 0.4:
            self.harmonic_rhythm = 2
        elif bar_seconds < 1.4 and rng.random() < 0.5:
            self.harmonic_rhythm = 0.5

        drums_in_intro = rng.random() < 0.45
        self.sections = []
        for (name, bars), key in zip(sections, keys):
            slots = max(1, int(round(bars * self.harmonic_rhythm)))
            pk = (name, key)
            if pk not in progressions:
                progressions[pk] = harmony.make_progression(rng, key[0], key[1], slots, self.jazz, self.colour)
            chords = list(progressions[pk])
            if len(chords) < slots:
                chords = (chords * (slots // len(chords) + 1))[:slots]
            chords = chords[:slots]
            if rng.random() < 0.25:  # a varied repeat
                i = int(rng.integers(slots))
                root, quality = chords[i]
                kind = {"min": "m", "min7": "m", "dim": "d"}.get(quality, "M")
                chords[i] = (root, harmony.choose_quality(rng, kind, self.jazz, 1.0))
            drums = not self.drumless
            if name == "Intro" and not drums_in_intro:
                drums = False
            if name in ("Bridge",) and rng.random() < 0.3:
                drums = False
            # Articulation of the section: legato, plain or staccato.
            articulation = float(rng.choice((1.0, 0.9, 0.9, 0.45)))
            self.sections.append(dict(name=name, bars=bars, key=key, chords=chords, drums=drums,
                                      articulation=articulation))

        self.pickup = int(rng.integers(1, self.beats_per_bar)) if self.beats_per_bar > 1 and rng.random() < 0.25 else 0
        long_silence = (1.5, 3.0) if self.target_seconds < 10 else (2.0, 6.0)
        silence = rng.uniform(*long_silence) if rng.random() < 0.15 else rng.uniform(0.1, 1.5)
        self.preroll = max(1, int(math.ceil(silence * self.bpm / 60.0)))
        self.total_bars = sum(s["bars"] for s in self.sections)
        self.first_bar_beat = self.preroll + self.pickup  # beat index of bar 1's downbeat
        self.last_beat = self.first_bar_beat + self.total_bars * self.beats_per_bar  # final downbeat
        tail = rng.uniform(*long_silence) if rng.random() < 0.15 else rng.uniform(1.0, 2.5)
        self.num_beats = self.last_beat + self.beats_per_bar + int(math.ceil(tail * self.bpm / 60.0)) + 1

    def _tempo_map(self):
        rng = self.rng
        n = self.num_beats
        bpm = np.full(n, self.bpm)
        if self.tempo_kind == "rubato":
            depth = rng.uniform(0.03, 0.08)
            k = np.arange(n)
            wave = np.zeros(n)
            for _ in range(3):
                wave += np.sin(2 * np.pi * k / rng.uniform(8, 64) + rng.uniform(0, 2 * np.pi))
            bpm = bpm * (1.0 + depth * wave / 3.0)
        elif self.tempo_kind == "stepped":
            beat = self.first_bar_beat
            for s in self.sections[:-1]:
                beat += s["bars"] * self.beats_per_bar
                if rng.random() < 0.35:
                    bpm[beat:] *= rng.choice((0.8, 0.88, 1.12, 1.25))
        # Tempo events: a rubato intro (without drums) that settles into the tempo, a fermata on the
        # last beat of a section, a ritardando into the final downbeat.
        wide = self.wide
        self.tempo_events = []
        held = np.zeros(n, dtype=bool)
        intro = self.sections[0]
        if intro["name"] == "Intro" and not intro["drums"] and wide.random() < 0.35:
            end = self.first_bar_beat + intro["bars"] * self.beats_per_bar
            free = np.exp(np.cumsum(wide.normal(0.0, 0.05, end)))
            bpm[:end] *= np.clip(free / free[-1], 0.8, 1.25)
            self.tempo_events.append("rubato intro")
        if len(self.sections) > 2 and wide.random() < 0.15:
            beat = self.first_bar_beat
            for s in self.sections[:-1]:
                beat += s["bars"] * self.beats_per_bar
                if wide.random() < 0.3:
                    bpm[beat - 1] /= wide.uniform(1.8, 3.0)
                    held[beat - 1] = True
            if held.any():
                self.tempo_events.append("fermata")
        if wide.random() < 0.3:
            span = int(wide.integers(1, 4)) * self.beats_per_bar
            start = max(self.first_bar_beat, self.last_beat - span)
            bpm[start:self.last_beat] *= np.linspace(1.0, wide.uniform(0.6, 0.85), self.last_beat - start)
            bpm[self.last_beat:] = bpm[self.last_beat - 1]
            self.tempo_events.append("ritardando")
        # Every beat keeps to the tracker's range but a fermata, which holds its beat far longer.
        bpm = np.where(held, bpm, np.clip(bpm, *TEMPO_RANGE))
        self.beat_us = np.round(60e6 / bpm).astype(np.int64)  # the MIDI tempo of every beat
        self.beat_times = np.concatenate(([0], np.cumsum(self.beat_us))) / 1e6

    def play_at(self, factor):
        """Plays the whole song `factor` times as fast (above 1 faster): every beat of the tempo map
        is shortened alike, so the notes, the beats and every label move with the music."""
        self.beat_us = np.round(self.beat_us / factor).astype(np.int64)
        self.beat_times = np.concatenate(([0], np.cumsum(self.beat_us))) / 1e6
        self.bpm *= factor

    def tick_to_seconds(self, tick):
        tick = max(0.0, float(tick))
        k = min(int(tick // TICKS_PER_BEAT), self.num_beats - 1)
        return float(self.beat_times[k] + (tick - k * TICKS_PER_BEAT) / TICKS_PER_BEAT * self.beat_us[k] / 1e6)

    def ms(self, tick):
        """The millisecond at which the synthesiser plays an event at this tick."""
        return int(round(self.tick_to_seconds(tick) * 1000))

    def song_ms(self):
        return int(math.ceil(self.beat_times[-1] * 1000))

    def ticks_of(self, seconds):
        return seconds * self.bpm / 60.0 * TICKS_PER_BEAT

    # ----------------------------------------------------------------------------- playing
    def _jitter(self):
        if self.human_seconds <= 0:
            return 0
        return int(round(self.ticks_of(self.rng.normal(0.0, self.human_seconds))))

    def _note(self, group, tick, length, pitch, velocity, channel, human=True):
        rng = self.rng
        if self.swing and (tick % TICKS_PER_BEAT) == TICKS_PER_BEAT // 2:
            tick += int((self.swing - 0.5) * TICKS_PER_BEAT)
        if human:
            tick += self._jitter()
        velocity = int(np.clip(round(velocity + rng.normal(0.0, self.velocity_spread)), 1, 127))
        tick = max(int(tick), 0)
        pitch = int(pitch)
        if channel != CH_PERCUSSION:
            pitch = int(np.clip(pitch, 21, 108))
        note = [tick, tick + max(int(length), 10), pitch, velocity, channel]
        self.notes[group].append(note)
        return note

    def _bend_ramp(self, group, channel, start, end, first, last, steps=None):
        """Pitch-wheel messages from `first` to `last` semitones between two ticks."""
        steps = steps or max(2, int(self.tick_to_seconds(end) * 1000 - self.tick_to_seconds(start) * 1000) // 15)
        for i in range(steps + 1):
            value = first + (last - first) * i / steps
            tick = int(round(start + (end - start) * i / steps))
            self.bends[group].append([tick, channel, int(np.clip(round(value / BEND_RANGE * 8192), -8192, 8191))])

    def _articulated_line(self, group, channel, events, velocity, articulation, bends=0.0):
        """A monophonic line of (tick, ticks to the next onset or rest, pitch, next pitch or None):
        note lengths by the articulation, and now and then a scoop into a note, a slide to the next
        one (legato only) or a fall at a phrase end as pitch bends."""
        rng = self.rng
        played = []
        for tick, gap, pitch, following in events:
            note = self._note(group, tick + self._jitter(), max(30, int(gap * articulation)), pitch, velocity, channel,
                              human=False)
            if played and played[-1][1] > note[0]:
                played[-1][1] = max(played[-1][0] + 10, note[0])  # one note at a time
            played.append(note)
        for note, (_, _, pitch, following) in zip(played, events):
            on, off = note[0], note[1]
            if channel not in BEND_CHANNELS or rng.random() >= bends or off - on < self.ticks_of(0.12):
                continue
            kind = rng.random()
            if following is not None and articulation >= 1.0 and 0 < abs(following - pitch) <= 7 and kind < 0.5:
                glide = min(off - on - 1, self.ticks_of(rng.uniform(0.06, 0.2)))
                self._bend_ramp(group, channel, off - glide, off - 1, 0.0, following - pitch)
            elif kind < 0.8:
                depth = float(rng.choice((-1.0, -2.0, -3.0, -5.0)))
                self._bend_ramp(group, channel, on, on + min(self.ticks_of(rng.uniform(0.05, 0.15)), (off - on) // 2),
                                depth, 0.0)
            elif following is None:
                fall = min(off - on - 1, self.ticks_of(rng.uniform(0.08, 0.2)))
                self._bend_ramp(group, channel, off - fall, off - 1, 0.0, float(rng.choice((-2.0, -4.0, -7.0))))
            else:
                continue
            self.bends[group].append([off, channel, 0])

    # ----------------------------------------------------------------------------- composing
    def _compose(self):
        rng = self.rng
        bar_ticks = self.beats_per_bar * TICKS_PER_BEAT
        tick = self.first_bar_beat * TICKS_PER_BEAT
        self.chord_spans = []  # [start_tick, end_tick, root, quality]
        self.section_spans = []
        self.key_spans = []
        melody_pitch = (72 if self.solo_instrument == "piano" else 64 if self.solo_instrument else 60) + self.tonic % 12
        melody = self._melody_voice(None)
        if self.pickup:
            group, channel, low, high = melody
            events = []
            for b in range(self.pickup):
                at = (self.preroll + b) * TICKS_PER_BEAT
                events.append((at, TICKS_PER_BEAT, melody_pitch + (2 if b % 2 else 0), None))
            self._articulated_line(group, channel, events, 80, 0.9)
        for si, section in enumerate(self.sections):
            start = tick
            slots = section["chords"]
            slot_ticks = int(round(bar_ticks / self.harmonic_rhythm))
            for ci, (root, quality) in enumerate(slots):
                a = start + ci * slot_ticks
                self.chord_spans.append([a, min(a + slot_ticks, start + section["bars"] * bar_ticks), root, quality])
            if self.pedal and "piano" in self.parts:
                self._pedal_section(start, start + section["bars"] * bar_ticks)
            for bar in range(section["bars"]):
                bar_tick = start + bar * bar_ticks
                last_bar = bar == section["bars"] - 1
                final = si == len(self.sections) - 1 and last_bar
                chords_here = [c for c in self.chord_spans if c[0] < bar_tick + bar_ticks and c[1] > bar_tick]
                # A push: the next chord an eighth early, its downbeat left to it.
                following = [c for c in self.chord_spans if c[0] == bar_tick + bar_ticks]
                self._push = None
                if self.pushes and not self.solo_instrument and following and self.wide.random() < 0.35:
                    self._push = (bar_tick + bar_ticks - TICKS_PER_BEAT // 2, following[0])
                    self.pushed.add(bar_tick + bar_ticks)
                if section["drums"]:
                    self._drums(bar_tick, bar == 0, last_bar and not final, section["name"])
                if self.percussion and (section["drums"] or rng.random() < 0.5):
                    self._percussion(bar_tick)
                if self.solo_instrument:
                    self._solo_accompaniment(bar_tick, chords_here, section)
                else:
                    self._bass(bar_tick, chords_here, section, last_bar)
                    if "piano" in self.parts:
                        self._piano(bar_tick, chords_here, section, last_bar and not final)
                    if "guitar" in self.parts:
                        self._guitar(bar_tick, chords_here, section)
                    if "other" in self.parts:
                        self._other(bar_tick, chords_here, section)
                    if self._push is not None:
                        at, (_, _, root, quality) = self._push
                        group, channel = ("piano", CH_PIANO) if "piano" in self.parts else (
                            ("guitar", CH_GUITAR) if "guitar" in self.parts else ("other", CH_OTHER))
                        self._chord_voicing(group, at, TICKS_PER_BEAT, root, quality, 84, channel, low=55)
                plays_melody = self.has_lead or self.solo_instrument
                if plays_melody and (section["name"] not in ("Intro", "Outro") or rng.random() < 0.2):
                    melody_pitch = self._melody(bar_tick, chords_here, section, melody_pitch, bar)
            tick = start + section["bars"] * bar_ticks
            self.section_spans.append([start, tick, section["name"]])
            if self.key_spans and self.key_spans[-1][2] == section["key"]:
                self.key_spans[-1][1] = tick
            else:
                self.key_spans.append([start, tick, section["key"]])
        # The song ends on the final downbeat: the last chord rings for one bar.
        root, quality = self.sections[-1]["chords"][-1]
        end = tick + bar_ticks
        self.chord_spans.append([tick, end, root, quality])
        if self.solo_instrument == "piano" or "piano" in self.parts:
            self._wide_voicing("piano", tick, bar_ticks, root, quality, 72, CH_PIANO)
        if self.solo_instrument == "guitar" or "guitar" in self.parts:
            self._strum(tick, bar_ticks, root, quality, 75, down=True)
        if "other" in self.parts:
            self._chord_voicing("other", tick, bar_ticks, root, quality, 70, CH_OTHER)
        if not self.solo_instrument:
            self._note("bass", tick, bar_ticks, self._bass_pitch(harmony.chord_bass(root, quality)), 90, CH_BASS)
        if any(s["drums"] for s in self.sections[-2:]):
            self._note("drums", tick, 60, 49, 110, CH_PERCUSSION)
            self._note("drums", tick, 60, 36, 110, CH_PERCUSSION)
        if self.pedal and (self.solo_instrument == "piano" or "piano" in self.parts):
            self.pedals["piano"].append([tick + self.ticks_of(0.05), end, CH_PIANO])
        self.section_spans[-1][1] = end
        self.key_spans[-1][1] = end
        self.end_tick = end

    def _tidy(self):
        """Makes every part play exactly as labelled: one note per key and channel at a time (a new
        note on a sounding key ends the old one, as the synthesiser does), no note shorter than
        20 ms, every event within the song, pedals and bends in order."""
        end = self.end_tick
        for group in GROUPS:
            notes = sorted(self.notes[group], key=lambda n: (n[4], n[2], n[0], -n[1]))
            kept = []
            for note in notes:
                note[1] = min(note[1], end)
                if kept and kept[-1][4] == note[4] and kept[-1][2] == note[2]:
                    previous = kept[-1]
                    if previous[0] == note[0]:
                        continue  # the same note twice: keep one
                    previous[1] = min(previous[1], note[0])
                kept.append(note)
            shortest = 5 if group == "drums" else 20
            self.notes[group] = sorted((n for n in kept if self.ms(n[1]) - self.ms(n[0]) >= shortest),
                                       key=lambda n: (n[0], n[4], n[2]))
            self.pedals[group] = [[int(a), int(min(b, end)), ch] for a, b, ch in sorted(self.pedals[group])
                                  if min(b, end) > a]
            self.bends[group] = [[int(min(t, end)), ch, v] for t, ch, v in self.bends[group]]
            self.bends[group].sort(key=lambda b: b[0])  # stable: a reset stays before the next scoop

    def _bass_pitch(self, pitch_class):
        return 28 + (pitch_class - 4) % 12

    def _chord_at(self, chords, tick):
        for c in chords:
            if c[0] <= tick < c[1]:
                return c
        return chords[-1]

    def _scale_pcs(self, section):
        key_tonic, key_mode = section["key"]
        scale = harmony.MAJOR_SCALE if key_mode == "major" else harmony.MINOR_SCALE
        return sorted((key_tonic + s) % 12 for s in scale)

    def _bass(self, bar_tick, chords, section, last_bar):
        rng = self.rng
        steps = self.steps_per_beat
        line = []  # (tick, pitch)
        for beat in range(self.beats_per_bar):
            for step in range(steps):
                at = bar_tick + beat * TICKS_PER_BEAT + step * self.step_ticks
                root, quality = self._chord_at(chords, at)[2:]
                bass = self._bass_pitch(harmony.chord_bass(root, quality))
                play, pitch = False, bass
                if self.style == "jazz":
                    if step == 0:
                        play = True
                        if beat > 0:
                            pcs = harmony.chord_pitch_classes(root, quality)
                            pitch = self._bass_pitch(pcs[int(rng.integers(len(pcs)))])
                elif self.style == "funk":
                    play = (beat == 0 and step == 0) or rng.random() < 0.35
                    if play and rng.random() < 0.3:
                        pitch = bass + 12  # octave jumps
                elif self.style == "electronic":
                    play = steps > 1 and step == steps // 2
                elif self.style in ("waltz",) or self.metre == "3/4":
                    play = beat == 0 and step == 0
                elif self.metre in COMPOUND:
                    play = step == 0
                elif self.style == "latin":
                    play = (beat % 2 == 0 and step == 0) or (beat % 2 == 1 and step == steps // 2)
                elif self.style == "rock":
                    play = steps > 1 and step % (steps // 2 if steps % 2 == 0 else steps) == 0
                    if play and step and rng.random() < 0.15:
                        pitch = bass + 12
                else:
                    play = step == 0 and (beat % 2 == 0 or rng.random() < 0.5)
                if self.tresillo and self.style not in ("jazz", "electronic"):
                    # 3+3+2 eighths: on the one, the "and" of two and on four.
                    eighth = (beat * steps + step) * 2 // steps if (beat * steps + step) * 2 % steps == 0 else None
                    play = eighth in (0, 3, 6)
                if self.offbeat_comp is not None and self.drumless:
                    # Without drums only the bass keeps the beat under the chopped chords.
                    play = step == 0 and (beat % 2 == 0 or rng.random() < 0.5)
                if beat > 0 and beat % 2 == 0 and step == 0 and self.style in ("pop", "ballad", "folk") and rng.random() < 0.4:
                    pitch = self._bass_pitch((root + 7) % 12)
                if play:
                    line.append((at, pitch))
        # A fast run up or down to the next bar's root now and then.
        if last_bar or rng.random() < self.run_rate * 0.3:
            run_ticks = TICKS_PER_BEAT // 4
            run_start = bar_tick + (self.beats_per_bar - 1) * TICKS_PER_BEAT
            if rng.random() < self.run_rate and self.ticks_of(0.07) < run_ticks:
                line = [x for x in line if x[0] < run_start]
                root = self._chord_at(chords, run_start)[2]
                pitch = self._bass_pitch(root)
                scale = self._scale_pcs(section)
                direction = 1 if rng.random() < 0.5 else -1
                for k in range(4):
                    line.append((run_start + k * run_ticks, pitch))
                    candidates = [q for q in range(pitch + direction, pitch + 3 * direction, direction) if q % 12 in scale]
                    pitch = candidates[0] if candidates else pitch + direction
        if self.bass_figure is not None:
            line = []
            for sixteenth in range(self.beats_per_bar * 4):
                if sixteenth % 16 in self.bass_figure:
                    at = bar_tick + sixteenth * TICKS_PER_BEAT // 4
                    root, quality = self._chord_at(chords, at)[2:]
                    pitch = self._bass_pitch(harmony.chord_bass(root, quality))
                    line.append((at, pitch + (12 if sixteenth % 16 and rng.random() < 0.25 else 0)))
        if bar_tick in self.pushed:
            line = [x for x in line if x[0] != bar_tick]
        if self._push is not None:
            at, (_, _, root, quality) = self._push
            line = [x for x in line if x[0] < at] + [(at, self._bass_pitch(harmony.chord_bass(root, quality)))]
        bar_end = bar_tick + self.beats_per_bar * TICKS_PER_BEAT
        events = []
        for i, (at, pitch) in enumerate(line):
            nxt = line[i + 1] if i + 1 < len(line) else None
            gap = (nxt[0] if nxt else bar_end) - at
            events.append((at, gap, pitch, nxt[1] if nxt else None))
        articulation = section["articulation"] if self.style != "jazz" else max(0.85, section["articulation"])
        self._articulated_line("bass", CH_BASS, events, 92, min(articulation, 0.95 if rng.random() < 0.5 else 1.0),
                               self.bass_slide_rate)

    def _chord_voicing(self, group, at, length, root, quality, velocity, channel, low=52, human=True):
        """The chord above `low`: in close position, or open (the second voice from the top an octave
        down, the top an octave up) in songs that voice their chords open."""
        pcs = harmony.chord_pitch_classes(root, quality)
        pitches = sorted(low + (pc - low) % 12 for pc in pcs)
        if self.open_voicings and len(pitches) >= 3:
            pitches[-2] -= 12
            if pitches[-1] + 12 <= 88:
                pitches[-1] += 12
        for pitch in pitches:
            self._note(group, at, length, pitch, velocity, channel, human=human)

    def _wide_voicing(self, group, at, length, root, quality, velocity, channel):
        """A chord across the piano's range: the bass in octaves low down, the chord spread over two
        octaves or more above it."""
        rng = self.rng
        pcs = harmony.chord_pitch_classes(root, quality)
        bass = harmony.chord_bass(root, quality)
        low = 24 + int(rng.integers(0, 13))
        b = low + (bass - low) % 12
        jitter = self._jitter()
        self._note(group, at + jitter, length, b, velocity, channel, human=False)
        if rng.random() < 0.6:
            self._note(group, at + jitter, length, b + 12, velocity - 5, channel, human=False)
        top = int(rng.integers(60, 79))
        pitch = top - int(rng.integers(14, 26))
        for i, pc in enumerate(pcs * 2):
            pitch = pitch + 1 + (pc - pitch - 1) % 12
            if pitch > top + 12:
                break
            self._note(group, at + jitter, length, pitch, velocity - 8 + (6 if i == len(pcs) * 2 - 1 else 0), channel,
                       human=False)

    def _pedal_section(self, start, end):
        """Sustain pedal on the piano: lifted at every chord change and pressed again just after."""
        group = "piano"
        spans = [c for c in self.chord_spans if c[0] >= start and c[0] < end]
        lift = int(self.ticks_of(0.04))
        for a, b, _, _ in spans:
            self.pedals[group].append([a + lift, b - 1, CH_PIANO])

    def _run(self, group, channel, start, length, pitch, scale, velocity, direction):
        """A fast scale run from pitch, one note every 32nd or 16th, within length ticks."""
        grid = TICKS_PER_BEAT // 8 if self.ticks_of(0.06) < TICKS_PER_BEAT // 8 else TICKS_PER_BEAT // 4
        for k in range(int(length // grid)):
            self._note(group, start + k * grid, grid * 0.95, pitch, velocity + (k % 4 == 0) * 8, channel, human=False)
            candidates = [q for q in range(pitch + direction, pitch + 3 * direction, direction) if q % 12 in scale]
            pitch = candidates[0] if candidates else pitch + direction
        return pitch

    def _piano(self, bar_tick, chords, section, fill_bar):
        rng = self.rng
        art = section["articulation"]
        style = self.piano_style
        bar_end = bar_tick + self.beats_per_bar * TICKS_PER_BEAT
        for c in chords:
            start, end, root, quality = c
            a, b = max(start, bar_tick), min(end, bar_end)
            pcs = harmony.chord_pitch_classes(root, quality)
            if style == "skank":  # short chords on the off-beats
                for beat_tick in range(a, b, TICKS_PER_BEAT):
                    self._chop("piano", beat_tick, root, quality, 72)
            elif style == "pah":  # short chords on the beats after the bar's first
                self._pahs("piano", a, b, bar_tick, root, quality)
            elif style == "block" or (style == "ballad" and a == start):
                self._wide_voicing("piano", a, (b - a) * art if style == "ballad" else TICKS_PER_BEAT * art,
                                   root, quality, 70, CH_PIANO)
                if style == "block":
                    for beat_tick in range(a + TICKS_PER_BEAT, b, TICKS_PER_BEAT):
                        self._chord_voicing("piano", beat_tick, TICKS_PER_BEAT * art, root, quality, 62, CH_PIANO, low=60)
            elif style == "arpeggio" or style == "ballad":
                # Broken chords across two or three octaves.
                low = 36 + int(rng.integers(0, 12))
                tones = sorted({low + (pc - low) % 12 + 12 * o for pc in pcs for o in range(3)})
                grid = self.step_ticks * (2 if self.steps_per_beat == 4 else 1)
                for k, t in enumerate(range(a, b, grid)):
                    i = k % (2 * len(tones) - 2) if len(tones) > 1 else 0
                    pitch = tones[i] if i < len(tones) else tones[2 * len(tones) - 2 - i]
                    self._note("piano", t, grid * (1.6 if self.pedal else art), pitch, 60, CH_PIANO)
            elif style == "stride":
                bass = harmony.chord_bass(root, quality)
                for beat_tick in range(a, b, TICKS_PER_BEAT):
                    beat = (beat_tick - bar_tick) // TICKS_PER_BEAT
                    if beat % 2 == 0:
                        p = 36 + (bass - 36) % 12
                        self._note("piano", beat_tick, TICKS_PER_BEAT * 0.8, p, 72, CH_PIANO)
                        self._note("piano", beat_tick, TICKS_PER_BEAT * 0.8, p - 12, 66, CH_PIANO)
                    else:
                        self._chord_voicing("piano", beat_tick, TICKS_PER_BEAT * 0.5, root, quality, 64, CH_PIANO, low=55)
            elif style == "comp":
                for beat_tick in range(a, b, TICKS_PER_BEAT):
                    if rng.random() < 0.55:
                        off = int(rng.choice((0, TICKS_PER_BEAT // 2)))
                        self._chord_voicing("piano", beat_tick + off, TICKS_PER_BEAT * (0.25 if art < 0.9 else 0.45),
                                            root, quality, 64, CH_PIANO, low=int(rng.choice((55, 60))))
            else:  # alberti: low, high, middle, high
                tones = sorted(48 + (pc - 48) % 12 for pc in pcs)
                order = [tones[0], tones[-1], tones[len(tones) // 2], tones[-1]]
                grid = self.step_ticks * (2 if self.steps_per_beat == 4 else 1)
                for k, t in enumerate(range(a, b, grid)):
                    self._note("piano", t, grid * art, order[k % 4], 58, CH_PIANO)
                self._note("piano", a, (b - a) * 0.95, tones[-1] + 12, 66, CH_PIANO)
        if fill_bar and rng.random() < self.run_rate:
            beat_tick = bar_end - TICKS_PER_BEAT
            scale = self._scale_pcs(section)
            self._run("piano", CH_PIANO, beat_tick, TICKS_PER_BEAT, int(rng.integers(60, 84)), scale, 62,
                      1 if rng.random() < 0.5 else -1)

    def _strum(self, at, length, root, quality, velocity, down=True):
        """A guitar strum: four to six strings from low to high (or back up), a few ms apart."""
        rng = self.rng
        pcs = harmony.chord_pitch_classes(root, quality)
        bass = harmony.chord_bass(root, quality)
        pitch = 40 + (bass - 40) % 12
        strings = [pitch]
        for i in range(int(rng.integers(3, 6))):
            pc = pcs[(pcs.index(bass) + 1 + i) % len(pcs)] if bass in pcs else pcs[i % len(pcs)]
            pitch = pitch + 1 + (pc - pitch - 1) % 12
            if pitch - strings[-1] < 3:
                pitch += 12 if pitch + 12 <= 76 else 0
            strings.append(pitch)
        strings = sorted(set(p for p in strings if p <= 79))
        if not down:
            strings = strings[::-1][:4]
        spread = self.ticks_of(rng.uniform(0.006, 0.02))
        base = at + self._jitter()
        for i, p in enumerate(strings):
            self._note("guitar", base + int(i * spread), length - int(i * spread), p, velocity - (0 if down else 10),
                       CH_GUITAR, human=False)

    def _chop(self, group, beat_tick, root, quality, velocity, half=TICKS_PER_BEAT // 2):
        """A short chord on the off-beat after the beat at beat_tick (an upstroke on the guitar); in
        an off-beat set at its own level, doubled a sixteenth later when it chops twice."""
        level = self.chop_velocity if self.offbeat_comp is not None else velocity
        chops = [(half, level)]
        if self.offbeat_comp == "double chop":
            chops.append((half + TICKS_PER_BEAT // 4, level - 22))
        for offset, level in chops:
            if group == "guitar":
                self._strum(beat_tick + offset, TICKS_PER_BEAT * 0.18, root, quality, level, down=False)
            else:
                self._chord_voicing("piano", beat_tick + offset, TICKS_PER_BEAT * 0.2, root, quality, level, CH_PIANO,
                                    low=60)

    def _pahs(self, group, a, b, bar_tick, root, quality):
        """Oom-pah-pah: a short chord on every beat of the chord's stretch but the bar's first."""
        for beat_tick in range(a, b, TICKS_PER_BEAT):
            if beat_tick == bar_tick:
                continue
            if group == "guitar":
                self._strum(beat_tick, TICKS_PER_BEAT * 0.45, root, quality, self.pah_velocity)
            else:
                self._chord_voicing("piano", beat_tick, TICKS_PER_BEAT * 0.45, root, quality, self.pah_velocity,
                                    CH_PIANO, low=55)

    def _guitar(self, bar_tick, chords, section):
        rng = self.rng
        art = section["articulation"]
        style = self.guitar_style
        bar_end = bar_tick + self.beats_per_bar * TICKS_PER_BEAT
        for c in chords:
            start, end, root, quality = c
            a, b = max(start, bar_tick), min(end, bar_end)
            half = TICKS_PER_BEAT // 2 if self.steps_per_beat % 2 == 0 else self.step_ticks
            if style == "skank":  # short upstrokes on the off-beats
                for beat_tick in range(a, b, TICKS_PER_BEAT):
                    self._chop("guitar", beat_tick, root, quality, 76, half)
            elif style == "pah":
                self._pahs("guitar", a, b, bar_tick, root, quality)
            elif style == "strum":
                for k, t in enumerate(range(a, b, half)):
                    if k % 2 == 0 or rng.random() < 0.5:
                        self._strum(t, half * (1.9 if art >= 1.0 else art * 1.5), root, quality, 70, down=k % 2 == 0)
            elif style == "power":
                r = 40 + (root - 40) % 12
                for t in range(a, b, half):
                    muted = art < 0.9 or rng.random() < 0.5
                    for p in (r, r + 7, r + 12):
                        self._note("guitar", t, half * (0.35 if muted else 0.95), p, 82 if not muted else 70, CH_GUITAR)
            elif style == "pick":
                pcs = harmony.chord_pitch_classes(root, quality)
                tones = sorted({48 + (pc - 48) % 12 + 12 * o for pc in pcs for o in range(2)})
                low = 40 + (harmony.chord_bass(root, quality) - 40) % 12
                grid = self.step_ticks * (2 if self.steps_per_beat == 4 else 1)
                for k, t in enumerate(range(a, b, grid)):
                    pitch = low if k % len(tones) == 0 else tones[(k * 2) % len(tones)]
                    self._note("guitar", t, grid * (1.5 if art >= 1.0 else art), pitch, 62, CH_GUITAR)
            elif style == "chop":
                for s, t in enumerate(range(a, b, self.step_ticks)):
                    if rng.random() < 0.45:
                        self._chord_voicing("guitar", t, self.step_ticks * 0.4, root, quality, 74, CH_GUITAR, low=60)
            else:  # riff: single notes in octaves
                scale = self._scale_pcs(section)
                r = 40 + (root - 40) % 12
                for t in range(a, b, half):
                    if rng.random() < 0.7:
                        p = r + int(rng.choice([d for d in (0, 0, 3, 5, 7, 10, 12) if (r + d) % 12 in scale] or [0]))
                        self._note("guitar", t, half * art, p, 78, CH_GUITAR)
                        if rng.random() < 0.5:
                            self._note("guitar", t, half * art, p + 12, 70, CH_GUITAR)

    def _other(self, bar_tick, chords, section):
        rng = self.rng
        style = self.other_style
        bar_end = bar_tick + self.beats_per_bar * TICKS_PER_BEAT
        for c in chords:
            start, end, root, quality = c
            a, b = max(start, bar_tick), min(end, bar_end)
            if style in ("pad", "strings", "double") or section["name"] == "Chorus" and rng.random() < 0.3:
                channel = CH_PAD if style == "pad" else CH_OTHER
                if a == start or a == bar_tick:
                    self._chord_voicing("other", a, (b - a) * 0.98, root, quality, 58, channel, low=int(rng.choice((48, 55, 60))))
                    if style == "strings":
                        self._note("other", a, (b - a) * 0.98, 36 + (harmony.chord_bass(root, quality) - 36) % 12, 55,
                                   channel)
            elif style == "stabs":
                for beat_tick in range(a, b, TICKS_PER_BEAT):
                    if rng.random() < 0.4:
                        off = int(rng.choice((0, TICKS_PER_BEAT // 2)))
                        self._chord_voicing("other", beat_tick + off, TICKS_PER_BEAT * 0.3, root, quality, 78, CH_OTHER,
                                            low=58)
            else:  # arpeggio on a chromatic percussion or synth patch
                pcs = harmony.chord_pitch_classes(root, quality)
                tones = sorted({67 + (pc - 67) % 12 + 12 * o for pc in pcs for o in range(2)})
                grid = self.step_ticks * (2 if self.steps_per_beat == 4 else 1)
                for k, t in enumerate(range(a, b, grid)):
                    self._note("other", t, grid * 0.9, tones[k % len(tones)], 55, CH_OTHER)

    def _percussion(self, bar_tick):
        """Hand percussion (not a drum kit), in "other"."""
        rng = self.rng
        spb = self.steps_per_beat
        for s in range(self.beats_per_bar * spb):
            beat, step = divmod(s, spb)
            at = bar_tick + s * self.step_ticks
            if self.style == "latin":
                if s in (0, 3 * spb // 2, 3 * spb, 5 * spb, 6 * spb) and s < self.beats_per_bar * spb:
                    self._note("other", at, 60, 75, 88, CH_PERCUSSION)
                if spb > 1 and step % max(1, spb // 2) == 0 and rng.random() < 0.7:
                    self._note("other", at, 60, 70, 60, CH_PERCUSSION)
                if (beat % 2 == 1 and step == spb // 2) or rng.random() < 0.08:
                    self._note("other", at, 60, 63 if rng.random() < 0.5 else 64, 85, CH_PERCUSSION)
            elif self.style in ("funk", "electronic"):
                if step == spb // 2 and rng.random() < 0.6:
                    self._note("other", at, 60, int(rng.choice((62, 63, 64, 60, 61))), 80, CH_PERCUSSION)
            else:
                if step == 0 and beat % 2 == 1:
                    self._note("other", at, 60, int(rng.choice((54, 54, 69, 81, 76))), 70, CH_PERCUSSION)
                elif spb > 1 and step == spb // 2 and rng.random() < 0.4:
                    self._note("other", at, 60, 70, 55, CH_PERCUSSION)

    def _solo_accompaniment(self, bar_tick, chords, section):
        """The lone instrument's own bass and harmony under its melody."""
        rng = self.rng
        bar_end = bar_tick + self.beats_per_bar * TICKS_PER_BEAT
        for c in chords:
            start, end, root, quality = c
            a, b = max(start, bar_tick), min(end, bar_end)
            bass = harmony.chord_bass(root, quality)
            if self.offbeat_comp is not None:
                # Its own bass on the bar's strong beats, the chords chopped on the off-beats.
                group, channel = self.solo_instrument, CH_PIANO if self.solo_instrument == "piano" else CH_GUITAR
                low = 28 + (bass - 28) % 12 if group == "piano" else 40 + (bass - 40) % 12
                for beat_tick in range(a, b, TICKS_PER_BEAT):
                    if (beat_tick - bar_tick) // TICKS_PER_BEAT in (0, self.beats_per_bar // 2):
                        self._note(group, beat_tick, TICKS_PER_BEAT * 0.9, low, 70, channel)
                    self._chop(group, beat_tick, root, quality, 70)
                continue
            if self.solo_instrument == "piano":
                low = 28 + (bass - 28) % 12
                self._note("piano", a, (b - a) * 0.95, low, 72, CH_PIANO)
                if rng.random() < 0.5:
                    self._note("piano", a, (b - a) * 0.95, low + 12, 64, CH_PIANO)  # octaves in the left hand
                for beat_tick in range(a, b, TICKS_PER_BEAT):
                    if beat_tick > a or rng.random() < 0.5:
                        self._chord_voicing("piano", beat_tick, TICKS_PER_BEAT * section["articulation"], root, quality,
                                            56, CH_PIANO, low=int(rng.choice((48, 52, 55))))
            else:
                low = 40 + (bass - 40) % 12
                for k, beat_tick in enumerate(range(a, b, TICKS_PER_BEAT)):
                    if k % 2 == 0:
                        self._note("guitar", beat_tick, TICKS_PER_BEAT * 0.9, low, 74, CH_GUITAR)
                    elif self.guitar_style in ("strum", "chop"):
                        self._strum(beat_tick, TICKS_PER_BEAT * 0.9, root, quality, 60)
                    else:
                        self._chord_voicing("guitar", beat_tick, TICKS_PER_BEAT * 0.8, root, quality, 58, CH_GUITAR,
                                            low=52)

    def _melody_voice(self, section):
        if self.solo_instrument == "piano":
            return "piano", CH_PIANO, 67, 96
        if self.solo_instrument == "guitar":
            return "guitar", CH_GUITAR, 59, 81
        solo = section is not None and section["name"] == "Solo"
        channel = CH_SOLO if solo else CH_LEAD
        program = self.programs["solo" if solo else "lead"]
        return "vocals", channel, 57, min(86, LEAD_TOP.get(program, 86))

    def _melody(self, bar_tick, chords, section, pitch, bar):
        rng = self.rng
        group, channel, low, high = self._melody_voice(section)
        scale_pcs = set(self._scale_pcs(section))
        solo = section["name"] == "Solo"
        density = 0.75 if solo else 0.45
        if bar % 2 == 1 and not solo and rng.random() < 0.5:
            density *= 0.4  # breathe at phrase ends
        grid = max(1, self.steps_per_beat // 2) if not solo else 1
        steps = self.beats_per_bar * self.steps_per_beat
        positions = range(0, steps, grid)
        onsets = [p for p in positions if rng.random() < (density if p % self.steps_per_beat else density + 0.2)]
        line = []
        run_at = None
        if solo and rng.random() < self.run_rate and self.beats_per_bar >= 2:
            run_at = steps - self.steps_per_beat  # the last beat is a fast run
            onsets = [p for p in onsets if p < run_at]
        pitch = int(np.clip(pitch, low, high))
        for i, p in enumerate(onsets):
            at = bar_tick + p * self.step_ticks
            nxt = onsets[i + 1] if i + 1 < len(onsets) else (run_at if run_at is not None else steps)
            root, quality = self._chord_at(chords, at)[2:]
            tones = set(harmony.chord_pitch_classes(root, quality))
            strong = p % self.steps_per_beat == 0
            candidates = [q for q in range(pitch - 5, pitch + 6) if low <= q <= high and (q % 12 in (tones if strong else scale_pcs))]
            if not candidates:
                candidates = [q for q in range(low + 3, high - 6) if q % 12 in tones] or [pitch]
            weights = np.array([1.0 / (1 + abs(q - pitch)) for q in candidates])
            pitch = int(candidates[rng.choice(len(candidates), p=weights / weights.sum())])
            line.append([at, (nxt - p) * self.step_ticks, pitch, None])
        for i in range(len(line) - 1):
            if line[i][0] + line[i][1] == line[i + 1][0]:
                line[i][3] = line[i + 1][2]
        self._articulated_line(group, channel, [tuple(x) for x in line], 88 if solo else 80, section["articulation"],
                               self.bend_rate)
        if self.other_style == "double" and "other" in self.parts and group == "vocals" and section["name"] == "Chorus":
            for at, gap, p, _ in line:  # the tune doubled an octave up
                self._note("other", at, gap * 0.9, p + 12, 60, CH_OTHER)
        if run_at is not None:
            direction = 1 if pitch < (low + high) // 2 else -1
            pitch = self._run(group, channel, bar_tick + run_at * self.step_ticks, TICKS_PER_BEAT, pitch, scale_pcs,
                              84, direction)
            pitch = int(np.clip(pitch, low, high))
        return pitch

    def _drums(self, bar_tick, first_bar, fill, section_name):
        rng = self.rng
        spb = self.steps_per_beat
        n = self.beats_per_bar * spb
        style = self.style
        brush = self.programs["kit"] == KITS["brush"]
        ride = section_name in self.ride_sections or style == "jazz"
        cymbal = 51 if ride else 42
        hits = []  # (step, key, velocity)
        for s in range(n):
            beat, step = divmod(s, spb)
            on_beat = step == 0
            last_beat = beat == self.beats_per_bar - 1
            if style == "electronic":
                if on_beat:
                    hits.append((s, 36, 115))
                if on_beat and beat % 2 == 1:
                    hits.append((s, 39 if rng.random() < 0.6 else 38, 100))
                if spb > 1 and step == spb // 2:
                    hits.append((s, 46 if self.open_hats == "offbeats" else 42, 80))
                elif spb > 1:
                    hits.append((s, 42, 55))
            elif style == "jazz":
                if on_beat:
                    hits.append((s, 51, 85))
                    if beat % 2 == 1:
                        hits.append((s, 44, 70))
                if spb > 1 and step == spb - 1 and beat % 2 == 1:
                    hits.append((s, 51, 70))
                if on_beat and rng.random() < 0.15:
                    hits.append((s, 36, 60))
                if not on_beat and rng.random() < self.ghost_rate:
                    hits.append((s, 38, int(rng.integers(15, 40))))
            elif style == "latin":
                if on_beat:
                    hits.append((s, 36, 95 if beat % 2 == 0 else 80))
                if spb > 1 and step % max(1, spb // 2) == 0:
                    hits.append((s, 53 if ride and rng.random() < 0.4 else cymbal, 70))
                if self.rim and s in (0, 3 * spb // 2, 3 * spb, 5 * spb, 6 * spb) and s < n:
                    hits.append((s, 37, 85))
                elif not self.rim and on_beat and beat % 2 == 1:
                    hits.append((s, 38, 95))
            elif self.metre in COMPOUND or style == "waltz" or self.metre == "3/4":
                compound = self.metre in COMPOUND
                if s == 0 or (compound and on_beat and beat == 2):
                    hits.append((s, 36, 105))
                if compound and on_beat and beat % 2 == 1:
                    hits.append((s, 37 if self.rim else 38, 100))
                elif not compound and on_beat and beat > 0:
                    hits.append((s, 38 if style != "waltz" else 42, 80))
                if compound or step % 2 == 0:
                    hits.append((s, cymbal, 65))
                if not on_beat and rng.random() < self.ghost_rate:
                    hits.append((s, 38, int(rng.integers(15, 40))))
            elif self.drum_feel != "plain":
                half = spb // 2 if spb % 2 == 0 else None
                if self.drum_feel == "half time":
                    if s == 0 or (half is not None and s == spb + half and rng.random() < 0.5):
                        hits.append((s, 36, 110))
                    if s == 2 * spb:
                        hits.append((s, 38, 110))
                elif self.drum_feel == "double time":
                    if on_beat:
                        hits.append((s, 36, 105))
                    if half is not None and step == half:
                        hits.append((s, 38, 100))
                else:  # one drop: nothing on the one, kick and rim together on 3
                    if s == 2 * spb:
                        hits += [(s, 36, 105), (s, 37, 95)]
                if step % max(1, spb // 2) == 0 or self.drum_feel == "double time":
                    hits.append((s, cymbal, 72 if on_beat else 58))
            else:
                if on_beat and beat % 2 == 0:
                    hits.append((s, 36, 110))
                if on_beat and beat % 2 == 1:
                    backbeat = 37 if self.rim and section_name in ("Verse", "Intro") else 38
                    hits.append((s, backbeat, 105 if backbeat == 38 else 90))
                hat_every = 1 if style == "funk" else max(1, spb // 2)
                if step % hat_every == 0:
                    open_hat = spb > 1 and step == spb // 2 and (
                        self.open_hats == "offbeats" or (self.open_hats == "end of bar" and last_beat))
                    hits.append((s, 46 if open_hat and not ride else cymbal, 72 if on_beat else 60))
                if style in ("funk", "rock", "pop") and not on_beat and rng.random() < (0.2 if style == "funk" else 0.08):
                    hits.append((s, 36, 90))
                if not on_beat and rng.random() < self.ghost_rate:
                    hits.append((s, 38, int(rng.integers(15, 40))))  # ghost notes
            if brush:
                hits = [(h[0], 38, min(h[2], 70)) if h[1] in (37, 39) else h for h in hits]
        if first_bar:
            hits.append((0, int(rng.choice((49, 49, 57, 55))), 110))
        grid = self.step_ticks
        tick_hits = [(bar_tick + s * grid, key, velocity) for s, key, velocity in hits]
        if fill:
            tick_hits = self._fill(bar_tick, tick_hits)
        if bar_tick in self.pushed:  # the push took this downbeat
            tick_hits = [h for h in tick_hits if not (h[0] == bar_tick and h[1] in (35, 36, 49, 52, 55, 57))]
        if self._push is not None:
            at = self._push[0]
            tick_hits = [h for h in tick_hits if h[0] < at] + [(at, 36, 110), (at, 49, 105)]
        flam = self.ticks_of(rng.uniform(0.015, 0.03))
        for at, key, velocity in tick_hits:
            note = self._note("drums", at, self.ticks_of(0.06), key, velocity, CH_PERCUSSION)
            if key == 38 and velocity >= 80 and rng.random() < self.flam_rate:
                grace = note[0] - int(flam)
                self._note("drums", grace, self.ticks_of(0.06), 38, max(25, velocity - 45), CH_PERCUSSION, human=False)

    def _fill(self, bar_tick, hits):
        """The end of a bar before a new section: toms, a snare roll, both, or kick and snare
        together, loudening towards the next downbeat."""
        rng = self.rng
        spb = self.steps_per_beat
        beats = min(int(rng.choice((1, 2, 2, 4))), self.beats_per_bar)
        start = bar_tick + (self.beats_per_bar - beats) * TICKS_PER_BEAT
        kept = [h for h in hits if h[0] < start or h[1] in (36, 35)]
        # A 16th grid, or 32nds for a snare roll at a slow tempo.
        grid = TICKS_PER_BEAT // 4 if spb != 3 else TICKS_PER_BEAT // 3
        kind = self.fill_kind
        if kind == "roll" and self.ticks_of(0.06) < grid / 2:
            grid //= 2
        toms = (50, 48, 47, 45, 43, 41)
        slots = list(range(start, bar_tick + self.beats_per_bar * TICKS_PER_BEAT, grid))
        for i, at in enumerate(slots):
            loud = int(60 + 50 * (i + 1) / len(slots))
            if kind == "roll":
                kept.append((at, 38, loud))
            elif kind == "toms":
                kept.append((at, toms[min(len(toms) - 1, i * len(toms) // len(slots))], loud))
            elif kind == "mixed":
                kept.append((at, 38 if i % 3 == 0 else toms[(i // 2) % len(toms)], loud))
            else:
                if i % 2 == 0:
                    kept.append((at, 38, loud))
                    kept.append((at, 36, loud))
        return kept

    # ----------------------------------------------------------------------------- labels
    def rendered_notes(self, group):
        """The group's notes as the synthesiser plays them, in seconds: [onset, offset, pitch,
        velocity], the offset held on by the sustain pedal (until the pedal lifts or the key is
        struck again), and never past the end of the song."""
        notes = [n for n in self.notes[group] if group == "drums" or n[4] != CH_PERCUSSION]
        pedals = [(self.ms(a), self.ms(b), ch) for a, b, ch in self.pedals[group]]
        end = self.song_ms()
        next_on = {}
        out = [None] * len(notes)
        for i in range(len(notes) - 1, -1, -1):
            on, off, pitch, velocity, ch = notes[i]
            on_ms, off_ms = self.ms(on), self.ms(off)
            for down, up, pch in pedals:
                if pch == ch and down < off_ms < up:
                    off_ms = up
            following = next_on.get((ch, pitch))
            if following is not None:
                off_ms = min(off_ms, following)
            next_on[(ch, pitch)] = on_ms
            out[i] = [on_ms / 1000.0, min(off_ms, end) / 1000.0, pitch, velocity]
        return out

    def rendered_bends(self, group):
        """The pitch-wheel messages of the group as [time, semitones, pitch of the note they bend]."""
        notes = self.notes[group]
        rows = []
        for tick, ch, value in self.bends[group]:
            at = self.ms(tick)
            candidates = [n for n in notes if n[4] == ch]
            sounding = [n for n in candidates if self.ms(n[0]) <= at < self.ms(n[1])]
            starting = [n for n in candidates if self.ms(n[0]) >= at]
            if sounding:
                key = sounding[-1][2]
            elif starting:
                key = min(starting, key=lambda n: n[0])[2]
            else:
                key = candidates[-1][2] if candidates else 0
            rows.append([at / 1000.0, value * BEND_RANGE / 8192.0, key])
        return rows

    def drum_hits(self):
        """[time, class key, velocity, played key] of every drum-kit hit."""
        return [[self.ms(on) / 1000.0, DRUM_CLASSES[KIT_CLASS[key]][1], velocity, key]
                for on, off, key, velocity, ch in self.notes["drums"]]

    def percussion_hits(self):
        """[time, key, velocity] of the hand percussion in "other" (no pitched notes)."""
        return [[self.ms(on) / 1000.0, key, velocity] for on, off, key, velocity, ch in self.notes["other"]
                if ch == CH_PERCUSSION]

    def labels(self):
        t = self.tick_to_seconds
        beats = []
        for k in range(self.preroll, self.last_beat + 1):
            position = (k - self.first_bar_beat) % self.beats_per_bar + 1
            beats.append([round(float(self.beat_times[k]), 6), position])
        chords = []
        end_of_music = t(self.end_tick)
        if beats[0][0] > 0:
            chords.append([0.0, t(self.chord_spans[0][0]) if not self.pickup else t(self.preroll * TICKS_PER_BEAT), "N"])
        if self.pickup:
            chords.append([t(self.preroll * TICKS_PER_BEAT), t(self.chord_spans[0][0]), "N"])
        for a, b, root, quality in self.chord_spans:
            chords.append([t(a), t(b), harmony.chord_label(root, quality)])
        duration = float(self.beat_times[-1])
        chords.append([end_of_music, duration, "N"])
        chords = [c for c in chords if c[1] > c[0]]
        notes = {g: self.rendered_notes(g) for g in GROUPS}
        return {
            "seed": self.seed, "style": self.style, "time_signature": self.metre,
            "beats_per_bar": self.beats_per_bar, "beat_unit": self.beat_unit,
            "tempo_kind": self.tempo_kind, "bpm": round(self.bpm, 3), "programs": self.programs,
            "tempo_events": self.tempo_events, "triplet_feel": bool(self.triplet_feel), "swing": round(self.swing, 4),
            "drum_feel": self.drum_feel, "pushes": sorted(self.ms(t) / 1000.0 for t in self.pushed),
            "tresillo": bool(self.tresillo), "open_voicings": bool(self.open_voicings),
            "band": self.lone_voice or self.solo_instrument or "band", "drumless": self.drumless,
            "lead": bool(self.has_lead),
            "duration": duration,
            "beats": beats,
            "downbeats": [b[0] for b in beats if b[1] == 1],
            "tempo": [[round(float(self.beat_times[k]), 6), round(60e6 / float(self.beat_us[k]), 4)]
                      for k in range(self.preroll, self.last_beat + 1)],
            "time_signatures": [[t(self.first_bar_beat * TICKS_PER_BEAT) if not self.pickup else beats[0][0], self.metre]],
            "chords": chords,
            "keys": [[t(a), t(b), harmony.key_name(*key)] for a, b, key in self.key_spans],
            "sections": [[t(a), t(b), name] for a, b, name in self.section_spans],
            "notes": notes,
            "bends": {g: self.rendered_bends(g) for g in GROUPS if self.bends[g]},
            "pedals": {g: [[self.ms(a) / 1000.0, self.ms(b) / 1000.0] for a, b, _ in self.pedals[g]]
                       for g in GROUPS if self.pedals[g]},
            "drum_hits": self.drum_hits(),
            "percussion_hits": self.percussion_hits(),
        }
