"""Pianos synthesised from a seed, made into one-preset SoundFont files (bank 0, program 0) that the
synthesiser loads over a font's acoustic pianos, as it loads the drum kits (synth_kits.py), so
that a note network hears more than one font's piano. Debian packages no piano beyond the General
MIDI fonts', and they decay alike: a network trained on one of them learns how long that piano
rings, and ends a long note early on a piano that fades faster.

"piano-<n>" is the piano of seed n (1 to COUNT). Each seed draws how long the strings ring (a
low C rings between about 5 and 25 s, a high C a tenth of that), how fast the upper partials die
against the fundamental, the prompt and the after-sound of the two-stage decay, inharmonicity,
the hammer's place and hardness, the unison strings' detuning, the damper's release and a
soundboard colour. Samples are made every third key in two velocity layers (a softer hit is
darker); every key between plays the nearest one retuned. Built files are kept in the kit cache
folder and made again only when missing; the same seed always makes the same samples."""
import math
import os

import numpy as np

import hydrogen_kits

RATE = 44100
COUNT = 12
VERSION = 1  # part of the built file's name: a change to how pianos are made makes new files
PIANOS = ["piano-%d" % n for n in range(1, COUNT + 1)]
LAYERS = ((1, 72, 0.4), (73, 127, 0.9))  # low and high velocity, the hit's strength
KEYS = list(range(22, 108, 3))  # sampled keys; each plays its neighbours a semitone either side
LONGEST = 10.0  # seconds: no sample is longer (the lowest notes are cut there, faded out)
# The General MIDI programs the piano stands in for: acoustic grand, bright and honky-tonk.
REPLACED_PROGRAMS = (0, 1, 3)


def _seed_of(piano):
    if piano not in PIANOS:
        raise ValueError("unknown piano %s" % piano)
    return int(piano.split("-")[1])


class _Piano:
    """The seed's drawn properties."""

    def __init__(self, seed):
        rng = np.random.default_rng([seed, 0x9140])
        u = rng.uniform
        self.ring = u(6.0, 30.0)          # T60 of a low C's fundamental (C2), seconds
        self.ring_slope = u(1.2, 2.2)     # octaves of pitch per halving of the ring time
        self.partial_damping = u(0.2, 1.2)  # per kHz above the fundamental
        self.prompt_share = u(0.3, 0.8)   # of the level, decaying in the prompt part
        self.prompt_ratio = u(3.0, 10.0)  # how much faster the prompt part decays
        self.inharmonicity = u(1.5e-4, 8e-4)  # B at middle C
        self.hammer_place = u(1 / 9.0, 1 / 7.0)
        self.hardness = u(0.6, 1.4)
        self.detune_cents = u(0.3, 2.5)
        self.release = u(0.08, 0.35)
        self.noise = u(0.002, 0.03)
        # A soundboard colour: a tilt and three broad bumps, in dB over log frequency.
        self.tilt = u(-2.0, 1.0)
        self.bumps = [(u(math.log2(100), math.log2(6000)), u(0.3, 1.2), u(-6.0, 6.0)) for _ in range(3)]
        self.rng = rng

    def colour(self, f):
        octaves = np.log2(np.maximum(f, 20.0))
        db = self.tilt * (octaves - math.log2(1000.0))
        for centre, width, gain in self.bumps:
            db += gain * np.exp(-0.5 * ((octaves - centre) / width) ** 2)
        return 10 ** (db / 20)

    def note(self, key, strength, rng):
        f0 = 440.0 * 2 ** ((key - 69) / 12.0)
        t60 = self.ring * 2 ** (-(key - 36) / 12.0 / self.ring_slope)
        t60 = float(np.clip(t60, 0.4, 40.0))
        length = min(LONGEST, max(3.0, t60 * 0.8))
        n = int(length * RATE)
        t = np.arange(n) / RATE
        b = self.inharmonicity * 2 ** ((key - 60) / 18.0)
        strings = 1 if key < 30 else 2 if key < 46 else 3
        cutoff = f0 * (3.0 + 14.0 * strength) * self.hardness
        out = np.zeros(n)
        for p in range(1, 61):
            fp = p * f0 * math.sqrt(1 + b * p * p)
            if fp > 16000:
                break
            level = p ** -0.5 * abs(math.sin(math.pi * p * self.hammer_place)) / (1 + (fp / cutoff) ** 2)
            level *= self.colour(np.array([fp]))[0]
            if level < 1e-4:
                continue
            ring = t60 / (1 + self.partial_damping * (fp - f0) / 1000.0)
            decay = ((1 - self.prompt_share) * np.exp(-6.91 * t / ring)
                     + self.prompt_share * np.exp(-6.91 * t * self.prompt_ratio / ring))
            for s in range(strings):
                cents = (s - (strings - 1) / 2.0) * self.detune_cents * rng.uniform(0.6, 1.4)
                f = fp * 2 ** (cents / 1200.0)
                out += level / strings * decay * np.sin(2 * math.pi * f * t + rng.uniform(0, 2 * math.pi))
        # The hammer's knock: a short burst of noise, brighter for a harder hit.
        knock = min(n, int(0.02 * RATE))
        burst = rng.normal(0, 1, knock) * np.exp(-np.arange(knock) / (0.004 * RATE))
        spectrum = np.fft.rfft(burst)
        freqs = np.fft.rfftfreq(knock, 1.0 / RATE)
        burst = np.fft.irfft(spectrum / (1 + (freqs / (500 + 4000 * strength)) ** 2), knock)
        peak = np.abs(out).max() or 1.0
        out[:knock] += burst * self.noise * strength * peak / (np.abs(burst).max() or 1.0)
        attack = min(n, int(0.002 * RATE))
        out[:attack] *= np.linspace(0, 1, attack)
        fade = min(n, int(0.3 * RATE))
        out[n - fade:] *= np.linspace(1, 0, fade) ** 2
        return out / (np.abs(out).max() or 1.0)


def sfz_text(piano):
    """The SFZ description of the named piano: sample p<key>-<layer>.wav for each key and layer."""
    release = _Piano(_seed_of(piano)).release
    lines = ["<group> loop_mode=no_loop ampeg_release=%.3f" % release]
    for i, key in enumerate(KEYS):
        low = 21 if i == 0 else key - 1
        high = 108 if i == len(KEYS) - 1 else key + 1
        for layer, (lovel, hivel, _) in enumerate(LAYERS):
            lines.append("<region> sample=p%d-%d.wav lokey=%d hikey=%d pitch_keycenter=%d lovel=%d hivel=%d"
                         % (key, layer, low, high, key, lovel, hivel))
    return "\n".join(lines) + "\n"


def samples(piano):
    """{sample file name: mono audio} of the named piano, every sample at the level its layer plays."""
    p = _Piano(_seed_of(piano))
    out = {}
    for key in KEYS:
        for layer, (_, _, strength) in enumerate(LAYERS):
            gain = 10 ** ((strength - 0.9) * 12 / 20)  # the soft layer a few dB down
            out["p%d-%d.wav" % (key, layer)] = p.note(key, strength, p.rng) * gain
    return out


def piano_file(piano):
    """The SoundFont file of the named piano, built into the kit cache folder if it is not there yet."""
    path = os.path.join(hydrogen_kits.CACHE, "%s-v%d.sf2" % (piano, VERSION))
    if os.path.exists(path):
        return path
    sounds = samples(piano)
    hydrogen_kits.build_font(path, piano, sfz_text(piano), {name: a * 0.9 for name, a in sounds.items()})
    return path
