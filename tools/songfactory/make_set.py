#!/usr/bin/python3
"""Makes a song factory data set: generated songs rendered to FLAC with their labels.

    make_set.py train                    # seeds 0..999, FluidR3 sound font, 20 % lossy
    make_set.py heldout                  # seeds 1000000..1000199, TimGM6mb sound font
    make_set.py both                     # the training set, then the held-out set
    make_set.py custom --first 5000 --count 10 [--sound-font timgm6mb] [--lossy 0.3]
                       [--min-seconds 35] [--max-seconds 85] [--metres 7/8,5/4]
    common options: --jobs N (default: all cores), --cache DIR, --out DIR, --mix-only, --tempo-spread,
                    --offbeat, --lone, --waltz-comp, --feels

--metres keeps only the seeds (from --first on) whose songs are in one of those metres, until
--count such songs are found: a set that adds more of the rarer metres. --mix-only renders the
mix alone, without stems (a sixth of the work; enough for the beat network). --tempo-spread plays
every song at a tempo drawn evenly on a log scale over the beat tracker's 55 to 215 BPM (at most
0.7 to 1.45 times its own, the same for a seed every time): the whole tempo map is scaled, so the
notes and every label move with the music, and slow and fast songs are as common as middling ones.
--offbeat makes a set of off-beat playing: its songs in two and four (not compound metres) have
their chords chopped loud on the off-beats (straight, swung or doubled a sixteenth later), by the
band or by one instrument over its own bass on the strong beats; more of them play without drums
and half the bands have a bass syncopated in sixteenths.
--lone has seven songs in ten played by one instrument over its own bass: a piano, a guitar, or
strings or an organ playing the piano's part.
--waltz-comp has its songs in 3/4 played oom-pah-pah: the bass on one and short chords on two and
three by the piano and the guitar, a third more of them without drums.
--feels plays every 4/4 song of the styles with drum feels (pop, rock, ballad, funk, folk) in half
time at 120 to 200 BPM or in double time at 55 to 90 BPM, with drums unless one instrument plays
it: the feel is heard at half or twice the labelled beat's tempo, which stays the song's own.

A set is named by its seed range, sound font and options (for example
"songs-0-999_fluidr3_lossy0.2_v2") and lives in the cache folder ($LYREVALE_DATA, else
~/.cache/lyrevale/songfactory). Every song comes with its six stems and their labels. The same seed always gives the same files; a song whose labels
exist already is kept, so an interrupted run continues where it stopped.
"""
import argparse
import json
import multiprocessing
import os
import sys
import time

import arrangement
import render

PRESETS = {
    # Training and held-out seeds never overlap, and the held-out set uses a sound font that
    # training never hears.
    "train": dict(first=0, count=1000, sound_font="fluidr3", lossy=0.2),
    "heldout": dict(first=1000000, count=200, sound_font="timgm6mb", lossy=0.0),
}
# Seeds and sound fonts training never sees: this factory's held-out seeds (1000000..) and those of
# the second, independent arranger (tools/songfactory/second, 2000000..), and their sound fonts.
HELDOUT_SEEDS = range(1000000, 3000000)
# csound's General MIDI bank plays many of TimGM6mb's own samples (its drum kit, basses, guitars and
# leads sound the same), so it is held out with it: a network that learnt from it would have heard
# the held-out sound font.
HELDOUT_FONTS = ("timgm6mb", "musescore", "csound")


def is_heldout_font(sound_font):
    """Whether a set's sound font (a font name, or "<font>+<drum kit>") is one training never hears."""
    return str(sound_font).partition("+")[0] in HELDOUT_FONTS


