"""Acoustic drum kits from Hydrogen's kit collection (Debian's hydrogen-drumkits), made into
one-preset SoundFont files (bank 0, program 0) that the synthesiser loads over a font's standard
kit, as it loads the AVL kits. A kit's table names, for every kit key the song factory plays, the
kit instrument that plays it; keys whose piece the kit lacks are moved to the nearest piece it has
before rendering (and so labelled as what sounds).

The SoundFont file is written by polyphone from an SFZ description: velocity layers as Hydrogen
splits them, each layer's gain and tuning, and one choke group for the hi-hat keys (an open hi-hat
stops when the pedal closes it). Built files are kept in a cache folder and made again only when
missing."""
import math
import os
import shutil
import subprocess
import tempfile
import wave
import xml.etree.ElementTree as ET

import numpy as np

KITS_FOLDER = "/usr/share/hydrogen/data/drumkits"
CACHE = os.environ.get("LYREVALE_KIT_CACHE", os.path.expanduser("~/.cache/lyrevale/drum-kits"))
HI_HAT_KEYS = (42, 44, 46)
VERSION = 1  # part of the built file's name: a change to how kits are built makes new files

# name: (Hydrogen kit folder, {kit key: instrument name (up to " (")}, {key: key it is moved to})
KITS = {
    "bja-pacific": ("BJA_Pacific", {
        36: "BassDrum", 37: "Snare Dry", 38: "Snare", 39: "Snare Dry", 40: "Snare",
        41: "Floor Tom", 43: "Floor Tom", 48: "Tom", 50: "Tom",
        42: "Hi Hat Closed", 44: "Hi Hat Closed", 46: "Hi Hat Opened",
        49: "Crash Left", 52: "Crash Right", 55: "Crash Left", 57: "Crash Right",
        51: "Ride", 53: "Ride Bell", 59: "Ride 2"}, {35: 36, 45: 48, 47: 50}),
    "colombo": ("ColomboAcousticDrumkit", {
        35: "BassDrum", 36: "BassDrum", 37: "Stick", 38: "Snare Rock", 39: "redo super opaco", 40: "Snare1",
        41: "Tom Low", 43: "Tom Low", 45: "Tom Mid", 47: "Tom Mid", 48: "Tom Hi", 50: "Tom Hi",
        42: "Closed HH", 44: "Pedal HH", 46: "Open HH",
        49: "crash16inch", 52: "crash20inch--2", 55: "crash16inch", 57: "crash20inch--2",
        51: "ride-crash20inch", 53: "ride-cup", 59: "ride-crash20inch"}, {}),
    "forzee": ("ForzeeStereo", {
        35: "Kick", 36: "Kick", 37: "Rim Click", 38: "Snare", 39: "Snare 2", 40: "Snare Rimshot",
        41: "Tom Low", 43: "Tom Low", 45: "Tom Mid", 47: "Tom Mid", 48: "Tom High", 50: "Tom High",
        42: "Hi-Hat Closed", 44: "Hi-Hat Pedal", 46: "Hi-Hat Open",
        49: "Crash", 52: "China", 55: "Splash", 57: "Crash/Ride",
        51: "Ride", 53: "Ride Bell", 59: "Ride Bow"}, {}),
    # its high tom plays the mid tom's samples
    "millo-2": ("Millo_MultiLayered2", {
        35: "Kick", 36: "Kick", 37: "Stick", 38: "Snare Rock", 39: "Hand Clap", 40: "Snare Jazz",
        41: "Tom Low", 43: "Tom Low", 45: "Tom Mid", 47: "Tom Mid",
        42: "Closed HH", 44: "Pedal HH", 46: "Open HH",
        49: "Crash", 52: "Crash Jazz", 55: "Crash Jazz", 57: "Crash",
        51: "Ride Rock", 53: "Ride Jazz", 59: "Ride Rock"}, {48: 45, 50: 47}),
    "millo-3": ("Millo_MultiLayered3", {
        35: "Kick", 36: "Kick", 37: "Stick", 38: "Snare Rock", 39: "Snare Rock", 40: "Snare Rock",
        41: "Tom Low", 43: "Tom Low", 45: "Tom Mid", 47: "Tom Mid", 48: "Tom Hi", 50: "Tom Hi",
        42: "Closed HH", 44: "Pedal HH", 46: "Open HH",
        49: "Crash", 52: "Crash", 55: "Crash", 57: "Crash",
        51: "Ride Jazz", 53: "Ride Jazz", 59: "Ride Jazz"}, {}),
    "millo-1": ("Millo-Drums_v.1", {
        35: "Kick", 36: "Kick", 37: "Stick", 38: "Snare Rock", 39: "Hand Clap", 40: "Snare Jazz",
        41: "Tom Low", 43: "Tom Low", 45: "Tom Mid", 47: "Tom Mid", 48: "Tom Hi", 50: "Tom Hi",
        42: "Closed HH", 44: "Pedal HH", 46: "Open HH",
        49: "Crash", 52: "Crash Jazz", 55: "Crash Jazz", 57: "Crash",
        51: "Ride Rock", 53: "Ride Jazz", 59: "Ride Rock"}, {}),
    "audiophob": ("Audiophob", {
        35: "Kick", 36: "Kick", 37: "Stick", 38: "Snare Rock", 39: "Hand Clap", 40: "Snare Jazz",
        41: "Tom Low", 43: "Tom Low", 45: "Tom Mid", 47: "Tom Mid", 48: "Tom Hi", 50: "Tom Hi",
        42: "Closed HH", 44: "Closed HH", 46: "Open HH",
        49: "Crash", 52: "Crash", 55: "Crash", 57: "Crash",
        51: "Ride Jazz", 53: "Ride Jazz", 59: "Ride Jazz"}, {}),
    "rumpf": ("rumpf_kit_z01_h2", {
        35: "f3 - bass drum 2", 36: "c3 - bass drum 1", 37: "c#3 - stick", 38: "d3 - snare 1",
        39: "d#3 - clap", 40: "e3 - snare 2",
        41: "b3 - low tom", 43: "b3 - low tom", 45: "c4 - middle tom", 47: "c4 - middle tom",
        48: "d4 - high tom", 50: "d4 - high tom",
        42: "f#3 - hi-hat closed", 44: "g#3 - hi-hat pedal", 46: "a#3 - hi-hat open",
        49: "c#4 - crash", 52: "d#4 - cymbal 1", 55: "e4 - cymbal 2", 57: "c#4 - crash",
        51: "f4 - ride bell", 53: "f4 - ride bell", 59: "f4 - ride bell"}, {}),
    # the electronic kits have no cymbals: their crashes sound the open hi-hat, their rides the
    # closed one (and are labelled so)
    "varibreaks": ("VariBreaks", {
        35: "VariBreaks Kick 2", 36: "VariBreaks Kick 1", 37: "VariBreaks Drum 1", 38: "VariBreaks Snare 1",
        39: "VariBreaks Snare 3", 40: "VariBreaks Snare 2",
        41: "VariBreaks Tom Low", 43: "VariBreaks Tom Low", 45: "VariBreaks Tom Mid", 47: "VariBreaks Tom Mid",
        48: "VariBreaks Tom Hi", 50: "VariBreaks Tom Hi",
        42: "VariBreaks Hat 1 Cl", 44: "VariBreaks Hat 1 Pd", 46: "VariBreaks Hat 1 Op"},
        {49: 46, 52: 46, 55: 46, 57: 46, 51: 42, 53: 42, 59: 42}),
    "electric-empire": ("ElectricEmpireKit", {
        35: "Kick Low 1", 36: "Kick Power", 37: "Click", 38: "Snare 1", 39: "Clap", 40: "Snare Low",
        41: "Drum 2", 43: "Drum 2", 45: "Drum 1", 47: "Drum 1", 48: "Drum 1", 50: "Drum 1",
        42: "Hat Closed Dirty", 44: "Hat Low", 46: "Hat Op Dirty"},
        {49: 46, 52: 46, 55: 46, 57: 46, 51: 42, 53: 42, 59: 42}),
    # no toms either: its tom fills are played on the snare
    "hard-electro": ("HardElectro1", {
        35: "Kick 3", 36: "Kick 1", 37: "Clap 2", 38: "Snare", 39: "Clap 1", 40: "Snare",
        42: "Closed HH 2", 44: "Closed HH 1", 46: "Open HH"},
        {41: 38, 43: 38, 45: 38, 47: 38, 48: 38, 50: 38, 49: 46, 52: 46, 55: 46, 57: 46, 51: 42, 53: 42, 59: 42}),
}


