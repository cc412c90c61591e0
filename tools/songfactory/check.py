#!/usr/bin/python3
"""Label-consistency check of a song factory set: every song's labels agree with its MIDI tempo map
and with its rendered audio; its six stems sum to the mix, each stem's notes and drum hits sound in
that stem, and the text label files hold what the JSON labels hold.

    check.py <set folder> [song ids...]

Prints one line per failing song and exits with status 1 when any song fails.
"""
import glob
import json
import os
import sys

import warnings

import mido
import mir_eval
import numpy as np
import scipy.signal

import arrangement
import render

SILENCE = 2.0
# The stems are played one after another in one synthesiser run, and a long reverb tail of the stem
# before (a distorted guitar in a large room) may still reach the start of the next one, a few
# 16-bit steps loud. Before its first note a stem (and so the mix) may hold that much.
LEAK = 16.0


def midi_beat_times(path):
    """Times of every beat tick (multiples of ticks_per_beat) from the file's tempo map."""
    midi = mido.MidiFile(path)
    tpb = midi.ticks_per_beat
    changes = []
    tick = 0
    for message in midi.tracks[0]:
        tick += message.time
        if message.type == "set_tempo":
            changes.append((tick, message.tempo))
    end = tick
    times, now, last_tick, tempo = [], 0.0, 0, 500000
    index = 0
    for beat_tick in range(0, end + 1, tpb):
        while index < len(changes) and changes[index][0] <= beat_tick:
            now += (changes[index][0] - last_tick) * tempo / tpb / 1e6
            last_tick, tempo = changes[index]
            index += 1
        times.append(now + (beat_tick - last_tick) * tempo / tpb / 1e6)
    return np.array(times)


def check_song(folder, name):
    problems = []
    with open(os.path.join(folder, name + ".json")) as f:
        labels = json.load(f)
    beats = np.array([b[0] for b in labels["beats"]])
    positions = [b[1] for b in labels["beats"]]
    if len(beats) < 2 or np.any(np.diff(beats) <= 0):
        problems.append("beats are not strictly increasing")

    # Beats lie on the MIDI file's tempo map, one beat per beat tick.
    grid = midi_beat_times(os.path.join(folder, name + ".mid"))
    offsets = np.abs(grid[:, None] - beats[None, :]).min(axis=0)
    if offsets.max() > 2e-6:
        problems.append("beats leave the tempo map by %.6f s" % offsets.max())
    spacing = np.diff(np.searchsorted(grid, beats - 1e-6))
    if np.any(spacing != 1):
        problems.append("beats skip beats of the tempo map")

    # Positions count up within bars; downbeats are the first positions.
    n = labels["beats_per_bar"]
    for a, b in zip(positions, positions[1:]):
        if b != a % n + 1:
            problems.append("bar positions do not count 1..%d" % n)
            break
    if labels["downbeats"] != [t for t, p in labels["beats"] if p == 1]:
        problems.append("downbeats differ from the beats at position 1")

    # Chords, sections and keys: contiguous spans inside the song.
    duration = labels["duration"]
    for kind in ("chords", "sections", "keys"):
        spans = labels[kind]
        if any(b <= a for a, b, _ in spans) or any(abs(s[1] - t[0]) > 1e-6 for s, t in zip(spans, spans[1:])):
            problems.append("%s are not contiguous" % kind)
        if spans[-1][1] > duration + 1e-6:
            problems.append("%s run past the end" % kind)

    # The audio: exact length, silent before the first note, sounding right after it.
    mix = render.read_flac(os.path.join(folder, name + ".flac"))
    if abs(len(mix) - round(duration * render.RATE)) > 1:
        problems.append("audio is %d samples long, labels say %d" % (len(mix), round(duration * render.RATE)))
    onsets = [note[0] for part in labels["notes"].values() for note in part] + [h[0] for h in labels["percussion_hits"]]
    first = min(onsets)
    level = np.abs(mix).max(axis=1)
    if not labels["lossy_bitrate"]:
        head = level[: max(0, int((first - 0.005) * render.RATE))]
        if head.size and head.max() > LEAK:
            problems.append("sound before the first note at %.3f s" % first)
    # A song sounds as soon as it rises above the silence it had before its first note (a slow-attack
    # pad may take longer than 60 ms to get much louder than that, in a lossy copy as well).
    sounding = np.nonzero(level > SILENCE)[0]
    if sounding.size == 0 or sounding[0] / render.RATE > first + 0.06:
        problems.append("no sound within 60 ms of the first note at %.3f s" % first)
    for part, notes in labels["notes"].items():
        if any(not (0 <= on < off <= duration + 1e-6) for on, off, _, _ in notes):
            problems.append("%s notes lie outside the song" % part)

    problems += check_stems(folder, name, labels, mix)
    return problems


