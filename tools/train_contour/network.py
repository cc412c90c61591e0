"""The pitch-contour network: a log-frequency magnitude front end computed inside the graph from the
raw mono samples, harmonic stacking, a small convolutional stack over pitch and frames, and per frame
a fine pitch salience ("contour", three bins per semitone) with sounding-note and onset activations
over the 88 piano keys.

Interface (what the program's pitch-contour runner reads):
    input  "input_2"  float [1, 43844, 1]   one window, mono, 22,050 Hz
    output "contour"  float [1, 172, 264]   frame-major: all bins of frame 0, then frame 1, ...
    output "note"     float [1, 172, 88]
    output "onset"    float [1, 172, 88]
Key row r is MIDI note 21 + r; contour row b is a third of a semitone, MIDI 21 + (b - 1) / 3 (so the
centre of MIDI p is row 3 (p - 69) + 145, one row above analysis bin 3 (p - 21)). The stack over
keys has the first note network's shape (tools/train_notes: width 24, dilations 1, 2, 4 and 8), so training may start from its weights. Frame f is centred on sample 256 f of the window, the time
the runner and the decoder give it; the runner keeps frames 15 to 155 of each window. The network
itself works on every other frame (512 samples, 23 ms, about the note network's 24 ms frames) and
the frames between are interpolated.
"""
import math

import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

RATE = 22050
HOP = 256
WINDOW = 43844
KEYS = 88
LOWEST_MIDI = 21
BINS_PER_SEMITONE = 3
CONTOUR_BINS = KEYS * BINS_PER_SEMITONE  # 264
KERNEL = 4096
Q = 20.0
# Analysis bin k lies at MIDI 21 + k / 3, from A0 up to just below Nyquist.
BINS = int(math.floor(12 * BINS_PER_SEMITONE * math.log2((RATE / 2 * 0.98) / 27.5))) + 1
HARMONICS = (0.5, 1, 2, 3, 4, 5, 6)
PAD_LEFT = KERNEL // 2
PAD_RIGHT = KERNEL - PAD_LEFT - 1  # gives exactly ceil(samples / HOP) frames
FLOOR = 1e-4


def bin_hz(k):
    return 27.5 * 2.0 ** (k / (12.0 * BINS_PER_SEMITONE))


def contour_row(midi):
    """Fractional contour row of a (possibly bent) MIDI pitch."""
    return 3.0 * (midi - 69.0) + 145.0


class FrontEnd(nn.Module):
    """Samples [n] -> log magnitudes [1, BINS, ceil(n / HOP)]: per bin a complex Hann-windowed
    sinusoid (about Q periods long, at most KERNEL samples) centred on sample HOP f, applied as a
    strided convolution."""

    def __init__(self, hop=HOP):
        super().__init__()
        self.hop = hop
        n = np.arange(KERNEL) - KERNEL / 2.0
        cos, sin = [], []
        for k in range(BINS):
            f = bin_hz(k)
            length = min(KERNEL, int(round(Q * RATE / f)))
            window = np.where(np.abs(n) < length / 2.0, 0.5 + 0.5 * np.cos(2.0 * np.pi * n / length), 0.0)
            window = window / window.sum()
            cos.append(np.cos(2.0 * np.pi * f * n / RATE) * window)
            sin.append(-np.sin(2.0 * np.pi * f * n / RATE) * window)
        kernels = np.concatenate([cos, sin]) * 2.0
        self.register_buffer("kernels", torch.tensor(kernels[:, None, :], dtype=torch.float32))

    def forward(self, audio):
        x = audio.reshape(1, 1, -1)
        x = F.pad(x, (PAD_LEFT, PAD_RIGHT))
        spectrum = F.conv1d(x, self.kernels, stride=self.hop)
        re, im = spectrum[:, :BINS], spectrum[:, BINS:]
        return torch.log(torch.sqrt(re * re + im * im + 1e-12) + FLOOR)


def frame_count(samples):
    return (samples + HOP - 1) // HOP


def upsample(x, frames):
    """Activations over every other frame [..., t] -> [..., frames]: even frames as they are, odd
    ones the mean of their neighbours (the last one repeated)."""
    following = torch.cat([x[..., 1:], x[..., -1:]], dim=-1)
    both = torch.stack([x, 0.5 * (x + following)], dim=-1)
    return both.reshape(*x.shape[:-1], 2 * x.shape[-1])[..., :frames]


