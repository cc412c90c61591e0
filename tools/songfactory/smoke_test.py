#!/usr/bin/python3
"""Quick check of the song factory: makes two short songs (one through the lossy round trip),
checks their labels against the tempo map, the audio and the stems, and the stems against the
mix, and makes the first song again to see that a seed always gives the same files.

    smoke_test.py [work folder]
"""
import filecmp
import json
import os
import shutil
import sys
import tempfile

import arrangement
import check
import render


def tampering_is_found(folder, tampered):
    """The check finds a stem that no longer sums to the mix, notes labelled a tone off and drum hits
    labelled 40 ms late."""
    name = "song-0000011"
    failures = []

    def tamper(change, expected):
        shutil.rmtree(tampered, ignore_errors=True)
        shutil.copytree(folder, tampered)
        with open(os.path.join(tampered, name + ".json")) as f:
            labels = json.load(f)
        change(labels)
        with open(os.path.join(tampered, name + ".json"), "w") as f:
            json.dump(labels, f)
        problems = check.check_song(tampered, name)
        if not any(expected in p for p in problems):
            failures.append("the check misses %s: %s" % (expected, problems))

    def louder_sample(labels):
        path = os.path.join(tampered, name + ".bass.flac")
        stem = render.read_flac(path)
        stem[len(stem) // 2] += 3
        render.write_flac(path, stem)

    def transposed(labels):
        pitched = max(arrangement.GROUPS[1:], key=lambda g: len(labels["notes"][g]))
        labels["notes"][pitched] = [[a, b, p + 2, v] for a, b, p, v in labels["notes"][pitched]]

    def late_hits(labels):
        labels["drum_hits"] = [[t + 0.04] + rest for t, *rest in labels["drum_hits"]]

    tamper(louder_sample, "do not sum to the mix")
    tamper(transposed, "pitches follow its notes transposed")
    tamper(late_hits, "drum hits lie")
    shutil.rmtree(tampered, ignore_errors=True)
    return failures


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

    failures += tampering_is_found(first, os.path.join(work, "tampered"))

    for failure in failures:
        print(failure)
    if not failures:
        print("two songs made, consistent and reproducible")
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
