#!/usr/bin/python3
"""Trains the note transcription network on a song factory training set and writes the ONNX file the
program embeds, with its training configuration beside it.

    train.py <set folder>... --out resources/models/note_transcription.onnx [--minutes 40]
             [--deadline HH:MM] [--seed 1] [--threads 3] [--features DIR]... [--init STATE]
             [--note-weight 1] [--colour 0] [--width 32] [--dilations 1 2 4 8 16 32]

Several training sets (each rendered with its own sound font) are pooled; --features names one cache
folder per set, in the same order.

Examples come from the single pitched stems (piano, guitar, bass, lead vocals, other: their own notes
as targets), from the song mixes (every pitched stem's notes together), from the drum stems (no notes)
and from generated silence, noise and steady tones (no notes). Every signal is prepared as the
program's note runner prepares it (16 kHz mono, 768 zeros in front, peak 20/21). Every 20th song of
every set is kept for validation; after training the onset and frame thresholds are chosen on the validation songs
through a copy of the program's note decoder, and the exported graph moves its logits so that these
thresholds fall where the runner and the decoder draw their lines.
"""
import argparse
import datetime
import glob
import hashlib
import json
import math
import multiprocessing
import os
import sys
import time
import warnings

import mir_eval
import numpy as np
import torch
import torch.nn.functional as F

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "songfactory"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import equaliser  # noqa: E402
import make_set  # noqa: E402
import network  # noqa: E402
import distortion  # noqa: E402
import dsp  # noqa: E402

PITCHED = ("piano", "guitar", "bass", "vocals", "other")
EXCERPT = 160
ONSET_TOLERANCE = 0.05


def song_names(folder):
    return sorted(os.path.basename(p)[:-5] for p in glob.glob(os.path.join(folder, "song-*.json")))


def is_validation(name):
    return int(name.split("-")[1]) % 20 == 0


_front = None
_gated = False  # --level-gate: the signals pass the note extraction job's level gate, as in the program


def features_of_samples(samples):
    global _front
    if _front is None:
        _front = network.FrontEnd().eval()
    with torch.no_grad():
        return _front(torch.from_numpy(samples))[0].numpy()


DISTORTED_PROGRAMS = (29, 30)  # General MIDI's overdriven and distortion guitars (counted from 0)


def feature_key(path, cache, distort=False):
    return os.path.join(cache, os.path.basename(path) + (".distorted.npy" if distort else ".npy"))


def features_of_file(job):
    """The cached features of a file (path, cache[, distort]); with distort, of the file heard
    through a training amp drawn from the file's name."""
    path, cache = job[:2]
    distort = len(job) > 2 and job[2]
    key = feature_key(path, cache, distort)
    if not os.path.exists(key):
        torch.set_num_threads(1)
        mono = dsp.read_mono(path)
        if distort:
            mono = distortion.distorted(mono, np.random.default_rng(distortion.seed_of(os.path.basename(path))))
        frames = features_of_samples(dsp.prepare(mono, _gated)).astype(np.float16)
        np.save(key + ".part.npy", frames)
        os.replace(key + ".part.npy", key)
    return key


def targets_of(notes, frames):
    """Onset, note, velocity and velocity-mask targets [4, 88, frames] of [onset, offset, MIDI, velocity] notes."""
    t = np.zeros((4, network.KEYS, frames), np.float32)
    centre = lambda f: (f + 0.5) * dsp.HOP / dsp.RATE - dsp.LATENCY / dsp.RATE
    for on, off, midi, vel in notes:
        r = int(midi) - network.LOWEST_MIDI
        if not 0 <= r < network.KEYS:
            continue
        f = dsp.frame_of(on)
        if not 0 <= f < frames:
            continue
        last = f
        while last + 1 < frames and centre(last + 1) < off - 0.012:
            last += 1
        t[1, r, f:last + 1] = 1.0
        t[0, r, f] = 1.0
        for g in range(max(f - 1, 0), min(f + 2, frames)):
            t[2, r, g] = vel / 127.0
            t[3, r, g] = 1.0
    return t


