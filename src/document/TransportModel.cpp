#include "document/TransportModel.h"

#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "document/NotesDataModel.h"
#include "document/SectionsDataModel.h"
#include "models/BeatsDataModel.h"
#include "settings/AppSettings.h"

#include <cmath>
#include <limits>

namespace TransportModelDetail
{
// A move back by more than this is a jump, not jitter of the reported position.
constexpr double wrapMinimumStep = 0.001;

// How close to the loop end the old position must have been for a move back to count as a wrap.
constexpr double wrapWindow = 0.2;

// The song's value of a property, or the model's default when the song has none.
template<typename Type>
Type readFromSong (const juce::ValueTree& song, const juce::Identifier& property, const juce::CachedValue<Type>& cached)
{
    if (!song.hasProperty (property))
        return cached.getDefault();

    return juce::VariantConverter<Type>::fromVar (song[property]);
}

// A time read from a song file, which is outside input: one the model never stores itself (not a
// number, before the song, or beyond what the single-precision seek to it can carry) is 0.
double readTimeFromSong (const juce::ValueTree& song, const juce::Identifier& property,
                         const juce::CachedValue<double>& cached)
{
    const auto time = readFromSong (song, property, cached);
    return time >= 0.0 && time <= (double) std::numeric_limits<float>::max() ? time : 0.0;
}

bool isValidPlayState (int state)
{
    return state >= (int) PlayState::noAudio && state <= (int) PlayState::noDevice;
}

// Looping over a loop without audio while playing would hold the player where nothing sounds.
void pauseIfLoopHoldsNoAudio (TransportModel& model)
{
    if (model.playState.get() == PlayState::playing && model.isLoopingOverEmptyLoop())
        model.setPlayState ((int) PlayState::stopped);
}
} // namespace TransportModelDetail

TransportModel::TransportModel (juce::ValueTree stateTree)
    : state (std::move (stateTree))
{
    playheadTime.referTo (state, IDs::playheadTime, nullptr, 0.0);
    playheadJumpedToTime.referTo (state, IDs::playheadJumpedToTime, nullptr, 0.0);
    lastPlayheadStartTime.referTo (state, IDs::lastPlayheadStartTime, nullptr, 0.0);
    selectedRange.referTo (state, IDs::selectedRange, nullptr, {});
    playState.referTo (state, IDs::playState, nullptr, PlayState::noAudio);
    loopRegion.referTo (state, IDs::loopRegion, nullptr, {});
    loopInnerRegion.referTo (state, IDs::loopInnerRegion, nullptr, {});
    isLooping.referTo (state, IDs::isLooping, nullptr, false);
    looperCurrentLoop.referTo (state, IDs::LooperCurrentLoop, nullptr, 1);
    looperNumRepeats.referTo (state, IDs::LooperNumRepeats, nullptr, 0);
    loopMode.referTo (state, IDs::loopMode, nullptr, LoopMode::stop);
    looperBeatsToMove.referTo (state, IDs::LooperBeatsToMove, nullptr, 8);
    looperPercentOfLoop.referTo (state, IDs::LooperPercentOfLoop, nullptr, 100);

    state.addListener (this);
}

TransportModel::~TransportModel()
{
    if (registeredWithAudioEngine)
        if (auto* context = AppContext::getInstance())
            context->removeAudioEngineListener (this);

    state.removeListener (this);
}

void TransportModel::connectModels()
{
    auto& store = getDataModelStore();
    beatsModel = &store.get<BeatsDataModel>();
    notesModel = store.tryGet<NotesDataModel>();
    sectionsModel = store.tryGet<SectionsDataModel>();

    if (auto* audio = store.tryGet<AudioDataModel>())
        setSongLengthSource (&audio->audioLength);
}

