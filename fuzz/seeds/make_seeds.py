#!/usr/bin/env python3
"""Writes small, valid seed files for the fuzz targets of the analysis readers and the audio readers
into fuzz/seeds/<target>/.

Each seed is one well-formed file of the layout its reader expects (little-endian, no padding), kept
small so that mutations reach every field quickly. The audio seeds are a few milliseconds of a tone,
encoded by ffmpeg and flac (set-up dependencies) without metadata, each behind the line that names its
extension. The files are checked in; run this again after a layout changes: fuzz/seeds/make_seeds.py
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

ROOT = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(ROOT, "..", "..", "tools"))
from make_chord_models import record as gmm_record  # noqa: E402  (the "GMM" record's layout)


def save(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("ascii"))


def tag(name, version):
    return name.encode("ascii") + struct.pack("<H", version)


def block(element_type, rows, cols, fmt, values):
    return struct.pack("<Biii", element_type, rows, cols, cols) + struct.pack("<%d%s" % (len(values), fmt), *values)


def chord_models():
    mixture = gmm_record("maj", [0.25, 0.75], [([0.1, 0.9, 0.2], [0.01, 0.02, 0.03]), ([0.5, 0.4, 0.3], [0.1, 0.1, 0.1])])
    models = b"GMM Models\0" + struct.pack("<hh", 1, 1) + mixture
    header = bytearray(192)
    struct.pack_into("<i", header, 80, 1)  # numSubBands: one model set
    save("chord_models", "v2.bin", b"ChordModels\0" + struct.pack("<hh", 2, 192) + bytes(header) + models)
    save("chord_models", "v1.bin", b"ChordModels\0" + struct.pack("<hh", 1, 1) + models)
    save("chord_models", "block.bin", models)
    save("chord_models", "record.bin", mixture)
    save("chord_models", "models0.gmmtext",
         "gmm text\nmodels\n2\nband0:maj\n1\n1\n3\n1\n0.1\n0.9\n0.2\n0.01\n0.02\n0.03\n"
         "min\n1\n1\n2\n1\n0.5\n0.5\n0.1\n0.1\n")


def score_matrix():
    save("score_matrix", "scores.scoremat", tag("blok", 1) + block(51, 2, 3, "d", [0.1, 0.2, 0.7, 0.5, 0.25, 0.25]))
    save("score_matrix", "transition.scoremat", tag("blok", 1) + block(51, 2, 2, "d", [0.9, 0.1, 0.2, 0.8]))


def feature_files():
    spectrum = block(50, 2, 2, "f", [0.0, 1.0, 0.5, 0.25])
    save("feature_files", "spectrum.pspc", tag("pspc", 1) + struct.pack("<fffi", 0.0116, 27.5, 0.0, 3) + spectrum)
    save("feature_files", "chroma.pspc", tag("pspc", 1) + struct.pack("<f", 0.0116) + spectrum)
    save("feature_files", "beats.bchr", tag("bchr", 1) + struct.pack("<Bi", 51, 2) + struct.pack("<2d", 0.0, 0.5) + spectrum)
    event = struct.pack("<iiifI", 10, 20, 60, 0.8, 2) + bytes([3, 253])
    save("feature_files", "notes.noet", tag("noet", 2) + struct.pack("<Bi", 57, 1) + event)
    save("feature_files", "body.blok", spectrum)
    save("feature_files", "table.csv", "a,b,c\n1,2.5,-3\n4,5e2\n")
    save("feature_files", "table.tsv", "1\t2\r\n3\t4\r\n")
    save("feature_files", "numbers.txt", "0.5\n1e3 rest\n\n-2\n")
    save("feature_files", "chords.lab", "0.000 1.500 C:maj\n1.500 3.000 A:min7/b3\r\n3.000 4.000 N\n")


def note_caches():
    spectrum = b"SPECBYTES\0" + struct.pack("<ii", 2, 3) + bytes([0, 128, 255, 1, 2, 3])
    save("note_caches", "v2.pitches", tag("pspc", 2) + spectrum)
    save("note_caches", "v1.pitches", tag("pspc", 1) + block(50, 1, 2, "f", [0.5, 1.0]))
    save("note_caches", "bytes.pitches", spectrum)
    note = struct.pack("<ffBff", 0.5, 1.0, 60, 0.8, 0.9)
    notes = b"9" + struct.pack("<q", 1) + note
    hidden = b"9" + struct.pack("<q", 0)
    save("note_caches", "v3.notes", tag("anot", 3) + b"\1:" + notes + hidden + struct.pack("<f", 0.1))
    save("note_caches", "v2.notes", tag("anot", 2) + b":" + notes + hidden + struct.pack("<f", 0.1) + b"\0")
    save("note_caches", "v1.notes", tag("anot", 1) + b":" + notes)
    save("note_caches", "list.notes", notes)


def chord_params():
    import json
    features = {
        "adjustTuning": True, "useBPConstQ": False, "useDnnConstQ": 0, "cq_minFreq": "C1", "cq_maxFreq": "C8",
        "cq_nhop": 1024, "cq_bpo": 60, "cq_gamma": 1000, "applyGaussianFilterChroma": True, "hppssAlgo": 0.5,
        "subMeanStdDevFromBG": False, "subtractBG": False, "numOutsideBinsToIgnore": 1,
        "subtractBgMinThreshold": 0.0001, "chromaNormalize": "L2", "numSubBands": 2,
        "bandScoreWeights": [0.8, 1.0, 1.2], "beatsync": False, "beatsyncUseAverage": True,
        "beatsyncDoubleBpmIfLessThan": 90, "beatsync_neighborhood": 0.7, "useBassBand": False,
        "verbose": False, "showPlots": False, "writeFeatures": False, "featureOutputDirectory": "",
    }
    classifier = {
        "useHmm": True, "uniFormTransitionDiagonal": 0.96, "transitionMatrixFilename": "", "normalizeScores": "minmax",
        "verbose": "no", "writeLabFiles": False, "writeResultFiles": False, "resultsOutputDirectory": "",
        "labFileDirectory": "", "m_gmm_models_filename": "", "analyzeBassRootWithChord": False,
    }
    config = {
        "trainAudioList": "train.txt", "evalAudioList": "eval.txt", "startFromScratch": 1, "baseResultsDir": "out",
        "featuresName": "f", "classifierName": "c", "dataSetName": "d", "fixedFeaturesDir": "", "tidyChords": False,
        "baseAudioPath": "", "gmmTraining": {"pretrain_chords": "", "num_gmm_components": 8},
        "classifier": classifier, "features": features,
    }
    save("chord_params", "config.json", "// a training run\n" + json.dumps(config, indent=4) + "\n")


def training():
    save("training", "labelled.sparse", "3 0:0.5 7:2.0 \n0 1:1\n\n1:0.25 2:0.5\n")
    save("training", "real.sparse", "0.5 0:1e-3 11:-4\n")
    save("training", "model.gmm", "2\n0.4 0.6\n3 1\n0.1 0.2 0.3\n1 1 1\n3 1\n0.5 0.5 0.5\n0.2 0.3 0.4\n")


def theme():
    # A built-in theme as shipped, and the tolerated variants: another root case, colours in any
    # order, missing and unknown elements, a colour with a leading hash.
    with open(os.path.join(ROOT, "..", "..", "resources", "themes", "Prism.theme"), "rb") as f:
        save("theme", "Prism.theme", f.read())
    save("theme", "partial.theme",
         '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<colortheme UiFontName="Roboto; 13.0">\r\n'
         '  <COLOR name="Playhead" color="#80ff0000"/>\r\n  <COLOR name="Surface 0" color="ff222222"/>\r\n'
         '  <COLOR name="Unknown" color="ff00ff00"/>\r\n  <OTHER name="Surface 1"/>\r\n</colortheme>\r\n')


def audio():
    # 20 ms of a 440 Hz tone at 8 kHz, mono and stereo: long enough for one frame of each codec.
    rate = 8000
    tone = [int(12000 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(rate // 50)]
    encodings = [
        ("wav", ["-c:a", "pcm_s16le", "-f", "wav"]),
        ("bwf", ["-c:a", "pcm_u8", "-f", "wav"]),
        ("aiff", ["-c:a", "pcm_s16be", "-f", "aiff"]),
        ("aif", ["-c:a", "pcm_s24be", "-f", "aiff"]),
        ("ogg", ["-c:a", "libvorbis", "-q:a", "0", "-f", "ogg"]),
        ("mogg", ["-c:a", "libvorbis", "-q:a", "0", "-f", "ogg"]),
        ("mp3", ["-c:a", "libmp3lame", "-b:a", "32k", "-f", "mp3"]),
        ("m4a", ["-c:a", "aac", "-b:a", "32k", "-f", "ipod"]),
        ("wma", ["-c:a", "wmav2", "-b:a", "32k", "-f", "asf"]),
    ]
    with tempfile.TemporaryDirectory() as scratch:
        for channels in (1, 2):
            source = os.path.join(scratch, "tone%d.wav" % channels)
            with wave.open(source, "wb") as w:
                w.setnchannels(channels)
                w.setsampwidth(2)
                w.setframerate(rate)
                w.writeframes(b"".join(struct.pack("<h", v) * channels for v in tone))
            for extension, options in encodings:
                target = os.path.join(scratch, "encoded")
                subprocess.run(["ffmpeg", "-nostdin", "-y", "-v", "error", "-i", source, "-map_metadata", "-1",
                                "-fflags", "+bitexact", "-flags:a", "+bitexact"] + options + [target], check=True)
                with open(target, "rb") as f:
                    encoded = f.read()
                save("audio", "%s-%dch.bin" % (extension, channels), extension.encode("ascii") + b"\n" + encoded)
            # The flac tool, unlike ffmpeg's muxer, can leave out the padding and the seek table.
            target = os.path.join(scratch, "encoded.flac")
            subprocess.run(["flac", "--silent", "--force", "--no-padding", "--no-seektable", "-o", target, source],
                           check=True)
            with open(target, "rb") as f:
                save("audio", "flac-%dch.bin" % channels, b"flac\n" + f.read())


def png(width, height, rgb):
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def tag_reader():
    # A short tone with text tags and a small cover, in the containers whose pictures are read.
    rate = 8000
    tone = [int(12000 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(rate // 50)]
    tags = ["-metadata", "title=Song", "-metadata", "artist=Band", "-metadata", "album=Album",
            "-metadata", "date=1999", "-metadata", "composer=Writer"]
    encodings = [
        ("mp3", ["-c:a", "libmp3lame", "-b:a", "32k", "-id3v2_version", "3", "-f", "mp3"]),
        ("flac", ["-c:a", "flac", "-f", "flac"]),
        ("m4a", ["-c:a", "aac", "-b:a", "32k", "-f", "mp4"]),
    ]
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "tone.wav")
        with wave.open(source, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(rate)
            w.writeframes(b"".join(struct.pack("<h", v) for v in tone))
        cover = os.path.join(scratch, "cover.png")
        with open(cover, "wb") as f:
            f.write(png(4, 4, (200, 40, 40)))
        # The MP3 also with its cover as JPEG, whose reader sizes its image by the header.
        covers = [(cover, extension, "%s-cover.bin" % extension) for extension, _ in encodings]
        for kind in ("jpg",):
            other = os.path.join(scratch, "cover." + kind)
            subprocess.run(["ffmpeg", "-nostdin", "-y", "-v", "error", "-i", cover, "-fflags", "+bitexact",
                            "-flags", "+bitexact", other], check=True)
            covers.append((other, "mp3", "mp3-%s-cover.bin" % kind))
        options_of = dict(encodings)
        for picture, extension, name in covers:
            target = os.path.join(scratch, "encoded")
            subprocess.run(["ffmpeg", "-nostdin", "-y", "-v", "error", "-i", source, "-i", picture, "-map", "0:a",
                            "-map", "1:v", "-c:v", "copy", "-disposition:v", "attached_pic", "-fflags", "+bitexact",
                            "-flags:a", "+bitexact"] + tags + options_of[extension] + [target], check=True)
            with open(target, "rb") as f:
                save("tag_reader", name, extension.encode("ascii") + b"\n" + f.read())


def video():
    # Half a second of a 32 x 24 test picture at 10 fps, as the containers and codecs of common videos,
    # one of them with a display matrix that turns it.
    encodings = [
        ("h264.mp4", ["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-f", "mp4"]),
        ("mpeg4.avi", ["-c:v", "mpeg4", "-q:v", "5", "-f", "avi"]),
        ("mjpeg.mkv", ["-c:v", "mjpeg", "-q:v", "5", "-f", "matroska"]),
        ("vp9.webm", ["-c:v", "libvpx-vp9", "-b:v", "50k", "-f", "webm"]),
        ("h264-pq.mp4", ["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p10le", "-color_trc",
                         "smpte2084", "-color_primaries", "bt2020", "-colorspace", "bt2020nc", "-f", "mp4"]),
    ]
    with tempfile.TemporaryDirectory() as scratch:
        for name, options in encodings:
            target = os.path.join(scratch, "encoded")
            subprocess.run(["ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                            "testsrc=size=32x24:rate=10:duration=0.5", "-map_metadata", "-1",
                            "-fflags", "+bitexact", "-flags:v", "+bitexact"] + options + [target], check=True)
            with open(target, "rb") as f:
                save("video", name.replace(".", "-") + ".bin", f.read())
            if name == "h264.mp4":
                # The muxer writes the rotate tag as a display matrix only when it copies the stream.
                rotated = os.path.join(scratch, "rotated.mp4")
                subprocess.run(["ffmpeg", "-nostdin", "-y", "-v", "error", "-i", target, "-c", "copy",
                                "-fflags", "+bitexact", "-metadata:s:v:0", "rotate=90", rotated], check=True)
                with open(rotated, "rb") as f:
                    save("video", "h264-rotated-mp4.bin", f.read())


def video_soundtrack():
    # Videos of a quarter of a second with a soundtrack, as the imports meet them: AAC in MP4 at
    # 44.1 kHz stereo, Opus in WebM (48 kHz), mono MP3 in AVI at 22.05 kHz, 5.1 AC-3 in Matroska, and
    # an MP4 whose sound starts late.
    encodings = [
        ("aac-stereo.mp4", "sine=frequency=440:sample_rate=44100", ["-ac", "2", "-c:a", "aac", "-b:a", "32k"],
         ["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-f", "mp4"]),
        ("opus.webm", "sine=frequency=440:sample_rate=48000", ["-ac", "2", "-c:a", "libopus", "-b:a", "16k"],
         ["-c:v", "libvpx-vp9", "-b:v", "50k", "-f", "webm"]),
        ("mp3-mono.avi", "sine=frequency=440:sample_rate=22050", ["-ac", "1", "-c:a", "libmp3lame", "-b:a", "32k"],
         ["-c:v", "mpeg4", "-q:v", "5", "-f", "avi"]),
        ("ac3-surround.mkv", "sine=frequency=440:sample_rate=48000", ["-ac", "6", "-c:a", "ac3", "-b:a", "96k"],
         ["-c:v", "mjpeg", "-q:v", "5", "-f", "matroska"]),
        ("aac-late.mp4", "sine=frequency=440:sample_rate=44100", ["-ac", "2", "-c:a", "aac", "-b:a", "32k",
                                                                   "-af", "adelay=100|100"],
         ["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-f", "mp4"]),
    ]
    with tempfile.TemporaryDirectory() as scratch:
        for name, sound, audio_options, video_options in encodings:
            target = os.path.join(scratch, "encoded")
            subprocess.run(["ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                            "testsrc=size=32x24:rate=10:duration=0.25", "-f", "lavfi", "-i", sound + ":duration=0.25",
                            "-map", "0:v", "-map", "1:a", "-map_metadata", "-1", "-fflags", "+bitexact",
                            "-flags:v", "+bitexact", "-flags:a", "+bitexact"] + audio_options + video_options
                           + [target], check=True)
            with open(target, "rb") as f:
                save("video_soundtrack", name.replace(".", "-") + ".bin", f.read())


def drum_mapping():
    # A preset file as the program writes it (CR LF, no byte-order mark), an import of two presets,
    # and the older layout the folder scan skips.
    notes = '"notes": {"kick": 36, "snare": 38, "closed_hi_hat": 42, "open_hi_hat": 46, "low_tom": 43, ' \
            '"mid_tom": 47, "high_tom": 50, "crash": 49, "ride": 51}'
    preset = '{"id": "user.0123456789abcdef0123456789abcdef", "name": "Studio Kit", "revision": 3, ' \
             '"sourcePresetId": "builtin.bfd3", "description": "Room mics", ' + notes + '}'
    save("drum_mapping", "preset.json", '{\r\n  "schemaVersion": 1,\r\n  "preset": ' + preset + '\r\n}\r\n')
    save("drum_mapping", "import.json", '{"schemaVersion": 1, "presets": [' + preset + ', '
         + preset.replace("Studio Kit", "Live Kit").replace("0123", "4567") + ']}')
    save("drum_mapping", "legacy.json", '{"schemaVersion": 1, "userPresets": [], "activeByProduct": {}}')
    # A name beyond U+FFFF as an escaped pair of UTF-16 halves, a half without its partner and an
    # escaped backslash before "u".
    save("drum_mapping", "escapes.json", '{"schemaVersion": 1, "preset": '
         + preset.replace("Studio Kit", "Kit \\ud834\\udd1e").replace("Room mics", "\\\\ud834 \\udd1e \\ud834x") + '}')


if __name__ == "__main__":
    chord_models()
    score_matrix()
    feature_files()
    note_caches()
    training()
    chord_params()
    theme()
    drum_mapping()
    audio()
    tag_reader()
    video()
    video_soundtrack()
