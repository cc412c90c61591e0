#!/usr/bin/python3
"""Writes a band song for the program tests, made by the song factory (drums, bass, a lead line,
piano and guitar over known chords and sections), as a FLAC file, and its labels beside it:

    band_song.py <out.flac>

The labels (beats, chords, sections, notes, drum hits) go to <out>.json. The same file comes out
every time: the seed and the sound font are fixed.
"""
import json
import os
import shutil
import sys
import tempfile
import types

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "songfactory"))
import render  # noqa: E402

SEED = 3000006  # pop, 4/4, a steady 145 BPM; drums, bass, lead, piano, guitar and more


def main(out):
    options = types.SimpleNamespace(min_seconds=25, max_seconds=35, sound_font="fluidr3", lossy=0.0)
    with tempfile.TemporaryDirectory(prefix="band-song-") as work:
        labels = render.render_song(SEED, options, work)
        shutil.copyfile(os.path.join(work, render.song_id(SEED) + ".flac"), out)
    with open(os.path.splitext(out)[0] + ".json", "w") as f:
        json.dump(labels, f)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
