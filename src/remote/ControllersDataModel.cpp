/*
 * Plays a song's timed markers as MIDI and OSC messages when the playhead moves, and reports
 * changes of the player's state over OSC. initialise attaches it to the models the store has;
 * initOscReceiver then makes the receiver and ties it to the connection managers. A playhead
 * report enters at playheadTimeChanged, which first picks a marker to send and then reports the
 * section, bar, beat and time signature that differ from those last reported. Other callbacks send
 * a state message, tell the receiver or ask for a deferred position report. shutdown undoes the
 * attachments and must run while the followed models still exist, because they are held as plain
 * pointers.
 */
#include "remote/ControllersDataModel.h"

#include "document/AppContext.h"
#include "document/ConnectionIdentifiers.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/SectionsDataModel.h"
#include "library/PlaylistsDataModel.h"
#include "models/BeatsDataModel.h"
#include "remote/Lyrevale_OscReceiver.h"
#include "remote/MidiConnectionManager.h"
#include "remote/OscArguments.h"
#include "remote/OscConnectionManager.h"
#include "remote/PlaylistsModelOscAccess.h"
#include "remote/StemsModelOscAccess.h"

#include <cmath>

namespace detail
{
// Adds the arguments in the order given, which is the order they have in the message. Callers cast
// whole numbers to juce::int32 so that each picks the matching OSCArgument constructor.
template <typename... Args>
juce::OSCMessage makeStateMessage (const juce::String& address, Args&&... arguments)
{
    juce::OSCMessage message { juce::OSCAddressPattern (address) };
    (message.addArgument (juce::OSCArgument (std::forward<Args> (arguments))), ...);
    return message;
}

// Tracks count from 0 in the models and from 1 in the addresses: track 0 with "Volume" gives
// "/stemTrack1Volume".
juce::String stemTrackAddress (int track, const char* field)
{
    return "/stemTrack" + juce::String (track + 1) + field;
}
} // namespace detail

using detail::makeStateMessage;

// Starts with an empty tree of its own, so that the switch and the marker queries work before
// setSongData binds a song.
ControllersDataModel::ControllersDataModel()
    : tree (IDs::ControllerData)
{
    sendingMessagesEnabled.referTo (tree, IDs::sendingMessagesEnabled, nullptr, true);
}

// The receiver is let go of only after shutdown has taken the stems, the playlists and the state
// output away from it.
ControllersDataModel::~ControllersDataModel()
{
    shutdown();
    oscReceiver.reset();
}

// A transport already found means the models are being followed, so a further call does nothing
// until shutdown clears the pointer. Models the store lacks stay null, and the code that uses them
// checks for that.
void ControllersDataModel::initialise()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (transport != nullptr)
        return;

    auto* context = AppContext::getInstance();
    if (context == nullptr)
        return;

    auto& store = context->getDataModelStore();
    if ((beats = store.tryGet<BeatsDataModel>()) != nullptr)
        beats->addListener (this);
    if ((sections = store.tryGet<SectionsDataModel>()) != nullptr)
        sections->addListener (this);
    if ((transport = store.tryGet<TransportModel>()) != nullptr)
        transport->addListener (this);
    if ((stems = store.tryGet<StemsDataModel>()) != nullptr)
    {
        stems->addListener (this);
        stemAccess = std::make_unique<StemsModelOscAccess> (*stems);
    }
    if ((dsp = store.tryGet<DspDataModel>()) != nullptr)
    {
        dsp->addListener (this);
        // The listener call reports only later changes of speed, so the present one is read here;
        // the tempo reports multiply by it.
        playbackSpeed = dsp->speed.get();
    }
    if ((metronome = store.tryGet<MetronomeDataModel>()) != nullptr)
        metronome->addListener (this);
    if ((chords = store.tryGet<ChordsDataModel>()) != nullptr)
        chords->addListener (this);
    if ((pianoBar = store.tryGet<PianoBarDataModel>()) != nullptr)
        pianoBar->addListener (this);
    playlists = store.tryGet<PlaylistsDataModel>();
    connectPlaylists();
}

