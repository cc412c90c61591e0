#!/usr/bin/python3
"""Checks the stem trainer around its network: the resynthesis and the scoring it judges masks by line
up with the references (ideal masks score high, so no offset or scaling caps what a network can
reach), a 6-stem run goes on from its last checkpoint, and its checkpoint exports as both files, the
4-stem one carrying bass, drums and vocals; the network's gradients are the same with torch's oneDNN
path as without it. CTest runs it.

    test_training.py
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np
import onnx
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import dsp  # noqa: E402
import export  # noqa: E402
import network  # noqa: E402
import train  # noqa: E402

RATE = 44100


def band_stems(seconds, seed):
    """Six stems [6, 2, samples] (bass, drums, vocals, piano, guitar, other, the cache's order) that
    sound apart: a low tone, clicks, a vibrato tone, a high chord, a plucked tone and noise."""
    rng = np.random.default_rng(seed)
    n = int(seconds * RATE)
    t = np.arange(n) / RATE
    click = np.zeros(n)
    click[::RATE // 4] = 1.0
    click = np.convolve(click, np.exp(-np.arange(400) / 60.0) * rng.standard_normal(400))[:n]
    pluck = np.sin(2 * np.pi * 330 * t) * np.exp(-np.mod(t, 0.5) * 8)
    mono = [0.3 * np.sin(2 * np.pi * 55 * t), 0.5 * click,
            0.2 * np.sin(2 * np.pi * 440 * t + 3 * np.sin(2 * np.pi * 5 * t)),
            0.1 * (np.sin(2 * np.pi * 1046.5 * t) + np.sin(2 * np.pi * 1318.5 * t)), 0.2 * pluck,
            0.02 * rng.standard_normal(n)]
    return np.stack([np.stack([m, 0.8 * m]) for m in mono]).astype(np.float32)


class IdealMasks(unittest.TestCase):
    def test_ideal_ratio_masks_through_the_resynthesis_score_high(self):
        stems = torch.from_numpy(band_stems(dsp.CHUNK / RATE, 1))
        chunk_dsp = dsp.StemDsp(dsp.CHUNK)
        magnitude = chunk_dsp.spectrum(stems).abs()
        ideal = (magnitude / (magnitude.sum(dim=0, keepdim=True) + 1e-12)).unsqueeze(0).to(torch.complex64)
        estimates = chunk_dsp.synthesize(chunk_dsp.spectrum(stems.sum(dim=0, keepdim=True)), ideal)[0]
        scores = [float(train.sdr(stems[k], estimates[k])) for k in range(6)]
        self.assertGreater(min(scores), 6.0, scores)
        # All-pass masks give the mix back: the resynthesis has no offset or gain of its own.
        whole = chunk_dsp.synthesize(chunk_dsp.spectrum(stems.sum(dim=0, keepdim=True)),
                                     torch.ones(1, 1, 2, dsp.FRAMES, 1025, dtype=torch.complex64))[0, 0]
        self.assertGreater(float(train.sdr(stems.sum(dim=0), whole)), 60.0)


def small_cache(work):
    songs = [band_stems(4.0, seed) for seed in range(4)]
    cache = os.path.join(work, "cache.npy")
    array = np.lib.format.open_memmap(cache, mode="w+", dtype=np.int16, shape=(4, 6, songs[0].shape[2], 2))
    for i, song in enumerate(songs):
        array[i] = np.round(song.transpose(0, 2, 1) * 32767).astype(np.int16)
    array.flush()
    with open(cache + ".json", "w") as f:
        json.dump({"set": "test", "songs": ["a", "b", "c", "d"], "lengths": [songs[0].shape[2]] * 4}, f)
    return cache


def training_command(cache, run, stems=6):
    return [sys.executable, os.path.join(HERE, "train.py"), cache, "--stems", str(stems), "--out", run,
            "--threads", "1", "--batch", "2", "--seconds", "1", "--validation-songs", "1",
            "--validate-every", "2", "--mask-bands", "--local"]


class Gradients(unittest.TestCase):
    def test_the_networks_gradients_do_not_depend_on_the_convolution_library(self):
        # torch's oneDNN path and its plain one must agree on every weight's gradient: the trunk's
        # gradient reaches it through a transpose, a layout Debian's torch gets wrong in oneDNN's GELU.
        features = torch.randn(2, 40, 8196) * 100
        weights = torch.randn(6, 2, 1, 1025)

        def gradients(one_dnn):
            torch.backends.mkldnn.enabled = one_dnn
            try:
                torch.manual_seed(3)
                net = network.StemMaskNetwork(6, True, True)
                for weight in net.local.out.parameters():
                    torch.nn.init.normal_(weight, std=0.1)
                (net.masks(features) * weights).sum().backward()
                return {name: p.grad.clone() for name, p in net.named_parameters()}
            finally:
                torch.backends.mkldnn.enabled = True

        plain = gradients(False)
        for _ in range(2):
            for name, value in gradients(True).items():
                torch.testing.assert_close(value, plain[name], rtol=1e-3, atol=1e-4 * float(plain[name].abs().max()),
                                           msg=name)


class TrainResumeExport(unittest.TestCase):
    def test_a_six_stem_run_resumes_and_exports_both_files(self):
        with tempfile.TemporaryDirectory() as work:
            cache = small_cache(work)
            run = os.path.join(work, "run")
            common = training_command(cache, run)
            subprocess.run(common + ["--steps", "2"], check=True, stdout=subprocess.DEVNULL)
            subprocess.run(common + ["--steps", "4", "--resume", os.path.join(run, "last.pt")], check=True,
                           stdout=subprocess.DEVNULL)
            with open(os.path.join(run, "config.json")) as f:
                config = json.load(f)
            self.assertEqual(config["steps"], 4)
            self.assertEqual(config["history"][-1]["step"], 4)
            self.assertEqual(set(config["history"][-1]["sdr4"]), {"Bass", "Drums", "Vocals", "the rest"})

            state = torch.load(os.path.join(run, "best4.pt"))
            net = network.StemMaskNetwork(6, True, True)
            net.load_state_dict(state["network"])
            net.eval()
            features = torch.randn(1, 40, 8196) * 100
            with torch.no_grad():
                six = net.masks(features)
                four = network.ExportedModel(net, 3, [0, 1, 3])(features).reshape(1, 3, 40, 1025, 4)
            # Bass, drums and vocals, in that order; imaginary parts 0.
            for k, output in enumerate([0, 1, 3]):
                torch.testing.assert_close(four[0, k, :, :, 0], six[0, output, 0])
                torch.testing.assert_close(four[0, k, :, :, 2], six[0, output, 1])
            self.assertEqual(float(four[..., 1].abs().max()), 0.0)

            for stems in (3, 6):
                path = os.path.join(work, "assets%d.onnx" % stems)
                export.export(state, path, stems)
                model = onnx.load(path)
                meta = json.loads({p.key: p.value for p in model.metadata_props}[export.METADATA_KEY])
                self.assertEqual(meta["stems"], stems)
                dims = [d.dim_value for d in model.graph.output[0].type.tensor_type.shape.dim]
                self.assertEqual(dims, [1, stems, dsp.FRAMES, 4100])

    def test_a_run_starts_from_an_exported_file_and_widens_its_local_path(self):
        with tempfile.TemporaryDirectory() as work:
            torch.manual_seed(5)
            trained = network.StemMaskNetwork(6, True, True)
            for weight in trained.local.out.parameters():  # the local path's output starts at 0
                torch.nn.init.normal_(weight, std=0.1)
            state = {"network": trained.state_dict(), "step": 7, "outputs": 6, "mask_bands": True, "local": True}
            path = os.path.join(work, "assets3.dat")
            export.export(state, path, 6)

            # Every weight comes back from the file, the ones the exporter folded into constants too.
            read = export.state_from_file(path)
            self.assertEqual((read["outputs"], read["mask_bands"], read["local"]), (6, True, True))
            self.assertEqual(set(read["network"]), set(state["network"]))
            for name, value in state["network"].items():
                torch.testing.assert_close(read["network"][name], value, rtol=0, atol=0, msg=name)

            # A wider local path computes the file's masks until it learns.
            wide = network.widened(read["network"], network.StemMaskNetwork(6, True, True, 12))
            features = torch.randn(1, 30, 8196) * 100
            with torch.no_grad():
                torch.testing.assert_close(wide.masks(features), trained.eval().masks(features))

            cache = small_cache(work)
            run = os.path.join(work, "run")
            subprocess.run(training_command(cache, run) + ["--steps", "2", "--init-from", path, "--local-channels",
                                                           "12"], check=True, stdout=subprocess.DEVNULL)
            with open(os.path.join(run, "config.json")) as f:
                config = json.load(f)
            self.assertEqual((config["steps"], config["local_channels"], config["initialised_from"]), (2, 12, path))
            self.assertEqual(torch.load(os.path.join(run, "best.pt"))["local_channels"], 12)
            # A file of another shape (six outputs for a 3-stem run) is refused.
            refused = subprocess.run(training_command(cache, os.path.join(work, "other"), 3) + [
                "--steps", "1", "--init-from", path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            self.assertEqual(refused.returncode, 2)
            self.assertIn("another shape", refused.stderr)


if __name__ == "__main__":
    torch.set_num_threads(1)
    unittest.main()
