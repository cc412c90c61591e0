"""The beat activation network: a compact temporal convolutional network over the frames of the
log-frequency spectrogram, with beat, downbeat and tempo heads.

Input "input" [1, frames, 81, 1] (the program's log-compressed log-frequency bands, 86.13 frames
per second); outputs "beats" and "downbeats" [1, frames, 1] (probabilities; frame t stands for
the beat one hop later, as the beat detection job adds one hop) and "tempo" [1, 300] (a
distribution over 0..299 BPM).
"""
import torch
from torch import nn

BANDS = 81
TEMPO_CLASSES = 300
FRAMES_PER_SECOND = 44100.0 / 512.0


class BeatNetwork(nn.Module):
    def __init__(self, channels=24, dilations=(1, 2, 4, 8, 16, 32, 64, 128), kernel=5, dropout=0.1):
        super().__init__()
        self.config = dict(channels=channels, dilations=list(dilations), kernel=kernel, dropout=dropout)
        self.front = nn.Sequential(
            nn.Conv1d(BANDS, 32, 3, padding=1), nn.ELU(), nn.Dropout(dropout),
            nn.Conv1d(32, channels, 3, padding=1), nn.ELU())
        self.blocks = nn.ModuleList(
            nn.Conv1d(channels, channels, kernel, dilation=d, padding=d * (kernel - 1) // 2) for d in dilations)
        self.act = nn.ELU()
        self.drop = nn.Dropout(dropout)
        self.beats = nn.Conv1d(channels, 1, 1)
        self.downbeats = nn.Conv1d(channels, 1, 1)
        self.tempo = nn.Linear(channels, TEMPO_CLASSES)

    def logits(self, spectrogram):
        """spectrogram [batch, frames, 81] -> beat and downbeat logits [batch, frames], tempo logits [batch, 300]."""
        x = self.front(spectrogram.transpose(1, 2))
        for block in self.blocks:
            x = x + self.drop(self.act(block(x)))
        return self.beats(x).squeeze(1), self.downbeats(x).squeeze(1), self.tempo(x.mean(dim=2))

    def forward(self, spectrogram):
        """The exported interface: input [1, frames, 81, 1]."""
        beats, downbeats, tempo = self.logits(spectrogram[:, :, :, 0])
        return (torch.sigmoid(beats).unsqueeze(2), torch.sigmoid(downbeats).unsqueeze(2),
                torch.softmax(tempo, dim=1))
