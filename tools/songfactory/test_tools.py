#!/usr/bin/python3
"""The training and evaluation tools around the song factory: the evaluation keeps each beat
network's results apart, the beat trainer runs at small step counts, the beat, chord and stem
trainers refuse a held-out set, and the held-out sets' sound fonts share no sample with training's."""
import importlib.machinery
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import types
import unittest

import mido
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "second"))

import check  # noqa: E402
import evaluate  # noqa: E402
import make_heldout  # noqa: E402  (the second family's held-out sets)
import make_set  # noqa: E402

# Stands in for lyrevale_analyse: the labelled beats with the program's own network, the off-beats
# with a candidate network (F-measure 0); every call is logged.
FAKE_ANALYSE = """#!%s
import json, sys
with open(sys.argv[0] + ".log", "a") as log:
    log.write(" ".join(sys.argv[1:]) + "\\n")
with open(sys.argv[1][:-5] + ".json") as f:
    beats = [b[0] for b in json.load(f)["beats"]]
if "--beat-network" in sys.argv:
    beats = [b + 0.25 for b in beats]
print(json.dumps({"beats": beats}))
""" % sys.executable


def write_song(folder, seed, frames=None):
    """A song's labels (two beats a second for 30 s), and its network input when `frames` is given."""
    beats = [[0.5 + 0.5 * k, k % 4 + 1] for k in range(60)]
    labels = {"seed": seed, "style": "pop", "time_signature": "4/4", "beats": beats,
              "downbeats": [b[0] for b in beats if b[1] == 1], "tempo": [[b[0], 120.0] for b in beats]}
    with open(os.path.join(folder, "song-%07d.json" % seed), "w") as f:
        json.dump(labels, f)
    if frames:
        os.makedirs(os.path.join(folder, "network-input"), exist_ok=True)
        data = np.random.default_rng(seed).random((frames, 81)).astype("<f4")
        with open(os.path.join(folder, "network-input", "song-%07d.lvni" % seed), "wb") as f:
            f.write(b"LVNI" + struct.pack("<ii", frames, 81) + bytes(4) + data.tobytes())


def beat_trainer():
    """The beat trainer's module, imported without leaving its `network`, `examples` and other
    modules where the drum and note tools' modules of the same names are looked up."""
    folder = os.path.join(TOOLS, "train_beats")
    names = ("network", "examples", "delay", "prepare", "train")
    saved = {name: sys.modules.pop(name) for name in names if name in sys.modules}
    sys.path.insert(0, folder)
    try:
        loader = importlib.machinery.SourceFileLoader("beat_trainer", os.path.join(folder, "train.py"))
        module = types.ModuleType(loader.name)
        module.__file__ = loader.path
        loader.exec_module(module)
    finally:
        sys.path.remove(folder)
        for name in names:
            sys.modules.pop(name, None)
        sys.modules.update(saved)
    return module


def run_tool(*command):
    return subprocess.run([sys.executable] + [str(c) for c in command], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)


class ToolTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="songfactory-tools-")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def rendered(self, seed, font):
        """The song of the seed rendered with the font (4 to 6 s): {group: stem, "mix": mix, "labels": labels}."""
        render = make_set.render
        folder = os.path.join(self.work, font + str(seed))
        os.makedirs(folder)
        labels = render.render_song(seed, render.RenderOptions(font, 0.0, 4, 6), folder)
        out = {g: render.read_flac(os.path.join(folder, "%s.%s.flac" % (render.song_id(seed), g)))
               for g in render.arrangement.GROUPS}
        out["mix"] = render.read_flac(os.path.join(folder, render.song_id(seed) + ".flac"))
        out["labels"] = labels
        return out

    @staticmethod
    def likeness(a, b):
        """The cosine of two signals (1: the same sound, whatever its level)."""
        a, b = a.ravel().astype(float), b.ravel().astype(float)
        return np.dot(a, b) / np.sqrt(np.dot(a, a) * np.dot(b, b))

    def assertSpreadSetName(self, first, count, name, **options):
        """A mix-only set of 20 to 40 s songs at spread tempos with these options has this name."""
        options = make_set.render.RenderOptions("fluidr3", 0.2, 20, 40, mix_only=True, tempo_spread=True, **options)
        self.assertEqual(make_set.set_name(first, count, options), name)

    def folder(self, name, seeds=(), frames=None, manifest=None):
        path = os.path.join(self.work, name)
        os.makedirs(path)
        for seed in seeds:
            write_song(path, seed, frames)
        if manifest is not None:
            with open(os.path.join(path, "set.json"), "w") as f:
                json.dump(manifest, f)
        return path


class Evaluation(ToolTest):
    def beat_f(self, songs, analyse, *extra):
        summary = os.path.join(self.work, "summary.json")
        self.assertEqual(evaluate.main(["evaluate.py", songs, "--analyse", analyse, "--only", "beats", "--no-aubio",
                                        "--jobs", "2", "--json", summary] + list(extra)), 0)
        with open(summary) as f:
            return json.load(f)["summary"]["all"]["lyrevale beat F"]

    def test_each_network_reports_its_own_results_and_reuses_only_them(self):
        songs = self.folder("set", seeds=(1000000, 1000001))
        analyse = os.path.join(self.work, "analyse")
        with open(analyse, "w") as f:
            f.write(FAKE_ANALYSE)
        os.chmod(analyse, 0o755)
        first, second = (os.path.join(self.work, n) for n in ("first.onnx", "second.onnx"))
        for path, content in ((first, b"one"), (second, b"two")):
            with open(path, "wb") as f:
                f.write(content)

        self.assertAlmostEqual(self.beat_f(songs, analyse), 1.0)
        self.assertAlmostEqual(self.beat_f(songs, analyse, "--beat-network", first), 0.0)
        self.assertAlmostEqual(self.beat_f(songs, analyse, "--beat-network", second), 0.0)
        # Run again, every network's results come from its own cache.
        self.assertAlmostEqual(self.beat_f(songs, analyse), 1.0)
        self.assertAlmostEqual(self.beat_f(songs, analyse, "--beat-network", first), 0.0)
        with open(analyse + ".log") as f:
            self.assertEqual(len(f.readlines()), 6)  # three networks, two songs each, once


class HeldOutSets(ToolTest):
    def test_held_out_sets_are_told_apart_from_training_sets(self):
        cases = [
            ("marked", dict(seeds=(5,), manifest={"heldout": True, "sound_font": "fluidr3"}), True),
            ("held-out font", dict(seeds=(5,), manifest={"sound_font": "timgm6mb"}), True),
            ("second family font", dict(manifest={"sound_font": "musescore"}), True),
            ("a font with the held-out font's samples", dict(manifest={"sound_font": "csound"}), True),
            ("such a font with another drum kit", dict(manifest={"sound_font": "csound+black-pearl"}), True),
            ("a training font with another drum kit", dict(seeds=(5,), manifest={"sound_font": "fluidr3+red-zeppelin"}),
             False),
            ("held-out seed, no manifest", dict(seeds=(4, 1000003)), True),
            ("second family seed", dict(seeds=(2000010,)), True),
            ("training set", dict(seeds=(0, 999), manifest={"heldout": False, "sound_font": "fluidr3"}), False),
        ]
        for name, layout, held in cases:
            with self.subTest(name):
                self.assertEqual(make_set.heldout_reason(self.folder(name, **layout)) is not None, held)

    def test_the_beat_trainer_refuses_a_held_out_set(self):
        songs = self.folder("heldout", seeds=(1000000, 1000001), frames=400, manifest={"heldout": True})
        out = os.path.join(self.work, "model.onnx")
        done = run_tool(os.path.join(TOOLS, "train_beats", "train.py"), songs, "--out", out, "--steps", 1)
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("held-out", done.stderr)
        self.assertFalse(os.path.exists(out))

    def test_the_chord_trainer_refuses_a_held_out_set(self):
        songs = self.folder("heldout", seeds=(1000000,), manifest={"sound_font": "timgm6mb"})
        work = os.path.join(self.work, "chords")
        done = run_tool(os.path.join(TOOLS, "train_chords", "train.py"), songs, "--work", work, "--out",
                        os.path.join(self.work, "models.bin"))
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("held-out", done.stderr)
        self.assertFalse(os.path.exists(work))

    def test_the_drum_trainer_refuses_a_held_out_set(self):
        held = self.folder("heldout", seeds=(4, 1000003))
        training = self.folder("training", seeds=(0,), manifest={"heldout": False, "sound_font": "fluidr3"})
        out = os.path.join(self.work, "drums.onnx")
        for name, sets in (("as the set", [held]), ("as an extra set", [training, "--extra-set", held])):
            with self.subTest(name):
                done = run_tool(os.path.join(TOOLS, "train_drums", "train.py"), *sets, "--out", out, "--minutes",
                                0.01, "--features", os.path.join(self.work, "features"))
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn("held-out", done.stderr)
                self.assertFalse(os.path.exists(out))

    def test_the_note_trainer_refuses_a_held_out_set(self):
        held = self.folder("heldout", seeds=(4, 1000003))
        training = self.folder("training", seeds=(0,), manifest={"heldout": False, "sound_font": "fluidr3"})
        out = os.path.join(self.work, "notes.onnx")
        features = ("--features", os.path.join(self.work, "features"))
        for name, sets in (("as the set", [held, *features]),
                           ("as a second set", [training, held, *features, *features])):
            with self.subTest(name):
                done = run_tool(os.path.join(TOOLS, "train_notes", "train.py"), *sets, "--out", out, "--minutes",
                                0.01)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn("held-out", done.stderr)
                self.assertFalse(os.path.exists(out))

    def test_the_pitch_contour_trainer_refuses_a_held_out_set(self):
        songs = self.folder("heldout", seeds=(4, 1000003))
        out = os.path.join(self.work, "contour.onnx")
        done = run_tool(os.path.join(TOOLS, "train_contour", "train.py"), songs, "--out", out, "--minutes", 0.01,
                        "--features", os.path.join(self.work, "features"))
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("held-out", done.stderr)
        self.assertFalse(os.path.exists(out))

    def test_the_stem_trainer_refuses_a_held_out_set(self):
        songs = self.folder("heldout", seeds=(4, 1000003))
        cache = os.path.join(self.work, "stems.npy")
        done = run_tool(os.path.join(TOOLS, "train_stems", "prepare.py"), songs, cache)
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("held-out", done.stderr)
        self.assertFalse(os.path.exists(cache))


