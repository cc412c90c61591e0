#!/usr/bin/python3
"""Trains the pitch-contour network on a song factory training set and writes the ONNX file the
program embeds, with its training configuration beside it.

    train.py <set folder> --out resources/models/pitch_contour.onnx [--minutes 40]
             [--deadline HH:MM] [--seed 1] [--threads 3] [--features DIR] [--state FILE.pt]
             [--export-only]

Examples come from the single pitched stems (piano, guitar, bass, lead vocals, other: their own notes
and pitch bends as targets), from the song mixes (every pitched stem's notes together), from the drum
stems (no notes) and from generated silence, noise and steady tones (no notes). Every signal is
prepared as the program's runner prepares it (22,050 Hz mono, peak 20/21). Every 20th song is kept for
validation; after training the onset and note logit shifts are chosen on the validation songs through
a copy of the program's contour decoder at its default thresholds, and the exported graph applies them.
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

import make_set  # noqa: E402
import network  # noqa: E402
import dsp  # noqa: E402

PITCHED = ("piano", "guitar", "bass", "vocals", "other")
EXCERPT = 160
ONSET_TOLERANCE = 0.05
ONSET_LINE = 0.6  # the onset threshold a new note group decodes with
FRAME_LINE = 0.3


def song_names(folder):
    return sorted(os.path.basename(p)[:-5] for p in glob.glob(os.path.join(folder, "song-*.json")))


def is_validation(name):
    return int(name.split("-")[1]) % 20 == 0


_front = None


def features_of_samples(samples):
    global _front
    if _front is None:
        _front = network.FrontEnd().eval()
    with torch.no_grad():
        return _front(torch.from_numpy(samples))[0].numpy()


def features_of_file(job):
    path, cache = job
    key = os.path.join(cache, os.path.basename(path) + ".npy")
    if not os.path.exists(key):
        torch.set_num_threads(1)
        frames = features_of_samples(dsp.prepare(dsp.read_mono(path))).astype(np.float16)
        np.save(key + ".part.npy", frames)
        os.replace(key + ".part.npy", key)
    return key


class Labels:
    """Notes [onset, offset, MIDI, velocity] of one signal with the pitch bends of their stems."""

    def __init__(self, notes_by_stem, bends_by_stem):
        self.notes = []
        for stem, notes in notes_by_stem.items():
            bends = {}
            for t, semis, midi in bends_by_stem.get(stem, []):
                bends.setdefault(int(midi), []).append((t, semis))
            for on, off, midi, vel in notes:
                self.notes.append((on, off, int(midi), vel, bends.get(int(midi))))

    def plain(self):
        return [n[:4] for n in self.notes]

    def targets(self, start, frames):
        """Onset and note [2, 88, frames] and contour [264, frames] targets of frames start ...
        start + frames - 1."""
        keys = np.zeros((2, network.KEYS, frames), np.float32)
        contour = np.zeros((network.CONTOUR_BINS, frames), np.float32)
        rows = np.arange(network.CONTOUR_BINS, dtype=np.float32)[:, None]
        for on, off, midi, vel, bends in self.notes:
            r = midi - network.LOWEST_MIDI
            if not 0 <= r < network.KEYS:
                continue
            f0, f1 = dsp.frame_of(on) - start, dsp.frame_of(off) - start
            if f1 <= 0 or f0 >= frames + 2:
                continue
            for d, v in ((-2, 0.15), (-1, 0.6), (0, 1.0), (1, 0.6), (2, 0.15)):
                if 0 <= f0 + d < frames:
                    keys[0, r, f0 + d] = max(keys[0, r, f0 + d], v)
            a, b = max(f0, 0), min(f1, frames)
            if b <= a:
                continue
            keys[1, r, a:b] = 1.0
            times = (np.arange(a, b) + start) * dsp.HOP / dsp.RATE
            pitch = np.full(b - a, float(midi))
            if bends:
                bt = np.array([x[0] for x in bends])
                bv = np.array([x[1] for x in bends])
                i = np.searchsorted(bt, times + 1e-6) - 1
                pitch += np.where(i >= 0, bv[np.maximum(i, 0)], 0.0)
            centre = network.contour_row(pitch)[None, :]
            contour[:, a:b] = np.maximum(contour[:, a:b], np.exp(-0.5 * (rows - centre) ** 2))
        return keys, contour


def negatives(rng, count):
    """Silence, noise and steady tones, each EXCERPT frames long, without notes."""
    rate = 44100
    m = int(EXCERPT * dsp.HOP * rate / dsp.RATE)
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
        frames = features_of_samples(dsp.prepare(x.astype(np.float32))).astype(np.float16)
        out.append({"kind": "negative", "frames": frames, "labels": Labels({}, {})})
    return out


def song_items(folder, cache, name):
    with open(os.path.join(folder, name + ".json")) as f:
        labels = json.load(f)
    notes, bends = labels["notes"], labels.get("bends", {})
    out = []
    everything = {p: notes.get(p, []) for p in PITCHED}
    for stem, chosen in (("mix", everything), ("drums", {})) + tuple((p, {p: notes.get(p, [])}) for p in PITCHED):
        path = os.path.join(folder, name + ("" if stem == "mix" else "." + stem) + ".flac")
        key = os.path.join(cache, os.path.basename(path) + ".npy")
        if not os.path.exists(key):
            continue
        out.append({"kind": stem, "frames": np.load(key), "labels": Labels(chosen, bends), "song": name})
    return out


def batch_of(pool, rng, size):
    feats, keys, contours = [], [], []
    floor = math.log(network.FLOOR)
    for _ in range(size):
        r = rng.random()
        group = pool["mix"] if r < 0.35 else pool["stem"] if r < 0.85 else pool["drums"] if r < 0.9 else pool["negative"]
        item = group[rng.integers(len(group))]
        frames = item["frames"]
        total = frames.shape[1]
        start = int(rng.integers(0, total - EXCERPT + 1)) if total >= EXCERPT else 0
        excerpt = frames[:, start:start + EXCERPT].astype(np.float32)
        if excerpt.shape[1] < EXCERPT:
            excerpt = np.pad(excerpt, ((0, 0), (0, EXCERPT - excerpt.shape[1])), constant_values=floor)
        k, c = item["labels"].targets(start, EXCERPT)
        feats.append(excerpt)
        keys.append(k)
        contours.append(c)
    return torch.from_numpy(np.stack(feats)), torch.from_numpy(np.stack(keys)), torch.from_numpy(np.stack(contours))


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


def calibrate(net, items, onset_line, frame_line):
    """The onset and note logit shifts with the best mean of F and F with offsets over the validation
    signals, decoded at the decoder's default thresholds."""
    net.eval()
    logits = []
    with torch.no_grad():
        for it in items:
            frames = it["frames"].astype(np.float32)
            _, keys = net(torch.from_numpy(frames[None, :, ::2]))
            logits.append(network.upsample(keys, frames.shape[1])[0].numpy())
    best, table = None, []
    for onset_shift in (-2.0, -1.0, -0.5, 0.0, 0.5, 1.0, 2.0):
        for note_shift in (-1.0, -0.5, 0.0, 0.5, 1.0):
            scores = []
            for it, lg in zip(items, logits):
                events = dsp.decode(sigmoid(lg[0] + onset_shift), sigmoid(lg[1] + note_shift), onset_line, frame_line)
                s = note_f(it["labels"].plain(), events)
                if s is not None:
                    scores.append(s)
            f = float(np.mean([s[0] for s in scores]))
            fo = float(np.mean([s[1] for s in scores]))
            table.append([onset_shift, note_shift, round(f, 4), round(fo, 4)])
            print("onset shift %+.1f note shift %+.1f  F %.3f  with offsets %.3f" % (onset_shift, note_shift, f, fo),
                  flush=True)
            if best is None or f + fo > best[2] + best[3]:
                best = (onset_shift, note_shift, f, fo)
    return best, table


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("set")
    parser.add_argument("--out", required=True)
    parser.add_argument("--minutes", type=float, default=40.0)
    parser.add_argument("--deadline", default=None, help="UTC time HH:MM by which training stops at the latest")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--threads", type=int, default=3)
    parser.add_argument("--batch", type=int, default=8)
    parser.add_argument("--lr", type=float, default=0.002)
    parser.add_argument("--features", default=None, help="feature cache folder (default: <set>/contour-features)")
    parser.add_argument("--state", default=None, help="where the trained weights go (default /tmp/contour-network-<seed>.pt)")
    parser.add_argument("--init", default=None, help="start from the note network's weights in this torch file")
    parser.add_argument("--export-only", action="store_true", help="calibrate and export the weights in --state")
    args = parser.parse_args(argv[1:])

    reason = make_set.heldout_reason(args.set)
    if reason is not None:
        print("refusing a held-out set (%s): the pitch-contour network never learns from what it is scored on"
              % reason, file=sys.stderr)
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
    cache = args.features or os.path.join(args.set, "contour-features")
    state = args.state or "/tmp/contour-network-%d.pt" % args.seed
    os.makedirs(cache, exist_ok=True)

    names = song_names(args.set)
    jobs = []
    for name in names:
        for stem in ("",) + tuple("." + s for s in ("drums",) + PITCHED):
            path = os.path.join(args.set, name + stem + ".flac")
            if os.path.exists(path):
                jobs.append((path, cache))
    with multiprocessing.get_context("fork").Pool(args.threads) as workers:
        workers.map(features_of_file, jobs, chunksize=4)
    print("features of %d files: %.1f min" % (len(jobs), (time.time() - started) / 60), flush=True)

    pool = {"mix": [], "stem": [], "drums": [], "negative": negatives(rng, 200)}
    validation = []
    for name in names:
        items = song_items(args.set, cache, name)
        if is_validation(name):
            validation.extend(it for it in items if it["kind"] != "drums")
            continue
        for it in items:
            pool["mix" if it["kind"] == "mix" else "drums" if it["kind"] == "drums" else "stem"].append(it)

    net = network.ContourNet()
    step = 0
    history = []
    if args.export_only:
        saved = torch.load(state)
        net.load_state_dict(saved["weights"])
        step, history = saved["steps"], saved["losses"]
        budget = saved["minutes"] * 60.0
    else:
        sample = np.concatenate([it["frames"] for it in pool["mix"][:50] + pool["stem"][:100]], axis=1).astype(np.float32)
        net.mean.copy_(torch.from_numpy(sample.mean(axis=1)).reshape(1, -1, 1))
        net.std.copy_(torch.from_numpy(sample.std(axis=1) + 1e-3).reshape(1, -1, 1))
        del sample
        if args.init:
            print("from %s: %s" % (args.init, ", ".join(network.start_from(net, args.init))), flush=True)
        optimiser = torch.optim.Adam(net.parameters(), lr=args.lr)
        running = None
        train_started = time.time()
        budget -= train_started - started
        while True:
            elapsed = time.time() - train_started
            if elapsed > budget:
                break
            fraction = elapsed / budget
            for group in optimiser.param_groups:
                group["lr"] = args.lr * (0.05 + 0.95 * 0.5 * (1 + math.cos(math.pi * fraction))) * min(1.0, (step + 1) / 50)
            net.train()
            feats, keys, contour = batch_of(pool, rng, args.batch)
            contour_logits, key_logits = net(feats[:, :, ::2])
            contour_logits, key_logits = network.upsample(contour_logits, EXCERPT), network.upsample(key_logits, EXCERPT)
            onset, note = keys[:, 0], keys[:, 1]
            onset_loss = F.binary_cross_entropy_with_logits(key_logits[:, 0], onset, weight=1.0 + 9.0 * onset)
            note_loss = F.binary_cross_entropy_with_logits(key_logits[:, 1], note, weight=1.0 + 2.0 * note)
            contour_loss = F.binary_cross_entropy_with_logits(contour_logits, contour, weight=1.0 + 4.0 * contour)
            loss = onset_loss + note_loss + 0.5 * contour_loss
            optimiser.zero_grad()
            loss.backward()
            optimiser.step()
            value = float(loss)
            running = value if running is None else 0.98 * running + 0.02 * value
            step += 1
            if step % 25 == 0:
                print("step %d  %.1f min  loss %.4f" % (step, elapsed / 60, running), flush=True)
                history.append([step, round(elapsed / 60, 2), round(running, 5)])
            if step % 250 == 0:
                torch.save({"weights": net.state_dict(), "steps": step, "losses": history, "minutes": elapsed / 60}, state)
        torch.save({"weights": net.state_dict(), "steps": step, "losses": history, "minutes": budget / 60}, state)

    best, table = calibrate(net, validation, ONSET_LINE, FRAME_LINE)
    print("chosen: onset shift %+.1f note shift %+.1f  validation F %.3f, with offsets %.3f" % best, flush=True)
    network.export(net, best[0], best[1], args.out)
    with open(args.out, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    config = {
        "network": "tools/train_contour/network.py",
        "set": os.path.basename(os.path.normpath(args.set)),
        "songs": len(names), "validation songs": sum(1 for n in names if is_validation(n)),
        "examples": {k: len(v) for k, v in pool.items()},
        "started from": os.path.basename(args.init) if args.init else None,
        "seed": args.seed, "threads": args.threads, "batch": args.batch, "lr": args.lr,
        "minutes": round(budget / 60, 2), "steps": step, "excerpt frames": EXCERPT,
        "weights": sum(p.numel() for p in net.parameters()),
        "losses": history,
        "decoder onset threshold": ONSET_LINE, "decoder frame threshold": FRAME_LINE,
        "onset logit shift": best[0], "note logit shift": best[1],
        "validation F": round(best[2], 4), "validation F with offsets": round(best[3], 4),
        "shift table": table,
        "sha256": digest,
    }
    with open(os.path.splitext(args.out)[0] + ".json", "w") as f:
        json.dump(config, f, indent=1)
    print("written %s (%s)" % (args.out, digest))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