def heldout_reason(folder):
    """Why the set in the folder is held out from training, or None: its set.json marks it held out
    or names a held-out sound font, or one of its songs has a held-out seed. Every trainer asks."""
    manifest = {}
    path = os.path.join(folder, "set.json")
    if os.path.exists(path):
        with open(path) as f:
            manifest = json.load(f)
    if manifest.get("heldout"):
        return "%s is a held-out set (its set.json says so)" % folder
    if is_heldout_font(manifest.get("sound_font")):
        return "%s is rendered with the held-out sound font %s" % (folder, manifest["sound_font"])
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else ():
        if name.startswith("song-") and name.endswith(".json") and name[5:-5].isdigit():
            if int(name[5:-5]) in HELDOUT_SEEDS:
                return "%s holds %s, a held-out seed" % (folder, name[:-5])
    return None


def default_cache():
    return os.environ.get("LYREVALE_DATA") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "lyrevale", "songfactory")


def set_name(first, count, options, metres=None, last=None, part=None):
    last = first + count - 1 if last is None else last
    only = "_metres-%s" % "+".join(m.replace("/", "-") for m in metres) if metres else ""
    only += "_with-%s" % part if part else ""
    return "songs-%d-%d%s_%s" % (first, last, only, options.describe())


def seeds_in_metres(first, count, metres, part=None, options=None):
    """The first `count` seeds from `first` on whose songs are in one of the metres (any metre when
    none are named) and, when a part is named, play it (songs of the options' lengths)."""
    seeds, seed = [], first
    while len(seeds) < count:
        if seed in HELDOUT_SEEDS:
            raise ValueError("no %d such songs before the held-out seeds" % count)
        if ((not metres or arrangement.style_and_metre(seed)[1] in metres)
                and (not part or arrangement.Song(seed, options.min_seconds, options.max_seconds).notes[part])):
            seeds.append(seed)
        seed += 1
    return seeds


def _render_one(job):
    seed, options, folder = job
    if os.path.exists(os.path.join(folder, render.song_id(seed) + ".json")):
        return seed, None
    labels = render.render_song(seed, options, folder)
    return seed, labels["duration"]


def write_manifest(folder, manifest):
    with open(os.path.join(folder, "set.json.part"), "w") as f:
        json.dump(manifest, f, indent=1)
    os.replace(os.path.join(folder, "set.json.part"), os.path.join(folder, "set.json"))


def make_set(first, count, options, folder, jobs, seeds=None):
    os.makedirs(folder, exist_ok=True)
    seeds = range(first, first + count) if seeds is None else list(seeds)
    last = seeds[-1] + 1
    # The manifest is there from the start (a half-made held-out set is marked held out too) and says
    # when the set is complete.
    manifest = {"name": os.path.basename(folder), "first_seed": first, "count": count,
                "sound_font": options.sound_font, "stems": [] if options.mix_only else list(render.arrangement.GROUPS),
                "lossy": options.lossy,
                "format": render.FORMAT_VERSION,
                "heldout": is_heldout_font(options.sound_font) or (
                    seeds[0] < HELDOUT_SEEDS.stop and HELDOUT_SEEDS.start < last),
                "min_seconds": options.min_seconds, "max_seconds": options.max_seconds,
                "complete": False, "songs": [render.song_id(s) for s in seeds]}
    write_manifest(folder, manifest)
    started = time.time()
    tasks = [(seed, options, folder) for seed in seeds]
    done = 0
    seconds = 0.0
    with multiprocessing.Pool(jobs) as pool:
        for seed, duration in pool.imap_unordered(_render_one, tasks):
            done += 1
            seconds += duration or 0.0
            if done % 10 == 0 or done == count:
                print("%d/%d songs, %.1f min of new audio, %.0f s" % (done, count, seconds / 60, time.time() - started),
                      flush=True)
    manifest["complete"] = True
    write_manifest(folder, manifest)
    return folder


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("preset", choices=("train", "heldout", "both", "custom"))
    parser.add_argument("--first", type=int)
    parser.add_argument("--count", type=int)
    parser.add_argument("--sound-font", choices=render.sound_font_names(),
                        help="a General MIDI font, or one with a drum kit for its acoustic kits (font+kit)")
    parser.add_argument("--lossy", type=float)
    parser.add_argument("--min-seconds", type=float, default=35.0)
    parser.add_argument("--max-seconds", type=float, default=85.0)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--cache", default=default_cache())
    parser.add_argument("--out", help="the set's folder (default: its name in the cache folder)")
    parser.add_argument("--metres", help="only songs in these metres (comma-separated, e.g. 7/8,5/4)")
    parser.add_argument("--mix-only", action="store_true", help="render the mix alone, without stems")
    parser.add_argument("--with-part", choices=arrangement.GROUPS,
                        help="only songs that play this part")
    parser.add_argument("--tempo-spread", action="store_true",
                        help="play every song at a tempo drawn evenly over the beat tracker's range")
    parser.add_argument("--offbeat", action="store_true",
                        help="songs with chords chopped on the off-beats and syncopated basses")
    parser.add_argument("--lone", action="store_true",
                        help="most songs by one instrument alone: piano, guitar, strings or organ")
    parser.add_argument("--waltz-comp", action="store_true",
                        help="songs in 3/4 played oom-pah-pah: chords on two and three")
    parser.add_argument("--feels", action="store_true",
                        help="4/4 songs in half time, fast, or double time, slow")
    args = parser.parse_args(argv[1:])

    if args.preset == "both":
        if any(getattr(args, key) is not None for key in ("first", "count", "sound_font", "lossy")) or args.out:
            parser.error("both sets take their presets; only --cache, --jobs and the song lengths apply")
        for preset in ("train", "heldout"):
            make_preset(parser, args, preset)
        return 0
    make_preset(parser, args, args.preset)
    return 0


