/*
 * Keeps the piano bar's stored settings, its lit keys and its chord playback in step with the
 * transport, the pitch groups and the chord lane. Values live in two trees, the application's
 * settings and the song's keyboard; a change to either arrives in valueTreePropertyChanged, which
 * passes it on to the synths, the audio flags and the listeners. The playhead drives both the key
 * colours, by way of updatePitchDisplay, and the automatic chords, by way of playChordAt. What is
 * lit or sounding is remembered in shownGroups and soundingChordNotes, because darkening a key or
 * releasing a chord works from those records.
 */
#include "models/PianoBarDataModel.h"

#include "audio/PanLaw.h"
#include "audio/StoredLevel.h"
#include "document/AppContext.h"
#include "document/ConnectionIdentifiers.h"
#include "document/DataModelStore.h"
#include "settings/AppSettings.h"

PianoBarDataModel::PianoBarDataModel (juce::ValueTree settingsTree)
    : settings (std::move (settingsTree))
{
    // Bound apart from bindValues because bindSettings has to call setShown between the two
    // bindings.
    shown.referTo (settings, IDs::PB_Shown, nullptr, false);
    bindValues();

    settings.addListener (this);
    keyboard.addListener (this);
}

PianoBarDataModel::~PianoBarDataModel()
{
    // The application detaches the sound (shutdownAudio) while its device manager still exists.
    jassert (!audioAttached);

    // The pointers stay null in a model that was never connected, so each is checked before the
    // listener is removed.
    if (transport != nullptr)
        transport->removeListener (this);

    if (dsp != nullptr)
        dsp->removeListener (this);

    if (deviceManager != nullptr)
        deviceManager->removeChangeListener (this);

    keyboard.removeListener (this);
    settings.removeListener (this);
    keyboardCallback.setSource (nullptr);
    chordCallback.setSource (nullptr);
}

void PianoBarDataModel::bindValues()
{
    // Runs again for every new settings tree, since a CachedValue stays with the tree it was last
    // bound to.
    useExtController.referTo (settings, IDs::PB_UseExtController, nullptr, true);
    tone.referTo (settings, IDs::PB_Tone, nullptr, 1.0f);
    soundSet.referTo (settings, IDs::PB_SoundSet, nullptr, "Piano");
    midiDeviceName.referTo (settings, ConnIDs::midiConnDeviceName, nullptr, {});
    midiDeviceIdentifier.referTo (settings, ConnIDs::midiConnDeviceIdentifier, nullptr, {});

    volume.referTo (keyboard, IDs::PB_Volume, nullptr, 1.0f);
    pan.referTo (keyboard, IDs::PB_Pan, nullptr, 0.0f);
    muted.referTo (keyboard, IDs::PB_Mute, nullptr, false);
}

void PianoBarDataModel::connectModels()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& store = getDataModelStore();
    auto& newTransport = store.get<TransportModel>();
    auto& newDsp = store.get<DspDataModel>();

    transport = &newTransport;
    dsp = &newDsp;
    dsp->addListener (this);

    // Needs transport and dsp to be set: a piano bar stored as shown is shown at once, and that
    // reads the playhead time.
    bindSettings (getAppSettings().pianoBar);
    transport->addListener (this);
}

void PianoBarDataModel::bindSettings (juce::ValueTree settingsTree)
{
    // Every value is copied before anything is rebound, so whatever setShown sets off below cannot
    // alter what is written back afterwards.
    JUCE_ASSERT_MESSAGE_THREAD
    const auto newShown = (bool) settingsTree.getProperty (IDs::PB_Shown, false);
    const auto newUseExtController = (bool) settingsTree.getProperty (IDs::PB_UseExtController, true);
    const auto newTone = (float) settingsTree.getProperty (IDs::PB_Tone, 1.0f);
    const auto newSoundSet = settingsTree.getProperty (IDs::PB_SoundSet, juce::String()).toString();
    const auto newDeviceName = settingsTree.getProperty (ConnIDs::midiConnDeviceName, juce::String()).toString();
    const auto newDeviceIdentifier =
        settingsTree.getProperty (ConnIDs::midiConnDeviceIdentifier, juce::String()).toString();

    // Removed before the assignment because assigning to a ValueTree that has listeners tells them
    // it was redirected.
    settings.removeListener (this);
    settings = settingsTree;
    settings.addListener (this);

    // Comes before setShown, which asks useExtController whether hiding may stop the audio.
    bindValues();

    // Shown before "PB_Shown" is bound to the new tree, so a hidden piano bar leaves it absent.
    setShown (newShown);
    shown.referTo (settings, IDs::PB_Shown, nullptr, false);

    useExtController = newUseExtController;
    tone = newTone;
    soundSet = newSoundSet;
    midiDeviceName = newDeviceName;
    midiDeviceIdentifier = newDeviceIdentifier;
}