// Called from both initialise and initOscReceiver, so whichever runs later makes the access. The
// check for an existing one keeps a repeated call from making a second.
void ControllersDataModel::connectPlaylists()
{
    // The receiver is made after the models are found (or, in tests, without them).
    if (playlists != nullptr && oscReceiver != nullptr && playlistAccess == nullptr)
        playlistAccess = std::make_unique<PlaylistsModelOscAccess> (*playlists, *oscReceiver);
}

// Each pointer is checked and then cleared, so a second call finds nothing left to undo, and
// initialise can attach the models anew afterwards.
void ControllersDataModel::shutdown()
{
    if (oscConnections != nullptr)
        oscConnections->removeListener (this);
    if (pianoBar != nullptr)
        pianoBar->removeListener (this);
    if (chords != nullptr)
        chords->removeListener (this);
    if (dsp != nullptr)
        dsp->removeListener (this);
    if (transport != nullptr)
        transport->removeListener (this);
    if (stems != nullptr)
        stems->removeListener (this);
    if (metronome != nullptr)
        metronome->removeListener (this);
    if (beats != nullptr)
        beats->removeListener (this);
    if (sections != nullptr)
        sections->removeListener (this);
    pianoBar = nullptr;
    chords = nullptr;
    dsp = nullptr;
    transport = nullptr;
    stems = nullptr;
    metronome = nullptr;
    beats = nullptr;
    sections = nullptr;
    playlistAccess.reset();
    playlists = nullptr;

    // The receiver itself is kept for a later initOscReceiver, but it has to drop the stems before
    // stemAccess, which it points to, is destroyed below.
    if (oscReceiver != nullptr)
    {
        oscReceiver->setStems (nullptr);
        oscReceiver->setStateOutput (nullptr);
        oscReceiver->disconnect();
    }
    stemAccess.reset();
    setConnectionManagers (nullptr, nullptr);
    // A position report still waiting from a beat or section change must not arrive after the
    // models are gone.
    cancelPendingUpdate();
}

// This also replaces an output given to setStateOutput, so a different output has to be set after
// this call. It does not touch listeners; initOscReceiver and shutdown see to those.
void ControllersDataModel::setConnectionManagers (MidiConnectionManager* midi, OscConnectionManager* osc)
{
    midiConnections = midi;
    oscConnections = osc;
    stateOutput = osc;
}

// The stems are handed to the receiver only here, so initialise must have run before, or the
// receiver gets null. The playlists may be found in either order. An earlier manager is
// unsubscribed before its pointer is overwritten, since it could not be reached afterwards.
void ControllersDataModel::initOscReceiver (MidiConnectionManager* midi, OscConnectionManager* osc,
                                            juce::ApplicationCommandManager& commands)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (oscConnections != nullptr)
        oscConnections->removeListener (this);
    setConnectionManagers (midi, osc);

    if (oscReceiver == nullptr)
        oscReceiver = std::make_unique<Lyrevale_OscReceiver> (commands);
    oscReceiver->setStems (stemAccess.get());
    oscReceiver->setStateOutput (osc);
    connectPlaylists();

    if (midi != nullptr && osc != nullptr)
    {
        // Applied once by hand, because the subscription that follows brings only later changes.
        oscReceiveConnectionChanged (osc->getReceiveConnection());
        osc->addListener (this);
    }
}

void ControllersDataModel::oscReceiveConnectionChanged (const OscConnectionDef& receive)
{
    if (oscReceiver == nullptr)
        return;

    // The scope is set before connecting, so that a port opened here starts with the hosts of this
    // connection and not those of the one before.
    oscReceiver->setListeningScope (receive.listenEverywhere, receive.getAllowedHosts());
    if (receive.isActive)
        oscReceiver->connect (receive.port);
    else
        oscReceiver->disconnect();
}

// Goes through the receiver and not through sendState, so nothing happens until initOscReceiver
// has made one.
void ControllersDataModel::notifySongLoaded (SongDocument* song, double audioLengthSeconds)
{
    if (oscReceiver != nullptr)
        oscReceiver->notifySongLoaded (song, audioLengthSeconds);
}