def make_preset(parser, args, preset):
    settings = dict(PRESETS.get(preset, dict(first=None, count=None, sound_font="fluidr3", lossy=0.0)))
    if args.preset == preset:
        for key in ("first", "count", "sound_font", "lossy"):
            if getattr(args, key) is not None:
                settings[key] = getattr(args, key)
    if settings["first"] is None or settings["count"] is None or settings["count"] < 1:
        parser.error("a custom set needs --first and --count")
    seeds = range(settings["first"], settings["first"] + settings["count"])
    if preset == "train" and seeds.start < HELDOUT_SEEDS.stop and HELDOUT_SEEDS.start < seeds.stop:
        parser.error("training seeds may not reach the held-out seeds %d.." % HELDOUT_SEEDS.start)
    if preset == "train" and is_heldout_font(settings["sound_font"]):
        parser.error("the held-out sound font is not for training")

    if render.font_and_kit(settings["sound_font"])[1] in render.KIT_NAMES and args.mix_only:
        parser.error("a drum kit is rendered into the drum stem; it needs the stems (no --mix-only)")
    options = render.RenderOptions(settings["sound_font"], settings["lossy"], args.min_seconds, args.max_seconds,
                                   args.mix_only, args.tempo_spread, args.offbeat, args.lone,
                                   args.waltz_comp, args.feels)
    metres = [m for m in (args.metres or "").split(",") if m]
    unknown = [m for m in metres if m not in arrangement.METRES]
    if unknown:
        parser.error("unknown metre %s (%s)" % (unknown[0], ", ".join(arrangement.METRES)))
    chosen = (seeds_in_metres(settings["first"], settings["count"], metres, args.with_part, options)
              if metres or args.with_part else seeds)
    if preset == "train" and chosen[-1] >= HELDOUT_SEEDS.start:
        parser.error("training seeds may not reach the held-out seeds %d.." % HELDOUT_SEEDS.start)
    folder = args.out or os.path.join(args.cache, set_name(settings["first"], settings["count"], options,
                                                           metres, chosen[-1], args.with_part))
    make_set(settings["first"], settings["count"], options, folder, args.jobs, chosen)
    print(folder)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
