/*
 * Looks for the text "_BP" anywhere in a path, so a file whose name merely contains it also
 * selects the pitch-contour network.
 */
#include "transcription/NoteModelPath.h"

#include "transcription/OVF_PitchProcessor.h"
#include "transcription/PitchDetectionProcessor.h"

namespace NoteModelPath
{
bool choosesPitchContour (const std::wstring& path)
{
    return path.size() >= 3 && path.find (L"_BP") != std::wstring::npos;
}

std::wstring pitchContourModelFile (const std::wstring& path)
{
    return path == builtInPitchContour ? std::wstring() : path;
}

// Only the class depends on the path, which is not handed on to the new object.
std::shared_ptr<AAudioToPitch> makeProcessor (const std::wstring& path, ModelBytesSource models)
{
    if (choosesPitchContour (path))
        return std::make_shared<PitchDetectionProcessor> (std::move (models));
    return std::make_shared<OVF_PitchProcessor> (std::move (models));
}
} // namespace NoteModelPath
