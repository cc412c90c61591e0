"""Procedural songs: a seed makes a whole arrangement (style, metre, tempo map, sections,
chords, key and four instrument groups) together with its exact labels.

Time is counted in ticks of the song's beat grid: every labelled beat is TICKS_PER_BEAT ticks
long, whatever its note value, and each beat has its own tempo, so the MIDI file's tempo map and
the labels describe one and the same time line.
"""
import math

import numpy as np

import harmony

TICKS_PER_BEAT = 480
GROUPS = ("drums", "bass", "lead", "other")
SECTION_NAMES = ("Intro", "Verse", "Chorus", "Bridge", "Solo", "Outro")

# metre: (label, beats per bar, steps per beat, note value of the beat)
METRES = {
    "4/4": (4, 4, 4), "3/4": (3, 4, 4), "2/4": (2, 4, 4), "6/8": (2, 3, 8), "5/4": (5, 2, 4), "7/8": (7, 1, 8),
}

STYLES = {
    # tempo range (BPM of the labelled beat), metre weights, swing, jazz harmony, instruments
    "pop": dict(bpm=(80, 160), metres={"4/4": 10, "2/4": 1, "6/8": 1, "3/4": 1}, swing=0.0, jazz=False,
                lead=(0, 52, 53, 54, 80, 81, 73, 65), bass=(33, 34, 38, 39), other=(0, 4, 5, 25, 27, 48, 49, 89)),
    "rock": dict(bpm=(90, 180), metres={"4/4": 10, "6/8": 1, "2/4": 1}, swing=0.0, jazz=False,
                 lead=(29, 30, 52, 54, 81), bass=(33, 34, 35), other=(29, 30, 25, 27, 16, 17)),
    "ballad": dict(bpm=(50, 90), metres={"4/4": 6, "6/8": 3, "3/4": 2}, swing=0.0, jazz=False,
                   lead=(52, 53, 73, 40, 71, 68), bass=(32, 33, 43), other=(0, 1, 4, 48, 49, 89, 91)),
    "funk": dict(bpm=(85, 125), metres={"4/4": 10}, swing=0.0, jazz=True,
                 lead=(62, 63, 65, 66, 56, 80), bass=(36, 37, 38, 33), other=(4, 5, 16, 28, 61)),
    "jazz": dict(bpm=(90, 220), metres={"4/4": 10, "3/4": 2, "5/4": 1}, swing=0.62, jazz=True,
                 lead=(65, 66, 56, 57, 11, 73, 52), bass=(32, 33), other=(0, 4, 26, 11, 16)),
    "latin": dict(bpm=(90, 140), metres={"4/4": 6, "2/4": 3, "6/8": 1, "7/8": 0.5}, swing=0.0, jazz=True,
                  lead=(73, 65, 56, 21, 22, 52, 12), bass=(32, 33, 35), other=(24, 0, 4, 11, 12, 61)),
    "folk": dict(bpm=(70, 150), metres={"4/4": 5, "3/4": 3, "6/8": 3, "2/4": 1}, swing=0.0, jazz=False,
                 lead=(73, 74, 40, 41, 105, 109, 22, 52), bass=(32, 43, 33), other=(24, 25, 46, 105, 21)),
    "electronic": dict(bpm=(110, 175), metres={"4/4": 12, "7/8": 0.4, "5/4": 0.4}, swing=0.0, jazz=False,
                       lead=(80, 81, 82, 84, 87, 54), bass=(38, 39, 81, 87), other=(88, 89, 90, 94, 95, 50, 81)),
    "waltz": dict(bpm=(80, 200), metres={"3/4": 10}, swing=0.0, jazz=False,
                  lead=(40, 73, 21, 71, 52, 68), bass=(32, 43, 58), other=(0, 48, 21, 46, 49)),
}


def _weighted(rng, table):
    names = list(table)
    weights = np.array([table[n] for n in names], dtype=float)
    return names[rng.choice(len(names), p=weights / weights.sum())]