def negatives(rng, count, excerpt=EXCERPT):
    """Silence, noise and steady tones, each `excerpt` frames long, without notes."""
    n = excerpt * dsp.HOP
    rate = 44100
    m = int(n * rate / dsp.RATE)
    out = []
    for i in range(count):
        kind = i % 5
        t = np.arange(m) / rate
        if kind == 0:
            x = np.zeros(m)
        elif kind == 1:
            x = rng.normal(0, 1, m) * 10 ** rng.uniform(-4, -0.5)
        elif kind == 2:
            x = np.cumsum(rng.normal(0, 1, m)) if rng.random() < 0.5 else np.convolve(rng.normal(0, 1, m), np.ones(4), "same")
            x = x - np.mean(x)
            x = x / (np.max(np.abs(x)) + 1e-9) * 10 ** rng.uniform(-3, -0.3)
        else:  # one or a few steady sine tones, from the first sample or fading in
            x = np.zeros(m)
            for _ in range(1 if kind == 3 else rng.integers(2, 4)):
                freq = 10 ** rng.uniform(np.log10(30), np.log10(4200))
                x += np.sin(2 * np.pi * freq * t + rng.uniform(0, 6.3)) * (0.5 if kind == 3 else rng.uniform(0.1, 0.4))
            if rng.random() < 0.3:
                x *= np.minimum(1.0, t / rng.uniform(0.05, 1.0))
        frames = features_of_samples(dsp.prepare(x.astype(np.float32), _gated))
        out.append({"kind": "negative", "frames": frames, "targets": targets_of([], frames.shape[1]), "notes": []})
    return out


def distorts_guitar(labels):
    """Whether --distort hears this song's guitar stem through an amp: not where the song's guitar
    already is an overdriven or distortion guitar."""
    return labels.get("programs", {}).get("guitar") not in DISTORTED_PROGRAMS


def song_items(folder, cache, name, distort=False):
    """The song's examples; with distort, its guitar stem as heard through a training amp."""
    with open(os.path.join(folder, name + ".json")) as f:
        labels = json.load(f)
    out = []
    everything = [n for p in PITCHED for n in labels["notes"].get(p, [])]
    for stem, notes in (("mix", everything), ("drums", [])) + tuple((p, labels["notes"].get(p, [])) for p in PITCHED):
        path = os.path.join(folder, name + ("" if stem == "mix" else "." + stem) + ".flac")
        key = feature_key(path, cache, distort and stem == "guitar" and distorts_guitar(labels))
        if not os.path.exists(key):
            continue
        frames = np.load(key)
        out.append({"kind": stem, "frames": frames, "targets": targets_of(notes, frames.shape[1]).astype(np.float16),
                    "notes": notes,
                    "song": name})
    return out


def coloured(frames, rng):
    """Log magnitudes [BINS, frames] as through a random smooth equaliser (a tilt of up to 3 dB per octave and
    two broad bumps of up to 6 dB), so that the network does not learn one sound font's timbres."""
    db = equaliser.random_curve_db(np.arange(frames.shape[0]) / (12.0 * network.BINS_PER_SEMITONE), rng)
    magnitude = np.maximum(np.exp(frames.astype(np.float32)) - network.FLOOR, 0.0)
    return np.log(magnitude * (10.0 ** (db / 20.0))[:, None].astype(np.float32) + network.FLOOR)


FADE_HARMONICS = 8
FADE_HOLD = 10  # frames after a note's end that keep its last gain, while the damper stops the string


def faded(frames, target, rng, low=2.0, high=10.0):
    """Log magnitudes [BINS, frames] of a piano stem as a piano whose notes die away faster would give
    them: each sounding key's first harmonics lose a further `low` to `high` dB a second (the same draw
    for the whole excerpt, a semitone higher fading 3 % faster, as strings do) from the key's onset
    until a little after its end. The notes' targets stay: a note that fades faster still sounds until
    its key is let go, which is what a fast-fading piano asks of the network."""
    rate = rng.uniform(low, high)
    count = frames.shape[1]
    index = np.arange(count)
    gain = np.ones(frames.shape, np.float32)
    touched = np.zeros(frames.shape, bool)
    seconds = dsp.HOP / dsp.RATE
    for key in np.flatnonzero(target[1].any(axis=1)):
        onset, sounding = target[0, key] > 0, target[1, key] > 0
        last_onset = np.maximum.accumulate(np.where(onset, index, -1))
        age = np.where(last_onset >= 0, index - last_onset, index + 1).astype(np.float32)
        # After the note ends its last age holds for a few frames, then the key is left alone.
        held = sounding.copy()
        ends = np.flatnonzero(sounding[:-1] & ~sounding[1:])
        for end in ends:
            # Until the hold is over or the key sounds again (an onset always sounds).
            again = np.flatnonzero(sounding[end + 1:end + 1 + FADE_HOLD])
            stop = min(end + 1 + (again[0] if len(again) else FADE_HOLD), count)
            age[end + 1:stop] = age[end]
            held[end + 1:stop] = True
        db = np.where(held, -rate * 2.0 ** ((key - 39) / 24.0) * age * seconds, 0.0)
        key_gain = (10.0 ** (db / 20.0)).astype(np.float32)
        for harmonic in range(1, FADE_HARMONICS + 1):
            centre = key * network.BINS_PER_SEMITONE + int(round(12 * network.BINS_PER_SEMITONE * math.log2(harmonic)))
            for b in range(max(centre - 1, 0), min(centre + 2, frames.shape[0])):
                # Where two keys share a bin, the one fading least is what is heard there.
                gain[b] = np.where(held, np.where(touched[b], np.maximum(gain[b], key_gain), key_gain), gain[b])
                touched[b] |= held
    magnitude = np.maximum(np.exp(frames.astype(np.float32)) - network.FLOOR, 0.0)
    return np.log(magnitude * gain + network.FLOOR)


