#pragma once

#include "document/AudioLoadStatus.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

class MultiMixer;
class ProgressMonitorTask;

/** Loads a song's stem files into one MultiMixer: every file is read in parallel as its own load
    (AudioFileLoader), the whole load is one task named "Loading Stems", and the caller hears on the
    message thread, in this order: at most one Started (the mixer exists and plays while reading
    goes on), then exactly one of Finished, Cancelled, CannotRead or FileNotFound.
*/
class AudioStemFilesLoader
{
public:
    /** Started is "the mixer was created"; Progress is never sent. */
    using CallbackStatus = AudioLoadStatus;

    /** (mixer, status, 0, 0); the mixer may be empty when the load ended before it existed. */
    using Callback = std::function<void (std::shared_ptr<MultiMixer>, CallbackStatus, int, int)>;

    /** Starts the load and returns its overall task at once. A sample rate of 0 means 44100. Only
        files whose entry in loadMask is true are read (an empty mask or one too short reads the
        rest); every file is opened so that its channel count is known. With applyStemIgnoreFlags,
        when the "Stems" model has one track per file and every file's name (without extension, any
        case) is some track's "StemName", the tracks' "StemIgnore" flags decide instead of the mask.
        Message thread.
    */
    static std::shared_ptr<ProgressMonitorTask> OpenStemAudioFiles (const std::vector<juce::File>& files,
                                                                    Callback callback, double sampleRate,
                                                                    std::vector<bool> loadMask,
                                                                    bool applyStemIgnoreFlags);

    static constexpr const char* taskName = "Loading Stems";
};
