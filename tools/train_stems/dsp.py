"""The program's stem DSP (QuillonCpuDsp with the table of StemDspCoefficients) in torch, so that the
network is trained on the features the program computes and judged on the waveforms it resynthesises.
test_dsp.py checks these against the program's own on the same input.

Shapes follow the program's tensors with a batch axis in front:
  waveform   [B, 2, L]            (L = 352800 for one program chunk)
  features   [B, F, 8196]         per frame, per bin 0..2048 of the 4096-point transform: ch0 re, ch0 im, ch1 re, ch1 im
  spectrum   [B, 2, F, 1025]      complex, the 2048-point transform the masks apply to
  masks      [B, S, F, 4100]      per stem, per frame, per bin 0..1024, the same four values
  output     [B, S, 2, L]
with F = L // 512 + 1 frames (690 for a chunk).
"""
import math

import numpy as np
import torch

HOP = 512
FEATURE_SIZE = 4096
MASK_SIZE = 2048
CHUNK = 352800
FRAMES = 690
SYNTHESIS_SCALE = np.float32(1.22070305e-4)
OUTPUT_GAIN = 4.0


def analysis_window(profile2=False):
    """The stored periodic Hann window of 4096 points (float32), as the program's table generator makes it."""
    i = np.arange(FEATURE_SIZE, dtype=np.float64)
    if profile2:
        s = np.sin(3.141592653589793 * i / FEATURE_SIZE)
        return (s * s).astype(np.float32)
    return (0.5 * (1.0 - np.cos(6.283185307179586 * i / FEATURE_SIZE))).astype(np.float32)


def coefficient_table(profile2=False, frames=FRAMES):
    """The program's coefficient table for `frames` frames: (feature window, mask window, synthesis
    window, envelope); for 690 frames it is the table the program generates, bit for bit."""
    w = analysis_window(profile2)
    mask_window = w[0::2].copy()
    synthesis = (mask_window * SYNTHESIS_SCALE).astype(np.float32)
    squared = (mask_window * mask_window).astype(np.float32)
    envelope = np.zeros((frames - 1) * HOP + MASK_SIZE, dtype=np.float32)
    for j in range(frames - 1, -1, -1):
        envelope[j * HOP:j * HOP + MASK_SIZE] += squared
    envelope[envelope <= np.finfo(np.float32).tiny] = 1.0
    if profile2:
        envelope = (np.float32(1.0) / (np.float32(1.0) / envelope)).astype(np.float32)
    return w, mask_window, synthesis, envelope


def frame_count(length):
    return length // HOP + 1


def _reflect_indices(length, size, frames):
    """[frames, size] sample positions of each frame, mirrored into the chunk as the program does."""
    t = torch.arange(frames).unsqueeze(1) * HOP - size // 2 + torch.arange(size).unsqueeze(0)
    t = torch.where(t < 0, -t, t)
    t = torch.where(t >= length, 2 * length - t - 2, t)
    return t


class StemDsp(torch.nn.Module):
    """Analysis and resynthesis for waveforms of one fixed length."""

    def __init__(self, length=CHUNK, profile2=False):
        super().__init__()
        self.length = length
        self.frames = frame_count(length)
        w, mw, sw, env = coefficient_table(profile2, self.frames)
        self.register_buffer("feature_window", torch.from_numpy(w))
        self.register_buffer("mask_window", torch.from_numpy(mw))
        self.register_buffer("synthesis_window", torch.from_numpy(sw))
        self.register_buffer("envelope", torch.from_numpy(env))
        self.register_buffer("feature_index", _reflect_indices(length, FEATURE_SIZE, self.frames))
        self.register_buffer("mask_index", _reflect_indices(length, MASK_SIZE, self.frames))

    def _transform(self, waveform, index, window):
        frames = waveform[:, :, index] * window  # [B, 2, F, N]
        return torch.fft.rfft(frames, dim=-1)    # [B, 2, F, N/2+1]

    def features(self, waveform):
        """[B, 2, L] -> [B, F, 8196]."""
        spectrum = self._transform(waveform, self.feature_index, self.feature_window)
        return interleave(spectrum)

    def spectrum(self, waveform):
        """[B, 2, L] -> complex [B, 2, F, 1025]."""
        return self._transform(waveform, self.mask_index, self.mask_window)

    def synthesize(self, spectrum, masks):
        """spectrum complex [B, 2, F, 1025] and complex masks [B, S, 2, F, 1025] -> [B, S, 2, L]."""
        y = spectrum.unsqueeze(1) * masks
        # The packed real transform keeps only the real parts of bins 0 and 1024.
        y = torch.cat([y[..., :1].real.to(y.dtype), y[..., 1:-1], y[..., -1:].real.to(y.dtype)], dim=-1)
        frames = torch.fft.irfft(y, n=MASK_SIZE, dim=-1) * MASK_SIZE * self.synthesis_window  # [B, S, 2, F, N]
        b, s, c, f, n = frames.shape
        accumulated = torch.nn.functional.fold(
            frames.reshape(b * s * c, f, n).transpose(1, 2), output_size=(1, (f - 1) * HOP + n),
            kernel_size=(1, n), stride=(1, HOP)).reshape(b, s, c, -1)
        out = accumulated / self.envelope * OUTPUT_GAIN
        return out[..., MASK_SIZE // 2:MASK_SIZE // 2 + self.length]


def interleave(spectrum):
    """complex [B, 2, F, K] -> [B, F, 4K] in the order ch0 re, ch0 im, ch1 re, ch1 im per bin."""
    parts = torch.stack([spectrum[:, 0].real, spectrum[:, 0].imag, spectrum[:, 1].real, spectrum[:, 1].imag], dim=-1)
    return parts.reshape(parts.shape[0], parts.shape[1], -1)


def deinterleave_masks(masks):
    """[B, S, F, 4100] -> complex [B, S, 2, F, 1025]."""
    b, s, f, _ = masks.shape
    m = masks.reshape(b, s, f, 1025, 4)
    return torch.stack([torch.complex(m[..., 0], m[..., 1]), torch.complex(m[..., 2], m[..., 3])], dim=2)