//==============================================================================
void TransportModel::restoreFromSong (const juce::ValueTree& songTransport, juce::UndoManager* songUndo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using TransportModelDetail::readFromSong;
    using TransportModelDetail::readTimeFromSong;

    undoManager = songUndo;

    {
        const juce::ScopedValueSetter<bool> quiet (restoring, true);

        playheadTime = readTimeFromSong (songTransport, IDs::playheadTime, playheadTime);
        lastPlayheadStartTime = readTimeFromSong (songTransport, IDs::lastPlayheadStartTime, lastPlayheadStartTime);
        isLooping = readFromSong (songTransport, IDs::isLooping, isLooping);
        playState = readFromSong (songTransport, IDs::playState, playState);
        loopMode = readFromSong (songTransport, IDs::loopMode, loopMode);
        loopRegion = readFromSong (songTransport, IDs::loopRegion, loopRegion);
        loopInnerRegion = readFromSong (songTransport, IDs::loopInnerRegion, loopInnerRegion);
        selectedRange = readFromSong (songTransport, IDs::selectedRange, selectedRange);
        looperNumRepeats = readFromSong (songTransport, IDs::LooperNumRepeats, looperNumRepeats);
        looperBeatsToMove = readFromSong (songTransport, IDs::LooperBeatsToMove, looperBeatsToMove);
        looperPercentOfLoop = readFromSong (songTransport, IDs::LooperPercentOfLoop, looperPercentOfLoop);
        looperCurrentLoop = readFromSong (songTransport, IDs::LooperCurrentLoop, looperCurrentLoop);

        // Songs that stored only one of the two loop regions get it for both.
        if (loopRegion.get() == juce::Range<float>())
            loopRegion = loopInnerRegion.get();

        playheadJumpedToTime = (double) (float) playheadTime.get();

        if (loopInnerRegion.get() == juce::Range<float>())
            loopInnerRegion = loopRegion.get();
    }

    endScrubbing();

    requestedInnerRegion = loopInnerRegion.get();
    requestedLoopRegion = loopRegion.get();

    listeners.call ([&songTransport] (Listener& l) { l.transportRestored (songTransport); });

    // Every listener hears every value once, in the order the properties were first stored.
    {
        const juce::ScopedValueSetter<bool> announcing (announcingRestore, true);

        for (int i = 0; i < state.getNumProperties(); ++i)
            valueTreePropertyChanged (state, state.getPropertyName (i));
    }

    if (!registeredWithAudioEngine)
        registerWithAudioEngine();
}

void TransportModel::registerWithAudioEngine()
{
    auto* context = AppContext::getInstance();

    if (context == nullptr || !context->addAudioEngineListener (this))
        return;

    registeredWithAudioEngine = true;
    OnAudioDeviceChanged (context->getCurrentAudioDevice());
}

//==============================================================================
void TransportModel::endScrubbing()
{
    if (!scrubbing)
        return;

    scrubbing = false;
    listeners.call ([] (Listener& l) { l.scrubbingChanged (false); });
}

void TransportModel::setPlayState (int newState)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (TransportModelDetail::isValidPlayState (newState));

    if (!TransportModelDetail::isValidPlayState (newState))
        return;

    endScrubbing();

    if (!audioDeviceAvailable)
        newState = (int) PlayState::noDevice;

    // The player would stand at the loop start for ever, repeating a single sample or silence. A
    // device that comes back over such a loop leaves the song paused rather than without a device.
    if (newState == (int) PlayState::playing && isLoopingOverEmptyLoop())
    {
        if (playState.get() != PlayState::noDevice)
            return;

        newState = (int) PlayState::stopped;
    }

    playState = static_cast<PlayState> (newState);
}

bool TransportModel::isLoopingOverEmptyLoop() const
{
    if (!isLooping.get())
        return false;

    const auto outer = loopRegion.get();
    const auto inner = loopInnerRegion.get();

    if (outer.isEmpty() || inner.isEmpty())
        return true;

    // A loop kept from longer audio (the song's audio was replaced) may lie wholly after the end:
    // the player would wait there in silence for ever.
    const auto length = songLength != nullptr ? songLength->get() : 0.0;
    return length > 0.0 && ((double) outer.getStart() >= length || (double) inner.getStart() >= length);
}

void TransportModel::setPlayheadTime (double time, juce::UndoManager* undo, bool alsoSetLastStart)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // While a loop plays, a seek past its end would leave the loop; it is refused.
    if (isLooping.get() && playState.get() == PlayState::playing && time > (double) loopRegion.get().getEnd())
        return;

    if (!(time >= 0.0))
        time = 0.0;

    playheadTime.setValue (clampToSongLength (time), undo);

    // Every seek reaches playheadJumped exactly once, a seek to the same time as well.
    if (time != playheadJumpedToTime.get() || !state.hasProperty (IDs::playheadJumpedToTime))
        playheadJumpedToTime = time;
    else
        state.sendPropertyChangeMessage (IDs::playheadJumpedToTime);

    if (alsoSetLastStart)
        lastPlayheadStartTime.setValue (time, undo);
}

