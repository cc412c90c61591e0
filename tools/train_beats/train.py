#!/usr/bin/python3
"""Trains the beat network on song factory sets and exports it for the program.

    train.py <set folder>... --out resources/models/beat_activation.onnx [--steps 3000] [--seed 1]
             [--threads 4] [--batch 8] [--frames 1500] [--beat-free-share 0.2] [--click-share 0.1]
             [--framed-share 0.25] [--peak-weight 0] [--sharp-clicks] [--init FILE]
             [--stop-after STEP] [--delay 0] [--undelayed FILE] [--songs N | N1,N2,...]
             [--keep-checkpoints] [--teacher FILE --teacher-weight 1] [--tempo-spread 0]
             [--resample linear|nearest] [--beat-tail 0] [--song-lag 0] [--quiet-click-share 0]
             [--channels 24] [--colour 0]

Reads the network inputs made by prepare.py: the songs with their labels and the synthesised
examples (beat-free sound, click tracks, quiet click tracks, songs framed by beat-free sound). Every
step draws excerpts, each of an example of a kind with that kind's share and otherwise of a song,
augmented by gain, a small tempo change (the frames are resampled and the beat times scaled) and a
pitch shift of up to two bands; with --tempo-spread, that share of the songs' excerpts is resampled
instead to a tempo drawn evenly on a log scale over the tracker's 55 to 215 BPM (by at most 0.7 to
1.45 times the song's own), so that the network meets slow and fast songs as often as middling ones.
The tempo head learns the excerpt's tempo as resampled. The beat target of a beat at time t is the
frame one hop before round(t x fps), as the program adds one hop to every beat, widened to its
neighbours at half weight (with --sharp-clicks a click's target is its frame alone, its time being
exact); a click track without accents has no downbeat target. With --peak-weight, an excerpt without
beats is also judged by its strongest frame, which is what the beat tracker's threshold looks at.
--init starts from the weights of an earlier (undelayed) export, so a run can go on from another
with other settings. The run is reproducible from its seed (on one machine); it writes the ONNX
model (operator set 13) with its per-frame outputs delayed by --delay frames (delay.py), and its
training configuration beside it (<out>.json), at every checkpoint; with --keep-checkpoints each
checkpoint is also kept as <out>-<step>.onnx with its <out>-<step>.json, to be compared afterwards.
With --beat-tail W, the frames after each beat that the beat tracker counts as that beat at the
song's tempo (a sixteenth of the period, from the beat's frame on: six frames at 60 BPM, two at 200)
are targets of weight W, so that the network's beats last as long as the tracker weighs them at
their own tempo. --song-lag MS takes the songs' beats (alone or framed) that many milliseconds after
their labels, where the synthesiser's notes begin to sound; click tracks keep theirs. With
--teacher, a run that goes on from another network also learns that network's own beat and downbeat
activations on every excerpt (weighted by --teacher-weight beside the labels), so that what it
learns from new songs does not wipe out what it did well on music unlike them. --channels widens the
dilated convolutions; an --init network with fewer channels is grown into the wider one as the same
function, its new channels to be learnt. --colour passes that share of the excerpts through a random
smooth equaliser (a tilt of up to 3 dB per octave and two broad bumps of up to 6 dB on the bands'
magnitudes), so that the network does not learn the training sound font's timbres.
"""
import argparse
import glob
import json
import os
import shutil
import sys
import time

import numpy as np
import torch
from torch import nn

import examples
import network
from delay import delay_outputs
from prepare import read_network_input

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "songfactory"))
import equaliser  # noqa: E402
from make_set import heldout_reason  # noqa: E402
from render import spread_tempo  # noqa: E402

FPS = network.FRAMES_PER_SECOND


def tempo_of(labels):
    return float(np.median([t[1] for t in labels["tempo"]])) if labels["tempo"] else None


def load_item(path, labels, song_lag=0.0):
    """An example with its labels; the beats of a song (alone or framed) are taken song_lag seconds
    later, where its music sounds, and a click track's where its clicks are."""
    kind = labels.get("kind", "song")
    lag = song_lag if kind in ("song", "framed") else 0.0
    downbeats = labels["downbeats"]
    return {"name": os.path.basename(path)[:-5], "kind": kind, "frames": read_network_input(path),
            "beats": np.array([b[0] for b in labels["beats"]]) + lag,
            "downbeats": None if downbeats is None else np.array(downbeats) + lag, "bpm": tempo_of(labels)}