def batch_of(pool, rng, size, colour=0.0, excerpt=EXCERPT, fade=0.0, fade_db=(2.0, 10.0), kinds=None):
    """A training batch (features, targets); the kind of each example is appended to `kinds` when given."""
    feats, targets = [], []
    for _ in range(size):
        r = rng.random()
        group = pool["mix"] if r < 0.35 else pool["stem"] if r < 0.85 else pool["drums"] if r < 0.9 else pool["negative"]
        if not group:  # a network of some stems alone learns from no mixes
            group = pool["stem"]
        item = group[rng.integers(len(group))]
        frames, target = item["frames"], item["targets"]
        if kinds is not None:
            kinds.append(item["kind"])
        if fade and item["kind"] == "piano" and rng.random() < fade:
            frames = faded(frames, target, rng, *fade_db)
        total = frames.shape[1]
        if total >= excerpt:
            start = rng.integers(0, total - excerpt + 1)
            feats.append(frames[:, start:start + excerpt])
            targets.append(target[:, :, start:start + excerpt])
        else:
            pad = excerpt - total
            feats.append(np.pad(frames, ((0, 0), (0, pad)), constant_values=math.log(network.FLOOR)))
            targets.append(np.pad(target, ((0, 0), (0, 0), (0, pad))))
    for i in range(size):
        if rng.random() < colour:
            feats[i] = coloured(feats[i], rng)
    return (torch.from_numpy(np.stack(feats).astype(np.float32)),
            torch.from_numpy(np.stack(targets).astype(np.float32)))


def note_f(reference, estimate):
    """(F, F with offsets) as the song factory's note scorer measures them, or None when both are empty."""
    if not len(reference) and not len(estimate):
        return None
    if not len(reference) or not len(estimate):
        return 0.0, 0.0
    ref = np.asarray([n[:3] for n in reference], float)
    est = np.asarray([n[:3] for n in estimate], float)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        f = mir_eval.transcription.precision_recall_f1_overlap(
            ref[:, :2], mir_eval.util.midi_to_hz(ref[:, 2]), est[:, :2], mir_eval.util.midi_to_hz(est[:, 2]),
            onset_tolerance=ONSET_TOLERANCE, offset_ratio=None)[2]
        fo = mir_eval.transcription.precision_recall_f1_overlap(
            ref[:, :2], mir_eval.util.midi_to_hz(ref[:, 2]), est[:, :2], mir_eval.util.midi_to_hz(est[:, 2]),
            onset_tolerance=ONSET_TOLERANCE, offset_ratio=0.2, offset_min_tolerance=0.05)[2]
    return f, fo


def sigmoid(x):
    return 1.0 / (1.0 + np.exp(-x))


def activations(logits, onset_shift, note_shift, sharpness=1.0):
    """`network.activations` in numpy for one signal's logits [3, KEYS, frames]: onset, velocity, note."""
    onset = logits[0] + onset_shift
    if sharpness != 1.0:  # network.sharpened, without torch in the forked workers
        onset = onset + (sharpness - 1.0) * np.maximum(onset - network.logit(network.DEFAULT_SENSITIVITY), 0.0)
    onset = sigmoid(onset)
    padded = np.pad(onset, ((0, 0), (1, 1)), constant_values=-np.inf)
    local = np.maximum(np.maximum(padded[:, :-2], padded[:, 1:-1]), padded[:, 2:])
    onset = onset * ((onset >= local) & (onset > dsp.ONSET_THRESHOLD))
    return onset, sigmoid(logits[2]), sigmoid(logits[1] + note_shift)


