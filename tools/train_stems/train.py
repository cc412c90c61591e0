#!/usr/bin/python3
"""Trains the stem mask network on a cache made by prepare.py, through the program's own DSP (dsp.py).

    train.py <cache.npy> --stems 3|6 --out DIR [--seed N] [--threads N] [--steps N] [--deadline HH:MM]
             [--batch N] [--seconds S] [--lr X] [--validation-songs N]

Examples are excerpts of the training songs: half of them the song's own stems, half stems of
different songs put together, each stem with a random gain and the channels swapped at random; the mix
is the stems' sum. The network sees the program's features of the mix; its masks are applied to the
program's 2048-point spectrum of the mix and turned back into waveforms by the program's
resynthesis; the loss is the negative signal-to-distortion ratio of each stem that sounds in the
excerpt against its reference, with a floor of -30 dB of the mix's energy under both terms. The last songs of the cache are kept for validation: one
8-second program chunk of each, scored the same way, picks the best checkpoint (DIR/best.pt).

A 3-stem run learns four outputs (bass, drums, vocals, the rest; the file carries the first three and
the program makes the rest as the residual), a 6-stem run six (bass, drums, other, vocals, guitar,
piano, in the program's order). The run stops after --steps or at --deadline (UTC), whichever comes
first; DIR/config.json records the steps it made, and with that --steps, the seed and the thread count
the run repeats itself.
"""
import argparse
import datetime
import json
import math
import os
import sys
import time

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dsp  # noqa: E402
import export  # noqa: E402
import network  # noqa: E402

# Cache stems: bass, drums, vocals, piano, guitar, other.
LAYOUTS = {
    3: {"names": ["Bass", "Drums", "Vocals", "the rest"], "groups": [[0], [1], [2], [3, 4, 5]]},
    6: {"names": ["Bass", "Drums", "the rest", "Vocals", "Guitar", "Piano"], "groups": [[0], [1], [5], [2], [4], [3]]},
}
# The 4-stem file's stems from a 6-stem network's outputs (the rest = other + guitar + piano).
FOUR_FROM_SIX = [[0], [1], [3], [2, 4, 5]]
DELTA = 1e-7
SILENT_POWER = 1e-10


def sdr(reference, estimate):
    """[..., 2, L] -> [...] in dB, as the factory's scorer computes it."""
    num = (reference * reference).sum(dim=(-1, -2)) + DELTA
    den = ((reference - estimate) ** 2).sum(dim=(-1, -2)) + DELTA
    return 10 * torch.log10(num / den)


class Examples:
    def __init__(self, cache, lengths, songs, groups, seconds, rng):
        self.cache, self.lengths, self.songs, self.groups = cache, lengths, songs, groups
        self.length = int(round(seconds * 44100))
        self.rng = rng

    def _excerpt(self, song, stem):
        start = self.rng.integers(0, max(1, self.lengths[song] - self.length))
        return np.asarray(self.cache[song, stem, start:start + self.length], dtype=np.float32)

    def batch(self, size):
        out = np.zeros((size, len(self.groups), 2, self.length), dtype=np.float32)
        for b in range(size):
            own = self.rng.random() < 0.5
            song = self.rng.choice(self.songs)
            start = self.rng.integers(0, max(1, self.lengths[song] - self.length))
            for g, group in enumerate(self.groups):
                for stem in group:
                    if own:
                        audio = np.asarray(self.cache[song, stem, start:start + self.length], dtype=np.float32)
                    else:
                        audio = self._excerpt(self.rng.choice(self.songs), stem)
                    gain = 10 ** (self.rng.uniform(-6, 3) / 20) if not own else 10 ** (self.rng.uniform(-3, 3) / 20)
                    out[b, g, :, :len(audio)] += audio.T * gain
            if self.rng.random() < 0.5:
                out[b] = out[b, :, ::-1]
        return torch.from_numpy(out / 32768.0)


