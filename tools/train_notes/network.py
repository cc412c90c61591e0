"""The note transcription network: a log-frequency magnitude front end computed inside the graph from
the raw mono samples, harmonic stacking, a small convolutional stack over pitch and frames, and per
frame onset, sounding-note and velocity activations over the 88 piano keys.

Interface (what the program's note runner reads):
    input  "input"        float [samples]        mono, 16,000 Hz, 768 zeros in front, peak 20/21
    input  "onset_thresh" float [1]              the runner's onset threshold (0.1)
    output "onset"        float [1, 88, frames]  frames = ceil(samples / 384)
    output "velocity"     float [1, 88, frames]
    output "note"         float [1, 88, frames]
Row r is MIDI note 21 + r. Frame f covers samples 384 f ... 384 f + 383 and its analysis windows are
centred on sample 384 f + 192, the time the decoder gives that frame (half a frame after its start).
The onset output is already peak-picked: a frame that is not a local maximum of its row over the
frames beside it, or is not above the onset threshold, is 0.
"""
import math

import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

RATE = 16000
HOP = 384
LATENCY = 768
KEYS = 88
LOWEST_MIDI = 21
BINS_PER_SEMITONE = 3
KERNEL = 4096
Q = 20.0
# Analysis bins from A0 up to just below the Nyquist frequency.
BINS = int(math.floor(12 * BINS_PER_SEMITONE * math.log2((RATE / 2 * 0.98) / 27.5))) + 1
KEY_BINS = KEYS * BINS_PER_SEMITONE
HARMONICS = (0.5, 1, 2, 3, 4, 5, 6)
PAD_LEFT = KERNEL // 2 - HOP // 2
PAD_RIGHT = KERNEL - PAD_LEFT - 1  # gives exactly ceil(samples / HOP) frames
FLOOR = 1e-4
# The shipped network's size: channels per key, and the frame dilations of its residual convolutions.
WIDTH = 32
DILATIONS = (1, 2, 4, 8, 16, 32)
# The sensitivity a note group starts with in the program: notes whose onset value lies below it are hidden.
DEFAULT_SENSITIVITY = 0.6


def bin_hz(k):
    return 27.5 * 2.0 ** (k / (12.0 * BINS_PER_SEMITONE))


class FrontEnd(nn.Module):
    """Samples [n] -> log magnitudes [1, BINS, ceil(n / HOP)] on a log-frequency axis: per bin a
    complex Hann-windowed sinusoid (about Q periods long, at most KERNEL samples) centred in the
    kernel, applied as a strided convolution."""

    def __init__(self):
        super().__init__()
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
        spectrum = F.conv1d(x, self.kernels, stride=HOP)
        re, im = spectrum[:, :BINS], spectrum[:, BINS:]
        return torch.log(torch.sqrt(re * re + im * im + 1e-12) + FLOOR)


def frame_count(samples):
    return (samples + HOP - 1) // HOP


class NoteNet(nn.Module):
    """Log magnitudes [batch, BINS, frames] -> logits [batch, 3, KEYS, frames] (onset, note, velocity)."""

    def __init__(self, width=WIDTH, dilations=DILATIONS):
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
        self.head = nn.Conv2d(width, 3, 1)

    def stack(self, x):
        """Channel h holds the bins h times above each key bin (zero beyond the analysed range)."""
        frames = x.shape[2]
        padded = F.pad(x, (0, 0, max(0, -min(self.shifts)), max(0, max(self.shifts) + KEY_BINS - BINS)))
        low = max(0, -min(self.shifts))
        return torch.stack([padded[:, low + s:low + s + KEY_BINS, :frames] for s in self.shifts], dim=1)

    def forward(self, features):
        x = (features - self.mean) / self.std
        x = self.stack(x)  # [batch, harmonics, KEY_BINS, frames]
        x = F.relu(self.bn1(self.conv1(x)))
        x = F.relu(self.bn2(self.conv2(x)))  # [batch, width, KEYS, frames]
        x = x + F.relu(self.bn3(self.conv3(x)))
        for conv, norm in zip(self.blocks, self.norms):
            x = x + F.relu(norm(conv(x)))
        return self.head(x)


# A residual convolution a grown network adds starts this close to passing its input through.
GROWN_BLOCK_GAIN = 0.01


