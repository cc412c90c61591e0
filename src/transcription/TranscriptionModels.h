#pragma once

#include <cstddef>
#include <functional>
#include <string>

/** A model held in memory: the bytes stay owned by whoever provides them. */
struct ModelBytes
{
    const void* data = nullptr;
    size_t size = 0;

    bool isEmpty() const noexcept { return data == nullptr || size == 0; }
};

/** Resource names of the transcription networks the program embeds (namespace ModelData). A name
    the build embeds no model under gives an empty ModelBytes, and the runner that asked reports
    that its model could not be loaded; the grand piano and distorted guitar note names fall back
    to the default note network when the build has none of their own.
*/
namespace TranscriptionModelNames
{
inline constexpr const char* noteDefault = "note_default_onnx";
inline constexpr const char* noteGrandPiano = "note_grand_piano_onnx";
inline constexpr const char* noteGuitarDist = "note_guitar_dist_onnx";
inline constexpr const char* pitchContour = "pitch_contour_onnx";
inline constexpr const char* drums = "drum_transcription_onnx";
} // namespace TranscriptionModelNames

/** The embedded model of that resource name, or an empty one. */
ModelBytes findEmbeddedTranscriptionModel (const char* resourceName);

/** Where a runner gets its model bytes from, by resource name: the embedded models in the
    program, other bytes in tests.
*/
using ModelBytesSource = std::function<ModelBytes (const char* resourceName)>;