def _frames(signal, hop, size):
    """Magnitude spectra of a mono signal, frames centred every hop samples."""
    padded = np.concatenate([np.zeros(size // 2), signal, np.zeros(size)]).astype(np.float32)
    count = len(signal) // hop + 1
    index = np.arange(size)[None, :] + hop * np.arange(count)[:, None]
    return np.abs(np.fft.rfft(padded[index] * np.hanning(size).astype(np.float32), axis=1))


def onset_lag(stem, times):
    """Where the stem's onsets lie around the labelled times: the lag (seconds) at which the mean
    rise of the stem's log energy in three bands peaks, over the 64-sample blocks around them."""
    hop = 64
    flux = np.zeros(len(stem) // hop)
    for band in ((None, 200.0), (200.0, 2000.0), (2000.0, None)):
        if band[0] is None:
            sos = scipy.signal.butter(2, band[1], "lowpass", fs=render.RATE, output="sos")
        elif band[1] is None:
            sos = scipy.signal.butter(2, band[0], "highpass", fs=render.RATE, output="sos")
        else:
            sos = scipy.signal.butter(2, band, "bandpass", fs=render.RATE, output="sos")
        filtered = scipy.signal.sosfilt(sos, stem)[: len(flux) * hop]
        energy = np.log(1.0 + (filtered.reshape(-1, hop) ** 2).mean(axis=1))
        flux += np.maximum(0.0, np.diff(energy, prepend=energy[0]))
    lags = np.arange(-40, 41)
    index = np.floor(np.asarray(times) * render.RATE / hop).astype(int)
    index = index[(index + lags[0] >= 0) & (index + lags[-1] < len(flux))]
    if index.size == 0:
        return 0.0
    curve = np.array([flux[index + k].mean() for k in lags])
    return float(lags[int(np.argmax(curve))] * hop / render.RATE)


# General MIDI's struck bars and bells: celesta, glockenspiel, music box, vibraphone, marimba,
# xylophone, tubular bells.
BELL_PROGRAMS = range(8, 15)


def chroma_match(stem, notes):
    """How the stem's pitches follow its labelled notes: the mean cosine between the stem's
    pitch-class profile (harmonic sums of its spectrum, so that overtones do not count as pitches
    of their own) and the labels', as labelled and transposed by 1..11 semitones."""
    hop, size = 4096, 8192
    spectra = np.log1p(_frames(stem, hop, size) / 100.0)
    bins = len(spectra[0])
    pitches = np.arange(24, 109)
    salience = np.zeros((len(spectra), len(pitches)), dtype=np.float32)
    for h in range(1, 6):
        index = np.round(440.0 * 2 ** ((pitches - 69) / 12.0) * h * size / render.RATE).astype(int)
        ok = index < bins - 1
        salience[:, ok] += 0.8 ** (h - 1) * np.maximum(spectra[:, index[ok]], spectra[:, index[ok] + 1])
    salience = np.maximum(0.0, salience - np.median(salience, axis=1, keepdims=True))
    chroma = np.zeros((len(spectra), 12))
    for pc in range(12):
        chroma[:, pc] = salience[:, pitches % 12 == pc].max(axis=1)
    roll = np.zeros((len(spectra), 12))
    centres = np.arange(len(spectra)) * hop / render.RATE
    for on, off, pitch, velocity in notes:
        a, b = np.searchsorted(centres, [on + 0.03, off])
        roll[a:b, int(pitch) % 12] += velocity
    frames = (roll.sum(axis=1) > 0) & (chroma.sum(axis=1) > 0)
    if frames.sum() < 8:
        return None
    x = chroma[frames] / np.linalg.norm(chroma[frames], axis=1, keepdims=True)
    scores = []
    for shift in range(12):
        y = np.roll(roll[frames], shift, axis=1)
        y /= np.linalg.norm(y, axis=1, keepdims=True)
        scores.append(float((x * y).sum(axis=1).mean()))
    return scores


def pitches_follow_notes(scores, bells=False):
    """Whether chroma_match's scores say the stem plays its notes as labelled. Dense chords share most
    of their tones with themselves transposed by a chord interval (and organ stops sound fifths and
    thirds above), so those may come within 0.05; a tone or a semitone off never may. Struck bars and
    bells ring with strong partials that are not harmonics (a glockenspiel bar's second mode lies
    17.6 semitones up), which the harmonic sums read as a fourth or a tritone above: for them only
    the tone and semitone rule holds."""
    near = max(scores[1], scores[2], scores[10], scores[11])
    if scores[0] <= near:
        return False
    return bells or scores[0] >= max(scores[1:]) - 0.05


def check_stems(folder, name, labels, mix):
    """Every stem is there, they sum to the mix sample for sample, each stem sounds where its own
    notes (or drum hits) are and is silent where it has none, its pitches follow its notes, its text
    labels agree with the JSON labels, and drum hits lie on the drum stem's onsets."""
    problems = []
    lossless = not labels["lossy_bitrate"]
    stems = {}
    for group in arrangement.GROUPS:
        path = os.path.join(folder, "%s.%s.flac" % (name, group))
        if not os.path.exists(path):
            return ["the %s stem is missing" % group]
        stems[group] = render.read_flac(path)
    total = sum(stems.values())
    if total.shape != mix.shape or np.any(total != mix):
        problems.append("stems do not sum to the mix (off by %d steps)" % np.abs(total - mix).max())
    for group, stem in stems.items():
        level = np.abs(stem).max(axis=1)
        if group == "drums":
            events = [(h[0], h[0]) for h in labels["drum_hits"]]
        else:
            events = [(n[0], n[1]) for n in labels["notes"][group]]
            if group == "other":
                events += [(h[0], h[0]) for h in labels["percussion_hits"]]
        if not events:
            if level.max() > SILENCE:
                problems.append("the %s stem sounds without notes" % group)
            continue
        first = min(e[0] for e in events)
        head = level[: max(0, int((first - 0.005) * render.RATE))]
        if lossless and head.size and head.max() > LEAK:
            problems.append("the %s stem sounds before its first note at %.3f s" % (group, first))
        # Drums sound at once; a slow-attack patch (a choir, a pad) may take longer to rise above the
        # 16-bit floor after silence.
        window = int((0.03 if group == "drums" else 0.1) * render.RATE)
        mute = 0
        for on, off in events:
            a = int(on * render.RATE)
            if level[a:a + window].max(initial=0) <= SILENCE:
                mute += 1
        if mute:
            problems.append("%d notes of the %s stem do not sound in it" % (mute, group))
        if group != "drums":
            notes = labels["notes"][group]
            scores = chroma_match(stem.sum(axis=1).astype(float), notes) if len(notes) >= 4 else None
            bells = group == "other" and labels["programs"].get("other") in BELL_PROGRAMS
            if scores and not pitches_follow_notes(scores, bells):
                problems.append("the %s stem's pitches follow its notes transposed (%.2f against %.2f)"
                                % (group, scores[0], max(scores[1:])))
    problems += check_label_files(folder, name, labels)
    if len(labels["drum_hits"]) >= 8:
        lag = onset_lag(stems["drums"].sum(axis=1).astype(float), [h[0] for h in labels["drum_hits"]])
        if not -0.006 <= lag <= 0.012:
            problems.append("drum hits lie %.1f ms from the drum stem's onsets" % (lag * 1000))
    return problems


def check_label_files(folder, name, labels):
    """The text labels hold what the JSON labels hold, in the formats they promise."""
    problems = []
    duration = labels["duration"]
    for group in arrangement.GROUPS:
        if group == "drums":
            continue
        notes = labels["notes"][group]
        base = os.path.join(folder, "%s.%s" % (name, group))
        if notes:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                intervals, pitches = mir_eval.io.load_valued_intervals(base + ".notes")
            velocities = np.loadtxt(base + ".velocities", ndmin=1)
            if (len(intervals) != len(notes) or np.abs(intervals - [n[:2] for n in notes]).max() > 6e-4
                    or np.any(pitches != [n[2] for n in notes]) or np.any(velocities != [n[3] for n in notes])):
                problems.append("the %s note files differ from the labels" % group)
        elif os.path.getsize(base + ".notes"):
            problems.append("the %s note file lists notes the labels do not have" % group)
        if any(not (1 <= n[3] <= 127 and 0 < n[2] < 128) for n in notes):
            problems.append("%s notes have impossible pitches or velocities" % group)
        for at, semitones, pitch in labels["bends"].get(group, []):
            if not (0 <= at <= duration and abs(semitones) <= arrangement.BEND_RANGE):
                problems.append("%s bends are out of range" % group)
                break
    classes = dict((key, i) for i, (_, key) in enumerate(arrangement.DRUM_CLASSES))
    for at, class_key, velocity, key in labels["drum_hits"]:
        if class_key not in classes or arrangement.KIT_CLASS.get(key) != classes[class_key] or not 1 <= velocity <= 127:
            problems.append("a drum hit at %.3f s has no class of its own" % at)
            break
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # a song without drums has an empty hit file
        hits = np.loadtxt(os.path.join(folder, name + ".drums.hits"), ndmin=2)
    if len(hits) != len(labels["drum_hits"]) or (len(hits) and np.abs(hits - labels["drum_hits"]).max() > 6e-4):
        problems.append("the drum hit file differs from the labels")
    return problems


def main(argv):
    folder = argv[1]
    names = argv[2:] or sorted(os.path.basename(p)[:-5] for p in glob.glob(os.path.join(folder, "song-*.json")))
    failed = 0
    for name in names:
        problems = check_song(folder, name)
        if problems:
            failed += 1
            print("%s: %s" % (name, "; ".join(problems)))
    print("%d of %d songs consistent" % (len(names) - failed, len(names)))
    return 1 if failed or not names else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