def load_grown(net, state):
    """Loads a state dict of a network with the same width whose dilations begin those of `net`; each
    residual convolution `net` has beyond them starts as nearly nothing added to its input (its norm's gain
    GROWN_BLOCK_GAIN, its offset 0), so the grown network first finds what the smaller one found and its
    further convolutions learn from there (a wider reach over the frames, for example)."""
    own = net.state_dict()
    missing = [key for key in own if key not in state]
    unknown = [key for key in state if key not in own]
    grown = sorted({int(key.split(".")[1]) for key in missing if key.startswith(("blocks.", "norms."))})
    if unknown or any(not key.startswith(("blocks.", "norms.")) for key in missing) \
            or grown != list(range(len(net.blocks) - len(grown), len(net.blocks))):
        raise ValueError("the state dict is not of this network or of a smaller one of the same width")
    net.load_state_dict(state, strict=False)
    with torch.no_grad():
        for i in grown:
            net.norms[i].weight.fill_(GROWN_BLOCK_GAIN)
            net.norms[i].bias.zero_()
    return grown


def logit(p):
    p = min(max(p, 1e-6), 1.0 - 1e-6)
    return math.log(p / (1.0 - p))


class Exported(nn.Module):
    """The shipped graph. The onset logits are moved so that the onset threshold chosen on the
    validation songs falls on the note groups' default sensitivity (the program hides every note
    whose onset value lies below its group's sensitivity), scaled about that point by the chosen
    sharpness, and peak-picked above the threshold the runner passes; the note logits are moved so
    that the chosen frame threshold falls on the decoder's 0.3."""

    def __init__(self, net, onset_threshold, frame_threshold, sharpness=1.0):
        super().__init__()
        self.front = FrontEnd()
        self.net = net
        self.onset_shift = onset_shift_for(onset_threshold)
        self.note_shift = logit(0.3) - logit(frame_threshold)
        self.sharpness = sharpness

    def forward(self, audio, onset_thresh):
        return activations(self.net(self.front(audio)), onset_thresh, self.onset_shift, self.note_shift,
                           self.sharpness)


def onset_shift_for(onset_threshold):
    """The onset logit shift that puts the chosen threshold on the default sensitivity."""
    return logit(DEFAULT_SENSITIVITY) - logit(onset_threshold)


def sharpened(onset_logits, sharpness):
    """Onset logits (already shifted) above the default sensitivity's logit scaled about it by the
    sharpness: a note at the threshold keeps its value, clear onsets come nearer to 1, and weaker ones
    stay as they are, so that a lower sensitivity still shows the same weaker notes. The decoder takes
    a second onset on a sounding key below 0.9 of the first for the same note played on, so a sharper
    output keeps a key struck again that the network hears a little less plainly than the first
    strike."""
    if sharpness == 1.0:
        return onset_logits
    centre = logit(DEFAULT_SENSITIVITY)
    return onset_logits + (sharpness - 1.0) * torch.relu(onset_logits - centre)


def activations(logits, onset_thresh, onset_shift, note_shift, sharpness=1.0):
    """Logits [batch, 3, KEYS, frames] -> the graph's onset, velocity and note outputs. An onset frame
    that is not above the runner's threshold, or not the largest of itself and its two neighbours, is 0;
    the rest keep their value, so that a group's sensitivity below the default shows weaker notes."""
    theta = onset_thresh.reshape(1, 1, 1)
    onset = torch.sigmoid(sharpened(logits[:, 0] + onset_shift, sharpness))
    local = F.max_pool1d(onset, 3, stride=1, padding=1)
    onset = onset * (onset >= local).float() * (onset > theta).float()
    note = torch.sigmoid(logits[:, 1] + note_shift)
    velocity = torch.sigmoid(logits[:, 2])
    return onset, velocity, note


def export(net, onset_threshold, frame_threshold, path, sharpness=1.0):
    model = Exported(net, onset_threshold, frame_threshold, sharpness).eval()
    example = (torch.zeros(HOP * 40 + 17), torch.tensor([0.1]))
    torch.onnx.export(model, example, path, input_names=["input", "onset_thresh"],
                      output_names=["onset", "velocity", "note"],
                      dynamic_axes={"input": {0: "samples"}, "onset": {2: "frames"}, "velocity": {2: "frames"},
                                    "note": {2: "frames"}},
                      opset_version=13, do_constant_folding=True)
