#pragma once

#include "video/AudioMemoryExtractionResult.h"
#include "video/ExtractionAccumulator.h"

#include <functional>

namespace video
{
/** Decodes the first audio stream of a video (through FFmpeg) into 44.1 kHz stereo in memory,
    laid on a timeline that starts at the video's time 0.

    `shouldCancel` is asked before every read, `onProgress` gets fractions from 0 to 1 (1.0 last on
    success); both may be empty and run on the calling thread. Never throws: every failure comes back
    in the result, with `noDecodableAudio` set when the video has no audio track that can be decoded.
    Any thread; touches no shared state.
*/
AudioMemoryExtractionResult extractAudioToMemory (const juce::File& video, std::function<bool()> shouldCancel,
                                                  std::function<void (double)> onProgress,
                                                  const AudioExtractionLimits& limits);
} // namespace video
