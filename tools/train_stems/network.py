"""The stem mask network: the program's features in, one complex mask per stem out.

Per frame, the magnitudes of both channels' 4096-point spectra are pooled into 256 bands (bins 0..95
one by one, then 160 bands of a third of a semitone up to 22 kHz), compressed with log10, and
projected to 256 channels; six residual dilated convolutions over the frames (kernel 3, dilations
1 to 32, about 0.75 s to either side) give the context; a linear layer gives, per frame, one logit
per stem, channel and bin of the 2048-point mask transform (with mask_bands: one per stem, channel
and each of 192 mask bands, interpolated linearly to the bins); with local, a small two-dimensional
convolution over frames and bins of both channels' log magnitudes (at the mask transform's bin
frequencies) adds a logit per stem, channel, frame and bin, so that the masks can follow single
partials and onsets, which the pooled frame summary cannot express; a softmax over the stems makes
the masks (real, summing to 1 over the stems, the last of which is "the rest" where the model leaves
it out).
"""
import numpy as np
import torch

FEATURE_BINS = 2049
MASK_BINS = 1025
DIRECT_BINS = 96
LOG_BANDS = 160
HIDDEN = 256
DILATIONS = (1, 2, 4, 8, 16, 32)
AMPLITUDE_SCALE = 1.0 / 2048.0  # the Hann window's sum: a full-scale sine peaks near 1


def gelu(x):
    """GELU whose gradient is right whatever layout the gradient arrives in. Debian's torch (1.13)
    computes GELU's gradient on its oneDNN path from a strided incoming gradient as if it were
    contiguous, so the gradient behind the head (which reads the trunk's output transposed) came
    out wrong, from run to run different and now and then overflowing; a hook hands it over
    contiguous. The forward pass, and so the exported graph, is torch's own GELU."""
    y = torch.nn.functional.gelu(x)
    if y.requires_grad:
        y.register_hook(lambda gradient: gradient.contiguous())
    return y


def band_matrix():
    """[2049, 256]: averaging of the feature bins into the bands."""
    edges = np.unique(np.round(np.geomspace(DIRECT_BINS, FEATURE_BINS, LOG_BANDS + 1)).astype(int))
    bands = [(b, b + 1) for b in range(DIRECT_BINS)] + list(zip(edges[:-1], edges[1:]))
    while len(bands) < DIRECT_BINS + LOG_BANDS:  # rounding merged some narrow bands: split the widest
        widest = max(range(len(bands)), key=lambda i: bands[i][1] - bands[i][0])
        lo, hi = bands[widest]
        mid = (lo + hi) // 2
        bands[widest:widest + 1] = [(lo, mid), (mid, hi)]
    matrix = np.zeros((FEATURE_BINS, len(bands)), dtype=np.float32)
    for j, (lo, hi) in enumerate(bands):
        matrix[lo:hi, j] = 1.0 / (hi - lo)
    return matrix


def mask_band_matrix(direct=48, total=192):
    """[total, 1025]: each bin of the 2048-point transform as a mix of the two mask bands whose centres
    enclose it (bins 0..direct-1 are bands of their own, then bands log-spaced up to 22 kHz), so that
    per-band logits become smooth per-bin logits."""
    edges = np.geomspace(direct, MASK_BINS, total - direct + 1)
    centres = np.concatenate([np.arange(direct, dtype=float), (edges[:-1] + edges[1:]) / 2 - 0.5])
    matrix = np.zeros((total, MASK_BINS), dtype=np.float32)
    for b in range(MASK_BINS):
        upper = int(np.searchsorted(centres, b))
        if upper == 0:
            matrix[0, b] = 1.0
        elif upper == total:
            matrix[total - 1, b] = 1.0
        else:
            t = (b - centres[upper - 1]) / (centres[upper] - centres[upper - 1])
            matrix[upper - 1, b] = 1.0 - t
            matrix[upper, b] = t
    return matrix


class Block(torch.nn.Module):
    def __init__(self, dilation):
        super().__init__()
        self.conv = torch.nn.Conv1d(HIDDEN, HIDDEN, 3, padding=dilation, dilation=dilation)
        self.mix = torch.nn.Conv1d(HIDDEN, HIDDEN, 1)

    def forward(self, x):
        return x + self.mix(gelu(self.conv(x)))


LOCAL_CHANNELS = 8
LOCAL_DILATIONS = ((1, 1), (3, 2), (9, 4))  # (frames, bins): about 13 frames and 7 bins to either side


class LocalPath(torch.nn.Module):
    """log magnitudes [B, 2, F, 1025] -> logits [B, K, 2, F, 1025]."""

    def __init__(self, outputs, channels=LOCAL_CHANNELS):
        super().__init__()
        self.outputs = outputs
        self.first = torch.nn.Conv2d(2, channels, 3, padding=1)
        self.convs = torch.nn.ModuleList(
            torch.nn.Conv2d(channels, channels, 3, padding=d, dilation=d) for d in LOCAL_DILATIONS[1:])
        self.out = torch.nn.Conv2d(channels, outputs * 2, 1)
        torch.nn.init.zeros_(self.out.weight)
        torch.nn.init.zeros_(self.out.bias)

    def forward(self, x):
        b, _, f, k = x.shape
        x = gelu(self.first(x))
        for conv in self.convs:
            x = x + gelu(conv(x))
        return self.out(x).reshape(b, self.outputs, 2, f, k)


