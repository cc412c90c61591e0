"""The drum transcription network: a log-magnitude mel front end computed inside the graph from the
raw mono samples, a small convolutional stack over bands and frames, and per-frame onset and
velocity probabilities for the nine drum classes.

Interface (what the program's drum runner reads):
    input  "audio"    float [samples]          mono, 44,100 Hz, loudness normalised by the runner
    output "onset"    float [1, 9, frames]     frames = samples // 512
    output "velocity" float [1, 9, frames]
Frame f is centred on sample f * 512 (a 1,024-sample Hann window from f * 512 - 512), so a hit at
t seconds is learnt at frame round(t * 44100 / 512), which is the time the decoder gives frame f.
"""
import math

import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

RATE = 44100
HOP = 512
WINDOW = 1024
BANDS = 64
LOW_HZ = 30.0
HIGH_HZ = 16000.0
CLASSES = 9
# General MIDI key of each output row, in row order.
CLASS_KEYS = (36, 38, 42, 46, 43, 47, 50, 49, 51)
CLASS_NAMES = ("kick", "snare", "closed hi-hat", "open hi-hat", "low tom", "mid tom", "high tom", "crash", "ride")


def mel_matrix():
    """Triangular bands, even on the mel scale, over the DFT bins 1..last (last: HIGH_HZ)."""
    last = int(HIGH_HZ * WINDOW / RATE)
    bins = np.arange(1, last + 1) * RATE / WINDOW
    mel = lambda hz: 2595.0 * np.log10(1.0 + hz / 700.0)
    edges_mel = np.linspace(mel(LOW_HZ), mel(HIGH_HZ), BANDS + 2)
    edges = 700.0 * (10.0 ** (edges_mel / 2595.0) - 1.0)
    matrix = np.zeros((BANDS, len(bins)), np.float32)
    for b in range(BANDS):
        lo, centre, hi = edges[b], edges[b + 1], edges[b + 2]
        rise = (bins - lo) / max(centre - lo, 1e-9)
        fall = (hi - bins) / max(hi - centre, 1e-9)
        matrix[b] = np.maximum(0.0, np.minimum(rise, fall))
        if matrix[b].sum() == 0.0:  # a band narrower than a bin takes its nearest bin
            matrix[b, int(np.argmin(np.abs(bins - centre)))] = 1.0
    return matrix, last


class FrontEnd(nn.Module):
    """Samples [n] -> log mel magnitudes [1, BANDS, n // HOP]."""

    def __init__(self):
        super().__init__()
        matrix, last = mel_matrix()
        n = np.arange(WINDOW)
        window = 0.5 - 0.5 * np.cos(2.0 * np.pi * n / WINDOW)
        k = np.arange(1, last + 1)[:, None]
        phase = 2.0 * np.pi * k * n[None, :] / WINDOW
        scale = 2.0 / window.sum()
        kernels = np.concatenate([np.cos(phase) * window * scale, -np.sin(phase) * window * scale])
        self.register_buffer("dft", torch.tensor(kernels[:, None, :], dtype=torch.float32))
        self.register_buffer("mel", torch.tensor(matrix))
        self.bins = last

    def forward(self, audio):
        x = audio.reshape(1, 1, -1)
        x = F.pad(x, (HOP, 0))
        spectrum = F.conv1d(x, self.dft, stride=HOP)  # [1, 2 * bins, frames]
        re, im = spectrum[:, :self.bins], spectrum[:, self.bins:]
        magnitude = torch.sqrt(re * re + im * im + 1e-12)
        bands = torch.matmul(self.mel, magnitude)  # [1, BANDS, frames]
        return torch.log(bands + 1e-4)


