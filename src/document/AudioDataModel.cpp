/*
 * Turns loader reports into the song's playable source, its waveform displays and its mono
 * analysis signal. A load raises loadGeneration, clears the old audio and hands the loader a
 * callback. The reports then pass through a handler to a finish method, which tells the listeners
 * how the load ended. A single file or a soundtrack lives in memorySource and stems live in
 * stemMixer, and the mixer can also be set beside a memory source. setPlaybackSource is the point
 * where source, length, listeners and stems model are brought into step, so displays are built
 * before it is called.
 */
#include "document/AudioDataModel.h"

#include "audio/AudioFileLoader.h"
#include "audio/AudioStemFilesLoader.h"
#include "audio/ClaimedAudioLength.h"
#include "document/AnalysisSignalBuilder.h"
#include "document/AnalysisSignalFollower.h"
#include "document/AppContext.h"
#include "document/AudioBufferChannelAsAudioSource.h"
#include "document/AudioThumbnailDataModel.h"
#include "document/DataModelStore.h"
#include "document/UserDialogs.h"
#include "stems/StemsDataModel.h"

#include <cmath>

namespace audio_model_detail
{
/** Samples per point of an overview display: about 2000 points for the whole song. */
int overviewSamplesPerPoint (juce::int64 numSamples)
{
    // Rounded up, so the point count stays at or below 2000: 10,584,000 samples (four minutes at
    // 44.1 kHz) give 5292 per point and 2000 points. A length of 0 gives 0.
    return (int) std::ceil ((double) numSamples * 0.0005);
}

/** The stems model, which keeps the stem tracks in step with the mixer; none outside the application. */
StemsDataModel* findStemsModel()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getDataModelStore().tryGet<StemsDataModel>() : nullptr;
}

// These three statuses make the finish methods drop the audio. Started, Progress, Finished and
// NoAudio leave it in place.
bool endsTheLoadUnsuccessfully (AudioLoadStatus status)
{
    return status == AudioLoadStatus::Cancelled || status == AudioLoadStatus::CannotRead ||
           status == AudioLoadStatus::FileNotFound;
}

/** Tells that the audio file held far less than its header claimed and opened at its real length. */
void reportShortenedAudio (const juce::String& file, double seconds, double claimedSeconds)
{
    // Both lengths come in seconds and are turned into readable text here, so the log and the
    // notice word them alike.
    const auto text = [] (double length) { return juce::RelativeTime (length).getDescription(); };
    juce::Logger::writeToLog ("The audio file '" + file + "' holds " + text (seconds) +
                              " of audio, not the " + text (claimedSeconds) +
                              " its header claims; it opens at its real length.");
    // The placeholders are filled in after translation, so the text that is looked up stays the
    // same for every file.
    getUserDialogs().showNotice (TRANS ("Audio file shorter than it claims"),
                                 TRANS ("The audio file:\n\nFLNM\n\nholds only LNGTH of audio, not the CLMD its header "
                                        "claims. It may be cut short or damaged; it opens at its real length.")
                                     .replace ("FLNM", file)
                                     .replace ("LNGTH", text (seconds))
                                     .replace ("CLMD", text (claimedSeconds)),
                                 TRANS ("OK"));
}
} // namespace audio_model_detail

AudioDataModel::AudioDataModel (juce::ValueTree tree)
    : state (std::move (tree))
{
    // The cached values read and write the tree's properties directly. With no undo manager given,
    // changes to them cannot be undone.
    sampleRate.referTo (state, IDs::sampleRate, nullptr);
    audioFilename.referTo (state, IDs::audioFilename, nullptr);
    audioLength.referTo (state, IDs::audioLength, nullptr);

    // A tree restored with another rate, or with none, is brought to the loaders' working rate,
    // because lengths in seconds and the displays of stems are computed from this value.
    if (!state.hasProperty (IDs::sampleRate) || (double) state[IDs::sampleRate] != AudioFileLoader::workingSampleRate)
        sampleRate = AudioFileLoader::workingSampleRate;
}