_validation = None


def validation_scores(thresholds):
    """Mean F and F with offsets over the validation signals decoded at these onset and frame thresholds
    and onset sharpness."""
    onset_threshold, frame_threshold, sharpness = thresholds
    onset_shift = network.onset_shift_for(onset_threshold)
    note_shift = network.logit(0.3) - network.logit(frame_threshold)
    scores = []
    for notes, logits in _validation:
        onset, velocity, note = activations(logits, onset_shift, note_shift, sharpness)
        s = note_f(notes, dsp.shown(dsp.decode(onset, note, velocity), network.DEFAULT_SENSITIVITY))
        if s is not None:
            scores.append(s)
    return float(np.mean([s[0] for s in scores])), float(np.mean([s[1] for s in scores]))


def calibrate(net, items, workers=1, sharpnesses=(1.0,)):
    """The onset and frame thresholds and the onset sharpness with the best mean of F and F with offsets
    over the validation signals."""
    global _validation
    net.eval()
    with torch.no_grad():
        _validation = [(it["notes"], net(torch.from_numpy(it["frames"][None].astype(np.float32)))[0].numpy())
                       for it in items]
    grid = [(o, f, k) for k in sharpnesses for o in (0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8)
            for f in (0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9)]
    with multiprocessing.get_context("fork").Pool(workers) as pool:
        results = pool.map(validation_scores, grid, chunksize=1)
    best = None
    table = []
    for (onset_threshold, frame_threshold, sharpness), (f, fo) in zip(grid, results):
        row = [onset_threshold, frame_threshold, round(f, 4), round(fo, 4)]
        table.append(row + ([sharpness] if sharpness != 1.0 else []))
        print("onset %.2f frame %.2f sharpness %.2f  F %.3f  with offsets %.3f"
              % (onset_threshold, frame_threshold, sharpness, f, fo), flush=True)
        if best is None or f + fo > best[2] + best[3]:
            best = (onset_threshold, frame_threshold, f, fo, sharpness)
    return best, table


def onset_within(onset, frames):
    """1 on the frames of [batch, KEYS, frames] onset targets that have an onset on their key in themselves
    or the frames - 1 before them, else 0."""
    return F.max_pool1d(F.pad(onset, (frames - 1, 0)), frames, stride=1)


def onset_weights(onset, note, held_weight=1.0):
    """The onset loss's weights over [batch, KEYS, frames] targets: 10 on onset frames, 1 elsewhere, and
    held_weight on the frames of a sounding note more than two frames after its onset, where a note
    struck on another key must not start this one again (the decoder tells a key struck again from
    one played on only by how much weaker its second onset is)."""
    weights = 1.0 + 9.0 * onset
    if held_weight == 1.0:
        return weights
    return weights + (held_weight - 1.0) * note * (1.0 - onset_within(onset, 3))


SUSTAIN_FRAMES = 20


def note_weights(onset, note, sustain_weight=1.0):
    """The note loss's weights over [batch, KEYS, frames] targets: 3 on a sounding note's frames, 1 elsewhere,
    and sustain_weight times 3 on its frames more than SUSTAIN_FRAMES (0.48 s) after its onset, where a
    decaying piano or guitar note is still held and the network is most often found to let it go."""
    weights = 1.0 + 2.0 * note
    if sustain_weight == 1.0:
        return weights
    return weights + 3.0 * (sustain_weight - 1.0) * note * (1.0 - onset_within(onset, SUSTAIN_FRAMES))


def distillation_loss(student, teacher):
    """How far the student's onset and note outputs [batch, 3, KEYS, frames] are from a teacher's, as the
    cross-entropy against the teacher's probabilities (the velocity row is left to the labels)."""
    rows = [0, 1]
    return F.binary_cross_entropy_with_logits(student[:, rows], torch.sigmoid(teacher[:, rows]))


def teacher_network(paths, width, dilations):
    """A frozen network made of the mean of the state dicts at these paths."""
    net = network.NoteNet(width, tuple(dilations))
    net.load_state_dict(averaged_state(paths))
    net.eval()
    for p in net.parameters():
        p.requires_grad_(False)
    return net