class BeatTraining(ToolTest):
    def test_trains_and_exports_at_small_step_counts(self):
        songs = self.folder("train", seeds=(0, 1, 2), frames=400, manifest={"heldout": False})
        # 20 steps once divided by zero in the learning-rate schedule (its rise came out as no step).
        for steps in (1, 2, 20):
            with self.subTest(steps=steps):
                out = os.path.join(self.work, "model-%d.onnx" % steps)
                done = run_tool(os.path.join(TOOLS, "train_beats", "train.py"), songs, "--out", out, "--steps", steps,
                                "--threads", 1, "--batch", 2, "--frames", 200)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertTrue(os.path.getsize(out) > 0)
                with open(os.path.join(self.work, "model-%d.json" % steps)) as f:
                    self.assertEqual(json.load(f)["steps_done"], steps)
        self.assertEqual(run_tool(os.path.join(TOOLS, "train_beats", "train.py"), songs, "--out",
                                  os.path.join(self.work, "none.onnx"), "--steps", 0).returncode, 2)
        # A wider network is trained and exported as asked.
        wide = os.path.join(self.work, "wide.onnx")
        done = run_tool(os.path.join(TOOLS, "train_beats", "train.py"), songs, "--out", wide, "--steps", 2,
                        "--threads", 1, "--batch", 2, "--frames", 200, "--channels", 32)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(self.work, "wide.json")) as f:
            self.assertEqual(json.load(f)["network"]["channels"], 32)
        train = beat_trainer()
        model = train.network.BeatNetwork(channels=32)
        train.load_weights(model, wide)
        # A wider network grown from a narrower one starts as the same function; a narrower one is refused.
        narrow = os.path.join(self.work, "model-2.onnx")
        small = train.network.BeatNetwork()
        train.load_weights(small, narrow)
        train.load_weights(model, narrow)
        frames = train.torch.randn(1, 300, train.network.BANDS, 1)
        with train.torch.no_grad():
            for grown, own in zip(model.eval()(frames), small.eval()(frames)):
                self.assertLess(float((grown - own).abs().max()), 1e-5)
        with self.assertRaises(ValueError):
            train.load_weights(train.network.BeatNetwork(channels=16), narrow)

    def test_colours_an_excerpt_as_one_equaliser_and_draws_nothing_more_without_it(self):
        train = beat_trainer()
        rng = np.random.default_rng(3)
        frames = np.log10(1.0 + rng.uniform(0.0, 50.0, (600, train.network.BANDS))).astype(np.float32)
        frames[:, 70:] = 0.0  # bands that hold nothing
        song = {"frames": frames, "beats": np.arange(0.5, 6.5, 0.5), "downbeats": None, "bpm": 120.0}
        plain, _, _, _ = train.excerpt(song, np.random.default_rng(9), 300, True)
        without, _, _, _ = train.excerpt(song, np.random.default_rng(9), 300, True, colour=0.0)
        coloured, _, _, _ = train.excerpt(song, np.random.default_rng(9), 300, True, colour=1.0)
        np.testing.assert_array_equal(plain, without)
        # One gain per band over the whole excerpt, within the equaliser's bounds; silence stays silent.
        loud = plain > 0.1
        ratio = np.where(loud, (np.power(10.0, coloured) - 1.0) / np.maximum(np.power(10.0, plain) - 1.0, 1e-9), np.nan)
        db = 20.0 * np.log10(ratio)
        spread = np.nanmax(db[:, :70], axis=0) - np.nanmin(db[:, :70], axis=0)
        self.assertLess(float(np.nanmax(spread)), 0.01)
        self.assertLess(float(np.nanmax(np.abs(db))), 3.0 * train.network.BANDS / 12 / 2 + 12.0 + 0.01)
        self.assertGreater(float(np.nanmax(np.abs(db))), 0.1)
        self.assertTrue(np.all(coloured[~loud & (plain == 0.0)] == 0.0))

    def test_keeps_every_checkpoint_when_asked(self):
        songs = self.folder("train", seeds=(0, 1, 2), frames=400, manifest={"heldout": False})
        out = os.path.join(self.work, "model.onnx")
        done = run_tool(os.path.join(TOOLS, "train_beats", "train.py"), songs, "--out", out, "--steps", 5,
                        "--checkpoint-every", 2, "--keep-checkpoints", "--threads", 1, "--batch", 2, "--frames", 200)
        self.assertEqual(done.returncode, 0, done.stderr)
        for step in (2, 4, 5):
            with open(os.path.join(self.work, "model-%d.json" % step)) as f:
                self.assertEqual(json.load(f)["steps_done"], step)
            with open(os.path.join(self.work, "model-%d.onnx" % step), "rb") as f:
                kept = f.read()
            self.assertTrue(kept)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), kept)

    def test_goes_on_from_a_network_and_learns_from_it_as_a_teacher(self):
        songs = self.folder("train", seeds=(0, 1, 2), frames=400, manifest={"heldout": False})
        train = os.path.join(TOOLS, "train_beats", "train.py")
        first = os.path.join(self.work, "first.onnx")
        small = ("--threads", 1, "--batch", 2, "--frames", 200)
        self.assertEqual(run_tool(train, songs, "--out", first, "--steps", 1, *small).returncode, 0)
        out = os.path.join(self.work, "second.onnx")
        done = run_tool(train, songs, "--out", out, "--steps", 2, "--init", first, "--teacher", first,
                        "--teacher-weight", 0.5, *small)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(self.work, "second.json")) as f:
            config = json.load(f)
        self.assertEqual((config["teacher"], config["teacher_weight"], config["steps_done"]), ("first.onnx", 0.5, 2))

    def test_takes_the_first_songs_of_each_set_in_seed_order(self):
        first = self.folder("first", seeds=(0, 1, 2), frames=300, manifest={"heldout": False})
        rarer = self.folder("rarer", seeds=(100082, 100116, 100124), frames=300, manifest={"heldout": False})
        for songs, expected in (("2", 4), ("3,1", 4), ("1,3", 4), ("3", 6)):
            with self.subTest(songs=songs):
                out = os.path.join(self.work, "model.onnx")
                done = run_tool(os.path.join(TOOLS, "train_beats", "train.py"), first, rarer, "--out", out,
                                "--steps", 1, "--threads", 1, "--batch", 2, "--frames", 200, "--songs", songs)
                self.assertEqual(done.returncode, 0, done.stderr)
                with open(os.path.join(self.work, "model.json")) as f:
                    self.assertEqual(json.load(f)["training_songs"], expected)


    def test_spreads_excerpts_over_the_trackers_tempo_range_with_targets_and_tempo_that_agree(self):
        train = beat_trainer()
        rng = np.random.default_rng(3)
        for bpm, low, high in ((120.0, 84.0, 174.0), (60.0, 55.0, 87.0), (200.0, 140.0, 215.0)):
            with self.subTest(bpm=bpm):
                period = 60.0 / bpm
                song = {"frames": rng.random((int(60 * train.FPS), 81)).astype(np.float32), "bpm": bpm, "kind": "song",
                        "beats": np.arange(0.5, 60.0, period), "downbeats": np.arange(0.5, 60.0, 4 * period)}
                tempi = []
                for _ in range(300):
                    _, beats, _, tempo = train.excerpt(song, rng, 1000, True, tempo_spread=1.0)
                    spacing = np.median(np.diff(np.flatnonzero(beats == 1.0)))
                    # The tempo the network is taught is the one its beat targets keep.
                    self.assertAlmostEqual(tempo, 60.0 * train.FPS / spacing, delta=0.03 * tempo)
                    tempi.append(tempo)
                self.assertGreaterEqual(min(tempi), low - 1)
                self.assertLessEqual(max(tempi), high + 1)
                # Even on a log scale: the lower and upper halves of the range are drawn alike.
                middle = np.sqrt(low * high)
                self.assertLess(abs(np.mean(np.array(tempi) < middle) - 0.5), 0.1)
        # Without the spread, tempo changes stay small; beat-free examples have no tempo to spread.
        song["bpm"] = 120.0
        self.assertTrue(all(0.9 <= train.stretch_of(song, rng, True, 0.0) <= 1.1 for _ in range(100)))
        self.assertTrue(all(0.9 <= train.stretch_of(dict(song, bpm=None), rng, True, 1.0) <= 1.1 for _ in range(100)))
        self.assertEqual(train.stretch_of(song, rng, False, 1.0), 1.0)
        self.assertTrue(all(0.9 <= train.stretch_of(dict(song, kind="clicks"), rng, True, 1.0) <= 1.1 for _ in range(100)))

    def test_nearest_resampling_keeps_onsets_whole_on_the_frame_after_their_target(self):
        train = beat_trainer()
        rng = np.random.default_rng(5)
        onset = 3000
        frames = np.zeros((6000, 81), dtype=np.float32)
        frames[onset:] = 1.0
        song = {"frames": frames, "bpm": 120.0, "kind": "song", "beats": np.array([onset / train.FPS]),
                "downbeats": None}
        for nearest in (False, True):
            seen = []
            while len(seen) < 40:
                x, beats, _, _ = train.excerpt(song, rng, 1000, True, tempo_spread=1.0, nearest=nearest)
                target = np.flatnonzero(beats == 1.0)
                if len(target) == 0 or not 2 <= target[0] < 990:
                    continue
                loud = x.max(axis=1)
                first = int(np.flatnonzero(loud > 0)[0])
                seen.append((first - target[0], bool(loud[first] < loud[first + 2] * 0.99)))
            if nearest:
                # As in an excerpt taken as it is: the onset whole, on the frame after the beat's
                # target, give or take the half frame that rounding moves it.
                self.assertTrue(all(0 <= step <= 2 and not partial for step, partial in seen), seen)
            else:
                # Blending shows part of the onset on the target frame itself.
                self.assertTrue(any(step == 0 and partial for step, partial in seen), seen)

    def test_beats_last_as_long_as_the_tracker_counts_them_at_their_tempo(self):
        train = beat_trainer()
        for bpm, frames in ((60.0, 6), (120.0, 3), (200.0, 2), (215.0, 2)):
            with self.subTest(bpm=bpm):
                times = np.arange(1.0, 20.0, 60.0 / bpm)
                target = train.targets(times, 0, 1.0, 2000, tail=0.5)
                for t in times[:-1]:
                    beat = int(round(t * train.FPS)) - 1
                    # The beat's frame, half its neighbour before, and the frames the tracker
                    # counts as the beat at that tempo (a sixteenth of the period) after it.
                    self.assertEqual(target[beat], 1.0)
                    self.assertEqual(target[beat - 1], 0.5)
                    self.assertEqual(target[beat + 1:beat + frames].tolist(), [0.5] * (frames - 1))
                    self.assertEqual(target[beat + max(frames, 2)], 0.0)
                # Played twice as fast, an excerpt's beats are as short as those of a song twice as fast.
                self.assertEqual(np.count_nonzero(train.targets(times, 0, 2.0, 2000, tail=0.5)),
                                 np.count_nonzero(train.targets(times / 2.0, 0, 1.0, 2000, tail=0.5)))
        # A song's beats later by the lag at which its music sounds, a click track's where they are.
        song = train.load_item(self.folder("lag", seeds=(0,), frames=100) + "/network-input/song-0000000.lvni",
                               {"beats": [[1.0, 1]], "downbeats": [1.0], "tempo": []}, 0.003)
        click = train.load_item(self.work + "/lag/network-input/song-0000000.lvni",
                                {"beats": [[1.0, 1]], "downbeats": None, "tempo": [], "kind": "clicks"}, 0.003)
        self.assertEqual((song["beats"].tolist(), song["downbeats"].tolist(), click["beats"].tolist()),
                         ([1.003], [1.003], [1.0]))

    def test_quiet_clicks_are_the_beats_under_a_louder_pad(self):
        examples = beat_trainer().examples
        for seed in range(8):
            with self.subTest(seed=seed):
                x, labels = examples.quiet_click_track(np.random.default_rng(seed), 20.0)
                bare, times, _, _, _ = examples.clicks(np.random.default_rng(seed), 20.0)
                self.assertEqual([b[0] for b in labels["beats"]], times.tolist())
                # The example is the clicks and a pad scaled together: take the scale out.
                gain = float(np.dot(x, bare) / np.dot(bare, bare))
                pad = x / gain - bare
                self.assertTrue(-1.0 < 20 * np.log10(examples.rms(pad) / examples.rms(bare)) < 25.0)
                self.assertLessEqual(np.max(np.abs(x)), 1.0)

    def test_averages_two_networks_weight_by_weight(self):
        import onnx
        from onnx import numpy_helper
        songs = self.folder("train", seeds=(0, 1, 2), frames=400, manifest={"heldout": False})
        train = os.path.join(TOOLS, "train_beats", "train.py")
        nets = [os.path.join(self.work, name) for name in ("a.onnx", "b.onnx")]
        for seed, out in enumerate(nets):
            self.assertEqual(run_tool(train, songs, "--out", out, "--steps", 1, "--seed", seed + 1, "--threads", 1,
                                      "--batch", 2, "--frames", 200).returncode, 0)
        weights = lambda path: {i.name: numpy_helper.to_array(i) for i in onnx.load(path).graph.initializer}
        average = os.path.join(TOOLS, "train_beats", "average.py")
        for share in (0.0, 0.25, 1.0):
            with self.subTest(share=share):
                out = os.path.join(self.work, "mean.onnx")
                done = run_tool(average, nets[0], nets[1], "--share", share, "--out", out)
                self.assertEqual(done.returncode, 0, done.stderr)
                a, b, mean = weights(nets[0]), weights(nets[1]), weights(out)
                self.assertEqual(set(mean), set(a))
                for name in a:
                    np.testing.assert_allclose(mean[name], share * a[name] + (1 - share) * b[name], rtol=1e-5, atol=1e-6)
        self.assertEqual(run_tool(average, nets[0], nets[1], "--share", 1.5, "--out", out).returncode, 2)