AudioDataModel::~AudioDataModel() = default;

// Until this has run, thumbnailModel is null and setThumbnails does nothing, while the displays
// are still built and kept here.
void AudioDataModel::connectModels()
{
    if (thumbnailModel == nullptr)
        thumbnailModel = &getDataModelStore().get<AudioThumbnailDataModel>();
}

//==============================================================================
void AudioDataModel::setAudioFilename (const juce::String& name)
{
    // An unchanged name is not announced. resetAudio relies on this when it passes the current
    // name back through setPlaybackSource.
    if (name == audioFilename.get())
        return;

    audioFilename = name;
    listeners.call ([&name] (Listener& l) { l.primaryAudioFileChanged (name); });
}

// Makes a source the current one. The members are updated before the listeners are called, so a
// listener that reads the model directly finds the same source and length it was given. The stems
// model is told last.
void AudioDataModel::setPlaybackSource (const juce::String& name, std::shared_ptr<juce::PositionableAudioSource> source,
                                        bool isStemMixer, AudioLoadStatus status)
{
    setAudioFilename (name);

    const auto rate = sampleRate.get();
    // The source's total length counts, not what has arrived so far: 441,000 samples at 44,100 Hz
    // give 10 seconds from the start of the load. No source or a rate of 0 gives 0.
    audioLength = (source != nullptr && rate > 0.0) ? (double) source->getTotalLength() / rate : 0.0;

    // One of the two members is cleared and the other takes the cast source. A null source casts
    // to null, so passing one empties both.
    if (!isStemMixer)
    {
        memorySource = std::dynamic_pointer_cast<ProgressableMemoryAudioSource> (source);
        stemMixer.reset();
    }
    else
    {
        memorySource.reset();
        stemMixer = std::dynamic_pointer_cast<MultiMixer> (source);
    }

    const auto length = audioLength.get();
    listeners.call ([&] (Listener& l) { l.onPrimaryAudioSourceChanged (source, length, isStemMixer, status); });

    if (auto* stems = audio_model_detail::findStemsModel())
        stems->setStemMixer (stemMixer, !isStemMixer);
}

// Hands the displays to the thumbnail model in the order large, small, stems. An empty pointer
// takes the previous display away there.
void AudioDataModel::setThumbnails (std::shared_ptr<WaveformDisplay> large, std::shared_ptr<WaveformDisplay> small,
                                    std::shared_ptr<WaveformDisplay> stems)
{
    if (thumbnailModel == nullptr)
        return;

    thumbnailModel->setLargeThumbnail (std::move (large));
    thumbnailModel->setSmallThumbnail (std::move (small));
    thumbnailModel->setStemsThumbnail (std::move (stems));
}

// Drops all audio state but keeps the file name and the generation. Callers raise loadGeneration
// first, so a late report of the old load cannot fill the emptied model. The displays and
// thumbnails go before setPlaybackSource, so listeners who hear NoAudio no longer find the old
// waveforms.
void AudioDataModel::resetAudio()
{
    analysisSignal.reset();
    analysisSignalFollower.reset();
    memorySource.reset();
    stemMixer.reset();
    audioLength = 0.0;
    mainDisplay.reset();
    overviewDisplay.reset();
    stemsDisplay.reset();
    setThumbnails ({}, {}, {});
    setPlaybackSource (audioFilename.get(), nullptr, false, AudioLoadStatus::NoAudio);
}

// Callbacks and soundtrack slices already under way carry the old number and are ignored from now
// on. The audio held at this moment stays as it is.
void AudioDataModel::invalidatePendingLoads()
{
    ++loadGeneration;
}

void AudioDataModel::clearAudio()
{
    JUCE_ASSERT_MESSAGE_THREAD
    setPlaybackSource ({}, nullptr, false, AudioLoadStatus::NoAudio);
}

