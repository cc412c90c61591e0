#!/usr/bin/python3
"""Checks that the trainer's DSP (dsp.py) computes what the program computes: the features, the mixture
spectrum and the resynthesis of the stem engine, for both profiles, on one chunk, against
lyrevale_stem_dsp (the program's QuillonCpuDsp). CTest runs it.

    test_dsp.py <lyrevale_stem_dsp> [work folder]
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dsp  # noqa: E402


def chunk(seed):
    """Tones, clicks and noise in both channels, with a loud start and end (the mirrored frames)."""
    rng = np.random.default_rng(seed)
    t = np.arange(dsp.CHUNK) / 44100.0
    left = 0.3 * np.sin(2 * np.pi * 110 * t) + 0.1 * rng.standard_normal(dsp.CHUNK)
    right = 0.2 * np.sin(2 * np.pi * 440.5 * t + 1.0) + 0.05 * rng.standard_normal(dsp.CHUNK)
    left[::22050] += 0.8
    return np.stack([left, right]).astype(np.float32)


def relative_error(ours, theirs):
    return float(np.max(np.abs(ours - theirs)) / max(np.max(np.abs(theirs)), 1e-12))


def check(tool, work, profile, stems, seed):
    waveform = chunk(seed)
    rng = np.random.default_rng(seed + 100)
    masks = rng.uniform(-1.5, 1.5, size=(stems, dsp.FRAMES, 4 * 1025)).astype(np.float32)
    paths = {name: os.path.join(work, "%s-%s.f32" % (profile, name))
             for name in ("waveform", "features", "spectrum", "masks", "stems")}
    waveform.tofile(paths["waveform"])
    masks.tofile(paths["masks"])
    subprocess.run([tool, profile, str(stems), paths["waveform"], paths["features"], paths["spectrum"],
                    paths["masks"], paths["stems"]], check=True)
    program_features = np.fromfile(paths["features"], dtype=np.float32).reshape(dsp.FRAMES, 8196)
    program_spectrum = np.fromfile(paths["spectrum"], dtype=np.float32).reshape(dsp.FRAMES, 4100)
    program_stems = np.fromfile(paths["stems"], dtype=np.float32).reshape(stems, 2, dsp.CHUNK)

    ours = dsp.StemDsp(dsp.CHUNK, profile2=(profile == "p2"))
    x = torch.from_numpy(waveform).unsqueeze(0)
    with torch.no_grad():
        features = ours.features(x)[0].numpy()
        spectrum = ours.spectrum(x)
        packed = dsp.interleave(spectrum)[0].numpy()
        resynthesised = ours.synthesize(spectrum, dsp.deinterleave_masks(torch.from_numpy(masks).unsqueeze(0)))[0].numpy()

    failures = []
    for name, a, b, tolerance in (("features", features, program_features, 1e-5),
                                  ("spectrum", packed, program_spectrum, 1e-5),
                                  ("resynthesis", resynthesised, program_stems, 1e-4)):
        error = relative_error(a, b)
        print("%s %d stems %-12s largest difference %.2e of the largest value" % (profile, stems, name, error))
        if not error <= tolerance:
            failures.append("%s %s differs from the program's by %.2e" % (profile, name, error))
    # The first frame mirrors the chunk's start; a plain slip of a sample would not show in the errors
    # above as clearly as in the frame's own energy.
    for frame in (0, 1, dsp.FRAMES - 1):
        if not np.allclose(features[frame], program_features[frame], rtol=1e-3, atol=1e-3 * np.abs(program_features[frame]).max()):
            failures.append("%s features of frame %d differ" % (profile, frame))
    return failures


def check_table_digests():
    """The table dsp.py builds for a chunk is the program's, bit for bit: it has the digest the program
    expects of its own generated table."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "stems", "StemDspCoefficients.cpp")
    with open(source) as f:
        p2, p1 = re.search(r'profile2 \? "([0-9a-f]{64})"\s*: "([0-9a-f]{64})"', f.read()).groups()
    failures = []
    for profile2, expected in ((False, p1), (True, p2)):
        table = np.concatenate(dsp.coefficient_table(profile2)).astype("<f4")
        if table.size != 363008 or hashlib.sha256(table.tobytes()).hexdigest() != expected:
            failures.append("the coefficient table of %s is not the program's" % ("p2" if profile2 else "p1"))
    return failures


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    tool = argv[1]
    with tempfile.TemporaryDirectory(dir=argv[2] if len(argv) > 2 else None) as work:
        failures = check_table_digests() + check(tool, work, "p1", 3, 1) + check(tool, work, "p2", 6, 2)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
