#!/usr/bin/env python3
"""Writes the small stem-engine models the tests load into the given folder.

  stem_dsp6_p1.onnx       spectral model with the DSP metadata (profile p1, 6 stems) whose masks
                          are all 1/6, so that the stems add up to the chunk
  stem_dsp3_p2.onnx       the same with profile p2 and 3 stems (masks 1/3)
  stem_dsp_two_outputs.onnx  DSP metadata on a model with two outputs (refused)
  stem_neural_only.onnx   spectral input [1, 690, 8196] without the metadata (refused)
  stem_waveform.onnx      waveform model [1, 2, 352800] -> [1, 2, 352800], halves the signal
  stem_dynamic.onnx       y = 2x over a [1, ?] float tensor, and a second int64 output
  stem_identity6.onnx     waveform model [1, 2, 352800] -> [1, 6, 2, 352800], every stem the chunk
  stem_scaled3.onnx       [1, 2, 352800] -> [1, 3, 2, 352800], stems 0.5, 0.25 and 0.125 of the chunk
  stem_scaled4.onnx       the same with four stems (0.5, 0.25, 0.125, 0.0625)
  stem_long_input3.onnx   [1, 2, 441000] -> [1, 3, 2, 441000], stems 0.5, 0.25 and 0.125 of the chunk
  hybrid4.onnx            hybrid waveform/spectrogram model: "mix" [1, 2, L] and "cmplx_spectro"
                          [1, 4, 2048, T] -> "x" [1, 4, 4, 2048, T] = spectrogram times 0.4, 0.1, 0.2, 0.3
                          and "xt" [1, 4, 2, L] = mix times 0.1, 0.2, 0.3, 0.4
  hybrid_time4.onnx       the same interface with "x" all zeros, so the stems come from "xt" alone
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


def scaled_stems_graph(weights, length):
    """Every stem is the chunk times its weight: [1, 2, length] -> [1, stems, 2, length]."""
    x = helper.make_tensor_value_info("mixture", TensorProto.FLOAT, [1, 2, length])
    y = helper.make_tensor_value_info("stems", TensorProto.FLOAT, [1, len(weights), 2, length])
    inits = [
        numpy_helper.from_array(np.array([1], dtype=np.int64), "stem_axis"),
        numpy_helper.from_array(np.array(weights, dtype=np.float32).reshape(1, len(weights), 1, 1), "weights"),
    ]
    nodes = [
        helper.make_node("Unsqueeze", ["mixture", "stem_axis"], ["mixture4"]),
        helper.make_node("Mul", ["mixture4", "weights"], ["stems"]),
    ]
    return helper.make_graph(nodes, "scaled_stems", [x], [y], initializer=inits)


def hybrid_graph(spectral_weights, time_weights):
    """The hybrid network's interface with outputs that are scaled copies of its inputs."""
    stems = len(time_weights)
    mix = helper.make_tensor_value_info("mix", TensorProto.FLOAT, [1, 2, "L"])
    spectro = helper.make_tensor_value_info("cmplx_spectro", TensorProto.FLOAT, [1, 4, 2048, "T"])
    x = helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, stems, 4, 2048, "T"])
    xt = helper.make_tensor_value_info("xt", TensorProto.FLOAT, [1, stems, 2, "L"])
    inits = [
        numpy_helper.from_array(np.array([1], dtype=np.int64), "stem_axis"),
        numpy_helper.from_array(np.array(spectral_weights, dtype=np.float32).reshape(1, stems, 1, 1, 1), "x_weights"),
        numpy_helper.from_array(np.array(time_weights, dtype=np.float32).reshape(1, stems, 1, 1), "xt_weights"),
    ]
    nodes = [
        helper.make_node("Unsqueeze", ["cmplx_spectro", "stem_axis"], ["spectro5"]),
        helper.make_node("Mul", ["spectro5", "x_weights"], ["x"]),
        helper.make_node("Unsqueeze", ["mix", "stem_axis"], ["mix4"]),
        helper.make_node("Mul", ["mix4", "xt_weights"], ["xt"]),
    ]
    return helper.make_graph(nodes, "hybrid", [mix, spectro], [x, xt], initializer=inits)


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

    save(make_model(scaled_stems_graph([1.0] * 6, 352800)), folder, "stem_identity6.onnx")
    save(make_model(scaled_stems_graph([0.5, 0.25, 0.125], 352800)), folder, "stem_scaled3.onnx")
    save(make_model(scaled_stems_graph([0.5, 0.25, 0.125, 0.0625], 352800)), folder, "stem_scaled4.onnx")
    save(make_model(scaled_stems_graph([0.5, 0.25, 0.125], 441000)), folder, "stem_long_input3.onnx")
    save(make_model(hybrid_graph([0.4, 0.1, 0.2, 0.3], [0.1, 0.2, 0.3, 0.4])), folder, "hybrid4.onnx")
    save(make_model(hybrid_graph([0.0, 0.0, 0.0, 0.0], [0.1, 0.2, 0.3, 0.4])), folder, "hybrid_time4.onnx")


if __name__ == "__main__":
    main(sys.argv[1])
