"""Drum kits synthesised from a seed, made into one-preset SoundFont files as Hydrogen's kits are
(hydrogen_kits.py), so that a network hears drums whose every piece is drawn afresh: kicks from 40
to 75 Hz, snare bodies from 110 to 290 Hz under their wires, toms across two octaves, hi-hats and
cymbals from dark to bright. Recorded kits are few and alike (every training kit's snare body lies
between 173 and 273 Hz, their open hi-hats above 4.9 kHz); drawing each piece's tuning, decay and
colour from wide ranges teaches what makes a kick a kick rather than what one kit sounds like.

"synth-<n>" is the kit of seed n (1 to COUNT). Every kit key the factory plays has its own sound,
each in three velocity layers (a softer hit is darker), the hi-hat keys in one choke group. Built
files are kept in the kit cache folder and made again only when missing; the same seed always
makes the same samples."""
import math
import os

import numpy as np

import hydrogen_kits

RATE = 44100
COUNT = 32
VERSION = 1  # part of the built file's name: a change to how kits are made makes new files
KITS = ["synth-%d" % n for n in range(1, COUNT + 1)]
LAYERS = ((1, 50), (51, 95), (96, 127))


def _seed_of(kit):
    if kit not in KITS:
        raise ValueError("unknown drum kit %s" % kit)
    return int(kit.split("-")[1])


def _band(noise, low, high, order=2):
    """Noise shaped by a smooth band-pass from low to high Hz (either may be None)."""
    spectrum = np.fft.rfft(noise)
    f = np.maximum(np.fft.rfftfreq(len(noise), 1.0 / RATE), 1.0)
    gain = np.ones_like(f)
    if low:
        gain /= np.sqrt(1 + (low / f) ** (2 * order))
    if high:
        gain /= np.sqrt(1 + (f / high) ** (2 * order))
    return np.fft.irfft(spectrum * gain, len(noise))


def _envelope(n, decay, attack=0.001):
    t = np.arange(n) / RATE
    return np.minimum(t / attack, 1.0) * np.exp(-t / decay)


def _gliding_sine(n, start, end, glide):
    t = np.arange(n) / RATE
    f = end + (start - end) * np.exp(-t / glide)
    return np.sin(2 * math.pi * np.cumsum(f) / RATE)


def _metal(n, rng, low, partials=8):
    """Inharmonic square-wave partials and noise above low Hz: the stuff of hi-hats and cymbals."""
    t = np.arange(n) / RATE
    source = rng.normal(0, 1, n) * rng.uniform(0.6, 1.5)
    for f in rng.uniform(low * 0.25, low * 0.9, partials):
        source += np.sign(np.sin(2 * math.pi * f * t + rng.uniform(0, 2 * math.pi))) * 0.12
    return source


def _unit(x):
    return x / max(np.abs(x).max(), 1e-9)


class _Piece:
    """One kit piece's drawn settings; sound(layer) plays it at one of the three velocity layers."""

    def __init__(self, kind, rng, **settings):
        self.kind, self.settings, self.rng = kind, settings, rng

    def sound(self, layer):
        s, rng = self.settings, self.rng
        dark = (0.45, 0.7, 1.0)[layer]  # a softer hit is darker
        seconds = min(3.0, 6 * s["decay"] + 0.05)
        n = int(seconds * RATE)
        if self.kind == "kick":
            body = _gliding_sine(n, s["pitch"] * s["glide_ratio"], s["pitch"], s["glide"]) * _envelope(n, s["decay"])
            click = _band(rng.normal(0, 1, n), s["click_band"] * 0.5, s["click_band"] * 2 * dark)
            out = np.tanh(s["drive"] * body) / np.tanh(s["drive"]) + s["click"] * dark * _unit(click) * _envelope(n, s["click_decay"])
        elif self.kind == "snare":
            body = (_gliding_sine(n, s["pitch"] * 1.08, s["pitch"], 0.015)
                    + s["mode"] * _gliding_sine(n, s["pitch"] * s["ratio"] * 1.05, s["pitch"] * s["ratio"], 0.01))
            wires = _unit(_band(rng.normal(0, 1, n), s["wire_low"], s["wire_high"] * dark))
            out = s["body"] * _unit(body) * _envelope(n, s["body_decay"]) + wires * _envelope(n, s["decay"])
        elif self.kind == "stick":
            tone = np.sin(2 * math.pi * s["pitch"] * np.arange(n) / RATE) * _envelope(n, s["decay"])
            out = tone + 0.5 * _unit(_band(rng.normal(0, 1, n), 1500, 9000 * dark)) * _envelope(n, 0.004)
        elif self.kind == "clap":
            noise = _unit(_band(rng.normal(0, 1, n), s["centre"] * 0.6, s["centre"] * 1.8 * dark))
            env = np.zeros(n)
            for k in range(s["bursts"]):
                first = int(k * s["spacing"] * RATE)
                env[first:] += _envelope(n - first, 0.006 if k < s["bursts"] - 1 else s["decay"])
            out = noise * env
        elif self.kind == "tom":
            body = _gliding_sine(n, s["pitch"] * s["glide_ratio"], s["pitch"], s["glide"])
            attack = _unit(_band(rng.normal(0, 1, n), 200, 5000 * dark)) * _envelope(n, 0.01)
            out = body * _envelope(n, s["decay"]) + s["attack"] * attack
        elif self.kind in ("hat", "cymbal"):
            metal = _band(_metal(n, rng, s["low"]), s["low"], 16000 * (0.6 + 0.4 * dark))
            out = _unit(metal) * _envelope(n, s["decay"], attack=0.0005)
            if s.get("ping"):  # a ride's bell-like partials over its wash
                t = np.arange(n) / RATE
                ping = sum(np.sin(2 * math.pi * f * t) * math.exp(-k * 0.3) for k, f in enumerate(s["ping"]))
                out = out * s["wash"] + _unit(ping) * _envelope(n, s["ping_decay"])
        else:
            raise ValueError(self.kind)
        fade = min(n, int(0.02 * RATE))
        out[-fade:] *= np.linspace(1, 0, fade)
        if s.get("room"):
            room = _band(rng.normal(0, 1, int(s["room"] * RATE)), 200, 8000) * _envelope(int(s["room"] * RATE), s["room"] / 5)
            wet = np.fft.irfft(np.fft.rfft(out, 2 * n) * np.fft.rfft(room, 2 * n), 2 * n)[:n]
            out = out + s["room_level"] * _unit(wet) * np.abs(out).max()
        return _unit(out) * s["level"] * (0.7, 0.85, 1.0)[layer]


