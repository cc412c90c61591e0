#!/usr/bin/python3
"""Trains the drum transcription network on a song factory training set and writes the ONNX file the
program embeds, with its training configuration beside it.

    train.py <set folder> --out resources/models/drum_transcription.onnx [--minutes 35] [--seed 1]
             [--threads 3] [--features DIR]

Examples come from the song mixes and the drum stems (the songs' drum hits as targets), from the
pitched stems (bass, piano, guitar, lead: no hits) and from generated silence, noise and steady tones
(no hits). Every signal is made mono and loudness normalised as the program's drum runner does before
inference (with --level-gate also gated first, as the program gates it; the networks shipped so far
learnt from signals without the gate). Every 20th song is kept for validation; after training, each class's onset threshold is
chosen on the validation songs through the decoder's own peak picking, and the exported graph shifts
that class's onset logits so that its threshold falls where the program's decoder puts its line
(the class prior at the default note-start value 0.5). The set keeps growing while it is made: the
trainer looks for new songs now and then.
"""
import argparse
import glob
import hashlib
import json
import math
import os
import sys
import time

import numpy as np
import torch
import torch.nn.functional as F

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "songfactory"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import augment  # noqa: E402
import make_set  # noqa: E402
import network  # noqa: E402
from dsp import read_mono, prepare, decode_class, f_measure  # noqa: E402

PITCHED = ("bass", "piano", "guitar", "vocals")
EXCERPT = 256
PRIORS = (0.9, 0.9, 0.9, 0.9, 0.9, 0.93, 0.93, 0.9, 0.9)
# How much more a hit frame of each class weighs in the onset loss than a kick's or a snare's: the
# rare classes (open hi-hat, toms, crash, ride) are heard far less often.
CLASS_WEIGHTS = (1.0, 1.0, 1.0, 2.0, 2.0, 2.0, 2.0, 1.5, 1.5)


def song_names(folder):
    return sorted(os.path.basename(p)[:-5] for p in glob.glob(os.path.join(folder, "song-*.json")))


def is_validation(name):
    return int(name.split("-")[1]) % 20 == 0


class Features:
    """Front-end frames of every signal, computed once and kept in a folder."""

    def __init__(self, folder, gated=False):
        self.folder = folder
        self.gated = gated
        os.makedirs(folder, exist_ok=True)
        self.front = network.FrontEnd().eval()

    def of_signal(self, samples):
        """The frames of a raw mono signal, prepared as the program prepares it."""
        return self.of_samples(prepare(samples, self.gated))

    def of_samples(self, samples):
        with torch.no_grad():
            return self.front(torch.from_numpy(samples.astype(np.float32)))[0].numpy()

    def of_file(self, path):
        key = os.path.join(self.folder, os.path.basename(path) + ".npy")
        if os.path.exists(key):
            return np.load(key)
        frames = self.of_signal(read_mono(path)).astype(np.float16)
        # Each process writes its own part file: feature extraction may run beside the trainer.
        part = "%s.%d.part.npy" % (key, os.getpid())
        np.save(part, frames)
        os.replace(part, key)
        return frames


def targets_of(hits, frames):
    onset = np.zeros((network.CLASSES, frames), np.float32)
    velocity = np.zeros((network.CLASSES, frames), np.float32)
    mask = np.zeros((network.CLASSES, frames), np.float32)
    for time_, key, vel in hits:
        row = network.CLASS_KEYS.index(int(key))
        f = int(round(time_ * network.RATE / network.HOP))
        if not 0 <= f < frames:
            continue
        onset[row, f] = 1.0
        for g in (f - 1, f + 1):
            if 0 <= g < frames:
                onset[row, g] = max(onset[row, g], 0.3)
        for g in range(max(f - 1, 0), min(f + 2, frames)):
            velocity[row, g] = max(velocity[row, g], vel / 127.0)
            mask[row, g] = 1.0
    return onset, velocity, mask