class NoteScoring(ToolTest):
    def test_a_song_without_note_labels_is_scored_against_its_midi_files_pitched_notes(self):
        # The second family labels no notes: its mix is scored against the MIDI file's pitched channels.
        sys.path.insert(0, os.path.join(TOOLS, "train_notes"))
        import score
        midi = mido.MidiFile(type=0, ticks_per_beat=500)  # 120 BPM: a tick is a millisecond
        track = mido.MidiTrack()
        events = [(0, "note_on", 0, 60), (0, "note_on", 9, 36), (0, "note_on", 10, 60), (250, "note_off", 9, 36),
                  (500, "note_on", 0, 60),  # the sounding key struck again ends its note
                  (700, "note_on", 3, 72), (800, "note_on", 3, 72), (900, "note_off", 3, 72),
                  (1000, "note_off", 0, 60), (1200, "note_off", 10, 60), (1500, "note_on", 1, 48)]
        last = 0
        for tick, kind, channel, key in events:
            track.append(mido.Message(kind, channel=channel, note=key, velocity=90 if kind == "note_on" else 0,
                                      time=tick - last))
            last = tick
        track.append(mido.MetaMessage("end_of_track", time=500))
        midi.tracks.append(track)
        folder = self.folder("second")
        midi.save(os.path.join(folder, "song-2000000.mid"))

        labels = {"style": "swing"}
        mix = score.reference_notes(folder, "song-2000000", labels, "mix")
        np.testing.assert_allclose(mix, [[0.0, 0.5, 60], [0.5, 1.0, 60], [0.7, 0.8, 72], [0.8, 0.9, 72], [1.5, 2.0, 48]])
        self.assertEqual(score.reference_notes(folder, "song-2000000", labels, "piano"), [])
        labelled = {"notes": {"piano": [[0.1, 0.4, 64, 80]], "bass": [[0.0, 0.9, 40, 90]]}}
        self.assertEqual(score.reference_notes(folder, "song-2000000", labelled, "mix"),
                         [[0.0, 0.9, 40], [0.1, 0.4, 64]])