//==============================================================================
std::shared_ptr<ProgressMonitorTask> AudioDataModel::LoadPrimaryAudio (const juce::String& file, bool runInBackground)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto generation = ++loadGeneration;
    resetAudio();
    setAudioFilename (file);

    if (file.isEmpty())
        return {};

    return AudioFileLoader::OpenAudioResource (
        file, runInBackground,
        [model = juce::WeakReference<AudioDataModel> (this), generation] (ReferenceCountedBuffer::Ptr buffer,
                                                                          AudioLoadStatus status, int, int)
        {
            // The weak reference covers a model deleted during the load, and the generation covers
            // a newer request. Without the second test, a slow old file could replace the audio of
            // the new one.
            if (model != nullptr && model->loadGeneration == generation)
                model->handlePrimaryReport (std::move (buffer), status);
        },
        sampleRate.get(), 0, "Load Audio");
}

// Reports carry the same growing buffer: Started builds everything around it, Progress passes on
// new samples, and the ending statuses go to finishPrimaryLoad.
void AudioDataModel::handlePrimaryReport (ReferenceCountedBuffer::Ptr buffer, AudioLoadStatus status)
{
    switch (status)
    {
        case AudioLoadStatus::Started:
        {
            if (buffer == nullptr)
                break;

            makeBufferDisplays (*buffer);
            // Shares the buffer with the source and works beside the load, so that
            // getAnalysisSignal need not go through the whole song afterwards.
            analysisSignalFollower = std::make_shared<AnalysisSignalFollower> (buffer, sampleRate.get());
            auto source = std::make_shared<ProgressableMemoryAudioSource> (buffer, 0.0);
            setPlaybackSource (audioFilename.get(), source, false, AudioLoadStatus::Started);
            if (mainDisplay != nullptr)
                mainDisplay->setSource (source.get());
            break;
        }

        case AudioLoadStatus::Progress:
        {
            if (buffer == nullptr || mainDisplay == nullptr)
                break;

            // The display's own count says where to go on, so the step does not depend on how many
            // samples a single report stands for. With 88,200 loaded and 44,100 fed, the block
            // starts at 44,100 and is 44,100 long; a report without new samples does nothing.
            const auto loaded = buffer->getNumSamplesLoaded();
            const auto fed = mainDisplay->getData()->getSamplesAdded();
            if (loaded - fed >= 1)
            {
                mainDisplay->addAudioBlock (buffer->audio, fed, loaded - fed);
                // The overview takes the same range and is not asked for its own count, so both
                // displays must be fed together from the start.
                if (overviewDisplay != nullptr)
                    overviewDisplay->addAudioBlock (buffer->audio, fed, loaded - fed);

                auto source = std::static_pointer_cast<juce::PositionableAudioSource> (memorySource);
                listeners.call ([&] (Listener& l) { l.onAudioSamplesAdded (source, fed, loaded); });
            }
            break;
        }

        case AudioLoadStatus::Cancelled:
            juce::Logger::writeToLog ("File load CANCELED for '" + audioFilename.get() + "'");
            finishPrimaryLoad (status);
            break;

        case AudioLoadStatus::Finished:
        case AudioLoadStatus::CannotRead:
        case AudioLoadStatus::FileNotFound:
            finishPrimaryLoad (status);
            break;

        case AudioLoadStatus::NoAudio:
            break;
    }
}