def load_song(features, folder, name, rng):
    with open(os.path.join(folder, name + ".json")) as f:
        labels = json.load(f)
    hits = [(h[0], h[1], h[2]) for h in labels["drum_hits"]]
    out = []
    for stem, with_hits in (("", True), ("drums", True)) + tuple((p, False) for p in PITCHED):
        path = os.path.join(folder, name + ("." + stem if stem else "") + ".flac")
        if not os.path.exists(path):
            continue
        frames = features.of_file(path).astype(np.float16)
        t = targets_of(hits if with_hits else [], frames.shape[1])
        out.append({"kind": stem or "mix", "frames": frames, "targets": t, "hits": hits if with_hits else [],
                    "level": augment.level(augment.to_linear(frames)), "song": name})
    return out


def negatives(features, rng, count):
    """Silence, noise and steady tones, each EXCERPT frames long, without hits."""
    n = EXCERPT * network.HOP
    out = []
    for i in range(count):
        kind = i % 5
        t = np.arange(n) / network.RATE
        if kind == 0:
            x = np.zeros(n)
        elif kind == 1:
            x = rng.normal(0, 1, n) * 10 ** rng.uniform(-4, -0.5)
        elif kind == 2:  # brownish or pinkish noise
            x = np.cumsum(rng.normal(0, 1, n)) if rng.random() < 0.5 else np.convolve(rng.normal(0, 1, n), np.ones(4), "same")
            x = x - np.mean(x)
            x = x / (np.max(np.abs(x)) + 1e-9) * 10 ** rng.uniform(-3, -0.3)
        else:  # one or a few steady tones, starting at the first sample or fading in
            x = np.zeros(n)
            for _ in range(1 if kind == 3 else rng.integers(2, 5)):
                freq = 10 ** rng.uniform(np.log10(40), np.log10(6000))
                x += np.sin(2 * np.pi * freq * t + rng.uniform(0, 6.3)) * (0.5 if kind == 3 else rng.uniform(0.1, 0.4))
            if rng.random() < 0.3:
                x *= np.minimum(1.0, t / rng.uniform(0.05, 1.0))
        frames = features.of_signal(x.astype(np.float32))
        out.append({"kind": "negative", "frames": frames, "targets": targets_of([], EXCERPT), "hits": []})
    return out


def pick(group, rng):
    """An item of the group, a long signal more likely than a short one (by the root of its length)."""
    weights = np.sqrt(np.array([it["frames"].shape[1] for it in group], float))
    return group[rng.choice(len(group), p=weights / weights.sum())]


def batch_of(pool, rng, size, augmenting=0.0):
    feats, onsets, vels, masks = [], [], [], []
    for _ in range(size):
        r = rng.random()
        kind = "mix" if r < 0.45 else "drums" if r < 0.8 else "pitched" if r < 0.92 else "negative"
        item = pick(pool[kind], rng)
        changed = kind != "negative" and rng.random() < augmenting
        if changed and kind == "mix" and item["song"] in pool["songs"] and rng.random() < 0.5:
            item = pool["songs"][item["song"]]["drums"]
            kind = "new mix"
        frames = item["frames"]
        total = frames.shape[1]
        if total >= EXCERPT:
            start = rng.integers(0, total - EXCERPT + 1)
            sl = slice(start, start + EXCERPT)
            excerpt = frames[:, sl].astype(np.float32)
            if changed and kind == "new mix":
                song = pool["songs"][item["song"]]
                excerpt = augment.mix((excerpt, item["level"]),
                                      [(p["frames"][:, sl].astype(np.float32), p["level"]) for p in song["pitched"]
                                       if p["frames"].shape[1] >= start + EXCERPT], rng)
            elif changed:
                excerpt = augment.stem(excerpt, rng, drums=kind != "pitched")
            feats.append(excerpt)
            onsets.append(item["targets"][0][:, sl])
            vels.append(item["targets"][1][:, sl])
            masks.append(item["targets"][2][:, sl])
        else:
            pad = EXCERPT - total
            feats.append(np.pad(frames.astype(np.float32), ((0, 0), (0, pad)), constant_values=math.log(1e-4)))
            onsets.append(np.pad(item["targets"][0], ((0, 0), (0, pad))))
            vels.append(np.pad(item["targets"][1], ((0, 0), (0, pad))))
            masks.append(np.pad(item["targets"][2], ((0, 0), (0, pad))))
    return [torch.from_numpy(np.stack(a)) for a in (feats, onsets, vels, masks)]