class RarerMetres(ToolTest):
    def test_a_metre_set_keeps_only_songs_in_its_metres_and_names_them(self):
        seeds = make_set.seeds_in_metres(100000, 2, ["7/8", "5/4"])
        self.assertEqual(len(seeds), 2)
        for seed in range(seeds[0], seeds[-1] + 1):
            self.assertEqual(make_set.arrangement.Song(seed).metre in ("7/8", "5/4"), seed in seeds)
        options = make_set.render.RenderOptions("fluidr3", 0.2, mix_only=True)
        self.assertEqual(make_set.set_name(100000, 2, options, ["7/8", "5/4"], seeds[-1]),
                         "songs-100000-%d_metres-7-8+5-4_fluidr3_lossy0.2_mix_v3" % seeds[-1])

    def test_a_mix_only_song_has_the_labels_and_the_mix_but_no_stems(self):
        render = make_set.render
        seed = 100082
        labels = render.render_song(seed, render.RenderOptions(mix_only=True, min_seconds=4, max_seconds=6), self.work)
        files = sorted(os.listdir(self.work))
        self.assertEqual([f for f in files if f.endswith(".flac")], ["song-0100082.flac"])
        self.assertEqual(labels["stems"], [])
        mix = render.read_flac(os.path.join(self.work, "song-0100082.flac"))
        self.assertEqual(len(mix), int(round(labels["duration"] * render.RATE)))
        self.assertGreater(np.abs(mix).max(), 1000)
        with open(os.path.join(self.work, "song-0100082.json")) as f:
            self.assertEqual(json.load(f)["beats"], labels["beats"])


class TempoSpread(ToolTest):
    def test_songs_are_spread_evenly_over_the_trackers_range_within_their_own_reach(self):
        render = make_set.render
        tempi = []
        for seed in range(300):
            bpm = make_set.arrangement.Song(seed, 4, 6).bpm
            factor = render.spread_factor(seed, bpm)
            self.assertEqual(factor, render.spread_factor(seed, bpm))
            self.assertTrue(0.7 - 1e-9 <= factor <= 1.45 + 1e-9, (seed, bpm, factor))
            self.assertTrue(55.0 - 1e-6 <= bpm * factor <= 215.0 + 1e-6, (seed, bpm, factor))
            tempi.append(bpm * factor)
        # Evenly on a log scale: slow and fast songs as common as middling ones (the songs' own
        # tempos have under 10 % below 80 BPM).
        for low, high in ((55, 80), (80, 115), (115, 160), (160, 215)):
            self.assertGreater(np.mean([low <= t < high for t in tempi]), 0.15, (low, high))

    def test_a_spread_song_plays_its_notes_and_labels_at_its_new_tempo(self):
        render = make_set.render
        seed = 100088  # 99 BPM played at 71
        songs = {}
        for spread in (False, True):
            folder = os.path.join(self.work, str(spread))
            os.makedirs(folder)
            options = render.RenderOptions(mix_only=True, min_seconds=4, max_seconds=6, tempo_spread=spread)
            labels = render.render_song(seed, options, folder)
            mix = np.abs(render.read_flac(os.path.join(folder, render.song_id(seed) + ".flac"))).max(axis=1)
            songs[spread] = (labels, mix)
        (plain, plain_mix), (spread, spread_mix) = songs[False], songs[True]
        factor = spread["tempo_factor"]
        self.assertEqual(plain["tempo_factor"], 1.0)
        self.assertGreater(abs(np.log(factor)), np.log(1.1))
        np.testing.assert_allclose([b[0] for b in spread["beats"]], [b[0] / factor for b in plain["beats"]],
                                   atol=1e-3)
        self.assertEqual([b[1] for b in spread["beats"]], [b[1] for b in plain["beats"]])
        self.assertAlmostEqual(spread["bpm"], plain["bpm"] * factor, delta=0.01)
        self.assertAlmostEqual(spread["duration"], plain["duration"] / factor, delta=0.01)
        self.assertEqual(len(spread_mix), int(round(spread["duration"] * render.RATE)))
        # The synthesiser plays the new tempo: the music's first sound moves with the labels.
        def first_sound(mix):
            return np.argmax(mix > 0.05 * mix.max()) / render.RATE
        self.assertAlmostEqual(first_sound(spread_mix), first_sound(plain_mix) / factor, delta=0.02)
        options = render.RenderOptions("fluidr3", 0.2, 4, 6, mix_only=True, tempo_spread=True)
        self.assertEqual(make_set.set_name(0, 500, options), "songs-0-499_fluidr3_lossy0.2_4-6s_mix_spread_v3")


class OffBeatPlaying(ToolTest):
    def test_off_beat_songs_chop_their_chords_between_the_beats_over_a_bass_on_them(self):
        arrangement = make_set.arrangement
        tpb = arrangement.TICKS_PER_BEAT
        kinds, figures = set(), 0
        for seed in range(1200, 1240):
            song = arrangement.Song(seed, 20, 40, offbeat=True)
            self.assertEqual(song.offbeat_comp is None,
                             song.steps_per_beat not in (2, 4) or song.metre in arrangement.COMPOUND, seed)
            if song.offbeat_comp is None:
                continue
            kinds.add((song.offbeat_comp, song.solo_instrument or "band", song.drumless))
            # Chords: three or more notes of the piano or guitar starting within 30 ms of one another.
            onsets = sorted(n[0] for g in ("piano", "guitar") for n in song.notes[g] if n[2] >= 52)
            chords = [t for i, t in enumerate(onsets)
                      if i + 2 < len(onsets) and song.ms(onsets[i + 2]) - song.ms(t) < 30
                      and (i == 0 or song.ms(t) - song.ms(onsets[i - 1]) >= 30)]
            beat_of = [((t - song.first_bar_beat * tpb) % tpb) / tpb for t in chords]
            off = np.mean([0.3 < f < 0.85 for f in beat_of])
            self.assertGreater(off, 0.8, (seed, song.offbeat_comp, song.solo_instrument))
            # Something low plays on the downbeats under them: the lone instrument's own bass, or the
            # band's bass or kick drum.
            def beat_fraction(tick):
                return ((tick - song.first_bar_beat * tpb) % tpb) / tpb
            low = [n[0] for g in ("bass", "piano", "guitar") for n in song.notes[g] if n[2] < 52]
            low += [n[0] for n in song.notes["drums"] if n[2] in (35, 36)]
            bars = range(song.first_bar_beat * tpb, song.last_beat * tpb, song.beats_per_bar * tpb)
            held = np.mean([any(abs(song.ms(t) - song.ms(bar)) < 40 for t in low) for bar in bars
                            if bar not in song.pushed])  # a push takes its downbeat
            self.assertGreater(held, 0.7, seed)
            if song.drumless and song.solo_instrument is None:
                # Without drums the band's bass keeps the beat: on it (but for the runs and pushes
                # into the next bar in a bar's last beat).
                self.assertIsNone(song.bass_figure)
                beats = [(n[0] - song.first_bar_beat * tpb) / tpb for n in song.notes["bass"]]
                last = song.beats_per_bar - 1
                bass = [b % 1 for b in beats if int(np.floor(b + 0.12)) % song.beats_per_bar != last]
                self.assertGreater(np.mean([min(f, 1 - f) < 0.12 for f in bass]), 0.95, seed)
            if song.bass_figure is not None:
                figures += 1
                # Syncopated in sixteenths: bass notes on the second or fourth sixteenth of a beat.
                bass = [beat_fraction(n[0]) for n in song.notes["bass"]]
                self.assertGreater(np.mean([min(abs(f - 0.25), abs(f - 0.75)) < 0.06 for f in bass]), 0.1, seed)
        self.assertTrue({"chop", "swung chop", "double chop"} <= {k[0] for k in kinds}, kinds)
        self.assertTrue({"band", "piano", "guitar"} <= {k[1] for k in kinds}, kinds)
        self.assertTrue({True, False} <= {k[2] for k in kinds}, kinds)
        self.assertGreater(figures, 5)
        # Other sets' songs are made as before, and an off-beat set says so in its name.
        self.assertIsNone(arrangement.Song(1200, 20, 40).offbeat_comp)
        self.assertSpreadSetName(1200, 500, "songs-1200-1699_fluidr3_lossy0.2_20-40s_mix_spread_offbeat_v3",
                                 offbeat=True)