void ControllersDataModel::setSongData (const juce::ValueTree& songTree, juce::UndoManager* undoManager)
{
    JUCE_ASSERT_MESSAGE_THREAD
    tree = songTree;
    // The cached switch still refers to the old song's tree and has to be bound again. This comes
    // before the listeners are called, so that they already read the new song's setting.
    sendingMessagesEnabled.referTo (tree, IDs::sendingMessagesEnabled, nullptr, true);
    forgetReportedPosition();
    // The new song's markers are measured from nowhere, as the first song's are: the marker in force
    // where its playhead stands plays when the playhead is first reported, not only if it differs from
    // the one in force at the old song's position.
    lastPlayheadTime = -1.0;
    listeners.call ([&] (Listener& l) { l.controllerDataChanged (tree, undoManager); });
}

void ControllersDataModel::setSendingEnabled (bool enabled)
{
    JUCE_ASSERT_MESSAGE_THREAD
    sendingMessagesEnabled = enabled;
}

int ControllersDataModel::getMarkerIndexAt (double time) const
{
    const auto count = tree.getNumChildren();
    for (int i = 0; i < count; ++i)
    {
        const auto start = getMarkerStartTime (i);
        if (std::abs (start - time) < timeTolerance)
            return i;
        if (start > time)
            return i - 1;
    }
    return count - 1;
}

double ControllersDataModel::getMarkerStartTime (int index) const
{
    const auto marker = tree.getChild (index);
    return marker.isValid() ? (double) marker.getProperty (IDs::startTime, 0.0) : -1.0;
}

void ControllersDataModel::sendMarkerMessages (int index)
{
    const auto marker = tree.getChild (index);
    if (marker.isValid())
        sendMessages (marker);
}

// The switch is checked here, so it holds for direct callers as well as for playback. If either
// manager is missing, neither kind of message goes out. Children of other types are passed over.
void ControllersDataModel::sendMessages (const juce::ValueTree& messages)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (!isSendingEnabled() || midiConnections == nullptr || oscConnections == nullptr)
        return;

    for (const auto& message : messages)
    {
        if (message.hasType (ConnIDs::MidiMessage))
            midiConnections->sendMidiMessage (MidiMessageData::fromValueTree (message));
        else if (message.hasType (ConnIDs::OscMessage))
            oscConnections->sendMessage (OscMessageData::fromValueTree (message));
    }
}

// Jumps come through here too. With markers at 10 and 20, a move from 9 to 21 sends only the
// marker at 20, and one from 21 to 25 sends nothing, as its start is not after the last time.
// After setSongData the last time is -1, so a first report at 15 sends the marker at 10.
void ControllersDataModel::playheadTimeChanged (double time)
{
    const auto last = lastPlayheadTime;
    if (isSendingEnabled())
    {
        const auto current = getMarkerIndexAt (time);
        if (current >= 0 && time > last)
        {
            // Of several markers passed at once, only the last plays.
            const auto start = getMarkerStartTime (current);
            // getMarkerIndexAt may name a marker a hair before its start. Waiting for the start
            // itself does not lose it, because the last time is then still before the start at the
            // next report.
            if (start > last && time >= start)
                sendMarkerMessages (current);
        }
        else if (current >= 0 && time < last && current != getMarkerIndexAt (last))
        {
            // Going back sends the marker in force at the new place, but only if it is another
            // one: from 25 to 12 sends the marker at 10, from 25 to 22 nothing.
            sendMarkerMessages (current);
        }
    }

    reportPosition (time);
    // Kept up to date even while sending is off, so that switching it on does not send markers
    // passed in the meantime.
    lastPlayheadTime = time;
}

// Uses values that stand for nothing reported yet, so that the next reportPosition finds a
// difference and sends the new song's position.
void ControllersDataModel::forgetReportedPosition()
{
    lastBar = -1;
    lastBeat = 0;
    lastTimeSigNumerator = -1;
    lastTimeSigDenominator = -1;
    lastSectionIndex = -1;
}

void ControllersDataModel::sendState (const juce::OSCMessage& message)
{
    if (stateOutput != nullptr)
        stateOutput->sendStateMessage (message);
}

