"""Synthesised training examples beside the generated songs, so that the beat network learns what
is not a beat and where a bare click's beat lies:

- beat-free sounds: silence, noise of several colours (white, pink, brown, blue, band-passed) and
  levels, mains hum, steady and slowly swelling tones, held chords that fade into one another, and
  mixtures of these; no beats at all.
- click tracks: metronome clicks of several sounds (noise bursts, sine blips, wood blocks, low
  thumps), steady, stepped or gliding tempo from 50 to 220 BPM, accented downbeats or none, alone
  or over noise or a drone; every click is a beat at its first sample.
- quiet click tracks: the same clicks under held chords or tones louder than the clicks (as a soft
  metronome or tick heard under a pad), sometimes with noise as well.
- songs framed by beat-free sound: a generated song with silence, noise or tones before and after
  it, sometimes a stretch of it replaced by such sound, and sometimes noise under the whole of it;
  beats only where the music plays.

Each example is a mono 32-bit WAV file at 44.1 kHz with a JSON file of labels in the song
factory's form ("beats" as [time, position], "downbeats", "tempo" as [time, bpm]; "downbeats" is
null where a click track has no accents). prepare.py turns them into network inputs with the
program itself, exactly as it does the songs. Everything follows from the seed.
"""
import io
import json
import os
import subprocess
import wave

import numpy as np

RATE = 44100
KINDS = ("beat-free", "clicks", "framed", "quiet-clicks")


def write_wav(path, samples):
    peak = float(np.max(np.abs(samples))) if len(samples) else 0.0
    if peak > 0.99:
        samples = samples * (0.99 / peak)
    data = np.round(np.asarray(samples, dtype=np.float64) * 2147483647.0).astype("<i4")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(4)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())


def read_flac_mono(path):
    """The song's mix as mono samples in -1..1 at 44.1 kHz (the flac program decodes it)."""
    data = subprocess.run(["flac", "-d", "-c", "-s", path], stdout=subprocess.PIPE, check=True).stdout
    with wave.open(io.BytesIO(data)) as w:
        channels, width, rate = w.getnchannels(), w.getsampwidth(), w.getframerate()
        frames = np.frombuffer(w.readframes(w.getnframes()), dtype="<i%d" % width)
    if rate != RATE or width != 2:
        raise ValueError("%s: expected 16-bit audio at %d Hz" % (path, RATE))
    return frames.reshape(-1, channels).mean(axis=1) / 32768.0


def rms(x):
    return float(np.sqrt(np.mean(np.square(x)))) if len(x) else 0.0


def db(value):
    return 10.0 ** (value / 20.0)


# --- beat-free sound ------------------------------------------------------------------------------

def coloured_noise(rng, n, colour):
    """Unit-RMS noise whose power falls (or rises) with frequency: white, pink, brown, blue, or a band."""
    white = rng.standard_normal(n)
    if colour == "white":
        return white
    spectrum = np.fft.rfft(white)
    f = np.fft.rfftfreq(n, 1.0 / RATE)
    f[0] = f[1]
    if colour == "pink":
        shape = 1.0 / np.sqrt(f)
    elif colour == "brown":
        shape = 1.0 / f
    elif colour == "blue":
        shape = np.sqrt(f)
    else:  # a band around a random centre
        centre = np.exp(rng.uniform(np.log(60.0), np.log(8000.0)))
        width = rng.uniform(0.2, 1.5)  # octaves
        shape = np.exp(-0.5 * (np.log2(f / centre) / width) ** 2)
    noise = np.fft.irfft(spectrum * shape, n)
    return noise / max(rms(noise), 1e-12)


def harmonic_tone(rng, n, hz, phase=None):
    """A steady tone: a sine or a few harmonics falling off at a random rate."""
    t = np.arange(n) / RATE
    count = int(rng.integers(1, 9))
    slope = rng.uniform(0.5, 2.0)
    tone = np.zeros(n)
    for h in range(1, count + 1):
        if hz * h >= RATE / 2 - 1000:
            break
        tone += np.sin(2 * np.pi * hz * h * t + (rng.uniform(0, 2 * np.pi) if phase is None else phase)) / h ** slope
    return tone / max(rms(tone), 1e-12)


