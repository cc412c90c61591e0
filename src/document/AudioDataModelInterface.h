#pragma once

#include "audio/ReferenceCountedBuffer.h"
#include "document/AudioLoadStatus.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

class MultiMixer;
class ProgressMonitorTask;

/** What the song document asks of the song's audio model: start loading the song's audio (one file
    or a set of stems), forget loads in flight, drop the audio, and tell its listeners what arrived.

    The application's audio model implements it, so `AudioDataModel::Listener` names the listener
    below. Message thread only; listeners are called synchronously in registration order.
*/
class AudioDataModelInterface
{
public:
    /** Observer of the song's audio. Every callback has an empty default body. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The name of the song's current audio file changed. */
        virtual void primaryAudioFileChanged (const juce::String& newFileName) { juce::ignoreUnused (newFileName); }

        /** The playable source changed: `source` is empty when there is no audio; `lengthSeconds` is its
            full length even while samples are still arriving; `status` is Started for a source that a load
            just created, Finished for a file that became a multitrack source when it ended, NoAudio when
            the audio was cleared.
        */
        virtual void onPrimaryAudioSourceChanged (std::shared_ptr<juce::PositionableAudioSource> source,
                                                  double lengthSeconds, bool isStemMixer, AudioLoadStatus status)
        {
            juce::ignoreUnused (source, lengthSeconds, isStemMixer, status);
        }

        /** Another stem mixer was installed without changing the playing source. */
        virtual void onStemMixerChanged (std::shared_ptr<MultiMixer> mixer, double lengthSeconds)
        {
            juce::ignoreUnused (mixer, lengthSeconds);
        }

        /** Samples from `firstSample` up to (not including) `endSample` reached the waveform data. */
        virtual void onAudioSamplesAdded (std::shared_ptr<juce::PositionableAudioSource> source, int firstSample,
                                          int endSample)
        {
            juce::ignoreUnused (source, firstSample, endSample);
        }

        /** A load ended with Finished, Cancelled, CannotRead or FileNotFound; the length is 0 unless it finished. */
        virtual void onAudioFileFinishedLoading (AudioLoadStatus status,
                                                 std::shared_ptr<juce::PositionableAudioSource> source,
                                                 double lengthSeconds)
        {
            juce::ignoreUnused (status, source, lengthSeconds);
        }
    };

    virtual ~AudioDataModelInterface() = default;

    virtual void addListener (Listener* listener) = 0;
    virtual void removeListener (Listener* listener) = 0;

    /** Starts loading the song's audio file; a newer request supersedes every older one. Returns the
        load's task, or nothing when the name is empty.
    */
    virtual std::shared_ptr<ProgressMonitorTask> LoadPrimaryAudio (const juce::String& file, bool runInBackground) = 0;

    /** Starts loading a set of stem files as the song's audio, named `name`; as LoadPrimaryAudio. */
    virtual std::shared_ptr<ProgressMonitorTask> LoadStems (const juce::String& name,
                                                            const std::vector<juce::File>& files, bool runInBackground,
                                                            bool needsAnalysis) = 0;

    /** Makes the reports of every load already started count for nothing. */
    virtual void invalidatePendingLoads() = 0;

    /** Forgets the song's audio: no name, no source, and listeners hear NoAudio. */
    virtual void clearAudio() = 0;

    /** The full path or name of the song's current audio; empty without audio. */
    virtual juce::String getAudioFilename() const = 0;

    /** The current source's full length in seconds; 0 without audio. */
    virtual double getAudioLength() const = 0;

    /** The song's own audio as it is held in memory (a loaded file or a video's soundtrack); null while
        stems play or there is none.
    */
    virtual ReferenceCountedBuffer::Ptr getInMemoryAudio() const { return nullptr; }
};
