#!/usr/bin/python3
"""Makes a state dict that train.py can go on training from (--init) out of a checked-in note network,
for when the training run's own state dict is gone.

    state_from_onnx.py resources/models/note_default.onnx <set folder> --out STATE

The exported graph holds every convolution with its batch normalisation folded in. The convolutions
take the folded weights and each normalisation is made to give back what it is given: its running
mean and variance are those of its input on the set's mixes (the first 40 songs), its scale and
shift the same, so that the network in evaluation gives exactly the shipped outputs and normalising
by a batch's own statistics in training starts close to them. The network's width and dilations
come from the training record beside the ONNX file."""
import argparse
import json
import os
import sys

import numpy as np
import onnx
import onnx.numpy_helper
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import network  # noqa: E402
import train  # noqa: E402


def unfold(onnx_path, width, dilations, features):
    """The network of an exported graph, its normalisations fitted to the inputs they meet on the
    given log-magnitude frames (a list of [BINS, frames] arrays)."""
    net = network.NoteNet(width, tuple(dilations)).eval()
    model = onnx.load(onnx_path)
    named = {i.name: torch.from_numpy(onnx.numpy_helper.to_array(i).copy()) for i in model.graph.initializer}
    folded = [named[k] for k in sorted((k for k in named if k.startswith("onnx::Conv_")),
                                       key=lambda k: int(k.rsplit("_", 1)[1]))]
    convs = [net.conv1, net.conv2, net.conv3] + list(net.blocks)
    norms = [net.bn1, net.bn2, net.bn3] + list(net.norms)
    if len(folded) != 2 * len(convs):
        raise ValueError("the graph has %d folded tensors, the network %d convolutions" % (len(folded), len(convs)))
    with torch.no_grad():
        for i, conv in enumerate(convs):
            conv.weight.copy_(folded[2 * i])
            conv.bias.copy_(folded[2 * i + 1])
        net.head.weight.copy_(named["net.head.weight"])
        net.head.bias.copy_(named["net.head.bias"])
        net.mean.copy_(named["net.mean"])
        net.std.copy_(named["net.std"])
        for norm in norms:  # the identity while the statistics are gathered
            norm.running_mean.zero_()
            norm.running_var.fill_(1.0 - norm.eps)
            norm.weight.fill_(1.0)
            norm.bias.zero_()

    sums = {id(n): [0.0, 0.0, 0] for n in norms}

    def gather(module, inputs, _):
        x = inputs[0].double()
        s = sums[id(module)]
        s[0] = s[0] + x.sum(dim=(0, 2, 3))
        s[1] = s[1] + (x * x).sum(dim=(0, 2, 3))
        s[2] += x.numel() // x.shape[1]

    hooks = [n.register_forward_hook(gather) for n in norms]
    with torch.no_grad():
        for frames in features:
            net(torch.from_numpy(np.asarray(frames, np.float32)[None]))
    for h in hooks:
        h.remove()
    with torch.no_grad():
        for norm in norms:
            total, squares, count = sums[id(norm)]
            mean = total / count
            var = (squares / count - mean * mean).clamp(min=1e-6)
            norm.running_mean.copy_(mean.float())
            norm.running_var.copy_(var.float())
            norm.weight.copy_(torch.sqrt(var + norm.eps).float())
            norm.bias.copy_(mean.float())
    return net


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("onnx")
    parser.add_argument("set")
    parser.add_argument("--out", required=True)
    parser.add_argument("--songs", type=int, default=40)
    args = parser.parse_args(argv[1:])

    with open(os.path.splitext(args.onnx)[0] + ".json") as f:
        record = json.load(f)
    names = train.song_names(args.set)[:args.songs]
    features = (train.features_of_samples(train.dsp.prepare(train.dsp.read_mono(os.path.join(args.set, n + ".flac"))))
                for n in names)
    net = unfold(args.onnx, record["width"], record["dilations"], features)
    torch.save(net.state_dict(), args.out)
    print("written %s from %s (%d songs' statistics)" % (args.out, args.onnx, len(names)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