class LoneInstruments(ToolTest):
    def test_a_lone_set_has_most_songs_played_by_one_piano_guitar_strings_or_organ_over_its_own_bass(self):
        arrangement = make_set.arrangement
        bands = []
        for seed in range(2200, 2240):
            song = arrangement.Song(seed, 20, 40, lone=True)
            band = song.labels()["band"]
            bands.append(band)
            if band == "band":
                continue
            group = "guitar" if band == "guitar" else "piano"
            self.assertTrue(song.drumless, seed)
            self.assertEqual(song.parts, {group}, seed)
            self.assertFalse([g for g in arrangement.GROUPS if g != group and song.notes[g]], seed)
            self.assertTrue(any(n[2] < 52 for n in song.notes[group]), seed)  # its own bass
            if band in ("strings", "organ"):
                self.assertIn(song.programs["piano"], arrangement.LONE_VOICES[band], seed)
                self.assertFalse(song.pedals["piano"], seed)
        self.assertGreater(np.mean([b != "band" for b in bands]), 0.5)
        self.assertEqual(set(bands), {"band", "piano", "guitar", "strings", "organ"})
        self.assertSpreadSetName(2200, 300, "songs-2200-2499_fluidr3_lossy0.2_20-40s_mix_spread_lone_v3", lone=True)


class WaltzComping(ToolTest):
    def test_songs_in_three_four_are_played_oom_pah_pah_and_others_as_before(self):
        arrangement = make_set.arrangement
        tpb = arrangement.TICKS_PER_BEAT
        waltzes = 0
        for seed in range(2500, 2560):
            song = arrangement.Song(seed, 20, 40, waltz_comp=True)
            if song.metre != "3/4":
                self.assertIsNone(song.pah_velocity)
                continue
            if song.solo_instrument is not None:
                continue  # a lone instrument keeps its own accompaniment
            waltzes += 1
            # Chords: runs of three or more piano or guitar notes (a strum takes up to 100 ms) after a gap.
            onsets = sorted(song.ms(n[0]) for g in ("piano", "guitar") for n in song.notes[g])
            starts = [i for i in range(len(onsets)) if i == 0 or onsets[i] - onsets[i - 1] > 120]
            chords = [onsets[i] for i, j in zip(starts, starts[1:] + [len(onsets)]) if j - i >= 3]
            beat_ms = [song.ms(k * tpb) for k in range(song.first_bar_beat, song.last_beat)]
            nearest = [int(np.argmin(np.abs(np.array(beat_ms) - t))) for t in chords]
            on_two_or_three = [abs(beat_ms[k] - t) < 40 and k % 3 != 0 for k, t in zip(nearest, chords)]
            self.assertGreater(np.mean(on_two_or_three), 0.85, seed)
        self.assertGreater(waltzes, 3)
        self.assertSpreadSetName(4200, 300, "songs-4200-4499_fluidr3_lossy0.2_20-40s_mix_spread_waltzcomp_v3",
                                 waltz_comp=True)


class DrumFeels(ToolTest):
    def test_feel_songs_are_half_time_fast_or_double_time_slow_and_others_as_before(self):
        arrangement, render = make_set.arrangement, make_set.render
        tpb = arrangement.TICKS_PER_BEAT
        options = render.RenderOptions("fluidr3", 0.2, 20, 40, mix_only=True, tempo_spread=True, feels=True)
        feels = set()
        for seed in range(6000, 6040):
            song, plain = arrangement.Song(seed, 20, 40, feels=True), arrangement.Song(seed, 20, 40)
            if song.metre != "4/4" or song.style not in arrangement.FEEL_STYLES:
                self.assertEqual((song.drum_feel, song.bpm, song.drumless, song.notes),
                                 (plain.drum_feel, plain.bpm, plain.drumless, plain.notes), seed)
                self.assertEqual(render.tempo_factor(seed, song, options),
                                 render.spread_factor(seed, song.bpm), seed)
                continue
            low, high = arrangement.FEEL_TEMPOS[song.drum_feel]
            self.assertTrue(low <= song.bpm <= high, (seed, song.drum_feel, song.bpm))
            self.assertEqual(render.tempo_factor(seed, song, options), 1.0, seed)
            self.assertEqual(song.drumless, song.solo_instrument is not None, seed)
            if song.drumless:
                continue
            feels.add(song.drum_feel)
            # The backbeat (the loud snares; a fill's are mostly softer): on the bar's third beat in half
            # time, not on two and four; between the beats (straight or swung) in double time.
            snares = np.array([(n[0] - song.first_bar_beat * tpb) / tpb for n in song.notes["drums"]
                               if n[2] == 38 and n[3] >= 100])
            if song.drum_feel == "half time":
                self.assertGreater(np.mean(np.abs(snares % 4 - 2) < 0.08), 0.6, seed)
                self.assertLess(np.mean(np.abs(snares % 2 - 1) < 0.08), 0.2, seed)
            else:
                self.assertGreater(np.mean((snares % 1 > 0.35) & (snares % 1 < 0.8)), 0.8, seed)
        self.assertEqual(feels, set(arrangement.FEEL_TEMPOS))
        self.assertSpreadSetName(6000, 800, "songs-6000-6799_fluidr3_lossy0.2_20-40s_mix_spread_feels_v3", feels=True)