def load_songs(sets, holdout_every, counts=None, song_lag=0.0):
    """The songs of the sets (every holdout_every-th seed kept for validation; of each set only its
    first counts[i] songs in seed order when counts are given) and the synthesised examples of the
    first set by kind, the songs' beats song_lag seconds later than their labels."""
    songs, validation = [], []
    extras = {kind: [] for kind in examples.KINDS}
    extras_validation = {kind: [] for kind in examples.KINDS}
    for i, folder in enumerate(sets):
        paths = sorted(glob.glob(os.path.join(folder, "network-input", "song-*.lvni")))
        if counts is not None:
            paths = paths[:counts[min(i, len(counts) - 1)]]
        for path in paths:
            with open(os.path.join(folder, os.path.basename(path)[:-5] + ".json")) as f:
                labels = json.load(f)
            song = load_item(path, labels, song_lag)
            (validation if labels["seed"] % holdout_every == holdout_every - 1 else songs).append(song)
    for path in sorted(glob.glob(os.path.join(sets[0], "network-input", "examples", "*.lvni"))):
        with open(path[:-5] + ".json") as f:
            labels = json.load(f)
        held = labels["seed"] % holdout_every == holdout_every - 1
        (extras_validation if held else extras)[labels["kind"]].append(load_item(path, labels, song_lag))
    return songs, validation, extras, extras_validation


# The beat tracker counts the first sixteenth of every beat period as the beat: that many frames
# (one for each 16 of the period, rounded up) from the beat's own frame on.
TRACKER_BEAT_SHARE = 16


def targets(times, start, stretch, length, widen=True, tail=0.0):
    """Frame targets for the times of an excerpt that starts at frame `start` and is resampled by `stretch`;
    widened to the neighbouring frames at half weight unless the times are exact to the sample. With
    `tail`, the frames after each beat that the tracker counts as that beat at its tempo (a sixteenth
    of the period to the next beat) are targets of that weight, so that slow songs have long beats
    and fast ones short, as the tracker weighs them."""
    target = np.zeros(length, dtype=np.float32)
    positions = np.round((times * FPS - start) / stretch).astype(int) - 1
    if tail > 0 and len(times) > 1:
        periods = np.diff(times) * FPS / stretch
        periods = np.append(periods, periods[-1])
        for position, period in zip(positions, periods):
            p = np.arange(position + 1, position + int(np.ceil(period / TRACKER_BEAT_SHARE)))
            p = p[(p >= 0) & (p < length)]
            target[p] = np.maximum(target[p], tail)
    for offset, weight in ((-1, 0.5), (1, 0.5), (0, 1.0)) if widen else ((0, 1.0),):
        p = positions + offset
        p = p[(p >= 0) & (p < length)]
        target[p] = np.maximum(target[p], weight)
    return target


# Examples whose beats are clicks, exact to the sample.
CLICK_KINDS = ("clicks", "quiet-clicks")


def stretch_of(song, rng, augment, tempo_spread):
    """How much an excerpt's frames are resampled (above 1 the music plays faster): a small change,
    or with probability tempo_spread, for a song of known tempo (not a click track), the song
    factory's spread: a tempo drawn evenly on a log scale over the tracker's range (within 0.7 to
    1.45 times the song's own), so that slow and fast songs are as common as middling ones."""
    if not augment:
        return 1.0
    # Click tracks keep their small change: their targets are exact to the frame, which frames
    # resampled far from their rate would no longer be.
    if song["bpm"] and song.get("kind") not in CLICK_KINDS and rng.random() < tempo_spread:
        factor = spread_tempo(song["bpm"], rng)
        if factor is not None:
            return factor
    return rng.uniform(0.9, 1.1)


