#!/usr/bin/python3
"""Checks the note trainer's faster-fading piano: a sounding key's harmonics lose level as the note
ages and get it back a little after the key is let go, nothing else changes, a bin two keys share
follows the one that fades least, and the targets are left as they were; a pool of piano stems
alone (no mixes, no drum stems, no negatives) still fills its batches; a teacher's loss pulls the
onset and note outputs towards the teacher's and leaves velocity alone. CTest runs it."""
import os
import sys
import unittest

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import network  # noqa: E402
import train  # noqa: E402

FRAMES = 200


def level_db(frames):
    return 20.0 * np.log10(np.maximum(np.exp(frames) - network.FLOOR, 1e-12))


def note(target, key, start, end):
    target[0, key, start] = 1.0
    target[1, key, start:end] = 1.0


class FadedPiano(unittest.TestCase):
    def setUp(self):
        self.frames = np.full((network.BINS, FRAMES), np.log(1.0 + network.FLOOR), np.float32)  # 0 dB everywhere
        self.target = np.zeros((4, network.KEYS, FRAMES), np.float32)

    def test_a_held_key_fades_from_its_onset_and_recovers_after_its_end(self):
        note(self.target, 39, 10, 61)  # middle C, 50 frames
        before = self.target.copy()
        db = level_db(train.faded(self.frames, self.target, np.random.default_rng(1)))
        fundamental = db[39 * network.BINS_PER_SEMITONE]
        self.assertAlmostEqual(float(fundamental[10]), 0.0, places=4)
        self.assertTrue(np.all(np.diff(fundamental[10:61]) < 0))  # fading all the way
        seconds = 50 * train.dsp.HOP / train.dsp.RATE
        self.assertTrue(2.0 * seconds <= -fundamental[60] <= 10.0 * seconds + 1e-3, fundamental[60])
        np.testing.assert_allclose(fundamental[61:61 + train.FADE_HOLD], fundamental[60], atol=1e-4)
        self.assertTrue(np.all(np.abs(fundamental[:10]) < 1e-4))
        self.assertTrue(np.all(np.abs(fundamental[61 + train.FADE_HOLD:]) < 1e-4))
        # The key's first harmonics fade alike; every other bin keeps its level; the targets stay.
        octave = db[39 * network.BINS_PER_SEMITONE + 12 * network.BINS_PER_SEMITONE]
        np.testing.assert_allclose(octave, fundamental, atol=1e-4)
        changed = np.flatnonzero(np.abs(db).max(axis=1) > 1e-4)
        self.assertEqual(len(changed), 3 * train.FADE_HARMONICS)
        np.testing.assert_array_equal(self.target, before)

    def test_a_bin_two_keys_share_follows_the_later_note(self):
        # A2's second harmonic is A3: the A3 struck later is what its bin holds.
        low, high = 24, 36
        note(self.target, low, 0, 150)
        note(self.target, high, 100, 150)
        db = level_db(train.faded(self.frames, self.target, np.random.default_rng(2)))
        shared = db[high * network.BINS_PER_SEMITONE]
        self.assertLess(float(shared[99]), -1.0)
        self.assertAlmostEqual(float(shared[100]), 0.0, places=4)  # A3's onset, fresh again
        self.assertLess(float(db[low * network.BINS_PER_SEMITONE][100]), -1.0)  # A2's own fundamental still fading

    def test_a_key_struck_again_starts_fresh(self):
        note(self.target, 50, 10, 40)
        note(self.target, 50, 40, 80)
        db = level_db(train.faded(self.frames, self.target, np.random.default_rng(3)))[50 * network.BINS_PER_SEMITONE]
        self.assertLess(float(db[39]), -1.0)
        self.assertAlmostEqual(float(db[40]), 0.0, places=4)


class PianoAlone(unittest.TestCase):
    def test_a_pool_without_mixes_draws_its_stems_instead_and_fades_their_pianos(self):
        frames = np.full((network.BINS, FRAMES), np.log(1.0 + network.FLOOR), np.float32)
        target = np.zeros((4, network.KEYS, FRAMES), np.float32)
        note(target, 39, 0, FRAMES)
        piano = {"kind": "piano", "frames": frames, "targets": target}
        pool = {"mix": [], "stem": [piano], "drums": [], "negative": []}
        kinds = []
        feats, targets = train.batch_of(pool, np.random.default_rng(4), 16, excerpt=FRAMES, fade=1.0,
                                        fade_db=(20.0, 20.0), kinds=kinds)
        self.assertEqual(tuple(feats.shape), (16, network.BINS, FRAMES))
        self.assertEqual(kinds, ["piano"] * 16)
        self.assertTrue(np.all(targets.numpy()[:, 1, 39] == 1.0))
        # Every example is the piano, faded at the one rate asked for.
        end = level_db(feats.numpy()[:, 39 * network.BINS_PER_SEMITONE, -1])
        seconds = (FRAMES - 1) * train.dsp.HOP / train.dsp.RATE
        np.testing.assert_allclose(end, -20.0 * seconds, rtol=1e-3)


class Teacher(unittest.TestCase):
    def test_the_loss_pulls_onsets_and_notes_towards_the_teacher_and_leaves_velocity(self):
        torch.manual_seed(5)
        teacher = torch.randn(2, 3, network.KEYS, 20) * 3.0
        student = teacher.clone().requires_grad_(True)
        train.distillation_loss(student, teacher).backward()
        self.assertLess(float(student.grad.abs().max()), 1e-9)  # nothing to learn where they agree

        student = torch.zeros_like(teacher, requires_grad=True)
        train.distillation_loss(student, teacher).backward()
        grad = student.grad
        rows = grad[:, :2]
        # Gradient descent moves every onset and note logit towards the teacher's sign.
        self.assertTrue(torch.all((-rows * teacher[:, :2]) >= 0))
        self.assertGreater(float(rows.abs().min()), 0.0)
        self.assertEqual(float(grad[:, 2].abs().max()), 0.0)


if __name__ == "__main__":
    unittest.main()
