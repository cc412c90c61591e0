#!/usr/bin/python3
"""Averages the weights of two exported beat networks of the same shape, weight by weight:

    average.py <a.onnx> <b.onnx> --share 0.5 --out <model.onnx>

gives share x a + (1 - share) x b, exported as train.py exports (operator set 13, outputs
undelayed). Averaging a network fine-tuned on new songs with the one it started from keeps much of
what each does well: the fine-tune's gains on the new songs and the original's on music unlike them.
The configuration beside the output (<out>.json) names both networks and the share.
"""
import argparse
import json
import os
import sys

import network
from train import export, load_weights


def average(a, b, share):
    """A network whose every weight is share x a's + (1 - share) x b's."""
    first, second = network.BeatNetwork(), network.BeatNetwork()
    load_weights(first, a)
    load_weights(second, b)
    other = second.state_dict()
    first.load_state_dict({k: share * v + (1.0 - share) * other[k] for k, v in first.state_dict().items()})
    return first


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("a")
    parser.add_argument("b")
    parser.add_argument("--share", type=float, default=0.5, help="a's share of every weight (0..1)")
    parser.add_argument("--out", required=True)
    args = parser.parse_args(argv[1:])
    if not 0.0 <= args.share <= 1.0:
        parser.error("--share lies between 0 and 1")
    export(average(args.a, args.b, args.share), args.out, 0)
    with open(os.path.splitext(args.out)[0] + ".json", "w") as f:
        json.dump({"averaged": [os.path.basename(args.a), os.path.basename(args.b)], "share": args.share}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