def excerpt(song, rng, length, augment, sharp_clicks=False, tempo_spread=0.0, nearest=False, beat_tail=0.0,
            colour=0.0):
    frames = song["frames"]
    stretch = stretch_of(song, rng, augment, tempo_spread)
    span = int(np.ceil(length * stretch)) + 2
    # The network meets the start and the end of a recording as they are (a sound that begins at the
    # first sample is no beat by itself), so excerpts often begin or end with the recording.
    edge = rng.random() if augment else 1.0
    if edge < 0.2:
        start = 0.0
    elif edge < 0.4:
        start = max(0.0, len(frames) - 1 - (length - 1) * stretch)
    else:
        start = int(rng.integers(0, max(1, len(frames) - span)))
    source = start + np.arange(length) * stretch
    if nearest:
        # Each frame taken whole: an onset stays a step from one frame to the next, on the frame
        # nearest its time, where blending two frames would show part of it a frame early.
        x = frames[np.clip(np.round(source).astype(int), 0, len(frames) - 1)].copy()
    else:
        base = np.clip(np.floor(source).astype(int), 0, len(frames) - 1)
        nxt = np.clip(base + 1, 0, len(frames) - 1)
        frac = (source - np.floor(source))[:, None].astype(np.float32)
        x = frames[base] * (1 - frac) + frames[nxt] * frac
    x[source > len(frames) - 1] = 0.0
    if augment:
        gain = 10 ** (rng.uniform(-10.0, 6.0) / 20)
        x = np.log10(1.0 + gain * (np.power(10.0, x) - 1.0))
        shift = int(rng.integers(-2, 3))
        if shift:
            x = np.roll(x, shift, axis=1)
            if shift > 0:
                x[:, :shift] = 0.0
            else:
                x[:, shift:] = 0.0
        if colour and rng.random() < colour:
            # The bands' magnitudes through a random smooth equaliser: another sound font's timbres.
            db = equaliser.random_curve_db(np.arange(x.shape[1]) / 12.0, rng)
            x = np.log10(1.0 + (np.power(10.0, x) - 1.0) * (10.0 ** (db / 20.0))[None, :])
    exact = sharp_clicks and song.get("kind") in CLICK_KINDS
    beats = targets(song["beats"], start, stretch, length, widen=not exact, tail=beat_tail)
    # A click track without accents says nothing about downbeats: its downbeat target is masked (-1).
    downbeats = (np.full(length, -1.0, dtype=np.float32) if song["downbeats"] is None
                 else targets(song["downbeats"], start, stretch, length))
    tempo = -1 if song["bpm"] is None else int(np.clip(round(song["bpm"] * stretch), 0, 299))
    return x.astype(np.float32), beats, downbeats, tempo


def batch(songs, extras, shares, rng, size, length, augment=True, sharp_clicks=False, tempo_spread=0.0,
          nearest=False, beat_tail=0.0, colour=0.0):
    """`size` excerpts: of a synthesised example of kind k with probability shares[k], else of a song."""
    kinds = [k for k in shares if extras.get(k)]
    items = []
    for _ in range(size):
        pool, draw = songs, rng.random()
        for kind in kinds:
            if draw < shares[kind]:
                pool = extras[kind]
                break
            draw -= shares[kind]
        items.append(excerpt(pool[int(rng.integers(len(pool)))], rng, length, augment, sharp_clicks, tempo_spread,
                             nearest, beat_tail, colour))
    x, b, d, t = zip(*items)
    return (torch.from_numpy(np.stack(x)), torch.from_numpy(np.stack(b)), torch.from_numpy(np.stack(d)),
            torch.tensor(t))


def loss_of(model, x, b, d, t, peak_weight=0.0, teacher=None, teacher_weight=0.0):
    beat_logits, downbeat_logits, tempo_logits = model.logits(x)
    bce = nn.functional.binary_cross_entropy_with_logits
    known = d >= 0
    loss = bce(beat_logits, b) + 0.5 * bce(downbeat_logits[known], d[known])
    if (t >= 0).any():
        loss = loss + 0.1 * nn.functional.cross_entropy(tempo_logits[t >= 0], t[t >= 0])
    # The beat tracker takes any frame above its threshold for music, so an excerpt without beats is
    # also judged by its strongest frame alone.
    quiet = b.amax(dim=1) == 0
    if peak_weight > 0 and quiet.any():
        peaks = beat_logits[quiet].amax(dim=1)
        loss = loss + peak_weight * bce(peaks, torch.zeros_like(peaks))
    if teacher is not None and teacher_weight > 0:
        with torch.no_grad():
            teacher_beats, teacher_downbeats, _ = teacher.logits(x)
        loss = loss + teacher_weight * (bce(beat_logits, torch.sigmoid(teacher_beats))
                                         + 0.5 * bce(downbeat_logits, torch.sigmoid(teacher_downbeats)))
    return loss


