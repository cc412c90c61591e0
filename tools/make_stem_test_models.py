#!/usr/bin/env python3
"""Writes the small stem-engine models the tests load into the given folder.

  stem_dsp6_p1.onnx       spectral model with the DSP metadata (profile p1, 6 stems) whose masks
                          are all 1/6, so that the stems add up to the chunk
  stem_dsp3_p2.onnx       the same with profile p2 and 3 stems (masks 1/3)
  stem_dsp_two_outputs.onnx  DSP metadata on a model with two outputs (refused)
  stem_neural_only.onnx   spectral input [1, 690, 8196] without the metadata (refused)
  stem_waveform.onnx      waveform model [1, 2, 352800] -> [1, 2, 352800], halves the signal
  stem_dynamic.onnx       y = 2x over a [1, ?] float tensor, and a second int64 output
"""
import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

FRAMES, FEATURES, MASK_ROW = 690, 8196, 4100


def save(model, folder, name):
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(folder, name))


def make_model(graph, metadata=None):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)], producer_name="lyrevale-tools")
    if metadata is not None:
        entry = model.metadata_props.add()
        entry.key = "verdanta.cpu_dsp.config"
        entry.value = json.dumps(metadata)
    return model


def constant_mask_graph(stems, extra_output=False):
    """Masks of 1/stems (real) for every stem, frame, bin and channel, whatever the input."""
    x = helper.make_tensor_value_info("spectrum_features", TensorProto.FLOAT, [1, FRAMES, FEATURES])
    y = helper.make_tensor_value_info("stem_masks", TensorProto.FLOAT, [1, stems, FRAMES, MASK_ROW])
    pattern = np.zeros(MASK_ROW, dtype=np.float32)
    pattern[0::2] = 1.0 / stems
    inits = [
        numpy_helper.from_array(np.array([0], dtype=np.int64), "starts"),
        numpy_helper.from_array(np.array([MASK_ROW], dtype=np.int64), "ends"),
        numpy_helper.from_array(np.array([2], dtype=np.int64), "axes"),
        numpy_helper.from_array(np.array([0.0], dtype=np.float32), "zero"),
        numpy_helper.from_array(pattern, "pattern"),
        numpy_helper.from_array(np.array([1], dtype=np.int64), "stem_axis"),
        numpy_helper.from_array(np.array([1, stems, FRAMES, MASK_ROW], dtype=np.int64), "mask_shape"),
    ]
    nodes = [
        helper.make_node("Slice", ["spectrum_features", "starts", "ends", "axes"], ["sliced"]),
        helper.make_node("Mul", ["sliced", "zero"], ["zeros"]),
        helper.make_node("Add", ["zeros", "pattern"], ["one_stem"]),
        helper.make_node("Unsqueeze", ["one_stem", "stem_axis"], ["one_stem4"]),
        helper.make_node("Expand", ["one_stem4", "mask_shape"], ["stem_masks"]),
    ]
    outputs = [y]
    if extra_output:
        nodes.append(helper.make_node("Identity", ["sliced"], ["spare"]))
        outputs.append(helper.make_tensor_value_info("spare", TensorProto.FLOAT, [1, FRAMES, MASK_ROW]))
    return helper.make_graph(nodes, "constant_masks", [x], outputs, initializer=inits)


def dsp_metadata(profile, stems):
    return {"version": 2, "profile": profile, "input_name": "spectrum_features", "output_name": "stem_masks",
            "stems": stems}


def main(folder):
    os.makedirs(folder, exist_ok=True)
    save(make_model(constant_mask_graph(6), dsp_metadata("p1", 6)), folder, "stem_dsp6_p1.onnx")
    save(make_model(constant_mask_graph(3), dsp_metadata("p2", 3)), folder, "stem_dsp3_p2.onnx")
    save(make_model(constant_mask_graph(6, extra_output=True), dsp_metadata("p1", 6)), folder,
         "stem_dsp_two_outputs.onnx")
    save(make_model(constant_mask_graph(6)), folder, "stem_neural_only.onnx")

    x = helper.make_tensor_value_info("mixture", TensorProto.FLOAT, [1, 2, 352800])
    y = helper.make_tensor_value_info("stem", TensorProto.FLOAT, [1, 2, 352800])
    half = numpy_helper.from_array(np.array([0.5], dtype=np.float32), "half")
    graph = helper.make_graph([helper.make_node("Mul", ["mixture", "half"], ["stem"])], "halve", [x], [y],
                              initializer=[half])
    save(make_model(graph), folder, "stem_waveform.onnx")

    x = helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, "n"])
    y = helper.make_tensor_value_info("y", TensorProto.FLOAT, [1, "n"])
    s = helper.make_tensor_value_info("shape", TensorProto.INT64, [2])
    two = numpy_helper.from_array(np.array([2.0], dtype=np.float32), "two")
    graph = helper.make_graph([helper.make_node("Mul", ["x", "two"], ["y"]), helper.make_node("Shape", ["x"], ["shape"])],
                              "double", [x], [y, s], initializer=[two])
    save(make_model(graph), folder, "stem_dynamic.onnx")


if __name__ == "__main__":
    main(sys.argv[1])