void PianoBarDataModel::setPitchSource (PianoBarPitchSource* source)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (source == pitch)
        return;

    pitch = source;

    if (pitch == nullptr)
        return;

    // The source may come after the song's groups were shown (the pitch viewer's keyboard is made
    // when it is first shown): nothing announces them again, so they are taken from it now.
    resetKeyColours();
    // Empties shownGroups and with it the record of lit keys, so the colours have to be reset
    // first.
    rebuildShownGroups();
    updatePitchDisplay (getPlayheadTime(), true);

    const auto editing = pitch->getEditingInstrument();
    // Drum groups play through drumSynth, other groups through pianoSynth. The instrument is
    // selected again only when that synth exists and is not the current one.
    auto* wanted = pitch->isDrumGroupByName (editing) ? drumSynth.get() : pianoSynth.get();

    if (wanted != nullptr && wanted != instrumentSynth)
        selectInstrument (editing, audioAttached);
}

void PianoBarDataModel::loadState (const juce::ValueTree& songKeyboard)
{
    // The assignments write to the keyboard tree, so a changed value reaches the synths, the pan
    // gains and the listeners through valueTreePropertyChanged.
    JUCE_ASSERT_MESSAGE_THREAD
    const auto storedVolume = (float) songKeyboard.getProperty (IDs::PB_Volume, 1.0f);
    const auto storedPan = (float) songKeyboard.getProperty (IDs::PB_Pan, 0.0f);
    volume = limitStoredLevel (storedVolume, 0.0f, 2.0f, 1.0f);
    pan = limitStoredLevel (storedPan, -1.0f, 1.0f, 0.0f);
    muted = (bool) songKeyboard.getProperty (IDs::PB_Mute, false);

    // The chord played last was a marker of the song before: its number says nothing of this one's.
    lastChordIndex = -1;
}

void PianoBarDataModel::setShown (bool shouldBeShown)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (shouldBeShown == appliedShown)
        return;

    // Set before the property is written: the write comes back here through
    // valueTreePropertyChanged and then finds nothing left to do. For the same reason the early
    // return compares with appliedShown, not with shown, which may already hold the new value.
    appliedShown = shouldBeShown;
    shown = shouldBeShown;

    // Audio is kept while the piano bar is shown or an external controller is in use, so hiding
    // stops it only when neither holds.
    if (shouldBeShown)
    {
        if (!audioAttached)
            startAudio();
    }
    else if (audioAttached && !useExtController.get())
    {
        stopAudio();
    }

    listeners.call ([shouldBeShown] (Listener& l) { l.pianoBarShownChanged (shouldBeShown); });

    // The playhead does not update the keys of a hidden piano bar, so they are brought up to date
    // now, even if the time has not changed.
    if (shouldBeShown)
        updatePitchDisplay (getPlayheadTime(), true);
}

void PianoBarDataModel::setVolume (float newVolume)
{
    volume = juce::jlimit (0.0f, 2.0f, newVolume);
}

void PianoBarDataModel::setPan (float newPan)
{
    pan = juce::jlimit (-1.0f, 1.0f, newPan);
}

void PianoBarDataModel::setMuted (bool shouldBeMuted)
{
    muted = shouldBeMuted;
    // Stored here as well as in the property callback, which does not run when the property
    // already holds this value.
    muteFlag.store (shouldBeMuted);
}