def load_weights(model, path):
    """Starts from the weights of an exported model (its ONNX initialisers carry the parameter names).

    A model with more channels than the exported one starts as the same function: the exported
    weights fill the first channels, the new channels are computed from everything with the model's
    own random weights, and nothing reads them yet (their weights into the old channels and the heads
    start at zero), so training grows them from where the exported network stands."""
    import onnx
    from onnx import numpy_helper
    weights = {i.name: numpy_helper.to_array(i) for i in onnx.load(path).graph.initializer}
    state = {}
    for name, own in model.state_dict().items():
        stored = torch.from_numpy(weights[name].copy())
        if stored.shape != own.shape:
            if stored.dim() != own.dim() or any(a > b for a, b in zip(stored.shape, own.shape)):
                raise ValueError("%s: %s does not fit in %s" % (name, tuple(stored.shape), tuple(own.shape)))
            grown = own.clone()
            if grown.dim() > 1:
                grown[:stored.shape[0], stored.shape[1]:] = 0.0  # old outputs ignore the new channels
            grown[tuple(slice(0, n) for n in stored.shape)] = stored
            stored = grown
        state[name] = stored
    model.load_state_dict(state)


def export(model, path, delay, undelayed=None):
    """Writes the model as ONNX (operator set 13) with its per-frame outputs delayed by `delay` frames;
    the undelayed export is kept at `undelayed` when given."""
    model.eval()
    dummy = torch.zeros(1, 1000, network.BANDS, 1)
    plain = undelayed or path + ".undelayed"
    torch.onnx.export(model, dummy, plain, opset_version=13, input_names=["input"],
                      output_names=["beats", "downbeats", "tempo"],
                      dynamic_axes={"input": {1: "frames"}, "beats": {1: "frames"}, "downbeats": {1: "frames"}})
    delay_outputs(plain, path, delay)
    if not undelayed:
        os.remove(plain)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("sets", nargs="+")
    parser.add_argument("--out", required=True)
    parser.add_argument("--steps", type=int, default=3000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--batch", type=int, default=8)
    parser.add_argument("--frames", type=int, default=1500)
    parser.add_argument("--lr", type=float, default=2e-3)
    parser.add_argument("--holdout-every", type=int, default=20)
    parser.add_argument("--checkpoint-every", type=int, default=250)
    parser.add_argument("--init", help="start from the weights of this exported (undelayed) model")
    parser.add_argument("--peak-weight", type=float, default=0.0,
                        help="weight of the strongest frame's loss in excerpts without beats")
    parser.add_argument("--sharp-clicks", action="store_true",
                        help="click tracks' beat targets on their frame alone (their times are exact to the sample)")
    parser.add_argument("--delay", type=int, default=0, help="frames by which the exported outputs are delayed")
    parser.add_argument("--stop-after", type=int, help="stop after this step (the schedule still spans --steps)")
    parser.add_argument("--songs", help="only the first N songs (in seed order) of each set, or N1,N2,... set by set")
    parser.add_argument("--undelayed", help="also keep the export without the delay here")
    parser.add_argument("--teacher", help="also learn this exported network's activations on every excerpt")
    parser.add_argument("--teacher-weight", type=float, default=1.0, help="weight of the teacher's activations")
    parser.add_argument("--keep-checkpoints", action="store_true",
                        help="also keep every checkpoint as <out>-<step>.onnx and .json")
    parser.add_argument("--beat-free-share", type=float, default=0.2, help="share of excerpts of beat-free sound")
    parser.add_argument("--click-share", type=float, default=0.1, help="share of excerpts of click tracks")
    parser.add_argument("--channels", type=int, default=24,
                        help="channels of the dilated convolutions (an --init network may have fewer)")
    parser.add_argument("--quiet-click-share", type=float, default=0.0,
                        help="share of excerpts of click tracks under louder chords or tones")
    parser.add_argument("--framed-share", type=float, default=0.25,
                        help="share of excerpts of songs framed by beat-free sound")
    parser.add_argument("--tempo-spread", type=float, default=0.0,
                        help="share of song excerpts resampled to a tempo drawn evenly over the tracker's range")
    parser.add_argument("--resample", choices=("linear", "nearest"), default="linear",
                        help="how resampled excerpts take the frames: blended between two, or the nearest whole")
    parser.add_argument("--beat-tail", type=float, default=0.0,
                        help="target of the frames after a beat that the tracker counts as the beat at its tempo")
    parser.add_argument("--colour", type=float, default=0.0,
                        help="share of excerpts whose bands pass through a random smooth equaliser")
    parser.add_argument("--song-lag", type=float, default=0.0,
                        help="milliseconds by which the songs' music sounds after their labelled beats")
    args = parser.parse_args(argv[1:])
    if args.steps < 1 or (args.stop_after is not None and args.stop_after < 1):
        parser.error("--steps and --stop-after count at least one step")
    for folder in args.sets:
        reason = heldout_reason(folder)
        if reason:
            parser.error("%s: held-out songs are for evaluation, never for training" % reason)

    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    rng = np.random.default_rng(args.seed)
    counts = [int(n) for n in args.songs.split(",")] if args.songs else None
    songs, validation, extras, extras_validation = load_songs(args.sets, args.holdout_every, counts,
                                                              args.song_lag / 1000.0)
    shares = {"beat-free": args.beat_free_share, "clicks": args.click_share, "framed": args.framed_share,
              "quiet-clicks": args.quiet_click_share}
    hours = sum(len(s["frames"]) for s in songs) / FPS / 3600
    print("%d training songs (%.1f h), %d validation songs, examples %s" %
          (len(songs), hours, len(validation), {k: len(v) for k, v in extras.items()}), flush=True)

    model = network.BeatNetwork(channels=args.channels)
    if args.init:
        load_weights(model, args.init)
    teacher = None
    if args.teacher:
        teacher = network.BeatNetwork()
        load_weights(teacher, args.teacher)
        teacher.eval()
    optimiser = torch.optim.Adam(model.parameters(), lr=args.lr)
    # The rate rises over the first 5 % of the steps and falls over the rest. The schedule divides by
    # the rise's length in steps less one, so a rise of about one step is made a step and a half.
    rise = 0.05 * args.steps
    if abs(rise - 1.0) < 0.5:
        rise = 1.5
    schedule = torch.optim.lr_scheduler.OneCycleLR(optimiser, max_lr=args.lr, total_steps=args.steps,
                                                   pct_start=rise / args.steps)
    valid_rng = np.random.default_rng(12345)
    valid = [batch(validation or songs, extras_validation, shares, valid_rng, args.batch, args.frames, augment=False,
                   beat_tail=args.beat_tail) for _ in range(4)]
    started = time.time()
    last = min(args.steps, args.stop_after or args.steps)
    for step in range(1, last + 1):
        model.train()
        x, b, d, t = batch(songs, extras, shares, rng, args.batch, args.frames, sharp_clicks=args.sharp_clicks,
                           tempo_spread=args.tempo_spread, nearest=args.resample == "nearest", beat_tail=args.beat_tail,
                           colour=args.colour)
        loss = loss_of(model, x, b, d, t, args.peak_weight, teacher, args.teacher_weight)
        optimiser.zero_grad()
        loss.backward()
        optimiser.step()
        schedule.step()
        if step % 50 == 0:
            print("step %d loss %.4f lr %.5f %.0f s" % (step, loss.item(), schedule.get_last_lr()[0],
                                                        time.time() - started), flush=True)
        if step % args.checkpoint_every == 0 or step == last:
            model.eval()
            with torch.no_grad():
                v = float(np.mean([loss_of(model, *vb, args.peak_weight).item() for vb in valid]))
            print("step %d validation loss %.4f" % (step, v), flush=True)
            export(model, args.out, args.delay, args.undelayed)
            config = {"data_sets": [os.path.basename(os.path.normpath(s)) for s in args.sets],
                      "training_songs": len(songs), "training_hours": round(hours, 2),
                      "validation_songs": len(validation), "examples": {k: len(v) for k, v in extras.items()},
                      "steps_done": step, "validation_loss": round(v, 5),
                      "network": model.config, "seconds": round(time.time() - started),
                      **{k: v for k, v in vars(args).items() if k not in ("sets", "out", "undelayed", "init", "teacher")},
                      "init": os.path.basename(args.init) if args.init else None,
                      "teacher": os.path.basename(args.teacher) if args.teacher else None}
            with open(os.path.splitext(args.out)[0] + ".json", "w") as f:
                json.dump(config, f, indent=1)
            if args.keep_checkpoints:
                kept = "%s-%d" % (os.path.splitext(args.out)[0], step)
                shutil.copyfile(args.out, kept + ".onnx")
                shutil.copyfile(os.path.splitext(args.out)[0] + ".json", kept + ".json")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
