#!/usr/bin/python3
"""Quick check of the second arranger: makes a short drumless song and a short 7/8 song as a held-out
set, checks their labels against the tempo map and the audio, makes one again to see that a seed
always gives the same files and once more with the other sound font to see that only the sound
changes, adds their stems (the same mix, groups that add up to it), and makes sure the check finds
beats labelled 20 ms late and the trainers' test finds the set held out.

    smoke_test.py [work folder]
"""
import filecmp
import json
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, HERE)

import arranger  # noqa: E402
import check_labels  # noqa: E402
import make_heldout  # noqa: E402
import numpy as np  # noqa: E402
import render  # noqa: E402
from make_set import heldout_reason  # noqa: E402

SHORT = ["--min-seconds", "8", "--max-seconds", "12", "--jobs", "2"]


def first_seed(wanted):
    return next(s for s in make_heldout.SEEDS if wanted(arranger.SecondSong(s, 8.0, 12.0)))


def main(argv):
    work = argv[1] if len(argv) > 1 else tempfile.mkdtemp(prefix="songfactory2-smoke-")
    shutil.rmtree(work, ignore_errors=True)
    failures = []
    seeds = [first_seed(lambda s: s.drumless), first_seed(lambda s: s.metre == "7/8")]
    names = [make_heldout.song_id(s) for s in seeds]
    made, again, other = (os.path.join(work, w) for w in ("made", "again", "other font"))
    for seed in seeds:
        make_heldout.main(["make_heldout.py", "--first", str(seed), "--count", "1", "--out", made] + SHORT)
    make_heldout.main(["make_heldout.py", "--first", str(seeds[0]), "--count", "1", "--out", again] + SHORT)
    other_font = next(f for f in make_heldout.SOUND_FONTS if f != make_heldout.DEFAULT_SOUND_FONT)
    make_heldout.main(["make_heldout.py", "--first", str(seeds[0]), "--count", "1", "--out", other,
                       "--sound-font", other_font] + SHORT)

    for name in names:
        failures += ["%s: %s" % (name, p) for p in check_labels.check_song(made, name)]
    for suffix in (".flac", ".mid", ".json", ".beats", ".lab", ".sections.lab", ".keys.lab"):
        if not filecmp.cmp(os.path.join(made, names[0] + suffix), os.path.join(again, names[0] + suffix), shallow=False):
            failures.append("%s%s differs when made again from the same seed" % (names[0], suffix))
    if not heldout_reason(made):
        failures.append("the trainers would take the second family's set")

    # The other font plays the same notes: the same MIDI file and labels, other sound.
    def same(suffix):
        return filecmp.cmp(os.path.join(made, names[0] + suffix), os.path.join(other, names[0] + suffix), shallow=False)

    for suffix in (".mid", ".beats", ".lab", ".sections.lab", ".keys.lab"):
        if not same(suffix):
            failures.append("%s%s differs with the other sound font" % (names[0], suffix))
    if same(".flac"):
        failures.append("%s sounds the same with the other sound font" % names[0])
    for folder, font in ((made, make_heldout.DEFAULT_SOUND_FONT), (other, other_font)):
        with open(os.path.join(folder, names[0] + ".json")) as f:
            song_font = json.load(f).pop("sound_font", None)
        with open(os.path.join(folder, "set.json")) as f:
            set_font = json.load(f).get("sound_font")
        if (song_font, set_font) != (font, font):
            failures.append("%s: the labels say %s and the set %s, not %s" % (folder, song_font, set_font, font))
    with open(os.path.join(made, names[0] + ".json")) as f, open(os.path.join(other, names[0] + ".json")) as g:
        labels, other_labels = json.load(f), json.load(g)
    labels.pop("sound_font")
    other_labels.pop("sound_font")
    if labels != other_labels:
        failures.append("%s.json differs with the other sound font in more than the font" % names[0])

    # Stems added to songs already made: the same mix, six groups that add up to it, none for a
    # drumless song's kit.
    mixes = {name: render.read_flac(os.path.join(made, name + ".flac")) for name in names}
    for seed in seeds:
        make_heldout.main(["make_heldout.py", "--first", str(seed), "--count", "1", "--out", made, "--stems"] + SHORT)
    for name in names:
        mix = render.read_flac(os.path.join(made, name + ".flac")).astype(float)
        if not np.array_equal(mix, mixes[name]):
            failures.append("%s: the mix changed when its stems were made" % name)
        stems = {g: render.read_flac(os.path.join(made, "%s.%s.flac" % (name, g))).astype(float)
                 for g in make_heldout.STEM_GROUPS}
        residual = 10 * np.log10((((mix - sum(stems.values())) ** 2).sum() + 1e-9) / (mix ** 2).sum())
        if residual > -35:
            failures.append("%s: the stems add up to the mix only within %.1f dB" % (name, residual))
    if np.any(render.read_flac(os.path.join(made, names[0] + ".drums.flac"))):
        failures.append("%s is drumless but its drum stem sounds" % names[0])

    path = os.path.join(made, names[1] + ".json")
    with open(path) as f:
        labels = json.load(f)
    if not labels["drum_hits"]:
        failures.append("%s has drums but no drum-kit hits labelled" % names[1])
    labels["beats"] = [[t + 0.02, p] for t, p in labels["beats"]]
    labels["drum_hits"] = [[h[0] + 0.01] + h[1:] for h in labels["drum_hits"]]
    with open(path, "w") as f:
        json.dump(labels, f)
    problems = check_labels.check_song(made, names[1])
    if not any("leave the tempo map" in p for p in problems):
        failures.append("the check misses beats labelled 20 ms late")
    if not any("kit notes" in p for p in problems):
        failures.append("the check misses drum hits labelled 10 ms late")

    for failure in failures:
        print(failure)
    if not failures:
        print("two songs of the second arranger made, consistent and reproducible")
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