void PianoBarDataModel::setMidiInputDevice (const juce::String& name, const juce::String& identifier)
{
    // The old device is let go while the name and identifier still describe it; the new one is
    // connected once both are replaced.
    if (useExtController.get())
        connectExternalMidi (false);

    midiDeviceName = name;
    midiDeviceIdentifier = identifier;

    if (useExtController.get())
        connectExternalMidi (true);
}

bool PianoBarDataModel::isAutoPlayChords() const
{
    return getAppSettings().getAutoPlayChords();
}

//==============================================================================
void PianoBarDataModel::queueSynthMidi (LvSynth& synth, const juce::MidiMessage& message)
{
    // To the synth's played-notes queue and, for the keyboard display, its display queue.
    synth.getCollector().playMessage (message);
}

void PianoBarDataModel::releaseChord()
{
    if (chordSynth != nullptr && !soundingChordNotes.empty())
    {
        const auto now = MidiNoteQueue::now();

        // The notes are kept as voiced, without transposition, so the one they were struck with is
        // added again: 60 struck at +2 is released as 62. Sums outside 0..127 were never struck.
        for (auto note : soundingChordNotes)
            if (const auto sounding = note + chordTranspose; juce::isPositiveAndBelow (sounding, 128))
                queueSynthMidi (*chordSynth, juce::MidiMessage::noteOff (1, sounding).withTimeStamp (now));
    }

    soundingChordNotes.clear();
}

void PianoBarDataModel::playChord (const juce::String& label, int transpose, bool onlyWhenAttached, double timeOffset)
{
    if (onlyWhenAttached && !audioAttached)
        return;

    if (chordSynth == nullptr)
        return;

    // Must come before chordTranspose is overwritten. A 60 sounding as 62 would otherwise get its
    // note-off at the new transposition, and 62 would go on sounding.
    releaseChord();
    chordTranspose = transpose;

    // An empty label therefore only releases the previous chord.
    if (label.isEmpty() || chordSource == nullptr)
        return;

    chordSource->getChordNotes (label, soundingChordNotes);
    // The offset delays the new notes alone; the note-offs of the previous chord are stamped with
    // the present time.
    const auto time = MidiNoteQueue::now() + timeOffset;

    for (size_t i = 0; i < soundingChordNotes.size(); ++i)
    {
        // A transposition can take notes off the keyboard; those are not played.
        const auto note = soundingChordNotes[i] + transpose;

        if (!juce::isPositiveAndBelow (note, 128))
            continue;

        // The voicing has its bass first, and that note is struck softer: 0.64 against 0.8.
        const auto velocity = i == 0 ? 0.8f * 0.8f : 0.8f;
        queueSynthMidi (*chordSynth, juce::MidiMessage::noteOn (1, note, velocity).withTimeStamp (time));
    }
}

void PianoBarDataModel::playChordAt (double time)
{
    // Without a block start the chord is struck at once, with no offset.
    playNewChordAt (time, std::nullopt);
}

void PianoBarDataModel::playNewChordAt (double time, std::optional<double> blockStartTime)
{
    if (chordSource == nullptr)
        return;

    // The last index serves twice, as the hint where to search and as the mark of the chord
    // already struck, so repeated calls inside one chord do nothing.
    const auto index = chordSource->indexOfMarkerAtTime (time, lastChordIndex);

    if (index == lastChordIndex)
        return;

    // Remembered even when it is -1, so a playhead that leaves a chord for a stretch without a
    // marker and comes back strikes it again.
    lastChordIndex = index;
    juce::String label;
    double markerStart = 0.0;

    // A marker at 10.25 in a block starting at 10.0 gets an offset of 0.25. The false lets the
    // chord through while the sound is detached from the device, as it is during an export.
    if (chordSource->getChordMarker (index, label, markerStart))
        playChord (label, chordSource->getTransposition(), false,
                   blockStartTime.has_value() ? markerStart - *blockStartTime : 0.0);
}