// Common end of file loads and video soundtracks. A failed load is emptied first, so listeners
// hear NoAudio from resetAudio and then the real status with a null source and length 0.
void AudioDataModel::finishPrimaryLoad (AudioLoadStatus status)
{
    if (audio_model_detail::endsTheLoadUnsuccessfully (status))
    {
        memorySource.reset();
        resetAudio();
    }
    else if (status == AudioLoadStatus::Finished)
    {
        juce::Logger::writeToLog ("Audio file finished loading");

        // Must come before the listeners are called: getAnalysisSignal takes the follower's signal
        // only once the load is marked as ended, and a listener may ask for it at once.
        if (analysisSignalFollower != nullptr)
            analysisSignalFollower->noteLoadEnded();

        if (memorySource != nullptr && memorySource->getBuffer() != nullptr)
        {
            const auto& buffer = *memorySource->getBuffer();
            // No claim, or one no longer than the buffer, passes silently. With 441,000 samples
            // held and 2,646,000 claimed at 44,100 Hz, the user is told of 10 seconds instead of
            // 60.
            if (const auto claimed = findClaimedLength (buffer); claimed.has_value() && *claimed > buffer.getNumSamples())
                audio_model_detail::reportShortenedAudio (audioFilename.get(), buffer.getNumSamples() / buffer.sampleRate,
                                                          (double) *claimed / buffer.sampleRate);
        }

        // A file with more than two channels plays as one track per channel.
        if (memorySource != nullptr && memorySource->getNumChannels() > 2)
        {
            const auto& buffer = memorySource->getBuffer();
            std::vector<MultiMixer::SourcePtr> tracks;
            // The tracks read from the shared buffer, one channel each, so a six-channel file
            // becomes six tracks without being loaded again.
            for (int channel = 0; channel < buffer->getNumChannels(); ++channel)
                tracks.push_back (std::make_shared<AudioBufferChannelAsAudioSource> (buffer, channel));

            auto mixer = std::make_shared<MultiMixer> (sampleRate.get());
            mixer->setTrackBuffers (std::move (tracks), std::vector<int> ((size_t) buffer->getNumChannels(), 1));

            // The main display already holds a waveform for each channel, which is now one for
            // each track, so it is reused as it is. It is pointed at the mixer before
            // setPlaybackSource lets go of the memory source it referred to.
            stemsDisplay = mainDisplay;
            if (stemsDisplay != nullptr && mixer->getNumTracks() > 0)
                stemsDisplay->setSource (mixer.get());
            mainDisplay.reset();

            if (thumbnailModel != nullptr)
            {
                thumbnailModel->setStemsThumbnail (stemsDisplay);
                thumbnailModel->setLargeThumbnail ({});
            }

            // Listeners get a second source change for this load, now with the mixer and the
            // status Finished.
            setPlaybackSource (audioFilename.get(), mixer, true, AudioLoadStatus::Finished);
        }
    }

    auto source = std::static_pointer_cast<juce::PositionableAudioSource> (memorySource);
    const auto length = status == AudioLoadStatus::Finished ? audioLength.get() : 0.0;
    listeners.call ([&] (Listener& l) { l.onAudioFileFinishedLoading (status, source, length); });
}

//==============================================================================
std::shared_ptr<ProgressMonitorTask> AudioDataModel::LoadStems (const juce::String& name,
                                                                const std::vector<juce::File>& files, bool, bool)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto generation = ++loadGeneration;
    resetAudio();
    setAudioFilename (name);

    if (name.isEmpty())
        return {};

    return AudioStemFilesLoader::OpenStemAudioFiles (
        files,
        [model = juce::WeakReference<AudioDataModel> (this), generation] (std::shared_ptr<MultiMixer> mixer,
                                                                          AudioLoadStatus status, int, int)
        {
            if (model != nullptr && model->loadGeneration == generation)
                model->handleStemReport (std::move (mixer), status);
        },
        sampleRate.get(), {}, true);
}

// Unlike a single file, stems get no waveform data while they load. Progress is ignored, and the
// whole waveform is computed when the load finishes.
void AudioDataModel::handleStemReport (std::shared_ptr<MultiMixer> mixer, AudioLoadStatus status)
{
    switch (status)
    {
        case AudioLoadStatus::Started:
            if (mixer == nullptr)
                break;
            makeStemDisplays (*mixer);
            setPlaybackSource (audioFilename.get(), mixer, true, AudioLoadStatus::Started);
            break;

        case AudioLoadStatus::Finished:
            if (mixer != nullptr && stemsDisplay != nullptr)
            {
                // Done before finishStemLoad, so the waveforms are complete when listeners hear
                // that the load has finished.
                computeStemWaveforms (*mixer, true);
                if (thumbnailModel != nullptr)
                    thumbnailModel->setStemsThumbnail (stemsDisplay);
            }
            finishStemLoad (status);
            break;

        case AudioLoadStatus::Cancelled:
            juce::Logger::writeToLog ("File load CANCELED for '" + audioFilename.get() + "'");
            finishStemLoad (status);
            break;

        case AudioLoadStatus::CannotRead:
        case AudioLoadStatus::FileNotFound:
            finishStemLoad (status);
            break;

        case AudioLoadStatus::Progress:
        case AudioLoadStatus::NoAudio:
            break;
    }
}

