#pragma once

#include "audio/AudioFileLoader.h"
#include "jobs/JobWithTaskMonitoring.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** The job that reads a whole file into a new buffer at the target rate, block by block, posting
    the loader's reports (see AudioFileLoader).

    Each block is cleared before the reader fills it, so frames a decoder fails to deliver are
    silence, never stale or uninitialised memory. A job deleted before it ran reports Cancelled
    without a buffer, so whoever waits for the load hears that it ended.
*/
struct LoadAudioJob : public JobWithTaskMonitoring
{
    LoadAudioJob (const juce::String& taskName, std::unique_ptr<juce::AudioFormatReader> reader,
                  AudioFileLoader::Callback callback, double targetSampleRate, int userValue);
    ~LoadAudioJob() override;

    /** The job body, on a pool worker or inline on the caller's thread. */
    JobStatus runJob() override;

private:
    void load();

    std::unique_ptr<juce::AudioFormatReader> reader;
    std::shared_ptr<const AudioFileLoader::Callback> callback;
    double targetSampleRate = AudioFileLoader::workingSampleRate;
    int userValue = 0;
    bool hasRun = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadAudioJob)
};