class ContourNet(nn.Module):
    """Log magnitudes of every other frame [batch, BINS, t] -> (contour logits [batch, 264, t],
    key logits [batch, 2, 88, t] (onset, note))."""

    def __init__(self, width=24, dilations=(1, 2, 4, 8)):
        super().__init__()
        self.register_buffer("mean", torch.zeros(1, BINS, 1))
        self.register_buffer("std", torch.ones(1, BINS, 1))
        self.shifts = [int(round(12 * BINS_PER_SEMITONE * math.log2(h))) for h in HARMONICS]
        self.conv1 = nn.Conv2d(len(HARMONICS), 16, (5, 3), padding=(2, 1))
        self.bn1 = nn.BatchNorm2d(16)
        self.conv2 = nn.Conv2d(16, width, (5, 3), stride=(BINS_PER_SEMITONE, 1), padding=(2, 1))
        self.bn2 = nn.BatchNorm2d(width)
        self.conv3 = nn.Conv2d(width, width, (13, 1), padding=(6, 0))
        self.bn3 = nn.BatchNorm2d(width)
        self.blocks = nn.ModuleList(nn.Conv2d(width, width, (3, 3), padding=(1, d), dilation=(1, d)) for d in dilations)
        self.norms = nn.ModuleList(nn.BatchNorm2d(width) for _ in dilations)
        self.head = nn.Conv2d(width, 3, 1)  # onset, note and an unused third channel (the note network's velocity)
        self.contour1 = nn.Conv2d(16 + width, 8, (3, 1), padding=(1, 0))
        self.contour2 = nn.Conv2d(8, 1, 1)

    def stack(self, x):
        """Channel h holds the bins h times above each of the 264 key bins (zero beyond the analysed range)."""
        frames = x.shape[2]
        low = max(0, -min(self.shifts))
        padded = F.pad(x, (0, 0, low, max(0, max(self.shifts) + CONTOUR_BINS - BINS)))
        return torch.stack([padded[:, low + s:low + s + CONTOUR_BINS, :frames] for s in self.shifts], dim=1)

    def forward(self, features):
        x = (features - self.mean) / self.std
        x = self.stack(x)  # [batch, harmonics, 264, frames]
        fine = F.relu(self.bn1(self.conv1(x)))
        x = F.relu(self.bn2(self.conv2(fine)))  # [batch, width, 88, frames]
        x = x + F.relu(self.bn3(self.conv3(x)))
        for conv, norm in zip(self.blocks, self.norms):
            x = x + F.relu(norm(conv(x)))
        keys = self.head(x)[:, :2]
        b, c, k, t = x.shape
        up = x.unsqueeze(3).expand(b, c, k, BINS_PER_SEMITONE, t).reshape(b, c, k * BINS_PER_SEMITONE, t)
        contour = self.contour2(F.relu(self.contour1(torch.cat([fine, up], dim=1))))[:, 0]
        # Contour row b is analysis bin b - 1.
        contour = torch.cat([contour[:, :1], contour[:, :-1]], dim=1)
        return contour, keys


def start_from(net, path):
    """Copies the note network's stack over keys (tools/train_notes, same shapes) into net."""
    saved = torch.load(path)
    own = net.state_dict()
    taken = {k: v for k, v in saved.items() if k in own and own[k].shape == v.shape and k not in ("mean", "std")}
    own.update(taken)
    net.load_state_dict(own)
    return sorted(taken)


def logit(p):
    p = min(max(p, 1e-6), 1.0 - 1e-6)
    return math.log(p / (1.0 - p))


class Exported(nn.Module):
    """The shipped graph: one window in, frame-major activations out; the onset and note logits are
    moved by the shifts chosen on the validation songs."""

    def __init__(self, net, onset_shift, note_shift):
        super().__init__()
        self.front = FrontEnd(2 * HOP)
        self.net = net
        self.onset_shift = float(onset_shift)
        self.note_shift = float(note_shift)

    def forward(self, window):
        samples = window.reshape(-1)
        frames = (samples.shape[0] + HOP - 1) // HOP
        contour, keys = self.net(self.front(samples))
        contour, keys = upsample(contour, frames), upsample(keys, frames)
        contour = torch.sigmoid(contour)
        onset = torch.sigmoid(keys[:, 0] + self.onset_shift)
        note = torch.sigmoid(keys[:, 1] + self.note_shift)
        return contour.transpose(1, 2), note.transpose(1, 2), onset.transpose(1, 2)


def export(net, onset_shift, note_shift, path):
    model = Exported(net, onset_shift, note_shift).eval()
    example = torch.zeros(1, WINDOW, 1)
    torch.onnx.export(model, (example,), path, input_names=["input_2"], output_names=["contour", "note", "onset"],
                      opset_version=13, do_constant_folding=True)