class DrumKits(ToolTest):
    def test_a_drum_kit_plays_the_acoustic_kits_drum_stem_and_nothing_else(self):
        render = make_set.render
        cases = [(5000, "standard kit: the kit plays it", True), (5001, "brush kit: the font plays it", False)]
        for seed, name, replaced in cases:
            with self.subTest(name):
                plain, kit = self.rendered(seed, "fluidr3"), self.rendered(seed, "fluidr3+black-pearl")
                self.assertEqual(kit["labels"]["drum_kit"], "black-pearl" if replaced else None)
                self.assertEqual(not np.array_equal(plain["drums"], kit["drums"]), replaced)
                self.assertGreater(np.abs(kit["drums"]).max(), 1000)
                played = {hit[3] for hit in kit["labels"]["drum_hits"]}
                if replaced:
                    # the four-piece kit has no second bass drum and no third tom: those hits are
                    # played and labelled as the nearest piece it has
                    self.assertFalse(played & set(render.kit_keys("black-pearl")))
                    self.assertEqual(len(kit["labels"]["drum_hits"]), len(plain["labels"]["drum_hits"]))
                self.assertEqual(kit["labels"]["beats"], plain["labels"]["beats"])
                # the other stems are the font's alone (the whole song's level may differ)
                for group in (g for g in ("bass", "guitar", "other") if np.any(plain[g])):
                    self.assertGreater(self.likeness(kit[group], plain[group]), 0.999, group)
                residual = kit["mix"] - sum(kit[g] for g in render.arrangement.GROUPS)
                self.assertLessEqual(np.abs(residual).max(), 1)

    def test_hydrogen_kits_play_every_kit_key_in_its_own_class_at_the_fonts_level(self):
        render = make_set.render
        kits = render.hydrogen_kits
        played = set(render.arrangement.KIT_CLASS)
        for kit, (_, keys, moved) in kits.KITS.items():
            with self.subTest(kit=kit):
                # every key the factory plays sounds, either itself or moved within its class
                self.assertEqual(set(keys) | set(moved), played)
                self.assertFalse(set(keys) & set(moved))
                has_toms = any(render.arrangement.KIT_CLASS[k] in (4, 5, 6) for k in keys)
                for key, to in moved.items():
                    self.assertIn(to, keys)
                    if has_toms:  # a kit without toms plays its tom fills on another drum
                        self.assertEqual(render.arrangement.KIT_CLASS[key] in (4, 5, 6),
                                         render.arrangement.KIT_CLASS[to] in (4, 5, 6), key)
                text = kits.sfz_text(kit, os.path.basename)
                self.assertEqual(text.count("off_by=1"), 3)  # one choke group: the three hi-hat keys
        folder = os.path.join(self.work, "millo")
        os.makedirs(folder)
        labels = render.render_song(5000, render.RenderOptions("fluidr3+millo-2", 0.0, 4, 6), folder)
        self.assertEqual(labels["drum_kit"], "millo-2")
        self.assertFalse({hit[3] for hit in labels["drum_hits"]} & {48, 50})  # its high tom is its mid tom
        font = os.path.join(self.work, "font")
        os.makedirs(font)
        render.render_song(5000, render.RenderOptions("fluidr3", 0.0, 4, 6), font)

        def level(where, stem):
            audio = render.read_flac(os.path.join(where, "song-0005000%s.flac" % stem)).astype(float)
            return np.sqrt(np.mean(audio ** 2))
        # a Hydrogen kit's drums stand to the rest of the song as the font's own kit's do
        self.assertAlmostEqual(level(folder, ".drums") / level(folder, ""), level(font, ".drums") / level(font, ""),
                               delta=0.02)

    def test_synthesised_kits_are_drawn_from_their_seed_and_keep_each_piece_in_its_range(self):
        kits = make_set.render.synth_kits

        def centroid(audio):
            power = np.abs(np.fft.rfft(audio)) ** 2
            return float(np.sum(np.fft.rfftfreq(len(audio), 1 / 44100) * power) / np.sum(power))

        def sound(kit, key, layer=2):
            return kits.pieces(kit)[key].sound(layer)

        np.testing.assert_array_equal(sound("synth-3", 38), sound("synth-3", 38))
        self.assertFalse(np.array_equal(sound("synth-3", 38)[:1000], sound("synth-4", 38)[:1000]))
        for kit in kits.KITS:
            with self.subTest(kit=kit):
                # every key the factory plays has its own sound, in three layers; the hi-hats choke
                text = kits.sfz_text(kit)
                self.assertEqual({int(line.split("key=")[1].split()[0]) for line in text.splitlines() if "key=" in line},
                                 set(make_set.render.arrangement.KIT_CLASS))
                self.assertEqual(text.count("<region>"), 3 * len(make_set.render.arrangement.KIT_CLASS))
                self.assertEqual(text.count("off_by=1"), 3)
                kick, snare, hat = (centroid(sound(kit, key)) for key in (36, 38, 42))
                self.assertLess(kick, 600)
                self.assertLess(kick, snare)
                self.assertLess(snare, hat)
                self.assertGreater(hat, 2500)
                # a softer hit is darker
                self.assertLess(centroid(sound(kit, 38, 0)), snare)
        made = [kits.pieces(k)[38].settings["pitch"] for k in kits.KITS]
        self.assertLess(min(made), 150)  # snare bodies as low as the held-out font's, and higher
        self.assertGreater(max(made), 230)
        with self.assertRaises(ValueError):
            kits.pieces("synth-%d" % (kits.COUNT + 1))

    def test_a_synthesised_kit_plays_every_key_itself_at_the_fonts_level(self):
        render = make_set.render
        levels = {}
        for font in ("fluidr3", "fluidr3+synth-2"):
            folder = os.path.join(self.work, font)
            os.makedirs(folder)
            labels = render.render_song(5000, render.RenderOptions(font, 0.0, 4, 6), folder)
            drums = render.read_flac(os.path.join(folder, "song-0005000.drums.flac")).astype(float)
            mix = render.read_flac(os.path.join(folder, "song-0005000.flac")).astype(float)
            levels[font] = (drums, np.sqrt(np.mean(drums ** 2)) / np.sqrt(np.mean(mix ** 2)), labels)
        plain, synth = levels["fluidr3"], levels["fluidr3+synth-2"]
        self.assertEqual(synth[2]["drum_kit"], "synth-2")
        self.assertEqual(synth[2]["drum_hits"], plain[2]["drum_hits"])  # no key moved
        self.assertFalse(np.array_equal(plain[0], synth[0]))
        self.assertAlmostEqual(synth[1], plain[1], delta=0.02)

    def test_velocity_layers_cover_every_velocity_once(self):
        split = make_set.render.hydrogen_kits.velocity_splits
        cases = [
            ("one layer", [(0, 1)], [(1, 127)]),
            ("two halves", [(0.5, 1), (0, 0.5)], [(1, 64), (65, 127)]),
            ("a gap below the softest", [(0.48, 0.72), (0.72, 1)], [(1, 91), (92, 127)]),
            ("overlapping layers split at their upper bounds", [(0, 0.6), (0.2, 0.4), (0.6, 1)],
             [(1, 51), (52, 76), (77, 127)]),
            ("a layer no louder than a softer one is left out", [(0, 0.5), (0.2, 0.5), (0.5, 1)], [(1, 64), (65, 127)]),
            ("the loudest takes the rest", [(0, 0.3), (0.3, 0.9)], [(1, 38), (39, 127)]),
        ]
        for name, layers, expected in cases:
            with self.subTest(name):
                got = [(low, high) for low, high, _ in split([(a, b, 1.0, 0.0, "x") for a, b in layers])]
                self.assertEqual(got, expected)

    def test_a_drum_kit_needs_the_stems_and_a_known_font(self):
        render = make_set.render
        with self.assertRaises(ValueError):
            render.render_song(5000, render.RenderOptions("fluidr3+black-pearl", mix_only=True), self.work)
        with self.assertRaises(ValueError):
            render.font_and_kit("fluidr3+bongos")
        done = run_tool(os.path.join(HERE, "make_set.py"), "custom", "--first", 5000, "--count", 1, "--mix-only",
                        "--sound-font", "fluidr3+red-zeppelin", "--cache", self.work)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("needs the stems", done.stderr)


class SynthesisedPianos(ToolTest):
    def test_a_piano_plays_the_acoustic_piano_stem_and_nothing_else(self):
        cases = [(5001, "acoustic grand: the piano plays it", True), (5005, "harpsichord: the font plays it", False)]
        for seed, name, replaced in cases:
            with self.subTest(name):
                plain, piano = self.rendered(seed, "fluidr3"), self.rendered(seed, "fluidr3+piano-2")
                self.assertEqual(piano["labels"]["piano"], "piano-2" if replaced else None)
                self.assertIsNone(piano["labels"]["drum_kit"])
                self.assertEqual(piano["labels"]["notes"], plain["labels"]["notes"])
                likeness = self.likeness(piano["piano"], plain["piano"])
                if replaced:
                    self.assertLess(likeness, 0.9)
                    self.assertGreater(np.abs(piano["piano"]).max(), 1000)
                else:
                    self.assertGreater(likeness, 0.999)
                for group in (g for g in ("bass", "vocals", "other") if np.any(plain[g])):
                    self.assertGreater(self.likeness(piano[group], plain[group]), 0.999, group)

    def test_pianos_are_drawn_from_their_seed_in_tune_and_ring_for_their_own_time(self):
        pianos = make_set.render.synth_pianos

        def note(piano, key, strength=0.9):
            p = pianos._Piano(pianos._seed_of(piano))
            return p.note(key, strength, np.random.default_rng(key)), p

        def ring_db(audio):
            """How far the level falls from the first to the third second, in dB."""
            first, third = (np.sqrt(np.mean(audio[i * 44100:(i + 1) * 44100] ** 2)) for i in (0, 2))
            return 20 * np.log10(first / third)

        np.testing.assert_array_equal(note("piano-3", 60)[0], note("piano-3", 60)[0])
        falls = []
        for piano in ("piano-1", "piano-4", "piano-7"):
            with self.subTest(piano=piano):
                for key in (40, 61, 85):
                    audio, _ = note(piano, key)
                    spectrum = np.abs(np.fft.rfft(audio[:44100 * 2]))
                    f = np.fft.rfftfreq(44100 * 2, 1 / 44100)
                    f0 = 440 * 2 ** ((key - 69) / 12)
                    near = (f > f0 * 0.97) & (f < f0 * 1.03)
                    found = f[near][np.argmax(spectrum[near])]
                    self.assertLess(abs(1200 * np.log2(found / f0)), 10, key)
                    self.assertGreater(ring_db(audio), 3, key)  # it decays
                    self.assertLess(np.abs(audio[-100:]).max(), 1e-3, key)  # and ends in silence
                falls.append(ring_db(note(piano, 60)[0]))
                # a softer hit is darker
                soft, p = note(piano, 60, 0.4)
                loud, _ = note(piano, 60, 0.9)

                def centroid(audio):
                    power = np.abs(np.fft.rfft(audio[:22050])) ** 2
                    return float(np.sum(np.fft.rfftfreq(22050, 1 / 44100) * power) / np.sum(power))
                self.assertLess(centroid(soft), centroid(loud))
                text = pianos.sfz_text(piano)
                self.assertEqual(text.count("<region>"), 2 * len(pianos.KEYS))
                self.assertIn("loop_mode=no_loop", text)
        self.assertGreater(max(falls) - min(falls), 3)  # each rings for its own time
        with self.assertRaises(ValueError):
            pianos.samples("piano-%d" % (pianos.COUNT + 1))