def validation_set(cache, lengths, songs, groups):
    chunks = []
    for song in songs:
        start = max(0, lengths[song] - dsp.CHUNK) // 2
        audio = np.zeros((len(groups), 2, dsp.CHUNK), dtype=np.float32)
        for g, group in enumerate(groups):
            for stem in group:
                part = np.asarray(cache[song, stem, start:start + dsp.CHUNK], dtype=np.float32)
                audio[g, :, :len(part)] += part.T
        chunks.append(torch.from_numpy(audio / 32768.0))
    return chunks


def separate(net, chunk_dsp, mix):
    """mix [B, 2, L] -> stems [B, K, 2, L] through features, masks and resynthesis."""
    masks = net.masks(chunk_dsp.features(mix)).to(torch.complex64)
    return chunk_dsp.synthesize(chunk_dsp.spectrum(mix), masks)


def merged(stems, groups):
    """[B, K, 2, L] -> [B, len(groups), 2, L], each group's stems summed."""
    return torch.stack([stems[:, g].sum(dim=1) for g in groups], dim=1)


def loss_of(stems, estimates, floor_share=1e-3, sounding=None):
    """The negative signal-to-distortion ratio of every stem that sounds in the excerpt (as the
    scorer leaves silent ones out), with a floor a thousandth (-30 dB) of the mix's energy under both
    of its terms, so that a stem that is barely there does not dominate the gradient. (Charging sound
    that leaks into silent stems as well taught the network to keep most stems silent.) The stems and
    estimates are [B, K, ...]: waveforms, or complex spectra (with `sounding` from the waveforms)."""
    def energy(x):
        return (x.abs() ** 2).flatten(2).sum(dim=-1)

    mix = stems.sum(dim=1, keepdim=True)
    floor = floor_share * energy(mix) + DELTA
    num = energy(stems) + floor
    den = energy(stems - estimates) + floor
    if sounding is None:
        sounding = energy(stems) / stems[0, 0].numel() >= SILENT_POWER
    return -(10 * torch.log10(num / den) * sounding).sum() / sounding.sum().clamp(min=1)


def spectral_step(net, step_dsp, stems):
    """The stems' spectra [B, K, 2, F, 1025] (the program's 2048-point transform), the masked mix's
    and which stems sound: the resynthesis is the least-squares inverse of that transform, so the
    error of the masked spectrum bounds the waveform's error and the costly resynthesis can stay out
    of the training step (validation still goes through it)."""
    b, k, c, length = stems.shape
    with torch.no_grad():
        mix = stems.sum(dim=1)
        features = step_dsp.features(mix)
        spectrum = step_dsp.spectrum(mix)
        references = step_dsp.spectrum(stems.reshape(b * k, c, length)).reshape(b, k, *spectrum.shape[1:])
        sounding = (stems * stems).mean(dim=(-1, -2)) >= SILENT_POWER
    estimates = net.masks(features) * spectrum.unsqueeze(1)
    return references, estimates, sounding


def validate(net, chunk_dsp, chunks, groups=None):
    """Mean SDR per stem over the chunks in which the stem sounds; with groups, of the grouped stems
    (a second array, the 4-stem layout of a 6-stem network)."""
    net.eval()
    layouts = [None] + ([groups] if groups else [])
    totals = [np.zeros(len(chunks[0]) if g is None else len(g)) for g in layouts]
    counts = [np.zeros_like(t) for t in totals]
    with torch.no_grad():
        for stems in chunks:
            estimates = separate(net, chunk_dsp, stems.sum(dim=0, keepdim=True))
            for i, g in enumerate(layouts):
                ref = stems if g is None else merged(stems.unsqueeze(0), g)[0]
                est = estimates[0] if g is None else merged(estimates, g)[0]
                for k in range(len(ref)):
                    if (ref[k] ** 2).mean() >= SILENT_POWER:
                        totals[i][k] += float(sdr(ref[k], est[k]))
                        counts[i][k] += 1
    net.train()
    means = [t / np.maximum(c, 1) for t, c in zip(totals, counts)]
    return means if groups else means[0]