//==============================================================================
void PianoBarDataModel::updatePitchDisplay (double time, bool force)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (time == lastDisplayTime && !force)
        return;

    lastDisplayTime = time;

    // All groups' keys go dark before any is lit, so a group that lets go of a note does not darken
    // it for another group; a note of two groups takes the colour of the later name.
    for (auto& [name, notes] : shownGroups)
        for (auto note : notes)
            keyColours[(size_t) note] = juce::Colour();

    for (auto& [name, notes] : shownGroups)
    {
        std::set<int> soundingNotes;
        // Keeps this colour when the pitch source has no index for the group's name.
        auto colour = juce::Colour (0xff7fffd4);

        if (pitch != nullptr)
        {
            pitch->collectGroupNotes (name, time, soundingNotes);

            if (const auto index = pitch->findGroupIndex (name); index >= 0)
                colour = pitch->getGroupColour (index);
        }

        // What is stored here is what the next call darkens. Only notes in 0..127 are kept,
        // because they index keyColours directly.
        notes.clear();

        for (auto note : soundingNotes)
        {
            if (!juce::isPositiveAndBelow (note, 128))
                continue;

            keyColours[(size_t) note] = colour;
            notes.insert (note);
        }
    }

    listeners.call ([this] (Listener& l) { l.pianoBarKeysChanged (*this); });
}

void PianoBarDataModel::rebuildShownGroups()
{
    shownGroups.clear();

    if (pitch == nullptr)
        return;

    // Passes each group through the same path as a switched layer; 2 is the kind that lights keys,
    // so groups without MIDI notes get no entry.
    for (int i = 0; i < pitch->getNumGroups(); ++i)
        layerVisibilityChanged (pitch->getGroupName (i), 2, pitch->hasGroupMidiNotes (i));
}

void PianoBarDataModel::resetKeyColours()
{
    keyColours.fill (juce::Colour());
}

void PianoBarDataModel::pitchGroupsCleared()
{
    // Channel 0 addresses all 16 channels.
    keyboardState.allNotesOff (0);
    // Groups and colours go together: a key left coloured without its group's entry would have
    // nothing to darken it.
    shownGroups.clear();
    resetKeyColours();

    // While the playhead stands nothing else would make the keyboards draw the dark keys.
    listeners.call ([this] (Listener& l) { l.pianoBarKeysChanged (*this); });
}

void PianoBarDataModel::editingInstrumentChanged (const juce::String& groupName)
{
    selectInstrument (groupName, audioAttached);
}

void PianoBarDataModel::groupResultsReady (const juce::String& groupName, bool, bool)
{
    // Only the edited group decides which synth plays, so results for other groups leave the
    // instrument alone.
    if (groupName == getEditingInstrument())
        selectInstrument (groupName, audioAttached);
}

void PianoBarDataModel::layerVisibilityChanged (const juce::String& groupName, int layerKind, bool isShown)
{
    // Only the layer of the group's MIDI notes ("ShowMidi") lights keys.
    if (layerKind != 2)
        return;

    // Darkens the group's keys while its notes are still known; erasing the entry below would lose
    // them.
    if (const auto found = shownGroups.find (groupName); found != shownGroups.end())
    {
        for (auto note : found->second)
            keyColours[(size_t) note] = juce::Colour();

        found->second.clear();
    }

    // The bare index expression adds an empty entry, which updatePitchDisplay then fills with the
    // notes sounding at the playhead.
    if (isShown)
        shownGroups[groupName];
    else
        shownGroups.erase (groupName);

    // Also relights keys that were darkened above but still belong to another shown group.
    updatePitchDisplay (getPlayheadTime(), true);
}

void PianoBarDataModel::groupColoursChanged()
{
    // A hidden piano bar can skip this, since setShown forces an update when it appears.
    if (appliedShown)
        updatePitchDisplay (getPlayheadTime(), true);
}