class NoteNetworkFromOnnx(unittest.TestCase):
    def test_training_goes_on_from_an_exported_note_network(self):
        # In a process of its own: the drum trainer's network module has the same name.
        script = """
import sys, tempfile, os, numpy as np, torch
sys.path.insert(0, %r)
import network, state_from_onnx
torch.manual_seed(5)
net = network.NoteNet(8, (1, 2)).eval()
with torch.no_grad():
    net.mean.normal_()
    net.std.uniform_(0.5, 2.0)
    for norm in (net.bn1, net.bn2, net.bn3, *net.norms):
        norm.running_mean.normal_()
        norm.running_var.uniform_(0.5, 2.0)
        norm.weight.uniform_(0.5, 1.5)
        norm.bias.normal_()
path = os.path.join(tempfile.mkdtemp(), "notes.onnx")
network.export(net, 0.5, 0.5, path)
features = [np.random.default_rng(n).normal(size=(network.BINS, 60)).astype(np.float32) for n in range(3)]
again = state_from_onnx.unfold(path, 8, (1, 2), features)
x = torch.from_numpy(features[0][None])
with torch.no_grad():
    difference = float((net(x) - again(x)).abs().max())
    trained = again.train()(x)  # a batch's own statistics: close to the folded network's
    close = float((net(x) - trained).abs().max())
print(difference, close)
""" % os.path.join(TOOLS, "train_notes")
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        difference, close = (float(v) for v in done.stdout.split())
        self.assertLess(difference, 1e-4)
        self.assertLess(close, 0.05)


class NoteTrainer(unittest.TestCase):
    def test_a_sharper_onset_keeps_a_key_struck_again_and_the_threshold_where_it_was(self):
        # In a process of its own: the drum trainer's network module has the same name.
        script = """
import sys, numpy as np, torch
sys.path.insert(0, %r)
import network, dsp, train
centre = network.logit(network.DEFAULT_SENSITIVITY)
x = torch.tensor([centre - 1.0, centre, centre + 2.0])
assert torch.equal(network.sharpened(x, 1.0), x)
y = network.sharpened(x, 2.0)
assert float(y[0]) == float(x[0]) and abs(float(y[1]) - centre) < 1e-6 and float(y[2]) > float(x[2])
# One key sounding for 40 frames, struck at frame 5 (logit 2.5) and again at 20 (logit 1.4).
logits = np.full((3, network.KEYS, 48), -8.0, np.float32)
logits[0, 40, 5], logits[0, 40, 20] = 2.5, 1.4
logits[1, 40, 5:45] = 4.0
shift = network.onset_shift_for(0.6)
note_shift = network.logit(0.3) - network.logit(0.5)
counts = []
for k in (1.0, 2.0):
    onset, velocity, note = train.activations(logits, shift, note_shift, k)
    counts.append(len(dsp.shown(dsp.decode(onset, note, velocity), network.DEFAULT_SENSITIVITY)))
    graph = network.activations(torch.from_numpy(logits[None]), torch.tensor([dsp.ONSET_THRESHOLD]), shift,
                                note_shift, k)[0][0].numpy()
    assert np.allclose(graph, onset, atol=1e-6)
print(*counts)
""" % os.path.join(TOOLS, "train_notes")
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.split(), ["1", "2"])

    def test_the_held_onset_weight_falls_on_a_sounding_notes_frames_after_its_onset(self):
        script = """
import sys, torch
sys.path.insert(0, %r)
import train
onset, note = torch.zeros(1, 2, 10), torch.zeros(1, 2, 10)
onset[0, 0, 2] = 1.0
note[0, 0, 2:9] = 1.0
print(*train.onset_weights(onset, note, 1.0)[0, 0].tolist())
print(*train.onset_weights(onset, note, 5.0)[0].flatten().tolist())
""" % os.path.join(TOOLS, "train_notes")
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        plain, held = ([float(v) for v in line.split()] for line in done.stdout.splitlines())
        self.assertEqual(plain, [1, 1, 10, 1, 1, 1, 1, 1, 1, 1])
        self.assertEqual(held, [1, 1, 10, 1, 1, 5, 5, 5, 5, 1] + [1] * 10)

    def test_the_sustain_weight_falls_on_a_notes_frames_from_20_after_its_last_onset(self):
        script = """
import sys, torch
sys.path.insert(0, %r)
import train
onset, note = torch.zeros(1, 1, 54), torch.zeros(1, 1, 54)
onset[0, 0, 2] = onset[0, 0, 26] = 1.0
note[0, 0, 2:50] = 1.0
print(*train.note_weights(onset, note, 1.0)[0, 0].tolist())
print(*train.note_weights(onset, note, 3.0)[0, 0].tolist())
""" % os.path.join(TOOLS, "train_notes")
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        plain, sustained = ([float(v) for v in line.split()] for line in done.stdout.splitlines())
        self.assertEqual(plain, [1] * 2 + [3] * 48 + [1] * 4)
        # struck at 2 and again at 26: each strike's first 20 frames weigh as before, the rest of the note 3 times as much
        self.assertEqual(sustained, [1] * 2 + [3] * 20 + [9] * 4 + [3] * 20 + [9] * 4 + [1] * 4)

    def test_averaged_states_take_the_mean_of_each_weight_and_keep_the_first_counters(self):
        script = """
import os, sys, tempfile, torch
sys.path.insert(0, %r)
import network, train
nets = [network.NoteNet(4, (1, 2)) for _ in range(2)]
folder = tempfile.mkdtemp()
paths = []
for i, net in enumerate(nets):
    state = net.state_dict()
    state["mean"].fill_(float(i))
    state["bn1.num_batches_tracked"].fill_(10 * (i + 1))
    paths.append(os.path.join(folder, "%%d.pt" %% i))
    torch.save(state, paths[-1])
a, b = (n.state_dict() for n in nets)
out = train.averaged_state(paths)
assert torch.allclose(out["conv1.weight"], (a["conv1.weight"] + b["conv1.weight"]) / 2)
network.NoteNet(4, (1, 2)).load_state_dict(out)
print(float(out["mean"].mean()), int(out["bn1.num_batches_tracked"]))
""" % os.path.join(TOOLS, "train_notes")
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.split(), ["0.5", "10"])


