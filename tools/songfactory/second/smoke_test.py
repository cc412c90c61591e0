#!/usr/bin/python3
"""Quick check of the second arranger: makes a short drumless song and a short 7/8 song as a held-out
set, checks their labels against the tempo map and the audio, makes one again to see that a seed
always gives the same files, and makes sure the check finds beats labelled 20 ms late and the
trainers' test finds the set held out.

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
    made, again = os.path.join(work, "made"), os.path.join(work, "again")
    for seed in seeds:
        make_heldout.main(["make_heldout.py", "--first", str(seed), "--count", "1", "--out", made] + SHORT)
    make_heldout.main(["make_heldout.py", "--first", str(seeds[0]), "--count", "1", "--out", again] + SHORT)

    for name in names:
        failures += ["%s: %s" % (name, p) for p in check_labels.check_song(made, name)]
    for suffix in (".flac", ".mid", ".json", ".beats", ".lab", ".sections.lab", ".keys.lab"):
        if not filecmp.cmp(os.path.join(made, names[0] + suffix), os.path.join(again, names[0] + suffix), shallow=False):
            failures.append("%s%s differs when made again from the same seed" % (names[0], suffix))
    if not heldout_reason(made):
        failures.append("the trainers would take the second family's set")

    path = os.path.join(made, names[1] + ".json")
    with open(path) as f:
        labels = json.load(f)
    labels["beats"] = [[t + 0.02, p] for t, p in labels["beats"]]
    with open(path, "w") as f:
        json.dump(labels, f)
    if not any("leave the tempo map" in p for p in check_labels.check_song(made, names[1])):
        failures.append("the check misses beats labelled 20 ms late")

    for failure in failures:
        print(failure)
    if not failures:
        print("two songs of the second arranger made, consistent and reproducible")
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