def _instruments(folder):
    """{name: (volume × gain, [(min, max, gain, pitch, sample path)])} of a Hydrogen kit."""
    root = ET.parse(os.path.join(folder, "drumkit.xml")).getroot()
    ns = root.tag[:root.tag.index("}") + 1] if root.tag.startswith("{") else ""

    def number(element, tag, default):
        text = element.findtext(ns + tag)
        return float(text) if text not in (None, "") else default

    out = {}
    for instrument in root.iter(ns + "instrument"):
        name = (instrument.findtext(ns + "name") or "").split(" (")[0].strip()
        layers = [(number(layer, "min", 0.0), number(layer, "max", 1.0), number(layer, "gain", 1.0),
                   number(layer, "pitch", 0.0), os.path.join(folder, layer.findtext(ns + "filename") or ""))
                  for layer in instrument.iter(ns + "layer")]
        if not layers and instrument.findtext(ns + "filename"):
            # the older kit format: one sample per instrument, without layers
            layers = [(0.0, 1.0, 1.0, 0.0, os.path.join(folder, instrument.findtext(ns + "filename")))]
        if name and layers and name not in out:
            out[name] = (number(instrument, "volume", 1.0) * number(instrument, "gain", 1.0), layers)
    return out


def velocity_splits(layers):
    """The layers as (low, high velocity, layer), covering 1 to 127 without overlap: a layer takes
    the velocities up to its upper bound (of 0 to 1) that no softer layer took; the loudest takes the
    rest. A layer that a softer one covers entirely is left out."""
    out, low = [], 1
    for layer in sorted(layers, key=lambda l: (l[1], l[0])):
        high = min(127, max(1, int(round(layer[1] * 127))))
        if high >= low:
            out.append([low, high, layer])
            low = high + 1
    if out:
        out[-1][1] = 127
    return [tuple(x) for x in out]