def pieces(kit):
    """{kit key: _Piece} of the named kit, drawn from its seed."""
    rng = np.random.default_rng(7919 * _seed_of(kit))
    u = rng.uniform
    room = {"room": u(0.08, 0.4), "room_level": u(0.05, 0.3)} if rng.random() < 0.5 else {}

    def piece(kind, level_db, **settings):
        return _Piece(kind, np.random.default_rng(rng.integers(1 << 62)),
                      level=10 ** ((level_db + u(-3, 3)) / 20), **settings, **room)

    def kick():
        return piece("kick", -1, pitch=u(40, 75), glide_ratio=u(1.5, 5), glide=u(0.008, 0.05), decay=u(0.08, 0.35),
                     click=10 ** (u(-30, -6) / 20), click_band=u(1500, 5000), click_decay=u(0.002, 0.012),
                     drive=u(0.5, 3))

    def snare():
        return piece("snare", -2, pitch=u(110, 290), ratio=u(1.45, 1.75), mode=u(0.2, 0.8), body=10 ** (u(-12, 6) / 20),
                     body_decay=u(0.04, 0.18), wire_low=u(300, 2000), wire_high=u(5000, 14000), decay=u(0.08, 0.3))

    out = {35: kick(), 36: kick(), 38: snare(), 40: snare()}
    out[37] = piece("stick", -8, pitch=u(400, 1800), decay=u(0.02, 0.05))
    out[39] = piece("clap", -5, centre=u(800, 2500), bursts=int(rng.integers(3, 5)), spacing=u(0.006, 0.013),
                    decay=u(0.05, 0.2))
    low, step = u(65, 110), u(1.12, 1.3)
    tom_decay, glide_ratio = u(0.15, 0.6), u(1.05, 1.4)
    for k, key in enumerate((41, 43, 45, 47, 48, 50)):
        out[key] = piece("tom", -3, pitch=low * step ** k, glide_ratio=glide_ratio, glide=u(0.02, 0.08),
                         decay=tom_decay * u(0.8, 1.1) * (1 - 0.06 * k), attack=u(0.1, 0.6))
    hat_low, hat_level = u(2000, 8000), u(-12, -6)
    out[42] = piece("hat", hat_level, low=hat_low, decay=u(0.02, 0.09))
    out[44] = piece("hat", hat_level - 4, low=hat_low * u(0.7, 1.0), decay=u(0.015, 0.05))
    out[46] = piece("hat", hat_level, low=hat_low * u(0.8, 1.1), decay=u(0.25, 1.0))
    crash_low = u(1500, 5000)
    for key, decay in ((49, u(0.8, 2.5)), (57, u(0.8, 2.5)), (52, u(0.6, 1.8)), (55, u(0.3, 0.8))):
        out[key] = piece("cymbal", -8, low=crash_low * u(0.8, 1.25), decay=decay)
    for key, bell in ((51, False), (59, False), (53, True)):
        centre = u(700, 1500) if bell else u(2500, 7000)
        out[key] = piece("cymbal", -10, low=u(3000, 6000), decay=u(1.0, 2.5), wash=u(0.2, 0.7) * (0.4 if bell else 1),
                         ping=list(centre * np.sort(u(1.0, 2.8, int(rng.integers(4, 9))))), ping_decay=u(0.6, 2.0))
    return out


def sfz_text(kit):
    """The SFZ description of the named kit: sample s<key>-<layer>.wav for each key and layer."""
    lines = []
    for key in sorted(pieces(kit)):
        choke = " group=1 off_by=1" if key in hydrogen_kits.HI_HAT_KEYS else ""
        lines.append("<group> loop_mode=one_shot%s" % choke)
        for layer, (low, high) in enumerate(LAYERS):
            lines.append("<region> sample=s%d-%d.wav key=%d lovel=%d hivel=%d" % (key, layer, key, low, high))
    return "\n".join(lines) + "\n"


def samples(kit):
    """{sample file name: mono audio} of the named kit."""
    return {"s%d-%d.wav" % (key, layer): piece.sound(layer)
            for key, piece in sorted(pieces(kit).items()) for layer in range(len(LAYERS))}


def kit_file(kit):
    """The SoundFont file of the named kit, built into the kit cache folder if it is not there yet."""
    path = os.path.join(hydrogen_kits.CACHE, "%s-v%d.sf2" % (kit, VERSION))
    if os.path.exists(path):
        return path
    sounds = samples(kit)
    top = max(np.abs(a).max() for a in sounds.values())
    hydrogen_kits.build_font(path, kit, sfz_text(kit), {name: a * (0.95 / top) for name, a in sounds.items()})
    return path
