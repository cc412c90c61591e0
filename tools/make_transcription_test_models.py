#!/usr/bin/env python3
"""Writes the small transcription models the tests load into the given folder. They have the
inputs and outputs of the program's note, pitch-contour and drum networks; what they compute is
simple enough for a test to predict, frame by frame (m = the mean of a frame's samples, M = their
largest value, the input padded with zeros to whole frames):

  note_frames.onnx         "input" [n] and "onset_thresh" [1] -> "onset" = M - m, "velocity" = m,
                           "note" = m, each [1, 88, ceil(n / 384)] (every row the same)
  contour_frames.onnx      "input_2" [1, 43844, 1] -> "contour" [1, 172, 264], "note" and "onset"
                           [1, 172, 88], every value of a frame m (frames of 256 samples)
  drum_frames.onnx         "audio" [n] -> "onset" = M and "velocity" = m, each [1, 9, n / 512]
  drum_swapped.onnx        the same with its outputs in the order "velocity", "onset" (refused)
  drum_eight_classes.onnx  outputs [1, 8, n / 512] (refused)
  drum_rank_two.onnx       input "audio" [1, n] (refused)
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper


def save(graph, folder, name):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)], producer_name="lyrevale-tools")
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(folder, name))


def const(name, values, dtype=np.int64):
    return numpy_helper.from_array(np.array(values, dtype=dtype), name)


def framing_nodes(source, hop, prefix):
    """Nodes that pad the flat float tensor `source` with zeros to whole frames of `hop` samples and
    give "<prefix>mean" and "<prefix>max", one value per frame ([F])."""
    nodes = [
        helper.make_node("Shape", [source], [prefix + "len"]),
    ]
    nodes += [
        helper.make_node("Mod", [prefix + "len", prefix + "hop"], [prefix + "rest"]),
        helper.make_node("Sub", [prefix + "hop", prefix + "rest"], [prefix + "missing"]),
        helper.make_node("Mod", [prefix + "missing", prefix + "hop"], [prefix + "pad"]),
        helper.make_node("Concat", [prefix + "zero", prefix + "pad"], [prefix + "pads"], axis=0),
        helper.make_node("Pad", [source, prefix + "pads"], [prefix + "padded"], mode="constant"),
        helper.make_node("Reshape", [prefix + "padded", prefix + "frame_shape"], [prefix + "frames"]),
        helper.make_node("ReduceMean", [prefix + "frames"], [prefix + "mean"], axes=[1], keepdims=0),
        helper.make_node("ReduceMax", [prefix + "frames"], [prefix + "max"], axes=[1], keepdims=0),
    ]
    initializers = [const(prefix + "hop", [hop]), const(prefix + "zero", [0]), const(prefix + "frame_shape", [-1, hop])]
    return nodes, initializers


def class_rows(source, target, rows, prefix):
    """[F] -> [1, rows, F]: every row the same."""
    return ([helper.make_node("Unsqueeze", [source, prefix + "axes01"], [prefix + source + "_1"]),
             helper.make_node("Expand", [prefix + source + "_1", prefix + "rows_shape"], [target])],
            [const(prefix + "axes01", [0, 1]), const(prefix + "rows_shape", [1, rows, 1])])


def note_model(folder):
    x = helper.make_tensor_value_info("input", TensorProto.FLOAT, ["n"])
    thresh = helper.make_tensor_value_info("onset_thresh", TensorProto.FLOAT, [1])
    outputs = [helper.make_tensor_value_info(name, TensorProto.FLOAT, [1, 88, "frames"])
               for name in ("onset", "velocity", "note")]
    nodes, inits = framing_nodes("input", 384, "f_")
    nodes.append(helper.make_node("Sub", ["f_max", "f_mean"], ["spike"]))
    # The threshold input is read (times 0) so that every runtime keeps it.
    nodes.append(helper.make_node("Mul", ["onset_thresh", "zero_f"], ["thresh0"]))
    nodes.append(helper.make_node("Add", ["spike", "thresh0"], ["spike_t"]))
    inits.append(const("zero_f", [0.0], np.float32))
    for source, target, prefix in (("spike_t", "onset", "o_"), ("f_mean", "velocity", "v_"), ("f_mean", "note", "n_")):
        more, more_inits = class_rows(source, target, 88, prefix)
        nodes += more
        inits += more_inits
    save(helper.make_graph(nodes, "note_frames", [x, thresh], outputs, initializer=inits), folder, "note_frames.onnx")


def contour_model(folder):
    x = helper.make_tensor_value_info("input_2", TensorProto.FLOAT, [1, 43844, 1])
    outputs = [helper.make_tensor_value_info("contour", TensorProto.FLOAT, [1, 172, 264]),
               helper.make_tensor_value_info("note", TensorProto.FLOAT, [1, 172, 88]),
               helper.make_tensor_value_info("onset", TensorProto.FLOAT, [1, 172, 88])]
    nodes = [helper.make_node("Reshape", ["input_2", "flat_shape"], ["flat"])]
    inits = [const("flat_shape", [-1])]
    more, more_inits = framing_nodes("flat", 256, "f_")
    nodes += more
    inits += more_inits
    nodes.append(helper.make_node("Unsqueeze", ["f_mean", "axes02"], ["mean_1f1"]))
    inits.append(const("axes02", [0, 2]))
    for name, bins in (("contour", 264), ("note", 88), ("onset", 88)):
        nodes.append(helper.make_node("Expand", ["mean_1f1", name + "_shape"], [name]))
        inits.append(const(name + "_shape", [1, 1, bins]))
    save(helper.make_graph(nodes, "contour_frames", [x], outputs, initializer=inits), folder, "contour_frames.onnx")


def drum_model(folder, name, output_order=("onset", "velocity"), classes=9, rank_two=False):
    shape = [1, "n"] if rank_two else ["n"]
    x = helper.make_tensor_value_info("audio", TensorProto.FLOAT, shape)
    outputs = [helper.make_tensor_value_info(o, TensorProto.FLOAT, [1, classes, "frames"]) for o in output_order]
    nodes = [helper.make_node("Reshape", ["audio", "flat_shape"], ["flat"])]
    inits = [const("flat_shape", [-1])]
    more, more_inits = framing_nodes("flat", 512, "f_")
    nodes += more
    inits += more_inits
    for source, target, prefix in (("f_max", "onset", "o_"), ("f_mean", "velocity", "v_")):
        more, more_inits = class_rows(source, target, classes, prefix)
        nodes += more
        inits += more_inits
    save(helper.make_graph(nodes, name, [x], outputs, initializer=inits), folder, name + ".onnx")


def main(folder):
    os.makedirs(folder, exist_ok=True)
    note_model(folder)
    contour_model(folder)
    drum_model(folder, "drum_frames")
    drum_model(folder, "drum_swapped", output_order=("velocity", "onset"))
    drum_model(folder, "drum_eight_classes", classes=8)
    drum_model(folder, "drum_rank_two", rank_two=True)


if __name__ == "__main__":
    main(sys.argv[1])