void ControllersDataModel::reportPosition (double time)
{
    // Returning before the last values are touched leaves them unreported, so they still go out
    // once there is an output.
    if (stateOutput == nullptr)
        return;

    if (sections != nullptr)
    {
        const auto index = sections->getSectionIndexAt (time);
        if (index != lastSectionIndex)
        {
            lastSectionIndex = index;
            sendState (makeStateMessage ("/sectionChanged", (juce::int32) index, sections->getSectionName (index)));
        }
    }

    if (beats != nullptr)
    {
        int bar = 0, beat = 0;
        float tempo = 0.0f;
        beats->getBarBeatAt (time, bar, beat, tempo);
        // The tempo is not compared, so a change of speed within a beat is not noticed here;
        // reportTempoHeard covers that. The tempo sent is the one heard: 120 at speed 0.5 goes out
        // as 60.
        if (bar != lastBar || beat != lastBeat)
        {
            lastBar = bar;
            lastBeat = beat;
            sendState (makeStateMessage ("/barBeat", (juce::int32) bar, (juce::int32) beat, tempo * playbackSpeed));
        }

        const auto timeSignature = beats->getTimeSignatureAt (time);
        if (timeSignature.numerator != lastTimeSigNumerator || timeSignature.denominator != lastTimeSigDenominator)
        {
            lastTimeSigNumerator = timeSignature.numerator;
            lastTimeSigDenominator = timeSignature.denominator;
            sendState (makeStateMessage ("/timeSig", (juce::int32) timeSignature.numerator,
                                         (juce::int32) timeSignature.denominator));
        }
    }
}

void ControllersDataModel::reportTempoHeard()
{
    // The bar and beat stay; the tempo heard there changes with the speed at once, while the next
    // beat may be far off (or, while paused, never come).
    if (beats == nullptr || lastBar == -1 || lastPlayheadTime < 0.0)
        return;

    int bar = 0, beat = 0;
    float tempo = 0.0f;
    // Only the tempo is used from this call. The message repeats the bar and beat last reported,
    // so the two stay in step with reportPosition.
    beats->getBarBeatAt (lastPlayheadTime, bar, beat, tempo);
    sendState (makeStateMessage ("/barBeat", (juce::int32) lastBar, (juce::int32) lastBeat, tempo * playbackSpeed));
}

// Several beat and section changes in a row end in a single handleAsyncUpdate, as a triggered
// update that is still pending is not queued again.
void ControllersDataModel::beatTimingsChanged (BeatTimings::Ptr, bool, bool refreshOnly)
{
    if (!refreshOnly)
        triggerAsyncUpdate();
}

void ControllersDataModel::sectionsChanged (juce::ValueTree&, juce::UndoManager*)
{
    triggerAsyncUpdate();
}

void ControllersDataModel::sectionMarkerChanged (juce::ValueTree&)
{
    triggerAsyncUpdate();
}

void ControllersDataModel::handleAsyncUpdate()
{
    // An analysis or an edit may move the bar, beat or section under a playhead that stands still;
    // only what changed goes out. Later, not at once: a song being opened sets its sections and beats
    // before its playhead, which is reported afresh.
    if (lastPlayheadTime >= 0.0)
        reportPosition (lastPlayheadTime);
}

// Sends 1 for playing and 0 for stopped; any other state sends nothing.
void ControllersDataModel::playStateChanged (int newState)
{
    if (newState == (int) PlayState::playing || newState == (int) PlayState::stopped)
        sendState (makeStateMessage ("/play", (juce::int32) (newState == (int) PlayState::playing ? 1 : 0)));
}

void ControllersDataModel::loopingChanged (bool isLooping)
{
    sendState (makeStateMessage ("/loopEnable", (juce::int32) (isLooping ? 1 : 0)));
}

void ControllersDataModel::stemMixerChanged (std::shared_ptr<MultiMixer> mixer, bool)
{
    // The tracks of the new set: none when the stems were let go of, while the model still lists the
    // old song's tracks until the next song's are read.
    sendState (makeStateMessage ("/stemMixerNumTracks", (juce::int32) (mixer != nullptr ? mixer->getNumTracks() : 0)));
}

// The state message joins both flags into one number, 1 only when the stems are available and
// enabled, while the receiver is given them separately.
void ControllersDataModel::stemsEnabledChanged (bool available, bool enabled)
{
    sendState (makeStateMessage ("/stemMixerEnable", (juce::int32) (available && enabled ? 1 : 0)));
    if (oscReceiver != nullptr)
        oscReceiver->stemMixerStateChanged (available, enabled);
}

