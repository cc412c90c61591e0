#!/usr/bin/env python3
"""Quick check of the song factory: makes two short songs (one with stems, one through the lossy
round trip), checks their labels against the tempo map and the audio and the stems against the
mix, and makes the first song again to see that a seed always gives the same files.

    smoke_test.py [work folder]
"""
import filecmp
import os
import shutil
import sys
import tempfile

import check
import render


def main(argv):
    work = argv[1] if len(argv) > 1 else tempfile.mkdtemp(prefix="songfactory-smoke-")
    shutil.rmtree(work, ignore_errors=True)
    first, second, again = (os.path.join(work, n) for n in ("first", "second", "again"))
    for folder in (first, second, again):
        os.makedirs(folder)

    short = dict(min_seconds=6.0, max_seconds=9.0)
    render.render_song(11, render.RenderOptions(stems=True, **short), first)
    render.render_song(12, render.RenderOptions(lossy=1.0, **short), second)
    render.render_song(11, render.RenderOptions(stems=True, **short), again)

    failures = []
    for folder, name in ((first, "song-0000011"), (second, "song-0000012")):
        failures += ["%s: %s" % (name, p) for p in check.check_song(folder, name)]
    for f in sorted(os.listdir(first)):
        if not filecmp.cmp(os.path.join(first, f), os.path.join(again, f), shallow=False):
            failures.append("%s differs when made again from the same seed" % f)
    if len(os.listdir(first)) < 10:
        failures.append("the song with stems is missing files: %s" % sorted(os.listdir(first)))

    for failure in failures:
        print(failure)
    if not failures:
        print("two songs made, consistent and reproducible")
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