void TransportModel::setPlayheadFromAudio (double time, juce::UndoManager* undo)
{
    // The player reports many times a second: an unchanged position costs one comparison. A position
    // that is no number (a clock read before the rate is known) would be stored and announced anew
    // at every report, since it never equals itself.
    const auto previous = playheadTime.get();

    if (time == previous || scrubbing || !std::isfinite (time))
        return;

    playheadTime.setValue (clampToSongLength (time), undo);

    if (isLooping.get() && previous > playheadTime.get() + TransportModelDetail::wrapMinimumStep &&
        previous + TransportModelDetail::wrapWindow > (double) loopRegion.get().getEnd())
    {
        listeners.call ([time] (Listener& l) { l.loopWrapped (time); });
        listeners.call ([] (Listener& l) { l.loopRepeated(); });
    }
}

void TransportModel::setScrubbing (bool isScrubbing)
{
    if (isScrubbing == scrubbing)
        return;

    scrubbing = isScrubbing;
    listeners.call ([isScrubbing] (Listener& l) { l.scrubbingChanged (isScrubbing); });
}

void TransportModel::setLooping (bool shouldLoop, juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD

    isLooping.setValue (shouldLoop, undo);

    if (shouldLoop)
        TransportModelDetail::pauseIfLoopHoldsNoAudio (*this);
}

void TransportModel::setLoopRange (juce::CachedValue<juce::Range<float>>& region, juce::Range<float>& requested,
                                   const juce::Range<float>& range, juce::UndoManager* undo)
{
    const auto songEnd = beatsModel != nullptr ? (float) beatsModel->audioLength.get() : 0.0f;
    const auto start = juce::jmax (range.getStart(), 0.0f);
    const auto end = juce::jmax (juce::jmin (songEnd, range.getEnd()), start);

    const juce::ScopedValueSetter<bool> writing (writingLoop, true);
    region.setValue ({ start, end }, undo);
    requested = region.get();
}

void TransportModel::setLoopRegion (const juce::Range<float>& region, juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setLoopRange (loopRegion, requestedLoopRegion, region, undo);
    TransportModelDetail::pauseIfLoopHoldsNoAudio (*this);
}

void TransportModel::setLoopInnerRegion (const juce::Range<float>& region, juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setLoopRange (loopInnerRegion, requestedInnerRegion, region, undo);
    TransportModelDetail::pauseIfLoopHoldsNoAudio (*this);
}

bool TransportModel::keepLoopInsideSong (juce::CachedValue<juce::Range<float>>& region, juce::Range<float>& requested)
{
    // The setters keep the regions inside the song; only undo and redo bring back a region from
    // before shorter audio replaced the song's. A restored song's regions are taken as stored.
    const auto songEnd = beatsModel != nullptr ? (float) beatsModel->audioLength.get() : 0.0f;
    const auto current = region.get();

    if (announcingRestore || !(songEnd > 0.0f) || (current.getStart() >= 0.0f && current.getEnd() <= songEnd))
        return false;

    setLoopRange (region, requested, current, nullptr);
    TransportModelDetail::pauseIfLoopHoldsNoAudio (*this);
    return true;
}

void TransportModel::fitLoopsToSongLength()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto songEnd = beatsModel != nullptr ? (float) beatsModel->audioLength.get() : 0.0f;
    if (!(songEnd > 0.0f))
        return;

    if (loopInnerRegion.get().getStart() >= songEnd)
    {
        // Nothing of the loop is left to repeat.
        setLooping (false, nullptr);
        setLoopInnerRegion ({}, nullptr);
        setLoopRegion ({}, nullptr);
        return;
    }

    if (loopInnerRegion.get().getEnd() > songEnd)
        setLoopInnerRegion (loopInnerRegion.get(), nullptr);

    if (loopRegion.get().getEnd() > songEnd)
        setLoopRegion (loopRegion.get().getStart() < songEnd ? loopRegion.get() : loopInnerRegion.get(), nullptr);
}

void TransportModel::setSelectedRange (const juce::Range<float>& range, juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    selectedRange.setValue (range, undo);
}

double TransportModel::clampToSongLength (double time) const
{
    const auto length = songLength != nullptr ? songLength->get() : 0.0;

    if (length == 0.0)
        return time;

    return juce::jlimit (0.0, length, time);
}

//==============================================================================
void TransportModel::setSpacebarPlaysFromLast (bool shouldPlayFromLast)
{
    spacebarPlaysFromLast = shouldPlayFromLast;

    if (auto* context = AppContext::getInstance())
        if (auto* settings = context->getAppSettings())
            settings->setSpacebarPlaysFromLast (shouldPlayFromLast);
}

void TransportModel::loadSpacebarPlaysFromLast()
{
    auto* context = AppContext::getInstance();
    auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
    spacebarPlaysFromLast = settings != nullptr && settings->getSpacebarPlaysFromLast();
}

