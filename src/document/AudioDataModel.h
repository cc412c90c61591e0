#pragma once

#include "audio/MultiMixer.h"
#include "audio/ProgressableMemoryAudioSource.h"
#include "audio/ReferenceCountedBuffer.h"
#include "document/AudioDataModelInterface.h"
#include "document/Identifiers.h"
#include "document/WaveformDisplay.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

class AnalysisSignalFollower;
class AudioThumbnailDataModel;

/** The open song's audio while it is in memory: starts the loads of the song's file or of a set of
    stem files, turns the loaders' reports into playable sources, keeps the song's length and file
    name, builds the waveform data the views draw, and makes the mono analysis signal at 11025 Hz.

    Every load request counts up a generation; reports of an older load are dropped, so a newer
    request silently supersedes an older one. Offline passes (waveform data of stems, the analysis
    signal) read through readers of their own and never move or prepare a source that plays.
    Message thread only; the members are public because much of the program reads them directly.
*/
class AudioDataModel : public AudioDataModelInterface
{
public:
    static constexpr const char* storeName = "Audio";
    using Listener = AudioDataModelInterface::Listener;

    /** The rate of the analysis signal. */
    static constexpr double analysisSampleRate = 11025.0;

    /** Samples per point of the main and the stems display. */
    static constexpr int detailSamplesPerPoint = 1024;

    /** Samples a video soundtrack adds to the waveform data per turn of the message loop. */
    static constexpr int soundtrackSliceSamples = 88200;

    explicit AudioDataModel (juce::ValueTree tree = juce::ValueTree (IDs::AudioData));
    ~AudioDataModel() override;

    /** Looks up the "AudioThumbnail" model, once (a second call does nothing). */
    void connectModels();

    void addListener (Listener* listener) override { listeners.add (listener); }
    void removeListener (Listener* listener) override { listeners.remove (listener); }

    std::shared_ptr<ProgressMonitorTask> LoadPrimaryAudio (const juce::String& file, bool runInBackground) override;

    /** Stem files are always read in the background; the last flag is not used. */
    std::shared_ptr<ProgressMonitorTask> LoadStems (const juce::String& name, const std::vector<juce::File>& files,
                                                    bool runInBackground, bool needsAnalysis) override;

    void invalidatePendingLoads() override;
    void clearAudio() override;
    juce::String getAudioFilename() const override { return audioFilename.get(); }
    double getAudioLength() const override { return audioLength.get(); }
    ReferenceCountedBuffer::Ptr getInMemoryAudio() const override
    {
        return memorySource != nullptr ? memorySource->getBuffer() : nullptr;
    }

    /** Installs a video's extracted soundtrack at once (its samples are moved in, `audio` is left
        empty); it must be two channels at 44.1 kHz. Its waveform data fills slice by slice on the
        message loop, after which the load finishes as a loaded file does.
    */
    juce::Result setExtractedVideoAudio (const juce::String& name, std::shared_ptr<juce::AudioBuffer<float>> audio,
                                         double audioSampleRate);

    /** The song's mono signal at 11025 Hz, peak 0.99 (all zero for silence), computed on the first
        request after a load when `computeIfMissing` is set; empty without audio. While a song file
        loads, the signal is made from its blocks as they arrive (see analysisSignalFollower); a
        request then takes that one, waiting for its last piece when the load has just ended. The
        vector is never changed after it is handed out.
    */
    std::shared_ptr<std::vector<double>> getAnalysisSignal (bool computeIfMissing);

    /** Installs a stem mixer that the stems model built, without changing the playing source. */
    void setStemMixer (std::shared_ptr<MultiMixer> mixer, bool isSongAudio);

    /** Recomputes the stems' waveform data (after the stem tracks changed). */
    void rebuildStemWaveforms();

    juce::ValueTree state;
    juce::CachedValue<double> sampleRate;
    juce::CachedValue<juce::String> audioFilename;
    juce::CachedValue<double> audioLength;
    std::shared_ptr<ProgressableMemoryAudioSource> memorySource;
    std::shared_ptr<MultiMixer> stemMixer;
    std::shared_ptr<std::vector<double>> analysisSignal;

    /** Makes the analysis signal beside the loading of the song's file; null once its signal was
        taken, for stems and for audio that was not loaded from a file. */
    std::shared_ptr<AnalysisSignalFollower> analysisSignalFollower;
    std::shared_ptr<WaveformDisplay> mainDisplay;
    std::shared_ptr<WaveformDisplay> overviewDisplay;
    std::shared_ptr<WaveformDisplay> stemsDisplay;
    AudioThumbnailDataModel* thumbnailModel = nullptr;
    int loadGeneration = 0;

protected:
    /** Feeds a complete buffer into the main and overview display, one slice per message-loop turn. */
    void addOrigSamplesInSlices (ReferenceCountedBuffer::Ptr buffer, int generation, int firstSample);

private:
    void setAudioFilename (const juce::String& name);
    void setPlaybackSource (const juce::String& name, std::shared_ptr<juce::PositionableAudioSource> source,
                            bool isStemMixer, AudioLoadStatus status);
    void resetAudio();

    void handlePrimaryReport (ReferenceCountedBuffer::Ptr buffer, AudioLoadStatus status);
    void finishPrimaryLoad (AudioLoadStatus status);
    void handleStemReport (std::shared_ptr<MultiMixer> mixer, AudioLoadStatus status);
    void finishStemLoad (AudioLoadStatus status);

    void makeBufferDisplays (const ReferenceCountedBuffer& buffer);
    void makeStemDisplays (const MultiMixer& mixer);
    void computeStemWaveforms (MultiMixer& mixer, bool withOverview);
    void setThumbnails (std::shared_ptr<WaveformDisplay> large, std::shared_ptr<WaveformDisplay> small,
                        std::shared_ptr<WaveformDisplay> stems);
    std::shared_ptr<std::vector<double>> computeAnalysisSignal() const;

    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioDataModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDataModel)
};
