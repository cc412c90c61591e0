#!/usr/bin/env python3
"""Writes an onset-strength model with the beat network's interface, for the tests of the beat
detection's mechanics (activations in, beats out at known frames): a trained network's output
cannot be predicted frame by frame, this one's can.

The model has the interface the beat analysis expects of a trained network (input "input" of
shape [1, frames, 81, 1]: log-compressed log-frequency magnitudes, 12 bands per octave from
MIDI note 22; outputs "beats" and "downbeats" of shape [batch, frames, 1] and "tempo" of shape
[1, 300]; IR version 7, operator set 13). Its "beats" output is a signal-processing onset
strength rather than a learned one:

  1. each frame's magnitudes are compared with the previous frame's, after a maximum over
     neighbouring bands (so vibrato and glides do not count as onsets);
  2. the positive differences are summed over all bands (spectral flux), and frame t gets the
     flux of frame t + 1: the beat detection job moves every beat one hop later, so the
     activation leads the onset by one frame;
  3. the flux is standardised over the whole song (mean 0, standard deviation 1), so loud and
     quiet recordings give the same scale;
  4. a sigmoid maps it to a beat probability: an ordinary frame lies just below the beat
     tracker's threshold of 0.05, a strong onset close to 1.

"downbeats" is zero and "tempo" a uniform distribution.
"""
import sys

import onnx
from onnx import TensorProto, helper

BANDS = 81
TEMPO_CLASSES = 300

# Sigmoid of (SLOPE * standardised flux + OFFSET): flux at the song's mean gives 0.047.
SLOPE = 1.5
OFFSET = -3.0
EPSILON = 1e-6


def const(name, dtype, dims, values):
    return helper.make_node("Constant", [], [name],
                            value=helper.make_tensor(name + "_value", dtype, dims, values))


def build():
    nodes = [
        const("spectrogram_shape", TensorProto.INT64, [4], [1, 1, -1, BANDS]),
        helper.make_node("Reshape", ["input", "spectrogram_shape"], ["spectrogram"]),

        # The previous frame, each band raised to the largest of itself and its two neighbours.
        helper.make_node("MaxPool", ["spectrogram"], ["band_maximum"],
                         kernel_shape=[1, 3], pads=[0, 1, 0, 1], strides=[1, 1]),
        const("delay_pads", TensorProto.INT64, [8], [0, 0, 1, 0, 0, 0, 0, 0]),
        helper.make_node("Pad", ["band_maximum", "delay_pads"], ["band_maximum_padded"], mode="edge"),
        const("delay_start", TensorProto.INT64, [1], [0]),
        const("delay_end", TensorProto.INT64, [1], [-1]),
        const("time_axis", TensorProto.INT64, [1], [2]),
        helper.make_node("Slice", ["band_maximum_padded", "delay_start", "delay_end", "time_axis"],
                         ["previous_frame"]),

        # Spectral flux: positive differences summed over the bands.
        helper.make_node("Sub", ["spectrogram", "previous_frame"], ["difference"]),
        helper.make_node("Relu", ["difference"], ["rise"]),
        const("band_axis", TensorProto.INT64, [1], [3]),
        helper.make_node("ReduceSum", ["rise", "band_axis"], ["flux_at_frame"], keepdims=1),

        # One frame ahead; the last frame has no successor and gets no flux.
        const("lead_start", TensorProto.INT64, [1], [1]),
        const("lead_end", TensorProto.INT64, [1], [2 ** 62]),
        helper.make_node("Slice", ["flux_at_frame", "lead_start", "lead_end", "time_axis"], ["flux_ahead"]),
        const("lead_pads", TensorProto.INT64, [8], [0, 0, 0, 0, 0, 0, 1, 0]),
        helper.make_node("Pad", ["flux_ahead", "lead_pads"], ["flux"], mode="constant"),

        # Standardised over the song.
        helper.make_node("ReduceMean", ["flux"], ["flux_mean"], axes=[2], keepdims=1),
        helper.make_node("Sub", ["flux", "flux_mean"], ["flux_centred"]),
        helper.make_node("Mul", ["flux_centred", "flux_centred"], ["flux_squared"]),
        helper.make_node("ReduceMean", ["flux_squared"], ["flux_variance"], axes=[2], keepdims=1),
        helper.make_node("Sqrt", ["flux_variance"], ["flux_deviation"]),
        const("epsilon", TensorProto.FLOAT, [], [EPSILON]),
        helper.make_node("Add", ["flux_deviation", "epsilon"], ["flux_scale"]),
        helper.make_node("Div", ["flux_centred", "flux_scale"], ["flux_standard"]),

        # Beat probability.
        const("slope", TensorProto.FLOAT, [], [SLOPE]),
        const("offset", TensorProto.FLOAT, [], [OFFSET]),
        helper.make_node("Mul", ["flux_standard", "slope"], ["logit_scaled"]),
        helper.make_node("Add", ["logit_scaled", "offset"], ["logit"]),
        helper.make_node("Sigmoid", ["logit"], ["probability"]),
        const("output_shape", TensorProto.INT64, [3], [1, -1, 1]),
        helper.make_node("Reshape", ["probability", "output_shape"], ["beats"]),

        const("zero", TensorProto.FLOAT, [], [0.0]),
        helper.make_node("Mul", ["beats", "zero"], ["downbeats"]),
        const("tempo", TensorProto.FLOAT, [1, TEMPO_CLASSES], [1.0 / TEMPO_CLASSES] * TEMPO_CLASSES),
    ]

    graph = helper.make_graph(
        nodes, "beat_activation",
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, "frames", BANDS, 1])],
        [helper.make_tensor_value_info("beats", TensorProto.FLOAT, ["batch", "frames", 1]),
         helper.make_tensor_value_info("downbeats", TensorProto.FLOAT, ["batch", "frames", 1]),
         helper.make_tensor_value_info("tempo", TensorProto.FLOAT, [1, TEMPO_CLASSES])])

    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)],
                              producer_name="lyrevale-tools",
                              doc_string="Spectral-flux beat activation with the beat network's interface.")
    model.ir_version = 7
    onnx.checker.check_model(model)
    return model


if __name__ == "__main__":
    onnx.save(build(), sys.argv[1])
