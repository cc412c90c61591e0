#!/usr/bin/python3
"""Delays the per-frame outputs ("beats", "downbeats") of an exported beat network by whole
frames, the first frames becoming 0, for a network whose beats come early (train.py --delay).

    delay.py <in.onnx> <out.onnx> [frames, default 1]
"""
import sys

import onnx
from onnx import TensorProto, helper

OUTPUTS = ("beats", "downbeats")


def delay_outputs(source, target, frames=1):
    model = onnx.load(source)
    if frames == 0:
        onnx.save(model, target)
        return
    graph = model.graph
    for name in OUTPUTS:
        early = name + "_early"
        for node in graph.node:
            node.output[:] = [early if o == name else o for o in node.output]
            node.input[:] = [early if i == name else i for i in node.input]
        pads, start, end, axis = (name + s for s in ("_delay_pads", "_delay_start", "_delay_end", "_delay_axis"))
        graph.initializer.extend([
            helper.make_tensor(pads, TensorProto.INT64, [6], [0, frames, 0, 0, 0, 0]),
            helper.make_tensor(start, TensorProto.INT64, [1], [0]),
            helper.make_tensor(end, TensorProto.INT64, [1], [-frames]),
            helper.make_tensor(axis, TensorProto.INT64, [1], [1]),
        ])
        graph.node.extend([
            helper.make_node("Pad", [early, pads], [name + "_padded"], mode="constant"),
            helper.make_node("Slice", [name + "_padded", start, end, axis], [name]),
        ])
    onnx.checker.check_model(model)
    onnx.save(model, target)


if __name__ == "__main__":
    delay_outputs(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1)