// The counterpart of finishPrimaryLoad for stems: it reports the mixer as the source, or null with
// length 0 after a failure.
void AudioDataModel::finishStemLoad (AudioLoadStatus status)
{
    if (audio_model_detail::endsTheLoadUnsuccessfully (status))
    {
        stemMixer.reset();
        resetAudio();
    }

    auto source = std::static_pointer_cast<juce::PositionableAudioSource> (stemMixer);
    const auto length = status == AudioLoadStatus::Finished ? audioLength.get() : 0.0;
    listeners.call ([&] (Listener& l) { l.onAudioFileFinishedLoading (status, source, length); });
}

//==============================================================================
juce::Result AudioDataModel::setExtractedVideoAudio (const juce::String& name,
                                                     std::shared_ptr<juce::AudioBuffer<float>> audio,
                                                     double audioSampleRate)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (audio == nullptr || audio->getNumChannels() != 2 || audio->getNumSamples() == 0)
        return juce::Result::fail ("The extracted video audio is empty or is not stereo");

    // Written as a negated comparison so that a rate that is not a number is rejected too, since
    // every comparison with it is false.
    if (!(std::abs (audioSampleRate - AudioFileLoader::workingSampleRate) <= 0.01))
        return juce::Result::fail ("The extracted video audio is not 44.1 kHz");

    ReferenceCountedBuffer::Ptr buffer = new ReferenceCountedBuffer (name, audioSampleRate, std::move (*audio));

    // From here it runs like a file load that has just started, though all samples are present. No
    // follower is created, so the analysis signal is computed when it is first asked for.
    const auto generation = ++loadGeneration;
    resetAudio();
    setAudioFilename (name);
    makeBufferDisplays (*buffer);

    auto source = std::make_shared<ProgressableMemoryAudioSource> (buffer, audioSampleRate);
    setPlaybackSource (name, source, false, AudioLoadStatus::Started);
    if (mainDisplay != nullptr)
        mainDisplay->setSource (source.get());

    // The first slice is added right here. A soundtrack of at most 88,200 samples, two seconds, is
    // thus finished, and its listeners told, before this method returns.
    addOrigSamplesInSlices (buffer, generation, 0);
    return juce::Result::ok();
}

// Adds one slice and posts a message for the next, so the interface can react in between. 200,000
// samples go in as 0 to 88,200, 88,200 to 176,400 and 176,400 to 200,000, after which the load is
// finished.
void AudioDataModel::addOrigSamplesInSlices (ReferenceCountedBuffer::Ptr buffer, int generation, int firstSample)
{
    // Ends the chain without a report when a newer request has raised the generation or the
    // displays are gone.
    if (buffer == nullptr || generation != loadGeneration || mainDisplay == nullptr || overviewDisplay == nullptr)
        return;

    const auto total = buffer->getNumSamples();
    const auto end = juce::jmin (firstSample + soundtrackSliceSamples, total);

    if (end > firstSample)
    {
        mainDisplay->addAudioBlock (buffer->audio, firstSample, end - firstSample);
        overviewDisplay->addAudioBlock (buffer->audio, firstSample, end - firstSample);

        auto source = std::static_pointer_cast<juce::PositionableAudioSource> (memorySource);
        listeners.call ([&] (Listener& l) { l.onAudioSamplesAdded (source, firstSample, end); });
    }

    // The posted call holds a counted reference to the buffer, so the samples outlive a reset, but
    // only a weak one to the model.
    if (end < total)
        juce::MessageManager::callAsync (
            [model = juce::WeakReference<AudioDataModel> (this), buffer, generation, end]
            {
                if (model != nullptr)
                    model->addOrigSamplesInSlices (buffer, generation, end);
            });
    else
        finishPrimaryLoad (AudioLoadStatus::Finished);
}