class DrumNet(nn.Module):
    """Log mel frames [batch, BANDS, frames] -> onset and velocity logits [batch, 2 * CLASSES, frames]."""

    def __init__(self, channels=(16, 32), width=96, dilations=(1, 2, 4, 8, 1), context=()):
        super().__init__()
        c1, c2 = channels
        self.register_buffer("mean", torch.zeros(1, BANDS, 1))
        self.register_buffer("std", torch.ones(1, BANDS, 1))
        self.conv1 = nn.Conv2d(1, c1, 3, padding=1)
        self.conv2 = nn.Conv2d(c1, c1, 3, padding=1)
        self.conv3 = nn.Conv2d(c1, c2, 3, padding=1)
        self.conv4 = nn.Conv2d(c2, c2, 3, padding=1)
        bands = BANDS // 4 // 4
        self.flat = c2 * bands
        self.project = nn.Conv1d(self.flat, width, 1)
        self.dilated = nn.ModuleList(nn.Conv1d(width, width, 3, padding=d, dilation=d) for d in dilations)
        # Wider dilations after the local ones let each frame hear the bars around it (a kit's
        # pattern tells its snare from its kick where their sounds alone do not); none by default.
        self.context_dilations = tuple(context)
        if context:
            self.context = nn.ModuleList(nn.Conv1d(width, width, 3, padding=d, dilation=d) for d in context)
        self.head = nn.Conv1d(width, 2 * CLASSES, 1)

    def forward(self, features):
        x = ((features - self.mean) / self.std).unsqueeze(1)  # [batch, 1, BANDS, frames]
        x = F.relu(self.conv1(x))
        x = F.relu(self.conv2(x))
        x = F.max_pool2d(x, (4, 1))
        x = F.relu(self.conv3(x))
        x = F.relu(self.conv4(x))
        x = F.max_pool2d(x, (4, 1))
        x = x.reshape(x.shape[0], self.flat, -1)
        x = F.relu(self.project(x))
        for layer in self.dilated:
            x = x + F.relu(layer(x))
        for layer in (self.context if self.context_dilations else ()):
            x = x + F.relu(layer(x))
        return self.head(x)

    def start_context_quietly(self, scale=0.0002):
        """Small weights for the context layers, so a network whose other weights come from one
        without them starts out computing nearly what that one did, and still learns through them."""
        for layer in (self.context if self.context_dilations else ()):
            nn.init.normal_(layer.weight, 0.0, scale)
            nn.init.zeros_(layer.bias)


class Exported(nn.Module):
    """The shipped graph: front end, network and a per-class shift of the onset logits that puts
    each class's best threshold where the program's decoder draws its line."""

    def __init__(self, net, onset_shift):
        super().__init__()
        self.front = FrontEnd()
        self.net = net
        self.register_buffer("shift", torch.tensor(np.asarray(onset_shift, np.float32)).reshape(1, CLASSES, 1))

    def forward(self, audio):
        logits = self.net(self.front(audio))
        onset = torch.sigmoid(logits[:, :CLASSES] + self.shift)
        velocity = torch.sigmoid(logits[:, CLASSES:])
        return onset, velocity


def logit(p):
    p = min(max(p, 1e-6), 1.0 - 1e-6)
    return math.log(p / (1.0 - p))


def state_from_onnx(path):
    """The network's weights (a DrumNet state dict) read back from an exported file: every weight of
    the graph keeps its name there, and the onset shift is a graph constant of its own, so the
    network is exactly the one exported."""
    import onnx
    from onnx import numpy_helper
    weights = {i.name: numpy_helper.to_array(i) for i in onnx.load(path).graph.initializer}
    return {name[len("net."):]: torch.tensor(np.array(value)) for name, value in weights.items()
            if name.startswith("net.")}


def export(net, onset_shift, path):
    model = Exported(net, onset_shift).eval()
    example = torch.zeros(HOP * 40)
    torch.onnx.export(model, (example,), path, input_names=["audio"], output_names=["onset", "velocity"],
                      dynamic_axes={"audio": {0: "samples"}, "onset": {2: "frames"}, "velocity": {2: "frames"}},
                      opset_version=13, do_constant_folding=True)