class Song:
    """One generated arrangement and its labels. Build with Song(seed)."""

    def __init__(self, seed, min_seconds=40.0, max_seconds=110.0):
        self.seed = int(seed)
        rng = np.random.default_rng([self.seed, 0x50F7])
        self.rng = rng
        self.style = list(STYLES)[rng.integers(len(STYLES))]
        profile = STYLES[self.style]
        self.metre = _weighted(rng, profile["metres"])
        self.beats_per_bar, self.steps_per_beat, self.beat_unit = METRES[self.metre]
        self.step_ticks = TICKS_PER_BEAT // self.steps_per_beat
        low, high = profile["bpm"]
        if self.metre == "6/8":
            low, high = 50, 100
        elif self.metre == "7/8":
            low, high = 150, 215
        self.bpm = float(rng.uniform(low, high))
        self.swing = profile["swing"] if rng.random() < 0.8 else 0.0
        self.jazz = profile["jazz"]
        self.colour = float(rng.random())
        self.tempo_kind = ["steady", "rubato", "stepped"][rng.choice(3, p=[0.6, 0.25, 0.15])]
        self.human_seconds = float(rng.uniform(0.0, 0.012))
        self.velocity_spread = float(rng.uniform(3.0, 10.0))
        self.programs = {
            "lead": int(rng.choice(profile["lead"])), "solo": int(rng.choice(profile["lead"])),
            "bass": int(rng.choice(profile["bass"])), "other": int(rng.choice(profile["other"])),
            "pad": int(rng.choice((48, 49, 50, 52, 88, 89, 91, 94))),
        }
        self.target_seconds = float(rng.uniform(min_seconds, max_seconds))
        self.notes = {g: [] for g in GROUPS}  # [tick_on, tick_off, pitch, velocity, channel]
        self._plan()
        self._tempo_map()
        self._compose()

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
        for name in order:
            bars = int(rng.choice((2, 4))) if name == "Intro" else phrase
            sections.append([name, bars])
            total += bars * bar_seconds
            if total >= self.target_seconds - 2 * bar_seconds and name in ("Chorus", "Bridge", "Solo"):
                break
        sections.append(["Outro", int(rng.choice((2, 4)))])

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
            drums = True
            if name == "Intro" and not drums_in_intro:
                drums = False
            if name in ("Bridge",) and rng.random() < 0.3:
                drums = False
            self.sections.append(dict(name=name, bars=bars, key=key, chords=chords, drums=drums))

        self.pickup = int(rng.integers(1, self.beats_per_bar)) if self.beats_per_bar > 1 and rng.random() < 0.25 else 0
        silence = rng.uniform(2.0, 6.0) if rng.random() < 0.15 else rng.uniform(0.1, 1.5)
        self.preroll = max(1, int(math.ceil(silence * self.bpm / 60.0)))
        self.total_bars = sum(s["bars"] for s in self.sections)
        self.first_bar_beat = self.preroll + self.pickup  # beat index of bar 1's downbeat
        self.last_beat = self.first_bar_beat + self.total_bars * self.beats_per_bar  # final downbeat
        tail = rng.uniform(2.0, 6.0) if rng.random() < 0.15 else rng.uniform(1.0, 2.5)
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
        bpm = np.clip(bpm, 50.0, 220.0)
        self.beat_us = np.round(60e6 / bpm).astype(np.int64)  # the MIDI tempo of every beat
        self.beat_times = np.concatenate(([0], np.cumsum(self.beat_us))) / 1e6

    def tick_to_seconds(self, tick):
        tick = max(0.0, float(tick))
        k = min(int(tick // TICKS_PER_BEAT), self.num_beats - 1)
        return float(self.beat_times[k] + (tick - k * TICKS_PER_BEAT) / TICKS_PER_BEAT * self.beat_us[k] / 1e6)

    # ----------------------------------------------------------------------------- parts
    def _note(self, group, tick, length, pitch, velocity, channel, human=True):
        rng = self.rng
        if self.swing and (tick % TICKS_PER_BEAT) == TICKS_PER_BEAT // 2:
            tick += int((self.swing - 0.5) * TICKS_PER_BEAT)
        if human and self.human_seconds > 0:
            beat_seconds = 60.0 / self.bpm
            tick += int(round(rng.normal(0.0, self.human_seconds) / beat_seconds * TICKS_PER_BEAT))
        velocity = int(np.clip(round(velocity + rng.normal(0.0, self.velocity_spread)), 1, 127))
        tick = max(int(tick), 0)
        self.notes[group].append([tick, tick + max(int(length), 10), int(pitch), velocity, channel])

    def _compose(self):
        rng = self.rng
        bar_ticks = self.beats_per_bar * TICKS_PER_BEAT
        tick = self.first_bar_beat * TICKS_PER_BEAT
        self.chord_spans = []  # [start_tick, end_tick, root, quality]
        self.section_spans = []
        self.key_spans = []
        melody_pitch = 60 + self.tonic % 12
        if self.pickup:
            for b in range(self.pickup):
                at = (self.preroll + b) * TICKS_PER_BEAT
                self._note("lead", at, TICKS_PER_BEAT * 0.9, melody_pitch + (2 if b % 2 else 0), 80, 3)
        for si, section in enumerate(self.sections):
            start = tick
            slots = section["chords"]
            slot_ticks = int(round(bar_ticks / self.harmonic_rhythm))
            for ci, (root, quality) in enumerate(slots):
                a = start + ci * slot_ticks
                self.chord_spans.append([a, min(a + slot_ticks, start + section["bars"] * bar_ticks), root, quality])
            for bar in range(section["bars"]):
                bar_tick = start + bar * bar_ticks
                last_bar = bar == section["bars"] - 1
                final = si == len(self.sections) - 1 and last_bar
                chords_here = [c for c in self.chord_spans if c[0] < bar_tick + bar_ticks and c[1] > bar_tick]
                if section["drums"]:
                    self._drums(bar_tick, bar == 0, last_bar and not final, section["name"])
                self._bass(bar_tick, chords_here, final)
                self._harmony(bar_tick, chords_here, final, section["name"])
                if section["name"] not in ("Intro", "Outro") or rng.random() < 0.2:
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
        self._chord_voicing("other", tick, bar_ticks, root, quality, 70, 1)
        self._note("bass", tick, bar_ticks, self._bass_pitch(harmony.chord_bass(root, quality)), 90, 0)
        if any(s["drums"] for s in self.sections[-2:]):
            self._note("drums", tick, 240, 49, 110, 9)
            self._note("drums", tick, 240, 36, 110, 9)
        self.section_spans[-1][1] = end
        self.key_spans[-1][1] = end
        self.end_tick = end
        for group in GROUPS:
            self.notes[group].sort()

    def _bass_pitch(self, pitch_class):
        return 28 + (pitch_class - 4) % 12

    def _chord_at(self, chords, tick):
        for c in chords:
            if c[0] <= tick < c[1]:
                return c
        return chords[-1]

    def _bass(self, bar_tick, chords, final):
        rng = self.rng
        steps = self.steps_per_beat
        for beat in range(self.beats_per_bar):
            for step in range(steps):
                at = bar_tick + beat * TICKS_PER_BEAT + step * self.step_ticks
                root, quality = self._chord_at(chords, at)[2:]
                bass = self._bass_pitch(harmony.chord_bass(root, quality))
                play, length, pitch = False, self.step_ticks * 0.9, bass
                if self.style == "jazz":
                    if step == 0:
                        play, length = True, TICKS_PER_BEAT * 0.85
                        if beat > 0:
                            pcs = harmony.chord_pitch_classes(root, quality)
                            pitch = self._bass_pitch(pcs[int(rng.integers(len(pcs)))])
                elif self.style == "funk":
                    play = (beat == 0 and step == 0) or rng.random() < 0.35
                    if play and rng.random() < 0.3:
                        pitch = bass + 12
                elif self.style == "electronic":
                    play = steps > 1 and step == steps // 2
                elif self.style in ("waltz",) or self.metre == "3/4":
                    play, length = (beat == 0 and step == 0), TICKS_PER_BEAT * 0.9
                elif self.metre == "6/8":
                    play, length = step == 0, TICKS_PER_BEAT * 0.6
                elif self.style == "latin":
                    play = (beat % 2 == 0 and step == 0) or (beat % 2 == 1 and step == steps // 2)
                    length = TICKS_PER_BEAT * 0.7
                elif self.style == "rock":
                    play = steps > 1 and step % (steps // 2 if steps % 2 == 0 else steps) == 0
                else:
                    play = step == 0 and (beat % 2 == 0 or rng.random() < 0.5)
                    length = TICKS_PER_BEAT * 0.9
                if beat > 0 and (beat * TICKS_PER_BEAT) % (TICKS_PER_BEAT * 2) == 0 and step == 0 and self.style in ("pop", "ballad", "folk") and rng.random() < 0.4:
                    pitch = self._bass_pitch((root + 7) % 12)
                if play:
                    self._note("bass", at, length, pitch, 92, 0)

    def _chord_voicing(self, group, at, length, root, quality, velocity, channel, low=52):
        pcs = harmony.chord_pitch_classes(root, quality)
        for pc in pcs:
            self._note(group, at, length, low + (pc - low) % 12, velocity, channel)

    def _harmony(self, bar_tick, chords, final, section_name):
        rng = self.rng
        for c in chords:
            start, end, root, quality = c
            a, b = max(start, bar_tick), min(end, bar_tick + self.beats_per_bar * TICKS_PER_BEAT)
            if self.style in ("ballad", "electronic") or (section_name == "Chorus" and rng.random() < 0.3):
                self._chord_voicing("other", a, b - a, root, quality, 60, 2, low=55)
            for beat_tick in range(a, b, TICKS_PER_BEAT):
                beat = (beat_tick - bar_tick) // TICKS_PER_BEAT
                if self.style == "waltz" or self.metre == "3/4":
                    if beat > 0:
                        self._chord_voicing("other", beat_tick, TICKS_PER_BEAT * 0.5, root, quality, 65, 1)
                elif self.style == "jazz":
                    if rng.random() < 0.45:
                        off = int(rng.choice((0, TICKS_PER_BEAT // 2)))
                        self._chord_voicing("other", beat_tick + off, TICKS_PER_BEAT * 0.4, root, quality, 62, 1)
                elif self.style in ("ballad", "folk") or self.metre == "6/8":
                    pcs = harmony.chord_pitch_classes(root, quality)
                    for s in range(self.steps_per_beat):
                        if self.steps_per_beat == 4 and s % 2:
                            continue
                        pc = pcs[(beat * self.steps_per_beat + s) % len(pcs)]
                        self._note("other", beat_tick + s * self.step_ticks, self.step_ticks * 1.8,
                                   60 + (pc - 60) % 12, 58, 1)
                elif self.style == "funk":
                    for s in range(self.steps_per_beat):
                        if rng.random() < 0.3:
                            self._chord_voicing("other", beat_tick + s * self.step_ticks, self.step_ticks * 0.6, root,
                                                quality, 70, 1, low=60)
                elif self.style == "electronic":
                    self._chord_voicing("other", beat_tick + TICKS_PER_BEAT // 2, TICKS_PER_BEAT * 0.3, root, quality,
                                        64, 1, low=60)
                else:
                    self._chord_voicing("other", beat_tick, TICKS_PER_BEAT * 0.8, root, quality, 66, 1)

    def _melody(self, bar_tick, chords, section, pitch, bar):
        rng = self.rng
        key_tonic, key_mode = section["key"]
        scale = harmony.MAJOR_SCALE if key_mode == "major" else harmony.MINOR_SCALE
        scale_pcs = {(key_tonic + s) % 12 for s in scale}
        solo = section["name"] == "Solo"
        density = 0.75 if solo else 0.45
        if bar % 2 == 1 and not solo and rng.random() < 0.5:
            density *= 0.4  # breathe at phrase ends
        channel = 4 if solo else 3
        group = "lead"
        grid = max(1, self.steps_per_beat // 2) if not solo else 1
        positions = range(0, self.beats_per_bar * self.steps_per_beat, grid)
        onsets = [p for p in positions if rng.random() < (density if p % self.steps_per_beat else density + 0.2)]
        for i, p in enumerate(onsets):
            at = bar_tick + p * self.step_ticks
            nxt = onsets[i + 1] if i + 1 < len(onsets) else self.beats_per_bar * self.steps_per_beat
            root, quality = self._chord_at(chords, at)[2:]
            tones = set(harmony.chord_pitch_classes(root, quality))
            strong = p % self.steps_per_beat == 0
            candidates = [q for q in range(pitch - 5, pitch + 6) if 57 <= q <= 86 and (q % 12 in (tones if strong else scale_pcs))]
            if not candidates:
                candidates = [q for q in range(60, 80) if q % 12 in tones] or [pitch]
            weights = np.array([1.0 / (1 + abs(q - pitch)) for q in candidates])
            pitch = int(candidates[rng.choice(len(candidates), p=weights / weights.sum())])
            self._note(group, at, (nxt - p) * self.step_ticks * 0.9, pitch, 88 if solo else 80, channel)
        return pitch

    def _drums(self, bar_tick, first_bar, fill, section_name):
        rng = self.rng
        spb = self.steps_per_beat
        n = self.beats_per_bar * spb
        style = self.style
        hits = []
        for s in range(n):
            beat, step = divmod(s, spb)
            on_beat = step == 0
            if style == "electronic":
                if on_beat:
                    hits.append((s, 36, 115))
                if on_beat and beat % 2 == 1:
                    hits.append((s, 39, 100))
                if spb > 1 and step == spb // 2:
                    hits.append((s, 46, 80))
            elif style == "jazz":
                if on_beat:
                    hits.append((s, 51, 85))
                    if beat % 2 == 1:
                        hits.append((s, 44, 75))
                if spb > 1 and step == spb // 2 and beat % 2 == 1:
                    hits.append((s, 51, 70))
                if on_beat and rng.random() < 0.15:
                    hits.append((s, 36, 60))
            elif style == "latin":
                if on_beat:
                    hits.append((s, 36, 95 if beat % 2 == 0 else 80))
                if spb > 1 and step % max(1, spb // 2) == 0:
                    hits.append((s, 42 if rng.random() < 0.5 else 70, 70))
                if s in (0, 3 * spb // 2, 3 * spb, 5 * spb, 6 * spb) and s < n:
                    hits.append((s, 75, 90))
                if (beat % 2 == 1 and step == spb // 2) or rng.random() < 0.08:
                    hits.append((s, 63 if rng.random() < 0.5 else 64, 85))
            elif self.metre == "6/8" or style == "waltz" or self.metre == "3/4":
                if s == 0:
                    hits.append((s, 36, 105))
                if self.metre == "6/8" and s == spb:
                    hits.append((s, 38, 100))
                elif self.metre != "6/8" and on_beat and beat > 0:
                    hits.append((s, 38 if style != "waltz" else 42, 80))
                if self.metre == "6/8" or step % 2 == 0:
                    hits.append((s, 42, 65))
            else:
                if on_beat and beat % 2 == 0:
                    hits.append((s, 36, 110))
                if on_beat and beat % 2 == 1:
                    hits.append((s, 38 if style != "folk" else 54, 105))
                hat_every = 1 if style == "funk" else max(1, spb // 2)
                if step % hat_every == 0:
                    hits.append((s, 42, 72 if on_beat else 60))
                if style in ("funk", "rock", "pop") and not on_beat and rng.random() < (0.2 if style == "funk" else 0.08):
                    hits.append((s, 36, 90))
                if style == "funk" and not on_beat and rng.random() < 0.15:
                    hits.append((s, 38, 45))
        if first_bar:
            hits.append((0, 49, 110))
        if fill:
            start = n - spb * min(2, self.beats_per_bar)
            hits = [h for h in hits if h[0] < start or h[1] == 36]
            toms = (50, 48, 47, 45, 43, 41)
            for i, s in enumerate(range(start, n, max(1, spb // 2))):
                hits.append((s, 38 if i % 3 == 0 else toms[i % len(toms)], 100))
        for s, pitch, velocity in hits:
            self._note("drums", bar_tick + s * self.step_ticks, self.step_ticks * 0.5, pitch, velocity, 9)

    # ----------------------------------------------------------------------------- labels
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
        notes = {g: [[t(on), t(off), p, v] for on, off, p, v, _ in self.notes[g]] for g in GROUPS}
        return {
            "seed": self.seed, "style": self.style, "time_signature": self.metre,
            "beats_per_bar": self.beats_per_bar, "beat_unit": self.beat_unit,
            "tempo_kind": self.tempo_kind, "bpm": round(self.bpm, 3), "programs": self.programs,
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
            "drum_hits": [[n[0], n[2], n[3]] for n in notes["drums"]],
        }
