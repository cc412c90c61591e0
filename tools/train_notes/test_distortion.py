#!/usr/bin/python3
"""Checks the guitar amp the distorted guitar network learns from: it distorts (a clean tone gains odd
harmonics), keeps the level, leaves silence silent and repeats itself for a seed; the held-out amps
clip in ways no training amp does; and the trainer's --distort hears a song's clean guitar stem
through an amp but takes the sound font's own overdriven and distortion guitars as they are; the
held-out set of distorted guitars is made beside a held-out set, marked held out, and never over a
set. CTest runs it."""
import json
import os
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import distortion  # noqa: E402
import train  # noqa: E402

RATE = distortion.RATE


def tone(frequency, seconds=1.0, level=0.1):
    t = np.arange(int(RATE * seconds)) / RATE
    return (level * np.sin(2.0 * np.pi * frequency * t)).astype(np.float32)


def band_level(signal, frequency):
    spectrum = np.abs(np.fft.rfft(signal * np.hanning(len(signal))))
    bin_ = int(round(frequency * len(signal) / RATE))
    return float(spectrum[bin_ - 2:bin_ + 3].max())


class Amp(unittest.TestCase):
    def test_every_style_distorts_keeps_the_level_and_repeats_itself(self):
        clean = tone(220.0)
        for style in distortion.TRAINING_STYLES + distortion.HELD_OUT_STYLES:
            with self.subTest(style=style):
                heard = distortion.distorted(clean, np.random.default_rng(7), (style,))
                self.assertTrue(np.all(np.isfinite(heard)))
                self.assertAlmostEqual(float(np.sqrt(np.mean(heard ** 2))), float(np.sqrt(np.mean(clean ** 2))),
                                       delta=1e-4)
                # A clean sine has no third harmonic; through the amp it has one within 30 dB of the tone.
                self.assertLess(band_level(clean, 660.0), 1e-3 * band_level(clean, 220.0))
                self.assertGreater(band_level(heard, 660.0), 0.03 * band_level(heard, 220.0))
                np.testing.assert_array_equal(heard, distortion.distorted(clean, np.random.default_rng(7), (style,)))
        self.assertFalse(set(distortion.TRAINING_STYLES) & set(distortion.HELD_OUT_STYLES))
        silence = np.zeros(RATE, np.float32)
        np.testing.assert_array_equal(distortion.distorted(silence, np.random.default_rng(1)), silence)


class TrainerDistortsCleanGuitarsAlone(unittest.TestCase):
    def test_the_feature_key_of_a_guitar_stem_follows_the_songs_guitar(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, program in (("song-0000001", 27), ("song-0000002", 30)):
                with open(os.path.join(folder, name + ".json"), "w") as f:
                    json.dump({"programs": {"guitar": program}, "notes": {"guitar": [[0.5, 1.0, 52, 90]]}}, f)
                for stem in (".guitar", ".bass"):
                    path = os.path.join(folder, name + stem + ".flac")
                    for distorted in (False, True):
                        np.save(train.feature_key(path, folder, distorted), np.full((4, 20), float(distorted)))
            for name, expected in (("song-0000001", 1.0), ("song-0000002", 0.0)):
                kinds = {it["kind"]: float(it["frames"][0, 0]) for it in train.song_items(folder, folder, name, True)}
                self.assertEqual(kinds["guitar"], expected, name)
                self.assertEqual(kinds["bass"], 0.0, "only guitar stems are distorted")
                plain = {it["kind"]: float(it["frames"][0, 0]) for it in train.song_items(folder, folder, name)}
                self.assertEqual(plain["guitar"], 0.0)


class HeldOutSet(unittest.TestCase):
    def test_it_is_made_beside_a_held_out_set_marked_held_out_and_never_over_one(self):
        import distort_set
        import make_set
        with tempfile.TemporaryDirectory() as root:
            source, made = os.path.join(root, "held"), os.path.join(root, "amps")
            os.makedirs(source)
            with open(os.path.join(source, "set.json"), "w") as f:
                json.dump({"name": "held", "heldout": True}, f)
            with open(os.path.join(source, "song-0000001.json"), "w") as f:
                json.dump({"programs": {"guitar": 27}, "notes": {"guitar": [[0.1, 0.5, 57, 90]]}}, f)
            stem = os.path.join(source, "song-0000001.guitar.flac")
            distort_set.write_flac(stem, tone(220.0, 0.5))
            with open(stem, "rb") as f:
                before = f.read()

            self.assertEqual(distort_set.main(["distort_set.py", source, made]), 0)
            self.assertIsNotNone(make_set.heldout_reason(made))
            heard = train.dsp.read_mono(os.path.join(made, "song-0000001.guitar.flac"))
            self.assertGreater(band_level(heard, 660.0), 0.03 * band_level(heard, 220.0))

            self.assertEqual(distort_set.main(["distort_set.py", source, source]), 2)
            trained = os.path.join(root, "trained")
            os.makedirs(trained)
            with open(os.path.join(trained, "set.json"), "w") as f:
                json.dump({"name": "trained", "heldout": False}, f)
            self.assertEqual(distort_set.main(["distort_set.py", source, trained]), 2)
            self.assertEqual(distort_set.main(["distort_set.py", trained, os.path.join(root, "x")]), 2)
            with open(stem, "rb") as f:
                self.assertEqual(f.read(), before, "the held-out set's own stem is left as it was")
            self.assertEqual(sorted(os.listdir(trained)), ["set.json"])


if __name__ == "__main__":
    unittest.main()