def class_probabilities(net, frames):
    """Onset and velocity probabilities [2 * CLASSES, frames]."""
    with torch.no_grad():
        logits = net(torch.from_numpy(frames[None].astype(np.float32)))[0]
    return torch.sigmoid(logits).numpy()


def shifted(probabilities, shift):
    """Probabilities with their logits moved by shift."""
    p = np.clip(probabilities.astype(np.float64), 1e-7, 1 - 1e-7)
    return 1.0 / (1.0 + np.exp(-(np.log(p / (1 - p)) + shift)))


def calibrate(net, items):
    """Per class: the threshold with the best F-measure (30 ms) over the validation signals, and it. The
    onset rows are read as the program's decoder will see them (shifted so the threshold falls on its
    line), so its ghost-note rule for the snare applies at the candidate threshold's shift."""
    probs = [(class_probabilities(net, it["frames"]), it["hits"]) for it in items]
    grid = np.concatenate([np.arange(0.05, 0.95, 0.025), [0.95, 0.97, 0.98, 0.99]])
    chosen = []
    for c in range(network.CLASSES):
        key = network.CLASS_KEYS[c]
        best = (0.5, -1.0)
        for threshold in grid:
            tp = fp = fn = 0
            for p, hits in probs:
                ref = np.array(sorted(h[0] for h in hits if int(h[1]) == key))
                row = shifted(p[c], network.logit(PRIORS[c]) - network.logit(threshold))
                est = np.array(decode_class(row, c, PRIORS[c], p[network.CLASSES + c]))
                a, b, d = f_measure(ref, est)
                tp, fp, fn = tp + a, fp + b, fn + d
            f = 2 * tp / max(2 * tp + fp + fn, 1)
            if f > best[1] + 1e-9:
                best = (float(threshold), f)
        chosen.append(best)
    return chosen


def seconds_until(clock, now):
    """Seconds from now (a time.time()) to the next HH:MM, UTC."""
    hours, minutes = (int(v) for v in clock.split(":"))
    today = now - now % 86400
    target = today + hours * 3600 + minutes * 60
    return target - now if target >= now else target + 86400 - now


