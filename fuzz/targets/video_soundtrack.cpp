// The import's reading of a video's soundtrack: the first audio stream opened and decoded through
// FFmpeg and laid on the video's timeline as 44.1 kHz stereo (silence for late starts and gaps,
// overlaps dropped, other rates resampled), under small limits so that a stream claiming hours of
// sound stops at them instead of filling memory.
#include "FuzzInput.h"
#include "video/ExtractAudioToMemory.h"
#include "video/ExtractionAccumulator.h"

extern "C"
{
#include <libavutil/log.h>
}

namespace
{
constexpr int readsAllowed = 2000;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lyrevale::fuzz::silenceLogs();
    av_log_set_level (AV_LOG_QUIET);

    const auto file = lyrevale::fuzz::asFile (data, size, ".mp4");
    video::AudioExtractionLimits limits;
    limits.maxDurationSeconds = 120.0;
    limits.maxMemoryBytes = 16u * 1024u * 1024u + 16u * 44100u * 120u;

    int reads = 0;
    double lastProgress = -1.0;
    const auto result = video::extractAudioToMemory (
        file, [&reads] { return ++reads > readsAllowed; },
        [&lastProgress] (double progress)
        {
            if (!(progress >= 0.0 && progress <= 1.0))
                __builtin_trap();
            lastProgress = progress;
        },
        limits);

    if (result.result.wasOk()
        && (result.audio == nullptr || result.audio->getNumChannels() != 2 || result.sampleRate != 44100.0
            || result.audio->getNumSamples() != (int) std::llround (result.durationSeconds * 44100.0)))
        __builtin_trap();
    return 0;
}