void ControllersDataModel::stemTrackNameChanged (int track, juce::String, juce::String displayName)
{
    if (oscReceiver != nullptr)
        oscReceiver->stemTrackNameChanged (track, displayName);
}

// The message carries the track number from 1 and the volume cut to three decimals; the receiver
// gets the index from 0 and the volume as it came. stemTrackPanChanged does the same.
void ControllersDataModel::stemTrackVolumeChanged (int track, float volume)
{
    sendState (makeStateMessage (detail::stemTrackAddress (track, "Volume"), OscArguments::cutTo3Decimals (volume),
                                 (juce::int32) (track + 1)));
    if (oscReceiver != nullptr)
        oscReceiver->stemTrackVolumeChanged (track, volume);
}

void ControllersDataModel::stemTrackPanChanged (int track, float pan)
{
    sendState (makeStateMessage (detail::stemTrackAddress (track, "Pan"), OscArguments::cutTo3Decimals (pan),
                                 (juce::int32) (track + 1)));
    if (oscReceiver != nullptr)
        oscReceiver->stemTrackPanChanged (track, pan);
}

void ControllersDataModel::stemTrackMuteChanged (int track, bool mute)
{
    sendState (makeStateMessage (detail::stemTrackAddress (track, "Mute"), (juce::int32) (mute ? 1 : 0),
                                 (juce::int32) (track + 1)));
}

void ControllersDataModel::stemTrackSoloChanged (int track, bool solo)
{
    sendState (makeStateMessage (detail::stemTrackAddress (track, "Solo"), (juce::int32) (solo ? 1 : 0),
                                 (juce::int32) (track + 1)));
}

void ControllersDataModel::dspPropertyChanged (juce::ValueTree& dspTree, const juce::Identifier& property)
{
    const auto value = (float) dspTree.getProperty (property);
    if (property == IDs::speed)
    {
        // Has to be stored before reportTempoHeard below, which multiplies by it.
        playbackSpeed = value;
        sendState (makeStateMessage ("/speed", OscArguments::cutTo3Decimals (value)));
        reportTempoHeard();
    }
    else if (property == IDs::masterVolume)
        sendState (makeStateMessage ("/volume", value));
    else if (property == IDs::songVolume)
        sendState (makeStateMessage ("/songVolume", value));
    else if (property == IDs::pitch_scale && dsp != nullptr)
        sendState (makeStateMessage ("/pitch", (juce::int32) dsp->tuningSemitones.get()));
    else if (property == IDs::isoPan)
    {
        // The one pan value is reported under both addresses.
        sendState (makeStateMessage ("/pan", value));
        sendState (makeStateMessage ("/songPan", value));
    }
    else if (property == IDs::songMuted)
        sendState (makeStateMessage ("/songMuted", (juce::int32) ((bool) dspTree.getProperty (property) ? 1 : 0)));
}

void ControllersDataModel::metronomeVolumeChanged (float volume)
{
    sendState (makeStateMessage ("/metroVolume", OscArguments::cutTo3Decimals (volume)));
}

void ControllersDataModel::metronomePanChanged (double pan)
{
    sendState (makeStateMessage ("/metroPan", OscArguments::cutTo3Decimals (pan)));
}

void ControllersDataModel::metronomeEnabledChanged (bool enabled)
{
    sendState (makeStateMessage ("/metronomeEnable", (juce::int32) (enabled ? 1 : 0)));
}

// Sends the last argument, not the first, which is the key the header calls realKey.
void ControllersDataModel::keyChanged (const juce::String&, int, const juce::String& key)
{
    sendState (makeStateMessage ("/key", key));
}

void ControllersDataModel::pianoBarVolumeChanged (float volume)
{
    sendState (makeStateMessage ("/keybdVolume", OscArguments::cutTo3Decimals (volume)));
}

void ControllersDataModel::pianoBarPanChanged (float pan)
{
    sendState (makeStateMessage ("/keybdPan", OscArguments::cutTo3Decimals (pan)));
}

void ControllersDataModel::pianoBarMuteChanged (bool muted)
{
    sendState (makeStateMessage ("/keybdMuted", (juce::int32) (muted ? 1 : 0)));
}