//==============================================================================
void TransportModel::OnAudioDeviceChanged (juce::AudioIODevice* device)
{
    JUCE_ASSERT_MESSAGE_THREAD

    audioDeviceAvailable = device != nullptr;

    if (device == nullptr)
    {
        if (playState.get() != PlayState::noDevice)
            wasPlayingWhenDeviceLost = playState.get() == PlayState::playing;

        // The switch to noDevice waits for the next turn of the message loop. A device that came
        // back in the meantime has already set the state it needs, so the late switch must not
        // overwrite it.
        juce::MessageManager::callAsync (
            [weakThis = juce::WeakReference<TransportModel> (this)]
            {
                if (weakThis == nullptr || weakThis->audioDeviceAvailable)
                    return;

                weakThis->playState = PlayState::noDevice;
            });
        return;
    }

    auto* context = AppContext::getInstance();

    if (context == nullptr || !context->isSongPlayerPrepared())
        setPlayState ((int) PlayState::noAudio);
    else if (playState.get() == PlayState::noDevice)
        setPlayState ((int) (wasPlayingWhenDeviceLost ? PlayState::playing : PlayState::stopped));

    wasPlayingWhenDeviceLost = false;
}

//==============================================================================
void TransportModel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (restoring || tree != state)
        return;

    if (property == IDs::playheadTime)
    {
        playheadTime.forceUpdateOfCachedValue();
        listeners.call ([v = playheadTime.get()] (Listener& l) { l.playheadTimeChanged (v); });
    }
    else if (property == IDs::playheadJumpedToTime)
    {
        playheadJumpedToTime.forceUpdateOfCachedValue();
        listeners.call ([v = playheadJumpedToTime.get(), s = scrubbing] (Listener& l) { l.playheadJumped (v, s); });
    }
    else if (property == IDs::lastPlayheadStartTime)
    {
        lastPlayheadStartTime.forceUpdateOfCachedValue();
        listeners.call ([v = lastPlayheadStartTime.get()] (Listener& l) { l.lastPlayheadStartTimeChanged (v); });
    }
    else if (property == IDs::playState)
    {
        playState.forceUpdateOfCachedValue();
        listeners.call ([v = (int) playState.get()] (Listener& l) { l.playStateChanged (v); });
    }
    else if (property == IDs::isLooping)
    {
        isLooping.forceUpdateOfCachedValue();
        listeners.call ([v = isLooping.get()] (Listener& l) { l.loopingChanged (v); });
    }
    else if (property == IDs::LooperCurrentLoop)
    {
        looperCurrentLoop.forceUpdateOfCachedValue();
        listeners.call ([v = looperCurrentLoop.get()] (Listener& l) { l.looperCurrentLoopChanged (v); });
    }
    else if (property == IDs::LooperNumRepeats)
    {
        looperNumRepeats.forceUpdateOfCachedValue();
        listeners.call ([v = looperNumRepeats.get()] (Listener& l) { l.looperNumRepeatsChanged (v); });
    }
    else if (property == IDs::loopRegion)
    {
        loopRegion.forceUpdateOfCachedValue();

        // A cut region is announced by the write that cuts it.
        if (keepLoopInsideSong (loopRegion, requestedLoopRegion))
            return;

        // Undo and redo bring back a region the requested one no longer matches; moves from it
        // would take the length and lead-in of the region they replaced.
        if (!writingLoop)
            requestedLoopRegion = loopRegion.get();

        listeners.call ([v = loopRegion.get()] (Listener& l) { l.loopRegionChanged (v); });
    }
    else if (property == IDs::loopInnerRegion)
    {
        loopInnerRegion.forceUpdateOfCachedValue();

        // A cut region is announced by the write that cuts it.
        if (keepLoopInsideSong (loopInnerRegion, requestedInnerRegion))
            return;

        // Undo and redo bring back a region the requested one no longer matches; moves from it
        // would take the length and lead-in of the region they replaced.
        if (!writingLoop)
            requestedInnerRegion = loopInnerRegion.get();

        listeners.call ([v = loopInnerRegion.get()] (Listener& l) { l.loopInnerRegionChanged (v); });
    }
    else if (property == IDs::loopMode)
    {
        loopMode.forceUpdateOfCachedValue();
        listeners.call ([v = (int) loopMode.get()] (Listener& l) { l.loopModeChanged (v); });
    }
    else if (property == IDs::selectedRange)
    {
        selectedRange.forceUpdateOfCachedValue();
        listeners.call ([v = selectedRange.get()] (Listener& l) { l.selectedRangeChanged (v); });
    }
}