//==============================================================================
void AudioDataModel::makeBufferDisplays (const ReferenceCountedBuffer& buffer)
{
    const auto length = buffer.getNumSamples();
    mainDisplay = std::make_shared<WaveformDisplay> (detailSamplesPerPoint, length, buffer.sampleRate,
                                                     buffer.getNumChannels(), false);
    overviewDisplay = std::make_shared<WaveformDisplay> (audio_model_detail::overviewSamplesPerPoint (length), length,
                                                         buffer.sampleRate, buffer.getNumChannels(), true);
    stemsDisplay.reset();
    setThumbnails (mainDisplay, overviewDisplay, {});
}

// Stems have no main display, so the large thumbnail is emptied and the stems display takes its
// role at the same resolution.
void AudioDataModel::makeStemDisplays (const MultiMixer& mixer)
{
    const auto channels = mixer.getTotalNumChannels();
    const auto length = (int) mixer.getTotalLength();

    mainDisplay.reset();
    stemsDisplay = std::make_shared<WaveformDisplay> (detailSamplesPerPoint, length, sampleRate.get(), channels, false);
    overviewDisplay = std::make_shared<WaveformDisplay> (audio_model_detail::overviewSamplesPerPoint (length), length,
                                                         sampleRate.get(), channels, true);
    setThumbnails ({}, overviewDisplay, stemsDisplay);
}

// Reads the whole mix in one go on the calling thread and adds it to the displays. Blocks are
// added to what a display already holds, so callers provide new, empty ones.
void AudioDataModel::computeStemWaveforms (MultiMixer& mixer, bool withOverview)
{
    // Read through readers of our own: the mixer may be playing.
    auto reader = mixer.createIndependentCopy();
    const auto length = reader->getTotalLength();
    // A mixer without tracks still gets a block with one channel.
    const auto channels = juce::jmax (1, reader->getTotalNumChannels());

    juce::AudioBuffer<float> block (channels, AnalysisSignalBuilder::blockSize);
    reader->setNextReadPosition (0);
    reader->prepareToPlay (AnalysisSignalBuilder::blockSize, sampleRate.get());

    for (juce::int64 position = 0; position < length; position += AnalysisSignalBuilder::blockSize)
    {
        // The last block is cut to what remains, so nothing beyond the end reaches the displays.
        const auto count = (int) juce::jmin ((juce::int64) AnalysisSignalBuilder::blockSize, length - position);
        reader->readTracksSeparately (juce::AudioSourceChannelInfo (&block, 0, count));

        if (stemsDisplay != nullptr)
            stemsDisplay->addAudioBlock (block, 0, count);
        if (withOverview && overviewDisplay != nullptr)
            overviewDisplay->addAudioBlock (block, 0, count);
    }

    reader->releaseResources();

    // The display is tied to the caller's mixer, as the reader used above ends with this method.
    if (stemsDisplay != nullptr && mixer.getNumTracks() > 0)
        stemsDisplay->setSource (&mixer);

    // Takes the source from the member, not the parameter, so stemMixer must be set before this
    // method is called.
    auto source = std::static_pointer_cast<juce::PositionableAudioSource> (stemMixer);
    listeners.call ([&] (Listener& l) { l.onAudioSamplesAdded (source, 0, (int) length); });
}