def deadline_time(text):
    if not text:
        return None
    hour, minute = (int(v) for v in text.split(":"))
    now = datetime.datetime.now(datetime.timezone.utc)
    when = now.replace(hour=hour, minute=minute, second=0, microsecond=0)
    if when <= now:
        when += datetime.timedelta(days=1)
    return when.timestamp()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cache")
    parser.add_argument("--stems", type=int, choices=(3, 6), required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--steps", type=int, default=1000000)
    parser.add_argument("--deadline", help="UTC time HH:MM at which the run stops")
    parser.add_argument("--batch", type=int, default=4)
    parser.add_argument("--seconds", type=float, default=3.0)
    parser.add_argument("--lr", type=float, default=5e-4)
    parser.add_argument("--validation-songs", type=int, default=20)
    parser.add_argument("--validate-every", type=int, default=250)
    parser.add_argument("--floor", type=float, default=1e-3, help="the loss's floor, a share of the mix's energy")
    parser.add_argument("--clip", type=float, default=1.0, help="gradient norm limit")
    parser.add_argument("--mask-bands", action="store_true", help="masks from 192 bands rather than every bin")
    parser.add_argument("--local", action="store_true", help="add the per-bin convolutional path")
    parser.add_argument("--local-channels", type=int, default=network.LOCAL_CHANNELS,
                        help="the per-bin path's channels (a run started from a narrower one widens it)")
    parser.add_argument("--spectral-loss", action="store_true",
                        help="judge training steps on the masked spectra (validation stays on the waveforms)")
    parser.add_argument("--resume", help="a checkpoint (DIR/last.pt) to go on from, with its optimiser state")
    parser.add_argument("--init-from", help="a model file this trainer exported (a shipped one) to start from, "
                                            "with a fresh optimiser; the step count starts at 0")
    args = parser.parse_args(argv[1:])

    torch.set_num_threads(args.threads)
    torch.set_num_interop_threads(1)
    torch.manual_seed(args.seed)
    rng = np.random.default_rng(args.seed)
    os.makedirs(args.out, exist_ok=True)
    log = open(os.path.join(args.out, "train.log"), "a")

    def say(text):
        line = "%s %s" % (datetime.datetime.utcnow().strftime("%H:%M:%S"), text)
        print(line, flush=True)
        log.write(line + "\n")
        log.flush()

    with open(args.cache + ".json") as f:
        described = json.load(f)
    cache = np.load(args.cache, mmap_mode="r")
    lengths = described["lengths"]
    count = len(lengths)
    training = list(range(count - args.validation_songs))
    held = list(range(count - args.validation_songs, count))
    layout = LAYOUTS[args.stems]
    examples = Examples(cache, lengths, training, layout["groups"], args.seconds, rng)
    chunks = validation_set(cache, lengths, held, layout["groups"])

    net = network.StemMaskNetwork(len(layout["groups"]), args.mask_bands, args.local, args.local_channels)
    if args.init_from:
        started_from = export.state_from_file(args.init_from)
        if (started_from["outputs"], started_from["mask_bands"], started_from["local"]) != (
                len(layout["groups"]), args.mask_bands, args.local):
            parser.error("%s: a network of another shape (%d outputs, mask bands %s, local path %s)" % (
                args.init_from, started_from["outputs"], started_from["mask_bands"], started_from["local"]))
        network.widened(started_from["network"], net)
    optimiser = torch.optim.Adam(net.parameters(), lr=args.lr)
    four = FOUR_FROM_SIX if args.stems == 6 else None
    step = 0
    if args.resume:
        resumed = torch.load(args.resume)
        net.load_state_dict(resumed["network"])
        if "optimiser" in resumed:
            optimiser.load_state_dict(resumed["optimiser"])
            for group in optimiser.param_groups:
                group["lr"] = args.lr
        step = resumed["step"]
        if "rng" in resumed:
            rng.bit_generator.state = resumed["rng"]
    step_dsp = dsp.StemDsp(examples.length)
    chunk_dsp = dsp.StemDsp(dsp.CHUNK)
    stop_at = deadline_time(args.deadline)
    config = {"set": described["set"], "training_songs": len(training), "validation_songs": len(held),
              "stems": args.stems, "outputs": layout["names"], "seed": args.seed, "threads": args.threads,
              "batch": args.batch, "seconds": args.seconds, "mask_bands": args.mask_bands, "local": args.local,
              "local_channels": args.local_channels, "initialised_from": args.init_from,
              "spectral_loss": args.spectral_loss, "resumed_from": args.resume, "floor": args.floor, "clip": args.clip, "lr": args.lr, "validate_every": args.validate_every,
              "parameters": sum(p.numel() for p in net.parameters()), "history": []}
    say("training %d-stem network, %d weights, %d songs (%s), %d for validation"
        % (args.stems, config["parameters"], len(training), described["set"], len(held)))

    def validated(what):
        """Validates the network and logs its scores; returns them (and the 4-stem layout's, or None)."""
        scores = validate(net, chunk_dsp, chunks, four)
        scores, scores4 = scores if four else (scores, None)
        if four:
            say("validation %s, 4 stems: %s mean %.2f" % (what, " ".join(
                "%s %.2f" % kv for kv in zip(LAYOUTS[3]["names"], scores4)), float(np.mean(scores4))))
        say("validation %s: %s mean %.2f" % (what, " ".join(
            "%s %.2f" % kv for kv in zip(layout["names"], scores)), float(np.mean(scores))))
        return scores, scores4

    best = best4 = -math.inf
    if args.init_from:
        validated("of " + os.path.basename(args.init_from))
    running = []
    started = time.time()
    first_step = step
    while step < args.steps:
        if stop_at is not None and time.time() >= stop_at:
            say("deadline reached")
            break
        stems = examples.batch(args.batch)
        if args.spectral_loss:
            references, estimates, sounding = spectral_step(net, step_dsp, stems)
        else:
            references, estimates, sounding = stems, separate(net, step_dsp, stems.sum(dim=1)), None
        loss = loss_of(references, estimates, args.floor, sounding)
        if four:
            # The same network serves the 4-stem file: charge its merged "the rest" as well.
            rest = merged(stems, four[3:]) if sounding is not None else None
            loss = loss + 0.25 * loss_of(merged(references, four[3:]), merged(estimates, four[3:]), args.floor,
                                         None if rest is None else (rest * rest).mean(dim=(-1, -2)) >= SILENT_POWER)
        optimiser.zero_grad()
        loss.backward()
        torch.nn.utils.clip_grad_norm_(net.parameters(), args.clip)
        optimiser.step()
        step += 1
        running.append(float(loss))
        if step % 25 == 0:
            say("step %d loss %.3f (%.2f s/step)" % (step, np.mean(running), (time.time() - started) / (step - first_step)))
            running = []
        if step % args.validate_every == 0:
            scores, scores4 = validated("step %d" % step)
            mean = float(np.mean(scores))
            mean4 = float(np.mean(scores4)) if four else None
            config["history"].append({"step": step, "sdr": dict(zip(layout["names"], scores.tolist())), "mean": mean})
            state = {"network": net.state_dict(), "step": step, "outputs": len(layout["groups"]),
                     "mask_bands": args.mask_bands, "local": args.local, "local_channels": args.local_channels,
                     "sdr": scores.tolist()}
            torch.save(dict(state, optimiser=optimiser.state_dict(), rng=rng.bit_generator.state),
                       os.path.join(args.out, "last.pt"))
            if four:
                config["history"][-1]["sdr4"] = dict(zip(LAYOUTS[3]["names"], scores4.tolist()))
                config["history"][-1]["mean4"] = mean4
                if mean4 > best4:
                    best4 = mean4
                    config["best4_step"] = step
                    torch.save(state, os.path.join(args.out, "best4.pt"))
            if mean > best:
                best = mean
                config["best_step"] = step
                torch.save(state, os.path.join(args.out, "best.pt"))
            config["steps"] = step
            with open(os.path.join(args.out, "config.json"), "w") as f:
                json.dump(config, f, indent=1)
    config["steps"] = step
    with open(os.path.join(args.out, "config.json"), "w") as f:
        json.dump(config, f, indent=1)
    say("stopped after %d steps; best validation mean %.2f at step %s" % (step, best, config.get("best_step")))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
