#!/usr/bin/python3
"""The scorers of stem_scores.py on hand-made cases whose scores are known: a perfect estimate,
the mix given as every stem, silence, and shifted or altered note and hit lists; and a whole
song scored from files laid out as a set and its estimates."""
import json
import os
import shutil
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import render  # noqa: E402
import score_shown  # noqa: E402
import stem_scores  # noqa: E402

RATE = render.RATE


def tone(frequency, amplitude, seconds=16.0):
    t = np.arange(int(seconds * RATE)) / RATE
    mono = amplitude * np.sin(2 * np.pi * frequency * t)
    return np.stack([mono, mono], axis=1)


class SignalToDistortion(unittest.TestCase):
    # Two stems of whole cycles in every 8-second window, so they are orthogonal there.
    first = tone(440.0, 0.5)
    second = tone(660.0, 0.25)

    def test_perfect_estimate_scores_far_above_any_real_one(self):
        self.assertGreater(stem_scores.sdr(self.first, self.first.copy()), 90.0)

    def test_mix_as_every_stem_scores_the_stems_level_ratio(self):
        mix = self.first + self.second
        self.assertAlmostEqual(stem_scores.sdr(self.first, mix), 20 * np.log10(0.5 / 0.25), places=3)
        self.assertAlmostEqual(stem_scores.sdr(self.second, mix), 20 * np.log10(0.25 / 0.5), places=3)

    def test_silent_estimate_scores_zero(self):
        self.assertAlmostEqual(stem_scores.sdr(self.first, np.zeros_like(self.first)), 0.0, places=6)

    def test_silent_windows_of_the_reference_are_left_out(self):
        reference = self.first.copy()
        reference[: 8 * RATE] = 0.0
        estimate = reference.copy()
        estimate[: 8 * RATE] = 0.3  # only where the reference is silent
        self.assertGreater(stem_scores.sdr(reference, estimate), 90.0)
        self.assertIsNone(stem_scores.sdr(np.zeros_like(reference), estimate))

    def test_short_estimate_counts_as_silent_at_the_end(self):
        # First window perfect, second silent: the mean of a perfect and a 0 dB window.
        perfect = stem_scores.sdr(self.first[: 8 * RATE], self.first[: 8 * RATE])
        self.assertAlmostEqual(stem_scores.sdr(self.first, self.first[: 8 * RATE]), perfect / 2, places=6)


class Notes(unittest.TestCase):
    reference = [[0.5, 1.5, 60], [1.0, 1.4, 64], [2.0, 3.0, 67], [3.5, 3.6, 72]]

    def shifted(self, seconds, pitch=0, length=1.0):
        return [[a + seconds, a + seconds + (b - a) * length, p + pitch] for a, b, p in self.reference]

    def test_cases(self):
        cases = [  # estimate, F without offsets, F with offsets
            ("perfect", self.shifted(0.0), 1.0, 1.0),
            ("40 ms late", self.shifted(0.04), 1.0, 1.0),
            ("60 ms late", self.shifted(0.06), 0.0, 0.0),
            ("40 ms early", self.shifted(-0.04), 1.0, 1.0),
            ("a semitone up", self.shifted(0.0, pitch=1), 0.0, 0.0),
            ("half as long", self.shifted(0.0, length=0.5), 1.0, 0.25),  # the 0.1 s note keeps its end
            ("silence", [], 0.0, 0.0),
            ("half of the notes", self.reference[:2], 2 / 3, 2 / 3),
            ("every note twice", self.reference + self.shifted(0.3), 2 / 3, 2 / 3),
        ]
        for name, estimate, f, f_offsets in cases:
            with self.subTest(name):
                scores = stem_scores.note_scores(self.reference, estimate)
                self.assertAlmostEqual(scores["F"], f, places=6)
                self.assertAlmostEqual(scores["F with offsets"], f_offsets, places=6)

    def test_nothing_to_find_and_nothing_found_is_no_score(self):
        self.assertIsNone(stem_scores.note_scores([], []))
        self.assertEqual(stem_scores.note_scores([], self.reference)["F"], 0.0)


class DrumHits(unittest.TestCase):
    reference = [[0.5, 36, 100], [1.0, 38, 90], [1.25, 42, 60], [1.5, 36, 100], [2.0, 38, 30], [2.0, 49, 110]]

    def moved(self, seconds):
        return [[t + seconds, key] for t, key, _ in self.reference]

    def test_cases(self):
        cases = [  # estimate, expected F of kick, snare, closed hi-hat, crash, ride
            ("perfect", self.moved(0.0), (1.0, 1.0, 1.0, 1.0, None)),
            ("25 ms late", self.moved(0.025), (1.0, 1.0, 1.0, 1.0, None)),
            ("35 ms late", self.moved(0.035), (0.0, 0.0, 0.0, 0.0, None)),
            ("snares heard as kicks", [[t, 36 if k == 38 else k] for t, k in self.moved(0.0)], (2 / 3, 0.0, 1.0, 1.0, None)),
            ("silence", [], (0.0, 0.0, 0.0, 0.0, None)),
            ("a ride that is not there", self.moved(0.0) + [[1.0, 51]], (1.0, 1.0, 1.0, 1.0, 0.0)),
        ]
        for name, estimate, expected in cases:
            with self.subTest(name):
                scores = stem_scores.drum_scores(self.reference, estimate)
                got = tuple(scores[c] for c in ("kick", "snare", "closed hi-hat", "crash", "ride"))
                for value, want in zip(got, expected):
                    if want is None:
                        self.assertIsNone(value)
                    else:
                        self.assertAlmostEqual(value, want, places=6)
                self.assertIsNone(scores["low tom"])