class StemMaskNetwork(torch.nn.Module):
    """features [B, F, 8196] -> mask logits [B, K, 2, F, 1025] (K = stems the network tells apart)."""

    def __init__(self, outputs, mask_bands=False, local=False, local_channels=LOCAL_CHANNELS):
        super().__init__()
        self.outputs = outputs
        self.mask_bands = mask_bands
        self.local = LocalPath(outputs, local_channels) if local else None
        self.register_buffer("bands", torch.from_numpy(band_matrix()))
        bands = self.bands.shape[1]
        self.inputNorm = torch.nn.LayerNorm(2 * bands)
        self.project = torch.nn.Linear(2 * bands, HIDDEN)
        self.blocks = torch.nn.ModuleList(Block(d) for d in DILATIONS)
        self.norm = torch.nn.GroupNorm(1, HIDDEN)
        if mask_bands:
            self.register_buffer("expand", torch.from_numpy(mask_band_matrix()))
            self.head = torch.nn.Linear(HIDDEN, outputs * 2 * self.expand.shape[0])
        else:
            self.head = torch.nn.Linear(HIDDEN, outputs * 2 * MASK_BINS)

    def forward(self, features):
        b, f, _ = features.shape
        x = features.reshape(b, f, FEATURE_BINS, 2, 2) * AMPLITUDE_SCALE
        magnitude = torch.sqrt(x[..., 0] * x[..., 0] + x[..., 1] * x[..., 1] + 1e-12)  # [B, F, 2049, 2]
        pooled = torch.matmul(magnitude.transpose(2, 3), self.bands)                   # [B, F, 2, 256]
        x = torch.log10(pooled + 1e-4).reshape(b, f, -1)
        x = self.project(self.inputNorm(x)).transpose(1, 2)                              # [B, H, F]
        for block in self.blocks:
            x = block(x)
        x = gelu(self.norm(x)).transpose(1, 2)                                           # [B, F, H]
        if self.mask_bands:
            logits = torch.matmul(self.head(x).reshape(b, f, self.outputs, 2, -1), self.expand)
        else:
            logits = self.head(x).reshape(b, f, self.outputs, 2, MASK_BINS)
        logits = logits.permute(0, 2, 3, 1, 4)                                           # [B, K, 2, F, 1025]
        if self.local is not None:
            # Bin k of the 2048-point transform lies at bin 2k of the 4096-point one.
            fine = torch.log10(magnitude[:, :, 0::2, :] + 1e-4).permute(0, 3, 1, 2)      # [B, 2, F, 1025]
            logits = logits + self.local((fine + 2.0) * 0.5)
        return logits

    def masks(self, features):
        """Real masks [B, K, 2, F, 1025], summing to 1 over the stems."""
        return torch.softmax(self(features), dim=1)


def widened(state, network):
    """Copies a checkpoint's weights into `network`, whose local path may have more channels: the old
    channels keep their weights, the new ones start from the network's own initial weights but are
    cut off from the old channels and from the output, so the widened network computes exactly what
    the checkpoint did and the new channels grow from there."""
    own = network.state_dict()
    for name, value in state.items():
        target = own[name]
        if target.shape == value.shape:
            own[name] = value.clone()
            continue
        if not name.startswith("local.") or target.dim() != value.dim():
            raise ValueError("%s: %s does not fit %s" % (name, tuple(value.shape), tuple(target.shape)))
        grown = target.clone()
        old = tuple(slice(0, n) for n in value.shape)
        if name.endswith(".weight") and target.dim() == 4 and target.shape[1] > value.shape[1]:
            grown[:value.shape[0], value.shape[1]:] = 0  # old channels and the output hear nothing of the new ones
        grown[old] = value
        own[name] = grown
    network.load_state_dict(own)
    return network


class ExportedModel(torch.nn.Module):
    """The file's graph: features [1, 690, 8196] -> masks [1, stems, 690, 4100] for the outputs `chosen`
    (default: the first `stems`), each bin's four values being ch0 re, ch0 im (0), ch1 re, ch1 im (0)."""

    def __init__(self, network, stems, chosen=None):
        super().__init__()
        self.network = network
        self.stems = stems
        self.chosen = list(chosen) if chosen is not None else list(range(stems))

    def forward(self, features):
        m = self.network.masks(features)
        if self.chosen != list(range(m.shape[1]))[:len(self.chosen)]:
            m = torch.stack([m[:, i] for i in self.chosen], dim=1)
        else:
            m = m[:, :len(self.chosen)]                                                  # [1, S, 2, F, 1025]
        # Each real mask value followed by an imaginary 0 (a pad, so that no zero tensor is stored).
        pairs = torch.nn.functional.pad(m.unsqueeze(-1), (0, 1))                        # [1, S, 2, F, 1025, 2]
        packed = torch.cat([pairs[:, :, 0], pairs[:, :, 1]], dim=-1)                     # [1, S, F, 1025, 4]
        return packed.reshape(m.shape[0], self.stems, m.shape[3], 4 * MASK_BINS)