// Swaps the mixer beside the current source: memorySource and audioLength stay untouched, and
// listeners hear onStemMixerChanged rather than a source change.
void AudioDataModel::setStemMixer (std::shared_ptr<MultiMixer> mixer, bool isSongAudio)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (mixer == stemMixer)
        return;

    // Set before the waveforms are computed, because computeStemWaveforms reports this member to
    // the listeners.
    stemMixer = mixer;

    if (mixer != nullptr)
    {
        stemsDisplay = std::make_shared<WaveformDisplay> (detailSamplesPerPoint, (int) mixer->getTotalLength(),
                                                          sampleRate.get(), mixer->getTotalNumChannels(), false);
        // The overview is left out because it belongs to the song's own audio, which has not
        // changed.
        computeStemWaveforms (*mixer, false);
        if (thumbnailModel != nullptr)
            thumbnailModel->setStemsThumbnail (stemsDisplay);
    }

    if (auto* stems = audio_model_detail::findStemsModel())
        stems->setStemMixer (mixer, isSongAudio);

    const auto length = audioLength.get();
    listeners.call ([&] (Listener& l) { l.onStemMixerChanged (mixer, length); });
}

// Builds new displays instead of refilling the old ones, and publishes them only once they are
// filled. Without a mixer the stems waveform is removed; a mixer without channels leaves the
// present one.
void AudioDataModel::rebuildStemWaveforms()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (stemMixer == nullptr)
    {
        stemsDisplay.reset();
        if (thumbnailModel != nullptr)
            thumbnailModel->setStemsThumbnail ({});
        return;
    }

    const auto channels = stemMixer->getTotalNumChannels();
    if (channels < 1)
        return;

    const auto length = (int) stemMixer->getTotalLength();
    stemsDisplay = std::make_shared<WaveformDisplay> (detailSamplesPerPoint, length, sampleRate.get(), channels, false);

    // Without a memory source the stems are the song itself, so the overview has to follow them.
    // Otherwise it shows the song's file and is left alone.
    const auto withOverview = memorySource == nullptr;
    // The lower limit of 1 matters for a mixer of length 0, for which the helper returns 0.
    if (withOverview)
        overviewDisplay =
            std::make_shared<WaveformDisplay> (juce::jmax (1, audio_model_detail::overviewSamplesPerPoint (length)),
                                               length, sampleRate.get(), channels, true);

    computeStemWaveforms (*stemMixer, withOverview);

    if (thumbnailModel != nullptr)
    {
        if (withOverview)
            thumbnailModel->setSmallThumbnail (overviewDisplay);
        thumbnailModel->setStemsThumbnail (stemsDisplay);
    }
}

//==============================================================================
std::shared_ptr<std::vector<double>> AudioDataModel::getAnalysisSignal (bool computeIfMissing)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (analysisSignal == nullptr && computeIfMissing)
    {
        // Once the load has ended, the signal made beside it is taken (its last piece may still be
        // under way); during a load, or for other audio, it is made here from what is loaded.
        if (analysisSignalFollower != nullptr && analysisSignalFollower->hasLoadEnded() && memorySource != nullptr
            && analysisSignalFollower->getBuffer() == memorySource->getBuffer().get())
            analysisSignal = analysisSignalFollower->waitForSignal();

        // Covers stems, soundtracks, requests during a load and a follower that returned nothing.
        if (analysisSignal == nullptr)
            analysisSignal = computeAnalysisSignal();
        // The follower has no further use once a signal is stored, so it is released whether or
        // not its result was taken.
        analysisSignalFollower.reset();
    }

    return analysisSignal;
}

// The memory source comes first, since a stem mixer may be set beside it and the signal should
// describe the song's own audio. Stems are used only when they are the song, and with neither the
// result is null.
std::shared_ptr<std::vector<double>> AudioDataModel::computeAnalysisSignal() const
{
    if (memorySource != nullptr)
        return AnalysisSignalBuilder::fromBuffer (*memorySource->getBuffer(), sampleRate.get());

    if (stemMixer != nullptr)
        return AnalysisSignalBuilder::fromMixer (*stemMixer, sampleRate.get());

    return {};
}
