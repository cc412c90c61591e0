#pragma once

#include "transcription/AAudioToPitch.h"
#include "transcription/TranscriptionModels.h"

#include <memory>
#include <string>

/** The note model path of the pitch data model chooses the note transcriber. A path holding "_BP"
    chooses the pitch-contour network (`PitchDetectionProcessor`); any other path, the empty one
    too, the note network (`OVF_PitchProcessor`). The path "_BP" alone is the pitch-contour network
    built into the program; a longer one names its ONNX file.
*/
namespace NoteModelPath
{
inline constexpr const wchar_t* builtInPitchContour = L"_BP";

/** True when the path chooses the pitch-contour network. */
bool choosesPitchContour (const std::wstring& path);

/** The model name the pitch-contour runner is handed for the path: empty (its built-in network)
    for "_BP" alone, else the path itself.
*/
std::wstring pitchContourModelFile (const std::wstring& path);

/** A new transcriber of the kind the path chooses, taking embedded models from the source. */
std::shared_ptr<AAudioToPitch> makeProcessor (const std::wstring& path, ModelBytesSource models);
} // namespace NoteModelPath