//==============================================================================
void PianoBarDataModel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != settings && tree != keyboard)
        return;

    if (property == IDs::PB_Shown)
    {
        setShown ((bool) tree[property]);
    }
    else if (property == IDs::PB_Volume)
    {
        // The cached value listens to the same tree and may be told after this callback; without
        // the refresh the synths could get the old volume. The branches below refresh theirs for
        // the same reason.
        volume.forceUpdateOfCachedValue();
        const auto newVolume = volume.get();
        forEachSynth ([newVolume] (LvSynth& synth) { synth.setVolume (newVolume); });
        listeners.call ([newVolume] (Listener& l) { l.pianoBarVolumeChanged (newVolume); });
    }
    else if (property == IDs::PB_Pan)
    {
        pan.forceUpdateOfCachedValue();
        const auto newPan = pan.get();
        // The gains are worked out once per change, leaving the sound just two numbers to read.
        const auto gains = equalPowerPanGains (newPan);
        panGainLeft.store (gains.left);
        panGainRight.store (gains.right);
        listeners.call ([newPan] (Listener& l) { l.pianoBarPanChanged (newPan); });
    }
    else if (property == IDs::PB_Mute)
    {
        muted.forceUpdateOfCachedValue();
        const auto isMuted = muted.get();
        muteFlag.store (isMuted);
        listeners.call ([isMuted] (Listener& l) { l.pianoBarMuteChanged (isMuted); });
    }
    else if (property == IDs::PB_UseExtController)
    {
        useExtController.forceUpdateOfCachedValue();

        if (useExtController.get())
        {
            // With the audio already running only the MIDI input is added; otherwise the audio has
            // to be started.
            if (audioAttached)
                connectExternalMidi (true);
            else
                startAudio();
        }
        else
        {
            connectExternalMidi (false);

            // The counterpart of the test in setShown: with the controller gone, a hidden piano
            // bar has no more use for the audio.
            if (!appliedShown && audioAttached)
                stopAudio();
        }
    }
    else if (property == IDs::PB_Tone)
    {
        tone.forceUpdateOfCachedValue();
    }
    else if (property == IDs::PB_SoundSet)
    {
        soundSet.forceUpdateOfCachedValue();
    }
    else if (property == ConnIDs::midiConnDeviceName)
    {
        midiDeviceName.forceUpdateOfCachedValue();
    }
    else if (property == ConnIDs::midiConnDeviceIdentifier)
    {
        midiDeviceIdentifier.forceUpdateOfCachedValue();
    }
}

void PianoBarDataModel::playheadTimeChanged (double time)
{
    // The keys follow the playhead even when it is moved by hand with playback stopped, while
    // chords need both running playback and the auto-play setting. Chords do not depend on the
    // piano bar being shown.
    if (appliedShown)
        updatePitchDisplay (time, false);

    if (!isAutoPlayChords() || transport == nullptr || transport->playState.get() != PlayState::playing)
        return;

    playChordAt (time);
}

void PianoBarDataModel::playStateChanged (int newState)
{
    // Playing on inside the same chord does not strike it again: lastChordIndex stays.
    if (newState != (int) PlayState::playing)
        releaseChord();
}

void PianoBarDataModel::dspPropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == IDs::masterVolume)
    {
        const auto master = (float) tree[property];
        // While chords are exported their synth is left out, so turning the master volume
        // meanwhile does not change the exported level.
        auto* exported = chordsExporting ? chordSynth.get() : nullptr;
        forEachSynth (
            [master, exported] (LvSynth& synth)
            {
                if (&synth != exported)
                    synth.setMasterVolume (master);
            });
    }
    else if (property == IDs::tuning_semitones || property == IDs::tuning_octaves)
    {
        // The sounding chord was struck before the tuning changed, so it is let go; the next one
        // asks the chord lane for its transposition anew.
        releaseChord();
    }
}

float PianoBarDataModel::getMasterVolume() const
{
    // Full level until connectModels has found the DSP model.
    return dsp != nullptr ? dsp->masterVolume.get() : 1.0f;
}

double PianoBarDataModel::getPlayheadTime() const
{
    return transport != nullptr ? transport->playheadTime.get() : 0.0;
}

juce::String PianoBarDataModel::getEditingInstrument() const
{
    return pitch != nullptr ? pitch->getEditingInstrument() : juce::String();
}

void PianoBarDataModel::forEachSynth (const std::function<void (LvSynth&)>& action)
{
    // A synth that does not exist is passed over, so volume changes can arrive at any time.
    for (auto* synth : { pianoSynth.get(), drumSynth.get(), chordSynth.get() })
        if (synth != nullptr)
            action (*synth);
}
