#pragma once

#include "document/AudioDataModelInterface.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

class ProgressMonitorTask;

namespace lyrevale::test
{
/** An audio model whose loads the test plays out: a load request is only recorded (with a fresh task),
    and the test announces what the real loader would report, in the real order: the new source,
    then the end of the load. Like the real model, a new request and clearAudio first announce that
    there is no audio.
*/
class ScriptedAudioModel : public AudioDataModelInterface
{
public:
    struct Request
    {
        bool isStemLoad = false;
        juce::String name;
        std::vector<juce::File> stemFiles;
        bool runInBackground = false;
        std::shared_ptr<ProgressMonitorTask> task;
    };

    void addListener (Listener* listener) override { listeners.add (listener); }
    void removeListener (Listener* listener) override { listeners.remove (listener); }

    std::shared_ptr<ProgressMonitorTask> LoadPrimaryAudio (const juce::String& file, bool runInBackground) override;
    std::shared_ptr<ProgressMonitorTask> LoadStems (const juce::String& name, const std::vector<juce::File>& files,
                                                    bool runInBackground, bool needsAnalysis) override;
    void invalidatePendingLoads() override { ++invalidations; }
    void clearAudio() override;
    juce::String getAudioFilename() const override { return audioFilename; }
    double getAudioLength() const override { return audioLength; }
    ReferenceCountedBuffer::Ptr getInMemoryAudio() const override { return inMemoryAudio; }

    /** The load's source exists: announces it with its full length (status Started). */
    void deliverSource (double lengthSeconds, bool isStemMixer = false);

    /** The load ends: Finished keeps the source; any other status drops it and reports length 0. */
    void finish (AudioLoadStatus status);

    /** A load that succeeds: the source, then the end. */
    void loadCompletely (double lengthSeconds)
    {
        deliverSource (lengthSeconds);
        finish (AudioLoadStatus::Finished);
    }

    int getNumListeners() const { return listeners.size(); }

    std::vector<Request> requests;
    int invalidations = 0;
    int clears = 0;
    juce::String audioFilename;
    double audioLength = 0.0;
    ReferenceCountedBuffer::Ptr inMemoryAudio; ///< what getInMemoryAudio answers

private:
    void announceNoAudio();

    juce::ListenerList<Listener> listeners;
    juce::AudioBuffer<float> samples { 2, 16 };
    std::shared_ptr<juce::PositionableAudioSource> source;
};
} // namespace lyrevale::test