def sfz_text(kit, wav_of):
    """The SFZ description of the named kit; wav_of(sample path) gives the converted sample's name."""
    folder, keys, _ = KITS[kit]
    instruments = _instruments(os.path.join(KITS_FOLDER, folder))
    lines = []
    for key in sorted(keys):
        if keys[key] not in instruments:
            raise ValueError("drum kit %s has no instrument %r" % (kit, keys[key]))
        volume, layers = instruments[keys[key]]
        choke = " group=1 off_by=1" if key in HI_HAT_KEYS else ""
        lines.append("<group> loop_mode=one_shot%s" % choke)
        for low, high, (_, _, gain, pitch, path) in velocity_splits(layers):
            level = max(volume * gain, 1e-3)
            lines.append("<region> sample=%s key=%d lovel=%d hivel=%d volume=%.2f tune=%d"
                         % (wav_of(path), key, low, high, 20 * math.log10(level), int(round(pitch * 100))))
    return "\n".join(lines) + "\n"


def _read_mono(path):
    """A sample as mono float at 44,100 Hz."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-ac", "1", "-ar", "44100", "-f", "f32le", "-"],
                         check=True, stdout=subprocess.PIPE).stdout
    return np.frombuffer(raw, dtype="<f4").astype(np.float64)


def _write_wav(path, audio):
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(44100)
        f.writeframes(np.round(np.clip(audio, -1, 1) * 32767).astype("<i2").tobytes())


def _loudest_layers(kit):
    """The sample paths of the loudest layers of the kit's kick (key 36) and snare (key 38)."""
    folder, keys, _ = KITS[kit]
    instruments = _instruments(os.path.join(KITS_FOLDER, folder))
    return [velocity_splits(instruments[keys[key]][1])[-1][2][4] for key in (36, 38)]


def build_font(path, kit, text, sounds):
    """Writes the SoundFont file at path from an SFZ description and its samples ({file name: mono
    audio at 44,100 Hz}), through polyphone."""
    if not shutil.which("polyphone"):
        raise RuntimeError("building the %s drum kit needs polyphone (scripts/setup installs it)" % kit)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="drum-kit-", dir=os.path.dirname(path)) as work:
        for name, audio in sounds.items():
            _write_wav(os.path.join(work, name), audio)
        with open(os.path.join(work, "kit.sfz"), "w") as f:
            f.write(text)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=work)
        subprocess.run(["polyphone", "-1", "-i", os.path.join(work, "kit.sfz"), "-d", work, "-o", "kit"],
                       check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        built = os.path.join(work, "kit.sf2")
        if not os.path.exists(built) or os.path.getsize(built) < 10000:
            raise RuntimeError("polyphone did not make the %s drum kit" % kit)
        os.replace(built, path)  # whole, or not at all, even with several renderers at once


def kit_file(kit):
    """The SoundFont file of the named kit, built into the cache folder if it is not there yet."""
    if kit not in KITS:
        raise ValueError("unknown drum kit %s" % kit)
    path = os.path.join(CACHE, "%s-v%d.sf2" % (kit, VERSION))
    if os.path.exists(path):
        return path
    if not shutil.which("ffmpeg"):
        raise RuntimeError("building the %s drum kit needs ffmpeg (scripts/setup installs it)" % kit)
    samples = {}

    def wav_of(source):
        if source not in samples:
            samples[source] = ("s%03d.wav" % len(samples), _read_mono(source))
        return samples[source][0]

    text = sfz_text(kit, wav_of)
    # Hydrogen's kits are recorded at very different levels: every sample of a kit is scaled
    # alike so that its loudest kick or snare peaks at 0.9 (and nothing clips).
    loudest = [np.abs(samples[path][1]).max() for path in _loudest_layers(kit)]
    scale = min(0.9 / max(max(loudest), 1e-6), 0.99 / max(np.abs(a).max() for _, a in samples.values()))
    build_font(path, kit, text, {name: audio * scale for name, audio in samples.values()})
    return path