def main(argv):
    global EXCERPT
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("set")
    parser.add_argument("--out", required=True)
    parser.add_argument("--minutes", type=float, default=35.0)
    parser.add_argument("--deadline", default=None,
                        help="HH:MM (UTC): the training steps end by then even if --minutes is not over")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--threads", type=int, default=3)
    parser.add_argument("--batch", type=int, default=16)
    parser.add_argument("--lr", type=float, default=0.002)
    parser.add_argument("--features", default=None,
                        help="feature cache folder (default: <set>/drum-features, with --level-gate <set>/drum-features-gated)")
    parser.add_argument("--max-songs", type=int, default=1000)
    parser.add_argument("--extra-set", action="append", default=[],
                        help="another training set, read like the first (its feature cache: <features>-<set name>)")
    parser.add_argument("--init", default=None, help="start from these weights (a state dict this trainer saved, or an ONNX file it exported)")
    parser.add_argument("--augment", type=float, default=0.0,
                        help="share of the examples changed to sound like other kits and mixes (augment.py)")
    parser.add_argument("--kit-tuning", type=float, nargs=2, default=[-3.0, 3.0], metavar=("LOW", "HIGH"),
                        help="semitones a kit variant is tuned by, at least and at most (a deep snare sits near 130 Hz)")
    parser.add_argument("--class-weights", action="store_true", help="weigh the rare classes' hits more")
    parser.add_argument("--level-gate", action="store_true",
                        help="gate every signal as the drum transcription does before its loudness is normalised")
    parser.add_argument("--context", default="",
                        help="dilations of context layers after the local ones, e.g. 16,32,64 (none by default)")
    parser.add_argument("--excerpt", type=int, default=EXCERPT, help="frames per training excerpt (256: 3 s)")
    parser.add_argument("--weights-out", default=None, help="where the trained state dict goes (default /tmp/drum-network-<seed>.pt)")
    args = parser.parse_args(argv[1:])

    for folder in [args.set] + args.extra_set:
        reason = make_set.heldout_reason(folder)
        if reason is not None:
            print("refusing a held-out set (%s): the drum network never learns from what it is scored on" % reason,
                  file=sys.stderr)
            return 2

    EXCERPT = args.excerpt
    context = tuple(int(d) for d in args.context.split(",") if d.strip())
    torch.manual_seed(args.seed)
    torch.set_num_threads(args.threads)
    rng = np.random.default_rng(args.seed)
    cache = args.features or os.path.join(args.set, "drum-features-gated" if args.level_gate else "drum-features")
    sets = [(args.set, Features(cache, args.level_gate))] + [
        (folder, Features(cache + "-" + os.path.basename(os.path.normpath(folder)), args.level_gate))
        for folder in args.extra_set]

    pool = {"mix": [], "drums": [], "pitched": [], "negative": negatives(sets[0][1], rng, 200), "songs": {}}
    validation = []
    loaded = set()

    def rescan():
        for folder, features in sets:
            for name in song_names(folder)[:args.max_songs]:
                key = (os.path.basename(os.path.normpath(folder)), name)
                if key in loaded:
                    continue
                loaded.add(key)
                items = load_song(features, folder, name, rng)
                for it in items:
                    it["song"] = key
                if is_validation(name):
                    validation.extend(i for i in items if i["kind"] in ("mix", "drums"))
                    continue
                for it in items:
                    pool["mix" if it["kind"] == "mix" else "drums" if it["kind"] == "drums" else "pitched"].append(it)
                drums = [it for it in items if it["kind"] == "drums"]
                if drums:
                    pool["songs"][key] = {"drums": drums[0], "pitched": [it for it in items if it["kind"] in PITCHED]}

    rescan()
    # Front-end statistics, fixed in the network.
    augment.NORMAL_LEVEL = float(np.median([it["level"] for it in pool["mix"] + pool["drums"]]))
    augment.KIT_TUNING = tuple(args.kit_tuning)
    net = network.DrumNet(context=context)
    if args.init:
        state = network.state_from_onnx(args.init) if args.init.endswith(".onnx") else torch.load(args.init)
        missing, unexpected = net.load_state_dict(state, strict=False)
        if unexpected or any(not k.startswith("context.") for k in missing):
            print("%s does not fit this network (missing %s, unexpected %s)" % (args.init, missing, unexpected),
                  file=sys.stderr)
            return 2
        if missing:
            net.start_context_quietly()
    else:
        sample = np.concatenate([it["frames"] for it in pool["mix"][:100] + pool["drums"][:100]], axis=1).astype(np.float32)
        net.mean.copy_(torch.from_numpy(sample.mean(axis=1)).reshape(1, -1, 1))
        net.std.copy_(torch.from_numpy(sample.std(axis=1) + 1e-3).reshape(1, -1, 1))
    class_weights = torch.tensor(CLASS_WEIGHTS if args.class_weights else (1.0,) * network.CLASSES).reshape(1, -1, 1)
    optimiser = torch.optim.Adam(net.parameters(), lr=args.lr)

    started = time.time()
    budget = args.minutes * 60.0
    if args.deadline:
        budget = min(budget, max(seconds_until(args.deadline, started), 0.0))
        print("training for %.1f minutes" % (budget / 60), flush=True)
    step = 0
    history = []
    running = None
    while True:
        elapsed = time.time() - started
        if elapsed > budget:
            break
        if step and step % 150 == 0:
            before = len(loaded)
            rescan()
            if len(loaded) != before:
                print("songs: %d" % len(loaded), flush=True)
        fraction = elapsed / budget
        for group in optimiser.param_groups:
            group["lr"] = args.lr * (0.05 + 0.95 * 0.5 * (1 + math.cos(math.pi * fraction))) * min(1.0, (step + 1) / 100)
        net.train()
        feats, onset, velocity, mask = batch_of(pool, rng, args.batch, args.augment)
        logits = net(feats)
        on_logits, vel_logits = logits[:, :network.CLASSES], logits[:, network.CLASSES:]
        weight = 1.0 + 9.0 * class_weights * (onset >= 1.0).float()
        onset_loss = F.binary_cross_entropy_with_logits(on_logits, onset, weight=weight)
        vel_loss = (F.binary_cross_entropy_with_logits(vel_logits, velocity, reduction="none") * mask).sum() / mask.sum().clamp(min=1)
        loss = onset_loss + 0.1 * vel_loss
        optimiser.zero_grad()
        loss.backward()
        optimiser.step()
        value = float(loss)
        running = value if running is None else 0.98 * running + 0.02 * value
        step += 1
        if step % 50 == 0:
            print("step %d  %.1f min  loss %.4f" % (step, elapsed / 60, running), flush=True)
            history.append([step, round(elapsed / 60, 2), round(running, 5)])
        if step % 250 == 0:
            torch.save(net.state_dict(), (args.weights_out or "/tmp/drum-network-%d.pt" % args.seed) + ".part")

    net.eval()
    chosen = calibrate(net, validation)
    shift = [network.logit(PRIORS[c]) - network.logit(chosen[c][0]) for c in range(network.CLASSES)]
    for c in range(network.CLASSES):
        print("%-14s threshold %.3f  validation F %.3f" % (network.CLASS_NAMES[c], chosen[c][0], chosen[c][1]))
    network.export(net, shift, args.out)
    with open(args.out, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    config = {
        "network": "tools/train_drums/network.py",
        "set": os.path.basename(os.path.normpath(args.set)),
        "extra sets": [os.path.basename(os.path.normpath(f)) for f in args.extra_set],
        "init": os.path.basename(args.init) if args.init else None,
        "level gate": args.level_gate, "augment": args.augment, "kit tuning": list(args.kit_tuning), "class weights": list(CLASS_WEIGHTS) if args.class_weights else None,
        "songs": len(loaded), "validation songs": sum(1 for _, n in loaded if is_validation(n)),
        "examples": {k: len(v) for k, v in pool.items() if k != "songs"},
        "context dilations": list(context),
        "seed": args.seed, "threads": args.threads, "batch": args.batch, "lr": args.lr,
        "minutes": round(budget / 60, 2), "steps": step, "excerpt frames": EXCERPT,
        "weights": sum(p.numel() for p in net.parameters()),
        "losses": history,
        "thresholds": {network.CLASS_NAMES[c]: {"threshold": chosen[c][0], "validation F": round(chosen[c][1], 4),
                                                "logit shift": round(shift[c], 5)} for c in range(network.CLASSES)},
        "sha256": digest,
    }
    with open(os.path.splitext(args.out)[0] + ".json", "w") as f:
        json.dump(config, f, indent=1)
    torch.save(net.state_dict(), args.weights_out or "/tmp/drum-network-%d.pt" % args.seed)
    print("written %s (%s)" % (args.out, digest))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
