#!/usr/bin/python3
"""Writes a trained checkpoint as the program's stem model file.

    export.py <checkpoint.pt> <model file> --stems 3|6 [--profile p1|p2]

The file is an ONNX model (operator set 13) with one input "features" [1, 690, 8196] and one output
"masks" [1, stems, 690, 4100], and the metadata "verdanta.cpu_dsp.config" that makes the program run
its processor DSP around it: {"version": 2, "profile", "input_name", "output_name", "stems"}. A 3-stem
file carries the network's first three outputs (Bass, Drums, Vocals); the program makes the rest as
the residual; from a 6-stem checkpoint it carries the outputs bass, drums and vocals (the rest being
other, guitar and piano together). The program looks for "assets4.dat" (3 stems, 4 with the rest)
and "assets3.dat" (6 stems).
"""
import argparse
import io
import json
import os
import sys

import onnx
import onnx.numpy_helper
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dsp  # noqa: E402
import network  # noqa: E402

METADATA_KEY = "verdanta.cpu_dsp.config"


def export(state, path, stems, profile="p1"):
    net = network.StemMaskNetwork(state["outputs"], state.get("mask_bands", False), state.get("local", False),
                                  state.get("local_channels", network.LOCAL_CHANNELS))
    net.load_state_dict(state["network"])
    net.eval()
    # A 6-stem network's outputs: bass, drums, the rest, vocals, guitar, piano.
    chosen = [0, 1, 3] if stems == 3 and state["outputs"] == 6 else None
    model = network.ExportedModel(net, stems, chosen)
    buffer = io.BytesIO()
    with torch.no_grad():
        torch.onnx.export(model, torch.zeros(1, dsp.FRAMES, 8196), buffer, input_names=["features"],
                          output_names=["masks"], opset_version=13, do_constant_folding=True)
    proto = onnx.load_from_string(buffer.getvalue())
    proto.producer_name = "lyrevale-train-stems"
    del proto.metadata_props[:]
    entry = proto.metadata_props.add()
    entry.key = METADATA_KEY
    entry.value = json.dumps({"version": 2, "profile": profile, "input_name": "features", "output_name": "masks",
                              "stems": stems})
    onnx.checker.check_model(proto)
    onnx.save(proto, path)
    return os.path.getsize(path)


def state_from_file(path):
    """The network weights of a model file written by export() (either file: both carry all six of a
    6-stem network's outputs and pick theirs after the softmax), so that a run can start from a
    shipped file. The weights the exporter folded into unnamed constants are found by their shapes:
    the input projection and the head (stored transposed for MatMul) and the final GroupNorm's scale
    and shift ([256, 1], in that order)."""
    proto = onnx.load(path)
    tensors = [(t.name, torch.from_numpy(onnx.numpy_helper.to_array(t).copy())) for t in proto.graph.initializer]
    state = {name[len("network."):]: value for name, value in tensors if name.startswith("network.")}
    unnamed = [value for name, value in tensors if not name.startswith("network.")]
    hidden = network.HIDDEN
    matmuls = [v for v in unnamed if v.dim() == 2 and v.shape[0] in (2 * state["bands"].shape[1], hidden)
               and v.shape[1] != 1]
    norms = [v for v in unnamed if v.dim() == 2 and tuple(v.shape) == (hidden, 1)]
    if len(matmuls) != 2 or len(norms) != 2:
        raise ValueError("%s: not a stem network file this trainer wrote" % path)
    project, head = sorted(matmuls, key=lambda v: -v.shape[0])
    state["project.weight"] = project.t().contiguous()
    state["head.weight"] = head.t().contiguous()
    state["norm.weight"], state["norm.bias"] = norms[0].reshape(-1), norms[1].reshape(-1)
    outputs = state["head.bias"].shape[0] // (2 * (state["expand"].shape[0] if "expand" in state else network.MASK_BINS))
    return {"network": state, "outputs": outputs, "mask_bands": "expand" in state, "local": "local.out.weight" in state,
            "local_channels": state["local.out.weight"].shape[1] if "local.out.weight" in state else network.LOCAL_CHANNELS}


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("checkpoint")
    parser.add_argument("model")
    parser.add_argument("--stems", type=int, choices=(3, 6), required=True)
    parser.add_argument("--profile", choices=("p1", "p2"), default="p1")
    args = parser.parse_args(argv[1:])
    state = torch.load(args.checkpoint)
    size = export(state, args.model, args.stems, args.profile)
    print("%s: %d stems, step %d, %.1f MB" % (args.model, args.stems, state["step"], size / 1e6))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
