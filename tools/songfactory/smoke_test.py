#!/usr/bin/env python3
"""Quick check of the song factory: makes two short songs (one through the lossy round trip),
checks their labels against the tempo map, the audio and the stems, and the stems against the
mix, and makes the first song again to see that a seed always gives the same files.

    smoke_test.py [work folder]
"""
import filecmp
import os
import shutil
import sys
import tempfile

import arrangement
import check
import render


def main(argv):
    work = argv[1] if len(argv) > 1 else tempfile.mkdtemp(prefix="songfactory-smoke-")
    shutil.rmtree(work, ignore_errors=True)
    first, second, again = (os.path.join(work, n) for n in ("first", "second", "again"))
    for folder in (first, second, again):
        os.makedirs(folder)

    short = dict(min_seconds=6.0, max_seconds=9.0)
    render.render_song(11, render.RenderOptions(**short), first)
    render.render_song(12, render.RenderOptions(lossy=1.0, **short), second)
    render.render_song(11, render.RenderOptions(**short), again)

    failures = []
    for folder, name in ((first, "song-0000011"), (second, "song-0000012")):
        failures += ["%s: %s" % (name, p) for p in check.check_song(folder, name)]
    for f in sorted(os.listdir(first)):
        if not filecmp.cmp(os.path.join(first, f), os.path.join(again, f), shallow=False):
            failures.append("%s differs when made again from the same seed" % f)
    expected = [".flac", ".mid", ".json", ".beats", ".lab", ".keys.lab", ".sections.lab", ".drums.hits",
                ".other.percussion"]
    expected += [".%s.flac" % g for g in arrangement.GROUPS]
    expected += [".%s.%s" % (g, kind) for g in arrangement.GROUPS[1:] for kind in ("notes", "velocities", "bends")]
    missing = [e for e in expected if not os.path.exists(os.path.join(first, "song-0000011" + e))]
    if missing:
        failures.append("the song is missing files: %s" % missing)

    for failure in failures:
        print(failure)
    if not failures:
        print("two songs made, consistent and reproducible")
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