def held_chords(rng, n):
    """One to four held chords of three to five notes, each fading into the next over seconds."""
    count = int(rng.integers(1, 5))
    root = 36 + int(rng.integers(0, 24))
    bounds = np.linspace(0, n, count + 1).astype(int)
    fade = int(rng.uniform(1.0, 4.0) * RATE)
    out = np.zeros(n)
    for i in range(count):
        notes = root + np.cumsum(rng.integers(3, 8, int(rng.integers(3, 6)))) - 3
        start, end = max(0, bounds[i] - fade // 2), min(n, bounds[i + 1] + fade // 2)
        chord = sum(harmonic_tone(rng, end - start, 440.0 * 2 ** ((m - 69) / 12)) for m in notes)
        envelope = np.ones(end - start)
        ramp = min(fade, (end - start) // 2)
        if i > 0:
            envelope[:ramp] = np.linspace(0, 1, ramp)
        if i < count - 1:
            envelope[-ramp:] = np.linspace(1, 0, ramp)
        out[start:end] += chord * envelope
        root += int(rng.integers(-5, 6))
    return out / max(rms(out), 1e-12)


def hum(rng, n):
    base = 50.0 if rng.random() < 0.5 else 60.0
    t = np.arange(n) / RATE
    x = sum(np.sin(2 * np.pi * base * h * t + rng.uniform(0, 6.3)) / h ** rng.uniform(0.3, 1.5) for h in range(1, 12))
    return x / rms(x)


def slow_swell(rng, n):
    """A slow level change (0.02 to 0.3 Hz, never fast enough to sound like a pulse)."""
    t = np.arange(n) / RATE
    depth = rng.uniform(0.2, 0.9)
    return 1.0 - depth * 0.5 * (1 + np.sin(2 * np.pi * rng.uniform(0.02, 0.3) * t + rng.uniform(0, 6.3)))


def beat_free_sound(rng, n):
    """Sound without beats at unit RMS (or silence): one or two layers of noise, tones, chords or hum."""
    choice = rng.random()
    if choice < 0.08:
        return np.zeros(n), "silence"
    layers, names = [], []
    for _ in range(1 if rng.random() < 0.6 else 2):
        kind = rng.choice(["noise", "noise", "tone", "chords", "hum"])
        if kind == "noise":
            colour = rng.choice(["white", "pink", "brown", "blue", "band"])
            layer, name = coloured_noise(rng, n, colour), colour + "-noise"
        elif kind == "tone":
            hz = float(np.exp(rng.uniform(np.log(30.0), np.log(5000.0))))
            layer, name = harmonic_tone(rng, n, hz), "tone-%d" % hz
        elif kind == "chords":
            layer, name = held_chords(rng, n), "chords"
        else:
            layer, name = hum(rng, n), "hum"
        if rng.random() < 0.4:
            layer = layer * slow_swell(rng, n)
        layers.append(layer * db(rng.uniform(-30.0, 0.0)))
        names.append(name)
    x = sum(layers)
    if rng.random() < 0.3:  # fade in rather than start at once
        ramp = int(rng.uniform(0.5, 4.0) * RATE)
        x[:ramp] *= np.linspace(0, 1, min(ramp, n))[: len(x[:ramp])]
    return x / max(rms(x), 1e-12), "+".join(names)


# --- click tracks ---------------------------------------------------------------------------------

def click_sound(rng, kind, accent):
    if kind == "burst":
        length = int(0.02 * RATE)
        decay = rng.uniform(0.001, 0.006) * RATE
        s = rng.uniform(-1, 1, length) * np.exp(-np.arange(length) / decay)
    elif kind == "blip":
        hz = rng.uniform(800.0, 3000.0) * (1.5 if accent else 1.0)
        length = int(0.05 * RATE)
        s = np.sin(2 * np.pi * hz * np.arange(length) / RATE) * np.exp(-np.arange(length) / (rng.uniform(0.002, 0.015) * RATE))
    elif kind == "wood":
        length = int(0.08 * RATE)
        t = np.arange(length) / RATE
        s = sum(np.sin(2 * np.pi * rng.uniform(400.0, 2500.0) * (1.3 if accent else 1.0) * t)
                * np.exp(-t / rng.uniform(0.008, 0.04)) for _ in range(3))
    else:  # a low thump
        length = int(0.15 * RATE)
        t = np.arange(length) / RATE
        s = np.sin(2 * np.pi * rng.uniform(60.0, 200.0) * t) * np.exp(-t / rng.uniform(0.02, 0.06))
    s = s / np.max(np.abs(s))
    return s * (1.0 if accent else rng.uniform(0.5, 1.0))


def click_times(rng, seconds):
    """Click times of a steady, stepped or gliding tempo; returns the times and their tempi."""
    first = rng.uniform(0.0, 3.0)
    end = seconds - (rng.uniform(0.3, 6.0) if rng.random() < 0.5 else 0.3)
    bpm0 = float(np.exp(rng.uniform(np.log(50.0), np.log(220.0))))
    style = rng.choice(["steady", "steady", "stepped", "glide"])
    bpm1 = float(np.clip(bpm0 * rng.uniform(0.7, 1.4), 50.0, 220.0))
    change = rng.uniform(0.3, 0.7) * seconds
    times, tempi, t = [], [], first
    while t < end:
        if style == "stepped":
            bpm = bpm0 if t < change else bpm1
        elif style == "glide":
            bpm = bpm0 + (bpm1 - bpm0) * min(1.0, t / seconds)
        else:
            bpm = bpm0
        times.append(t)
        tempi.append(bpm)
        t += 60.0 / bpm
    return np.array(times), np.array(tempi)


def clicks(rng, seconds):
    """Bare clicks of one sound at the times of click_times, with or without accents; returns the
    samples, the times, their tempi, the sound's name and the metre (0 without accents)."""
    n = int(seconds * RATE)
    times, tempi = click_times(rng, seconds)
    kind = rng.choice(["burst", "blip", "wood", "thump"])
    metre = int(rng.choice([2, 3, 4, 4, 6])) if rng.random() < 0.6 else 0
    sounds = {True: click_sound(rng, kind, True), False: click_sound(rng, kind, False)}
    x = np.zeros(n)
    for i, t in enumerate(times):
        s = sounds[metre > 0 and i % metre == 0]
        start = int(round(t * RATE))
        x[start:start + len(s)] += s[: max(0, n - start)]
    return x, times, tempi, kind, metre


def click_labels(times, tempi, metre, sound):
    """The labels of clicks at these times, described as the sound and the metre."""
    beats = [[float(t), (i % metre) + 1 if metre else 1] for i, t in enumerate(times)]
    downbeats = [float(t) for i, t in enumerate(times) if i % metre == 0] if metre else None
    return {"beats": beats, "downbeats": downbeats,
            "tempo": [[float(t), float(b)] for t, b in zip(times, tempi)],
            "description": "%s, %s" % (sound, "metre %d" % metre if metre else "no accents")}


def click_track(rng, seconds):
    x, times, tempi, kind, metre = clicks(rng, seconds)
    if rng.random() < 0.5:
        bed, _ = beat_free_sound(rng, len(x))
        x += bed * rms(x) * db(rng.uniform(-40.0, -6.0))
    x *= db(rng.uniform(-40.0, 0.0))
    return x, click_labels(times, tempi, metre, "%s clicks" % kind)


def quiet_click_track(rng, seconds):
    """Clicks under held chords or tones 0 to 24 dB louder than they are (RMS against RMS), a third
    of them with noise as well; the clicks stay the beats."""
    x, times, tempi, kind, metre = clicks(rng, seconds)
    n = len(x)
    if rng.random() < 0.5:
        bed, name = held_chords(rng, n), "chords"
    else:
        bed = sum(harmonic_tone(rng, n, 440.0 * 2 ** ((m - 69) / 12)) for m in 36 + rng.integers(0, 36, 3))
        bed, name = bed / max(rms(bed), 1e-12), "tones"
    over = rng.uniform(0.0, 24.0)
    x = x + bed * rms(x) * db(over)
    if rng.random() < 1 / 3:
        x += coloured_noise(rng, n, rng.choice(["white", "pink"])) * rms(x) * db(rng.uniform(-40.0, -15.0))
    x *= db(rng.uniform(-30.0, 0.0)) / max(np.max(np.abs(x)), 1e-12)
    return x, click_labels(times, tempi, metre, "%s clicks under %s %.0f dB louder" % (kind, name, over))


# --- songs framed by beat-free sound --------------------------------------------------------------

def framed_song(rng, flac, labels):
    music = read_flac_mono(flac)
    level = rms(music[music != 0.0]) if np.any(music) else 1.0
    beats = [list(b) for b in labels["beats"]]
    downbeats = list(labels["downbeats"])
    tempo = [list(t) for t in labels["tempo"]]
    parts = []

    def bed(samples, floor=-60.0):
        sound, name = beat_free_sound(rng, samples)
        return sound * level * db(rng.uniform(floor, -3.0)), name

    if rng.random() < 0.4:  # noise or hum under the whole song
        under, name = bed(len(music), -45.0)
        music = music + under * db(-6.0)
        parts.append("under: " + name)
    if rng.random() < 0.3:  # a stretch of the song replaced by beat-free sound
        length = rng.uniform(3.0, 8.0)
        start = rng.uniform(0.2, 0.8) * (len(music) / RATE - length)
        a, b = int(start * RATE), int((start + length) * RATE)
        gap, name = bed(b - a)
        music = music.copy()
        music[a:b] = gap
        beats = [x for x in beats if not start <= x[0] < start + length]
        downbeats = [x for x in downbeats if not start <= x < start + length]
        tempo = [x for x in tempo if not start <= x[0] < start + length]
        parts.append("gap %.1f-%.1f s: %s" % (start, start + length, name))
    head = rng.uniform(1.0, 10.0) if rng.random() < 0.8 else 0.0
    tail = rng.uniform(1.0, 10.0) if rng.random() < 0.8 else 0.0
    before, name_before = bed(int(head * RATE)) if head else (np.zeros(0), "")
    after, name_after = bed(int(tail * RATE)) if tail else (np.zeros(0), "")
    x = np.concatenate([before, music, after])
    parts += ["before %.1f s: %s" % (head, name_before)] if head else []
    parts += ["after %.1f s: %s" % (tail, name_after)] if tail else []
    return x, {"beats": [[b[0] + head, b[1]] for b in beats], "downbeats": [d + head for d in downbeats],
               "tempo": [[t[0] + head, t[1]] for t in tempo],
               "description": "%s, %s" % (os.path.basename(flac), "; ".join(parts))}


def example_path(folder, kind, index):
    return os.path.join(folder, "%s-%04d.wav" % (kind, index))


def make_example(folder, kind, index, songs, seed=7):
    """Writes example `index` of `kind` to folder as <kind>-NNNN.wav with its labels (.json), unless
    it is there already; `songs` are the FLAC files of training songs to frame
    (their labels beside them). Returns the
    WAV file's path."""
    wav = example_path(folder, kind, index)
    if os.path.exists(wav[:-4] + ".json"):
        return wav
    rng = np.random.default_rng([seed, KINDS.index(kind), index])
    if kind == "beat-free":
        x, name = beat_free_sound(rng, int(rng.uniform(15.0, 30.0) * RATE))
        x *= db(rng.uniform(-90.0, 0.0))
        labels = {"beats": [], "downbeats": [], "tempo": [], "description": name}
    elif kind == "clicks":
        x, labels = click_track(rng, rng.uniform(15.0, 35.0))
    elif kind == "quiet-clicks":
        x, labels = quiet_click_track(rng, rng.uniform(15.0, 35.0))
    else:
        flac = songs[int(rng.integers(len(songs)))]
        with open(flac[:-5] + ".json") as f:
            song = json.load(f)
        x, labels = framed_song(rng, flac, song)
    labels["seed"] = index
    labels["kind"] = kind
    write_wav(wav, x)
    with open(wav[:-4] + ".json.part", "w") as f:
        json.dump(labels, f)
    os.replace(wav[:-4] + ".json.part", wav[:-4] + ".json")
    return wav