class WholeSong(unittest.TestCase):
    """score_song reads a set's files and an estimate folder laid out the same way."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="stem-scores-")
        self.set = os.path.join(self.work, "set")
        self.estimates = os.path.join(self.work, "estimates")
        os.makedirs(self.set)
        os.makedirs(self.estimates)
        seconds = 8.0
        self.stems = {g: np.zeros((int(seconds * RATE), 2)) for g in render.arrangement.GROUPS}
        self.stems["bass"] = np.round(tone(110.0, 0.3, seconds) * 32767)
        self.stems["piano"] = np.round(tone(440.0, 0.2, seconds) * 32767)
        self.stems["guitar"] = np.round(tone(330.0, 0.1, seconds) * 32767)
        for group, stem in self.stems.items():
            render.write_flac(os.path.join(self.set, "song-0000001.%s.flac" % group), stem)
        notes = {g: [] for g in render.arrangement.GROUPS}
        notes["bass"] = [[0.0, 8.0, 45, 90]]
        notes["piano"] = [[0.0, 8.0, 69, 80]]
        notes["guitar"] = [[0.0, 8.0, 64, 70]]
        labels = {"duration": seconds, "notes": notes, "drum_hits": [[1.0, 36, 100, 35], [2.0, 38, 90, 37]]}
        with open(os.path.join(self.set, "song-0000001.json"), "w") as f:
            json.dump(labels, f)

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def test_perfect_estimates_in_both_layouts_and_missing_ones(self):
        for group in ("bass", "piano"):
            render.write_flac(os.path.join(self.estimates, "song-0000001.%s.flac" % group), self.stems[group])
        render.write_flac(os.path.join(self.estimates, "song-0000001.rest.flac"), self.stems["piano"] + self.stems["guitar"])
        with open(os.path.join(self.estimates, "song-0000001.bass.notes"), "w") as f:
            f.write("0.010\t4.000\t45\n")
        with open(os.path.join(self.estimates, "song-0000001.drums.hits"), "w") as f:
            f.write("1.010\t36\t100\n2.050\t38\t90\n")
        six = stem_scores.score_song(self.set, self.estimates, "song-0000001", layout=6)
        self.assertGreater(six["sdr bass"], 90.0)
        self.assertGreater(six["sdr piano"], 90.0)
        self.assertAlmostEqual(six["sdr guitar"], 0.0, places=6)  # no estimate: silence
        self.assertNotIn("sdr drums", six)  # a silent reference stem has no score
        self.assertEqual(six["notes bass F"], 1.0)
        self.assertEqual(six["notes bass F with offsets"], 0.0)  # ends four seconds early
        self.assertEqual(six["notes piano F"], 0.0)
        self.assertNotIn("notes vocals F", six)
        self.assertEqual(six["drums kick F"], 1.0)
        self.assertEqual(six["drums snare F"], 0.0)  # 50 ms late
        four = stem_scores.score_song(self.set, self.estimates, "song-0000001", layout=4)
        self.assertGreater(four["sdr rest"], 90.0)
        self.assertEqual(four["notes rest F"], 0.0)
        self.assertNotIn("sdr piano", four)


class ShownMetre(unittest.TestCase):
    # A 3/4 song at 120 BPM whose tempo halves after 20 s: the rate is judged where it is asked.
    truth = {"beats": [[0.5 * k, k % 3 + 1] for k in range(40)] + [[20.0 + 1.0 * k, k % 3 + 1] for k in range(20)]}

    def test_beat_rate_tells_beats_at_the_songs_rate_from_dotted_halves_and_bars(self):
        for beats, start, end, ratio, right_rate in [
                ([0.5 * k for k in range(30)], 0.0, 15.0, 1.0, True),
                ([0.75 * k for k in range(20)], 0.0, 15.0, 1.5, False),  # two to the bar
                ([1.5 * k for k in range(10)], 0.0, 15.0, 3.0, False),  # one to the bar
                ([1.0 * k for k in range(8)], 21.0, 39.0, 1.0, True),  # an excerpt's own times
        ]:
            found = score_shown.beat_rate({"beats": beats}, self.truth, start, end)
            self.assertAlmostEqual(found, ratio, places=6)
            self.assertEqual(score_shown.at_rate(found), right_rate)

    def test_too_few_beats_give_no_rate(self):
        self.assertIsNone(score_shown.beat_rate({"beats": [1.0]}, self.truth))
        self.assertIsNone(score_shown.beat_rate({"beats": [1.0, 2.0]}, self.truth, 100.0, 120.0))
        self.assertFalse(score_shown.at_rate(None))


if __name__ == "__main__":
    unittest.main()