class SoundFontSamples(unittest.TestCase):
    """A held-out set's figures count only if its sound font plays no sample that training heard.
    Each font plays the same short notes (kit keys on the drum channel, then a few programs, one
    at a time, no reverb or chorus); two fonts that play one sample give the same note nearly
    sample for sample (correlation 0.95 to 1.00), two that do not stay below 0.5."""

    KIT_KEYS = (35, 36, 38, 40, 42, 44, 45, 46, 48, 49, 51, 54, 56, 59)
    PROGRAMS = ((0, 60), (4, 60), (24, 55), (25, 55), (33, 40), (35, 40), (40, 67), (48, 60), (56, 67),
                (61, 60), (65, 67), (73, 72))
    SLOT = 0.8  # seconds for each note: 0.3 s held, then its release
    rendered = {}

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="songfactory-fonts-")
        cls.notes = [(9, 0, key) for key in cls.KIT_KEYS] + [(0, program, key) for program, key in cls.PROGRAMS]
        midi = mido.MidiFile(type=0, ticks_per_beat=1000)
        events = [(0, mido.MetaMessage("set_tempo", tempo=1000000))]  # a tick is a millisecond
        events += [(0, mido.Message("control_change", channel=c, control=control, value=0))
                   for c in (0, 9) for control in (91, 93)]
        for k, (channel, program, key) in enumerate(cls.notes):
            on = int(k * cls.SLOT * 1000)
            if channel != 9:
                events.append((on, mido.Message("program_change", channel=channel, program=program)))
            events.append((on, mido.Message("note_on", channel=channel, note=key, velocity=100)))
            events.append((on + 300, mido.Message("note_off", channel=channel, note=key, velocity=0)))
        track, last = mido.MidiTrack(), 0
        for tick, message in sorted(events, key=lambda e: e[0]):
            track.append(message.copy(time=tick - last))
            last = tick
        midi.tracks.append(track)
        cls.midi = os.path.join(cls.work, "notes.mid")
        midi.save(cls.midi)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def played(self, name):
        """The notes as the named font plays them (a song factory font, "<font>+<kit>", "<font>+<piano>",
        or one of the second family's), summed to mono."""
        if name not in self.rendered:
            render = make_set.render
            if name in make_heldout.SOUND_FONTS and name not in render.SOUND_FONTS:
                font, kit, piano = make_heldout.SOUND_FONTS[name][0], None, None
            else:
                font, kit = render.font_and_kit(name)
                font, piano = render.SOUND_FONTS[font], None
                if kit in render.synth_pianos.PIANOS:
                    kit, piano = None, render.synth_pianos.piano_file(kit)
                kit = kit and render.drum_kit_file(kit)
            dry = {"room": 0.2, "damp": 0.0, "reverb": 0.0, "chorus": 0.0, "chorus_depth": 2.0}
            audio = render.run_fluidsynth(self.midi, font, dry, os.path.join(self.work, name + ".raw"), drum_kit=kit,
                                          piano=piano)
            self.rendered[name] = audio.sum(axis=1)
        return self.rendered[name]

    def correlations(self, a, b):
        """Each note's correlation between the two fonts' renderings."""
        x, y = self.played(a), self.played(b)
        n = int(self.SLOT * make_set.render.RATE)
        self.assertGreaterEqual(min(len(x), len(y)), n * (len(self.notes) - 1))
        out = []
        for k in range(len(self.notes)):
            u, v = x[k * n:(k + 1) * n], y[k * n:(k + 1) * n]
            energy = np.sqrt(np.dot(u, u) * np.dot(v, v))
            self.assertGreater(energy, 0, "note %d is silent" % k)
            out.append(float(np.dot(u, v) / energy))
        return np.array(out)

    def test_the_held_out_sets_fonts_play_no_sample_of_a_training_font(self):
        # The fonts the held-out sets are made with by default, against every font (drum kit, piano)
        # that the trainers take.
        held = {"first family": make_set.PRESETS["heldout"]["sound_font"],
                "second family": make_heldout.DEFAULT_SOUND_FONT}
        training = [f for f in make_set.render.sound_font_names() if not make_set.is_heldout_font(f)]
        self.assertIn(make_set.PRESETS["train"]["sound_font"], training)
        for family, font in held.items():
            self.assertTrue(make_set.is_heldout_font(font), family)
            for other in training:
                with self.subTest(family=family, font=font, training=other):
                    correlations = self.correlations(font, other)
                    self.assertLess(correlations.max(), 0.8, "note %d" % correlations.argmax())

    def test_fonts_that_play_one_anothers_samples_are_found_and_held_out(self):
        # MuseScore General plays FluidR3's kit and many of its programs, csound's bank
        # TimGM6mb's: the measure finds them, and the trainers refuse a set made with either.
        for font, plays in (("musescore", "fluidr3"), ("csound", "timgm6mb")):
            with self.subTest(font=font, plays=plays):
                correlations = self.correlations(font, plays)
                self.assertGreater(np.mean(correlations > 0.9), 0.5, np.round(correlations, 2))
                folder = os.path.join(self.work, font + "-set")
                os.makedirs(folder)
                make_set.write_manifest(folder, {"sound_font": font})
                self.assertIsNotNone(make_set.heldout_reason(folder))

class LabelCheck(unittest.TestCase):
    def test_bells_may_ring_a_fourth_above_but_never_a_tone_off(self):
        # A glockenspiel-like melody: each note rings with its bar's second mode 17.6 semitones up.
        rate = check.render.RATE
        melody = [79, 81, 83, 84, 86, 84, 83, 81, 79, 76, 77, 79, 81, 83, 84, 86]
        notes = [[0.5 + i * 0.8, 1.2 + i * 0.8, p, 90] for i, p in enumerate(melody)]
        stem = np.zeros(14 * rate)
        for on, off, pitch, velocity in notes:
            t = np.arange(int((off - on) * rate)) / rate
            f = 440.0 * 2 ** ((pitch - 69) / 12.0)
            ring = sum(a * np.sin(2 * np.pi * f * r * t) * np.exp(-t * d)
                       for r, a, d in ((1.0, 1.0, 3), (2.756, 2.0, 2), (5.404, 0.8, 6)))
            stem[int(on * rate):int(on * rate) + len(t)] += 50 * velocity * ring
        a_tone_off = [[a, b, p + 2, v] for a, b, p, v in notes]
        self.assertTrue(check.pitches_follow_notes(check.chroma_match(stem, notes), bells=True))
        self.assertFalse(check.pitches_follow_notes(check.chroma_match(stem, a_tone_off), bells=True))
        # Scores of a factory song whose glockenspiel read a fourth above its labels: only bells pass.
        fourth_above = [0.63, 0.2, 0.15, 0.1, 0.2, 0.69, 0.3, 0.25, 0.2, 0.1, 0.2, 0.25]
        self.assertTrue(check.pitches_follow_notes(fourth_above, bells=True))
        self.assertFalse(check.pitches_follow_notes(fourth_above, bells=False))


class DrumCalibration(unittest.TestCase):
    """The drum trainer chooses its thresholds through a copy of the program's drum decoder."""

    def test_a_quiet_snare_hit_is_dropped_unless_it_is_sure(self):
        sys.path.insert(0, os.path.join(TOOLS, "train_drums"))
        import dsp
        row = np.zeros(40)
        row[[5, 15, 25]] = (0.93, 0.93, 0.96)
        velocity = np.full(40, 0.5)
        velocity[[5, 25]] = 21 / 127.0
        frames = lambda times: [round(t * dsp.RATE / dsp.HOP) for t in times]  # noqa: E731
        for c, velocities, expected in (("snare", None, [5, 15, 25]), ("snare", velocity, [15, 25]),
                                        ("kick", velocity, [5, 15, 25])):
            with self.subTest(c, with_velocity=velocities is not None):
                index = 1 if c == "snare" else 0
                self.assertEqual(frames(dsp.decode_class(row, index, 0.9, velocities)), expected)


    def test_a_kit_tuned_down_plays_its_drums_lower(self):
        sys.path.insert(0, os.path.join(TOOLS, "train_drums"))
        import augment
        import network
        # A snare's body at 200 Hz: tuned down half an octave it sits near 141 Hz, up near 283 Hz
        # (read where the bands' weight centres in mel, within a third of a band: the bands interpolate).
        mel = lambda hz: 2595.0 * np.log10(1.0 + hz / 700.0)  # noqa: E731
        body = np.full((network.BANDS, 1), 1e-6, np.float32)
        band = int(np.argmin(np.abs(augment.CENTRES_HZ - 200.0)))
        body[band] = 1.0
        source = float(augment.CENTRES_HZ[band])
        for semitones in (-6.0, 6.0):
            with self.subTest(semitones=semitones):
                tuned = augment.pitch(body, semitones)[:, 0]
                centre = float(np.sum(mel(augment.CENTRES_HZ) * tuned) / np.sum(tuned))
                self.assertAlmostEqual(centre, mel(source * 2 ** (semitones / 12)), delta=20.0)

    def test_training_goes_on_from_an_exported_network_exactly(self):
        sys.path.insert(0, os.path.join(TOOLS, "train_drums"))
        import network
        import torch
        torch.manual_seed(3)
        net = network.DrumNet().eval()
        with torch.no_grad():
            net.mean.normal_()
            net.std.uniform_(0.5, 2.0)
        path = os.path.join(tempfile.mkdtemp(prefix="drum-export-"), "drums.onnx")
        try:
            network.export(net, [0.3 * c for c in range(network.CLASSES)], path)
            again = network.DrumNet().eval()
            again.load_state_dict(network.state_from_onnx(path))
        finally:
            shutil.rmtree(os.path.dirname(path))
        features = torch.randn(1, network.BANDS, 50)
        with torch.no_grad():
            self.assertTrue(torch.equal(net(features), again(features)))


if __name__ == "__main__":
    unittest.main()
