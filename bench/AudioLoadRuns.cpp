/*
 * Runs one load through the program's own loader, pumping the message loop until its last report
 * arrives, or one through an ffmpeg process.
 */
#include "AudioLoadRuns.h"

#include "PeerPrograms.h"

#include "audio/AudioFileLoader.h"

#include <juce_events/juce_events.h>

namespace audio_load_runs
{
int loadAtWorkingRate (const juce::File& file)
{
    // The callback writes to these locals by reference, so the function must not return before the
    // final report.
    bool finished = false;
    int loaded = 0;
    AudioFileLoader::OpenAudioResource (
        file.getFullPathName(), false,
        [&] (ReferenceCountedBuffer::Ptr, AudioFileLoader::CallbackStatus status, int samples, int)
        {
            // Any status but Started and Progress ends the wait, so a failed load does not hang
            // the loop.
            finished = status != AudioFileLoader::CallbackStatus::Started &&
                       status != AudioFileLoader::CallbackStatus::Progress;
            loaded = samples;
        },
        44100.0, 0, "Load Audio");

    // The load ran here; its reports (and with them the last reference to the buffer) are delivered now.
    while (!finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    return loaded;
}

bool decodeWithFfmpegProgram (const juce::File& file)
{
    const juce::StringArray command {
        "/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-i",       file.getFullPathName(), "-ar",
        "44100",           "-f", "f32le", "-y",       "/dev/null"
    };
    return peer_programs::runToEnd (command, 300000);
}
} // namespace audio_load_runs