def averaged_state(paths):
    """The mean of the state dicts at these paths, tensor by tensor; counters (integer tensors) come from the
    first. Runs that went on from the same network stay close enough to it for their mean to be a network too."""
    states = [torch.load(p) for p in paths]
    out = {}
    for key, first in states[0].items():
        if torch.is_tensor(first) and first.is_floating_point():
            out[key] = sum(s[key] for s in states) / len(states)
        else:
            out[key] = first
    return out


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("sets", nargs="+", metavar="set")
    parser.add_argument("--out", required=True)
    parser.add_argument("--minutes", type=float, default=40.0)
    parser.add_argument("--deadline", default=None, help="UTC time HH:MM by which training stops at the latest")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--threads", type=int, default=3)
    parser.add_argument("--batch", type=int, default=8)
    parser.add_argument("--lr", type=float, default=0.002)
    parser.add_argument("--features", action="append", default=None,
                        help="feature cache folder, once per set in the order of the sets (default: <set>/note-features)")
    parser.add_argument("--from-state", nargs="+", default=None,
                        help="a trained state dict: no training, the thresholds are chosen again and the graph "
                             "exported; the training record beside --out is kept. Several state dicts of runs "
                             "that went on from the same network are averaged (weights and normalisation statistics)")
    parser.add_argument("--init", default=None,
                        help="a trained state dict to go on training from (its input normalisation is kept); it may be "
                             "of a network with fewer residual convolutions, the first of --dilations")
    parser.add_argument("--note-weight", type=float, default=1.0,
                        help="weight of the sounding-note loss beside the onset loss (it decides where notes end)")
    parser.add_argument("--colour", type=float, default=0.0,
                        help="share of the examples passed through a random smooth equaliser")
    parser.add_argument("--piano-fade", type=float, default=0.0,
                        help="share of the piano stems' examples whose notes are made to die away faster")
    parser.add_argument("--piano-fade-db", type=float, nargs=2, default=[2.0, 10.0], metavar=("LOW", "HIGH"),
                        help="range of the further fade those pianos' notes are given, in dB a second")
    parser.add_argument("--kinds", nargs="+", default=None, choices=("mix",) + PITCHED,
                        help="learn from and choose the thresholds on these pitched stems (and mixes) alone; "
                             "drum stems and the made-up negatives stay")
    parser.add_argument("--distort", action="store_true",
                        help="hear every guitar stem that is not already an overdriven or distortion guitar "
                             "through a guitar amp drawn at random for it (distortion.py), in training and in "
                             "the threshold choice (the distorted guitar network)")
    parser.add_argument("--width", type=int, default=network.WIDTH,
                        help="channels per key of the network's convolutions (--init and --from-state need the same)")
    parser.add_argument("--dilations", type=int, nargs="+", default=list(network.DILATIONS),
                        help="the frame dilations of the residual convolutions, one convolution each")
    parser.add_argument("--held-onset-weight", type=float, default=1.0,
                        help="weight of the onset loss on a sounding note's frames after its onset (1: as elsewhere)")
    parser.add_argument("--excerpt-frames", type=int, default=EXCERPT,
                        help="frames in each training example (a network that hears far needs long ones)")
    parser.add_argument("--sustain-weight", type=float, default=1.0,
                        help="weight of the note loss on a sounding note's frames from 0.48 s after its onset on "
                             "(1: as on its first frames)")
    parser.add_argument("--sharpness", type=float, nargs="+", default=[1.0],
                        help="onset sharpnesses to choose from with the thresholds (onset logits scaled about the "
                        "default sensitivity; 1 leaves them as they are)")
    parser.add_argument("--sensitivity", type=float, default=network.DEFAULT_SENSITIVITY,
                        help="the default sensitivity of the note groups that run this network, where the chosen "
                             "onset threshold is put (0.6; 0.3 for the distorted guitar algorithm)")
    parser.add_argument("--teach-piano", nargs="+", default=None, metavar="STATE",
                        help="a teacher for the piano stems (the mean of these state dicts): the network also "
                        "learns to give its onset and note outputs there")
    parser.add_argument("--teach-others", nargs="+", default=None, metavar="STATE",
                        help="the same for every other example (mixes, other stems, drums, silence)")
    parser.add_argument("--teach-weight", type=float, default=1.0,
                        help="the weight of the teachers' loss beside the labels'")
    parser.add_argument("--level-gate", action="store_true",
                        help="silence quiet blocks as the program's note extraction job does before the network "
                        "(the feature caches must have been made the same way)")
    args = parser.parse_args(argv[1:])

    global _gated
    _gated = args.level_gate
    network.DEFAULT_SENSITIVITY = args.sensitivity
    for folder in args.sets:
        reason = make_set.heldout_reason(folder)
        if reason is not None:
            print("refusing a held-out set (%s): the note network never learns from what it is scored on" % reason,
                  file=sys.stderr)
            return 2
    if args.features and len(args.features) != len(args.sets):
        print("give one --features folder per set (%d sets, %d folders)" % (len(args.sets), len(args.features)),
              file=sys.stderr)
        return 2

    started = time.time()
    budget = args.minutes * 60.0
    if args.deadline:
        now = datetime.datetime.now(datetime.timezone.utc)
        hour, minute = (int(v) for v in args.deadline.split(":"))
        end = now.replace(hour=hour, minute=minute, second=0, microsecond=0)
        budget = min(budget, (end - now).total_seconds())

    torch.manual_seed(args.seed)
    torch.set_num_threads(args.threads)
    rng = np.random.default_rng(args.seed)
    caches = args.features or [os.path.join(folder, "note-features") for folder in args.sets]
    songs = []  # (set folder, feature cache, song name)
    jobs = []
    for folder, cache in zip(args.sets, caches):
        os.makedirs(cache, exist_ok=True)
        for name in song_names(folder):
            songs.append((folder, cache, name))
            for stem in ("",) + tuple("." + s for s in ("drums",) + PITCHED):
                path = os.path.join(folder, name + stem + ".flac")
                if os.path.exists(path):
                    jobs.append((path, cache))
            guitar = os.path.join(folder, name + ".guitar.flac")
            if args.distort and os.path.exists(guitar):
                with open(os.path.join(folder, name + ".json")) as f:
                    if distorts_guitar(json.load(f)):
                        jobs.append((guitar, cache, True))
    with multiprocessing.get_context("fork").Pool(args.threads) as workers:
        workers.map(features_of_file, jobs, chunksize=4)
    print("features of %d files: %.1f min" % (len(jobs), (time.time() - started) / 60), flush=True)

    pool = {"mix": [], "stem": [], "drums": [], "negative": negatives(rng, 200, args.excerpt_frames)}
    validation = []
    for folder, cache, name in songs:
        items = song_items(folder, cache, name, args.distort)
        if args.kinds:
            items = [it for it in items if it["kind"] in args.kinds or it["kind"] == "drums"]
        if is_validation(name):
            validation.extend(it for it in items if it["kind"] != "drums")
            continue
        for it in items:
            pool["mix" if it["kind"] == "mix" else "drums" if it["kind"] == "drums" else "stem"].append(it)

    net = network.NoteNet(args.width, tuple(args.dilations))
    if args.from_state:
        net.load_state_dict(averaged_state(args.from_state))
    elif args.init:
        grown = network.load_grown(net, torch.load(args.init))
        if grown:
            print("grown by the residual convolutions of dilations %s"
                  % " ".join(str(args.dilations[i]) for i in grown), flush=True)
    else:
        sample = np.concatenate([it["frames"] for it in pool["mix"][:100] + pool["stem"][:200]], axis=1)
        sample = sample.astype(np.float32)
        net.mean.copy_(torch.from_numpy(sample.mean(axis=1)).reshape(1, -1, 1))
        net.std.copy_(torch.from_numpy(sample.std(axis=1) + 1e-3).reshape(1, -1, 1))
    optimiser = torch.optim.Adam(net.parameters(), lr=args.lr)
    teachers = {}
    if args.teach_piano:
        teachers["piano"] = teacher_network(args.teach_piano, args.width, args.dilations)
    if args.teach_others:
        teachers["others"] = teacher_network(args.teach_others, args.width, args.dilations)
    if args.from_state:
        budget = 0.0

    step = 0
    history = []
    running = None
    while True:
        elapsed = time.time() - started
        if elapsed > budget:
            break
        fraction = elapsed / budget
        for group in optimiser.param_groups:
            group["lr"] = args.lr * (0.05 + 0.95 * 0.5 * (1 + math.cos(math.pi * fraction))) * min(1.0, (step + 1) / 50)
        net.train()
        kinds = []
        feats, target = batch_of(pool, rng, args.batch, args.colour, args.excerpt_frames, args.piano_fade,
                                  args.piano_fade_db, kinds)
        logits = net(feats)
        taught = 0.0
        for which, teacher in teachers.items():
            chosen = [i for i, k in enumerate(kinds) if (k == "piano") == (which == "piano")]
            if chosen:
                with torch.no_grad():
                    wanted = teacher(feats[chosen])
                taught = taught + distillation_loss(logits[chosen], wanted) * len(chosen) / len(kinds)
        onset, note, velocity, mask = target[:, 0], target[:, 1], target[:, 2], target[:, 3]
        onset_loss = F.binary_cross_entropy_with_logits(logits[:, 0], onset,
                                                        weight=onset_weights(onset, note, args.held_onset_weight))
        note_loss = F.binary_cross_entropy_with_logits(logits[:, 1], note,
                                                       weight=note_weights(onset, note, args.sustain_weight))
        vel_loss = (F.binary_cross_entropy_with_logits(logits[:, 2], velocity, reduction="none") * mask).sum() / mask.sum().clamp(min=1)
        loss = onset_loss + args.note_weight * note_loss + 0.1 * vel_loss + args.teach_weight * taught
        optimiser.zero_grad()
        loss.backward()
        optimiser.step()
        value = float(loss)
        running = value if running is None else 0.98 * running + 0.02 * value
        step += 1
        if step % 25 == 0:
            print("step %d  %.1f min  loss %.4f" % (step, elapsed / 60, running), flush=True)
            history.append([step, round(elapsed / 60, 2), round(running, 5)])
        if step % 500 == 0:
            torch.save(net.state_dict(), "/tmp/note-network-%d.pt" % args.seed)

    if not args.from_state:
        torch.save(net.state_dict(), "/tmp/note-network-%d.pt" % args.seed)
    best, table = calibrate(net, validation, args.threads, tuple(args.sharpness))
    print("chosen: onset %.2f frame %.2f  validation F %.3f, with offsets %.3f, sharpness %.2f" % best, flush=True)
    network.export(net, best[0], best[1], args.out, best[4])
    with open(args.out, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    config = {
        "network": "tools/train_notes/network.py",
        "set": " + ".join(os.path.basename(os.path.normpath(folder)) for folder in args.sets),
        "songs": len(songs), "validation songs": sum(1 for _, _, n in songs if is_validation(n)),
        "examples": {k: len(v) for k, v in pool.items()},
        "seed": args.seed, "threads": args.threads, "batch": args.batch, "lr": args.lr,
        "init": os.path.basename(args.init) if args.init else None, "note weight": args.note_weight,
        "held onset weight": args.held_onset_weight, "sustain weight": args.sustain_weight,
        "coloured share": args.colour, "piano fade share": args.piano_fade, "kinds": args.kinds,
        "distorted guitars": args.distort,
        "piano teacher": [os.path.basename(p) for p in args.teach_piano] if args.teach_piano else None,
        "others' teacher": [os.path.basename(p) for p in args.teach_others] if args.teach_others else None,
        "teachers' weight": args.teach_weight if teachers else None,
        "piano fade dB a second": args.piano_fade_db, "level gate": args.level_gate,
        "minutes": round(budget / 60, 2), "steps": step, "excerpt frames": args.excerpt_frames,
        "weights": sum(p.numel() for p in net.parameters()),
        "width": args.width, "dilations": list(args.dilations),
        "losses": history,
        "onset threshold": best[0], "frame threshold": best[1], "onset sharpness": best[4],
        "validation F": round(best[2], 4), "validation F with offsets": round(best[3], 4),
        "threshold table": table,
        "sha256": digest,
    }
    config["default sensitivity"] = network.DEFAULT_SENSITIVITY
    if args.from_state and len(args.from_state) > 1:
        config["averaged states"] = [os.path.basename(p) for p in args.from_state]
    record = os.path.splitext(args.out)[0] + ".json"
    if args.from_state and os.path.exists(record):
        with open(record) as f:
            kept = json.load(f)
        for key in ("onset threshold", "frame threshold", "onset sharpness", "validation F",
                    "validation F with offsets",
                    "threshold table", "sha256", "default sensitivity", "averaged states"):
            if key in config:
                kept[key] = config[key]
            else:  # a single state exported again: no longer a mean
                kept.pop(key, None)
        config = kept
    with open(record, "w") as f:
        json.dump(config, f, indent=1)
    print("written %s (%s)" % (args.out, digest))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
