/*
 * Mirrors three models in a row of instrument panels and carries the panels' requests back into
 * them. A request arrives with a group name, which is resolved to a pitch group index and, for the
 * audio controls, to a stem; with a stem the change goes to the stem's own mix settings, without
 * one to the song-wide DSP settings. The model callbacks then bring the panels up to date, setting
 * their buttons without notification so that a model change does not return as a new request.
 * Panels are found by group name, never by position, because the row can hold fewer panels than
 * the model has groups.
 */
#include "ui/pitchviewer/panels/PitchViewerGroups.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "ui/lookandfeel/ThemeColours.h"

#include <cmath>

namespace PitchViewerGroupsDetail
{
// A missing application context raises the same exception type that the header documents for a
// missing model, so a caller of the default constructor has one type to handle.
template <typename Model>
Model& findModel()
{
    auto* context = AppContext::getInstance();
    if (context == nullptr)
        throw DataModelNotFound ("DataModelStore::Get: data model name was not found.");
    return *context->getDataModelStore().Get<Model> (Model::storeName);
}

/** Layer kind of a layer button's name: "spec" 0, "pitch" 1, "midi" 2, "onset" 3; -1 otherwise. */
int parsePitchOutputType (const juce::String& name)
{
    if (name == "spec")
        return 0;
    if (name == "pitch")
        return 1;
    if (name == "midi")
        return 2;
    if (name == "onset" || name == "onsets")
        return 3;
    return -1;
}
} // namespace PitchViewerGroupsDetail

PitchViewerGroups::PitchViewerGroups()
    : PitchViewerGroups (PitchViewerGroupsDetail::findModel<PitchDataModel>(),
                         PitchViewerGroupsDetail::findModel<StemsDataModel>(),
                         PitchViewerGroupsDetail::findModel<DspDataModel>())
{
}

// The models are held by reference and must outlive this component, whose destructor still calls
// them. The constructor builds no panels itself; rebuildGroups() or the model callbacks do that.
PitchViewerGroups::PitchViewerGroups (PitchDataModel& pitch, StemsDataModel& stems, DspDataModel& dsp)
    : pitchModel (pitch)
    , stemsModel (stems)
    , dspModel (dsp)
{
    setName ("grp");
    setText ({});
    // Only a capacity: a seventh panel makes the vector grow, which leaves the panels where they
    // are because the vector holds pointers to them.
    panels.reserve (6);
    // Can be replaced by the owner; an empty function switches logIfEmpty() off.
    writeLog = [] (const juce::String& line) { juce::Logger::writeToLog (line); };
    pitchModel.addListener (this);
    stemsModel.addListener (this);
    dspModel.addListener (this);
}

PitchViewerGroups::~PitchViewerGroups()
{
    dspModel.removeListener (this);
    stemsModel.removeListener (this);
    pitchModel.removeListener (this);
}

// Three panels give 3 x 139 + 5 = 422, and an empty row is as wide as a row of one, 144.
// updateSize() has to allow for that equality.
int PitchViewerGroups::getPreferredWidth() const
{
    return juce::jmax (1, (int) panels.size()) * slotWidth + 5;
}

bool PitchViewerGroups::isOnlyAllGroup() const
{
    return panels.size() == 1 && panels.front()->getGroupName() == "All";
}

// A negative index or one past the end gives null.
InstrumentUiGroup* PitchViewerGroups::getPanel (int index) const
{
    return juce::isPositiveAndBelow (index, (int) panels.size()) ? panels[(size_t) index].get() : nullptr;
}

// The pointer stays owned by the row and dies with the next rebuildGroups() or
// pitchGroupsCleared(), so it must not be kept across model changes.
InstrumentUiGroup* PitchViewerGroups::findPanel (const juce::String& groupName) const
{
    for (auto& panel : panels)
        if (panel->getGroupName() == groupName)
            return panel.get();
    return nullptr;
}

// Stem names are tried over all tracks before any display name. If track 0 has the stem name
// "Other" but is displayed as "Bass", and track 1 has the stem name "Bass", then "Bass" gives 1.
// Ignored tracks are found too; the caller has to test for them, as addGroupFromModel() does.
int PitchViewerGroups::findStemIndex (const juce::String& name) const
{
    if (name.isEmpty())
        return -1;
    for (int i = 0; i < stemsModel.getNumTracks(); ++i)
        if (stemsModel.getTrackStemName (i) == name)
            return i;
    for (int i = 0; i < stemsModel.getNumTracks(); ++i)
        if (stemsModel.getTrackDisplayName (i) == name)
            return i;
    return -1;
}

// Goes from track to panel by the stem name alone, not the display name. Null is an ordinary
// answer (bad index, ignored stem, no such group), so each caller tests for it.
InstrumentUiGroup* PitchViewerGroups::panelForStem (int track) const
{
    if (track < 0 || track >= stemsModel.getNumTracks() || stemsModel.getTrackIgnored (track))
        return nullptr;
    return findPanel (stemsModel.getTrackStemName (track));
}

//==============================================================================
void PitchViewerGroups::addGroupFromModel (int index)
{
    // pitchGroupAdded() passes the result of findGroupIndex() on unchecked; a negative index gives
    // an invalid tree here and the call ends without a panel.
    const auto tree = pitchModel.getState().getChild (index);
    if (!tree.isValid())
        return;
    const auto name = tree[IDs::GroupName].toString();
    auto display = tree[IDs::StemDisplayName].toString();
    if (display.isEmpty())
        display = name;

    // The song-wide values are the starting point and stay for a group without a stem, such as
    // "All"; a matching stem replaces them below.
    float audioVolume = dspModel.songVolume.get(), audioPan = dspModel.isoPan.get();
    const auto stem = findStemIndex (name);
    if (stem >= 0)
    {
        // Leaves before a panel is made, so an ignored stem takes no slot and panel positions can
        // differ from group indices.
        if (stemsModel.getTrackIgnored (stem))
            return;
        display = stemsModel.getTrackDisplayName (stem);
        audioVolume = stemsModel.getTrackVolume (stem);
        audioPan = stemsModel.getTrackPan (stem);
    }
    // Placed after the stem lookup so that it overrides both sources: a group whose name starts
    // with "Midi" begins at volume 1 and centre pan whatever the song or a stem is set to.
    if (name.startsWith ("Midi"))
        audioVolume = 1.0f, audioPan = 0.0f;

    // The raw pointer remains good when the vector grows later, since only the unique_ptr moves
    // and not the panel.
    auto* panel = panels.emplace_back (std::make_unique<InstrumentUiGroup> (name, display, pitchModel.getGroupColour (index))).get();
    addAndMakeVisible (*panel);
    panel->setListener (this);
    // A panel added after the others (a MIDI file opened into the song) shows solo as they do.
    panel->soloButton.setVisible (name != "All" && stemsModel.hasStemMixer() && stemsModel.areStemsEnabled());

    // Kept in a variable because it decides two things, the MIDI button's state and whether the
    // knob is visible; layerVisibilityChanged() keeps the same pair together.
    const auto showMidi = (bool) tree[IDs::ShowMidi];
    panel->specButton.setToggleState ((bool) tree[IDs::ShowSpectrogram], juce::dontSendNotification);
    panel->pitchButton.setToggleState ((bool) tree[IDs::ShowNotes], juce::dontSendNotification);
    panel->midiButton.setToggleState (showMidi, juce::dontSendNotification);
    // Starts off without asking the tree; a later layerVisibilityChanged() with kind 3 sets it.
    panel->onsetsButton.setToggleState (false, juce::dontSendNotification);
    panel->midiPlayButton.setToggleState ((bool) tree[IDs::PlayMidi], juce::dontSendNotification);

    // The whole song's mute is the DSP model's; a song restored muted shows it from the start.
    if (name == "All")
        panel->muteButton.setToggleState (dspModel.songMuted.get(), juce::dontSendNotification);
    panel->storeAudioVolume (audioVolume);
    panel->storeAudioPan (audioPan);
    // A tree without these properties plays at volume 1 and centre pan.
    panel->storeMidiVolume ((float) (double) tree.getProperty (IDs::MidiVol, 1.0));
    panel->storeMidiPan ((float) (double) tree.getProperty (IDs::MidiPan, 0.0));
    panel->knob.setVisible (showMidi);

    // Shown without a notification: a new panel reporting its algorithm would make its group the
    // edited one, and the group a song was saved with would give way to the last panel built.
    const auto algorithm = tree[IDs::PitchAlgoName].toString();
    // An algorithm name the box does not list leaves the box's selection as it was, while
    // applyAlgorithm() below still receives the name.
    for (int i = 0; i < panel->algoBox.getNumItems(); ++i)
        if (panel->algoBox.getItemText (i) == algorithm)
            panel->algoBox.setSelectedItemIndex (i, juce::dontSendNotification);
    panel->applyAlgorithm (algorithm);
    panel->knob.setValue ((double) tree[IDs::NoteStart], juce::dontSendNotification);
    updateSize();
}

// The order matters: the mute and solo states of stems are not set by addGroupFromModel() but by
// refreshFromStems(), which needs the panels to exist, and the selection is lost with the old
// panels and so has to be applied again.
void PitchViewerGroups::rebuildGroups()
{
    panels.clear();
    for (int i = 0; i < pitchModel.getNumGroups(); ++i)
        addGroupFromModel (i);
    refreshFromStems();
    applyEditingInstrument (pitchModel.getEditingInstrument());
    updateSize();
}

// Reads everything anew from the stems model, so it can be called at any time. Panels without a
// stem keep their mute, volume and pan.
void PitchViewerGroups::refreshFromStems()
{
    showSoloButtons (stemsModel.hasStemMixer() && stemsModel.areStemsEnabled());
    for (int i = 0; i < stemsModel.getNumTracks(); ++i)
        if (auto* panel = panelForStem (i))
        {
            panel->setDisplayName (stemsModel.getTrackDisplayName (i));
            panel->muteButton.setToggleState (stemsModel.getTrackMute (i), juce::dontSendNotification);
            // Solo is a single track index in the model, so at most one panel lights up here.
            panel->soloButton.setToggleState (stemsModel.getSoloTrack() == i, juce::dontSendNotification);
            panel->storeAudioVolume (stemsModel.getTrackVolume (i));
            panel->storeAudioPan (stemsModel.getTrackPan (i));
        }
}

// The "All" panel never shows a solo button, even with the mixer on, while the mute button is
// shown on every panel.
void PitchViewerGroups::showSoloButtons (bool mixerOn)
{
    for (auto& panel : panels)
    {
        panel->soloButton.setVisible (mixerOn && panel->getGroupName() != "All");
        panel->muteButton.setVisible (true);
        panel->repaint();
    }
}

void PitchViewerGroups::updateSize()
{
    const auto width = getPreferredWidth();
    // setSize() with an unchanged size does not call resized(). Going from no panel to one keeps
    // the width at 144, and without the direct call the new panel would have no bounds.
    if (width == getWidth())
        resized();
    else
        setSize (width, getHeight());

    // The parent takes its width from the row's right edge, so it shrinks and grows with the row,
    // but its height only grows.
    if (auto* parent = getParentComponent())
    {
        parent->setSize (getRight() + 2, juce::jmax (parent->getHeight(), getBottom() + 2));
        parent->repaint();
    }
    repaint();
}

// Selects by exact name and deselects the rest, so a name that no panel has leaves nothing
// selected.
void PitchViewerGroups::applyEditingInstrument (const juce::String& name)
{
    for (auto& panel : panels)
        panel->setSelected (panel->getGroupName() == name);
}

// Stays silent while there is a panel, while both models are empty (an empty row is then correct),
// or when writeLog is not set.
void PitchViewerGroups::logIfEmpty (const juce::String& eventName)
{
    if (!panels.empty() || (pitchModel.getNumGroups() == 0 && stemsModel.getNumTracks() == 0) || !writeLog)
        return;
    auto line = "PitchViewerGroups has no instrument groups after " + eventName
                + " | pitchGroups=" + juce::String (pitchModel.getNumGroups())
                + " | stems=" + juce::String (stemsModel.getNumTracks())
                + " | mixerEnabled=" + (stemsModel.areStemsAvailable() ? "true" : "false")
                + " | mixerOn=" + (stemsModel.areStemsEnabled() ? "true" : "false");
    for (int i = 0; i < pitchModel.getNumGroups(); ++i)
    {
        const auto tree = pitchModel.getState().getChild (i);
        line << " | pitchGroup[" << i << "] name='" << tree[IDs::GroupName].toString() << "' display='"
             << tree[IDs::StemDisplayName].toString() << "'";
    }
    // The ignored flag is listed because a row can be empty for the simple reason that the groups'
    // stems are ignored.
    for (int j = 0; j < stemsModel.getNumTracks(); ++j)
        line << " | stem[" << j << "] name='" << stemsModel.getTrackStemName (j) << "' display='"
             << stemsModel.getTrackDisplayName (j) << "' ignored=" << (stemsModel.getTrackIgnored (j) ? "true" : "false");
    writeLog (line);
}

void PitchViewerGroups::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::find (*this, ThemeColours::surface1));
}

void PitchViewerGroups::resized()
{
    // Panels start at x = 4 and repeat every 139 pixels, so the third is at 4 + 2 x 139 = 282.
    // With a width of 136 this leaves a gap of 3 between neighbours.
    const auto inner = getLocalBounds().withTrimmedLeft (4).withTrimmedTop (4);
    for (size_t i = 0; i < panels.size(); ++i)
        panels[i]->setBounds (inner.getX() + slotWidth * (int) i, 4, 136, 212);
}

//==============================================================================
void PitchViewerGroups::layerButtonClicked (InstrumentUiGroup* group, juce::Button* button)
{
    if (group == nullptr || button == nullptr)
        return;
    const auto index = pitchModel.findGroupIndex (group->getGroupName());
    // The button's name picks the layer kind, so renaming a layer button breaks its click: an
    // unknown name gives -1 and the request is dropped.
    const auto kind = PitchViewerGroupsDetail::parsePitchOutputType (button->getName());
    // A layer shown makes the group the edited one; hiding the edited group's notes hands the editing on.
    if (index >= 0 && kind >= 0)
        pitchModel.setLayerShown (index, kind, button->getToggleState());
}

void PitchViewerGroups::instrumentSelected (juce::String group)
{
    const auto index = pitchModel.findGroupIndex (group);
    // Selecting a panel changes the edited group only if the model has data for it under 2;
    // algorithmChanged() and reanalyzeRequested() set the edited group without this condition.
    if (index >= 0 && pitchModel.hasGroupData (index, 2))
        pitchModel.setEditingInstrument (group);
}

// A group name the pitch model does not know is ignored before any stem or song setting is
// touched; the other audio handlers start with the same test.
void PitchViewerGroups::muteChanged (juce::String group, bool on)
{
    if (pitchModel.findGroupIndex (group) < 0)
        return;
    const auto stem = findStemIndex (group);
    if (stem >= 0)
        stemsModel.setTrackMute (stem, on, nullptr, true);
    else if (dspModel.songMuted.get() != on || !dspModel.state.hasProperty (IDs::songMuted))
        dspModel.songMuted = on;
}

void PitchViewerGroups::soloChanged (juce::String group, bool on)
{
    if (pitchModel.findGroupIndex (group) < 0)
        return;
    const auto stem = findStemIndex (group);
    // Solo off is written as -1, no track. A group without a stem has nothing to solo and is
    // skipped.
    if (stem >= 0)
        stemsModel.setSoloTrack (on ? stem : -1);
}

void PitchViewerGroups::audioVolumeChanged (juce::String group, float value)
{
    if (pitchModel.findGroupIndex (group) < 0)
        return;
    // NaN needs its own test because jlimit() compares and would let it through. So 2.7 becomes 2,
    // -0.5 becomes 0 and NaN becomes silence.
    const auto volume = std::isnan (value) ? 0.0f : juce::jlimit (0.0f, 2.0f, value);
    const auto stem = findStemIndex (group);
    if (stem >= 0)
        stemsModel.setTrackVolume (stem, volume);
    else
        dspModel.setSongVolume (volume, nullptr);
}

void PitchViewerGroups::audioPanChanged (juce::String group, float value)
{
    if (pitchModel.findGroupIndex (group) < 0)
        return;
    // Limited from -1 to 1 as the volume is limited above, with NaN falling back to the centre.
    const auto pan = std::isnan (value) ? 0.0f : juce::jlimit (-1.0f, 1.0f, value);
    const auto stem = findStemIndex (group);
    if (stem >= 0)
        stemsModel.setTrackPan (stem, pan);
    else
        dspModel.setIsoPan (pan, nullptr);
}

// The profile, like the MIDI settings handled below, belongs to the pitch group itself, so no stem
// is looked up and the DSP model is not involved.
void PitchViewerGroups::profileChanged (juce::String group, juce::String profile)
{
    const auto index = pitchModel.findGroupIndex (group);
    if (index >= 0)
        pitchModel.setGroupProfile (index, profile);
}

void PitchViewerGroups::playMidiChanged (juce::String group, bool on)
{
    const auto index = pitchModel.findGroupIndex (group);
    if (index >= 0)
        pitchModel.setPlayMidi (index, on);
}

void PitchViewerGroups::midiVolumeChanged (juce::String group, float value)
{
    const auto index = pitchModel.findGroupIndex (group);
    if (index >= 0)
        pitchModel.setMidiVolume (index, value);
}

void PitchViewerGroups::midiPanChanged (juce::String group, float value)
{
    const auto index = pitchModel.findGroupIndex (group);
    if (index >= 0)
        pitchModel.setMidiPan (index, value);
}

void PitchViewerGroups::algorithmChanged (juce::String group, juce::String algorithm)
{
    const auto index = pitchModel.findGroupIndex (group);
    if (index < 0)
        return;
    // The group is made the edited one first, so whatever reacts to the new algorithm already
    // finds it selected. The last argument, false here, is the sole difference from
    // reanalyzeRequested().
    pitchModel.setEditingInstrument (group);
    pitchModel.setAlgoName (index, algorithm, false);
}

void PitchViewerGroups::reanalyzeRequested (juce::String group, juce::String algorithm)
{
    const auto index = pitchModel.findGroupIndex (group);
    if (index < 0)
        return;
    pitchModel.setEditingInstrument (group);
    pitchModel.setAlgoName (index, algorithm, true);
}

void PitchViewerGroups::sensitivityChanged (juce::String group, float value)
{
    const auto index = pitchModel.findGroupIndex (group);
    if (index >= 0)
        pitchModel.setNoteStart (index, value);
}

//==============================================================================
void PitchViewerGroups::pitchGroupsCleared()
{
    // The groups are gone from the model, so their panels go too, and the row falls back to the
    // width of one slot.
    panels.clear();
    updateSize();
}

void PitchViewerGroups::pitchGroupsRebuilt()
{
    // Builds the row only if it is empty while the model has groups. Panels that pitchGroupAdded()
    // has already made are kept and merely refreshed.
    if (panels.empty() && pitchModel.getNumGroups() > 0)
        rebuildGroups();
    else
    {
        refreshFromStems();
        applyEditingInstrument (pitchModel.getEditingInstrument());
        updateSize();
    }
    // Comes after both branches, so an empty row is reported only when the attempt to fill it has
    // failed as well.
    logIfEmpty ("onNewContentInitialized");
}

// The unnamed arguments are not used: addGroupFromModel() reads the settings from the model's
// tree, so the group must already be in there when this is called.
void PitchViewerGroups::pitchGroupAdded (juce::String groupName, const juce::String& displayName, juce::Colour colour,
                                         bool, bool, bool, juce::String, juce::String, bool, float, float, float, float)
{
    // A group that already has a panel gets its name and colour updated instead of a second panel.
    if (auto* existing = findPanel (groupName))
    {
        existing->setDisplayName (displayName.isNotEmpty() ? displayName : groupName);
        existing->setGroupColour (colour);
        return;
    }
    addGroupFromModel (pitchModel.findGroupIndex (groupName));
}

void PitchViewerGroups::layerVisibilityChanged (juce::String groupName, int kind, bool visible)
{
    auto* panel = findPanel (groupName);
    if (panel == nullptr)
        return;
    // The kinds are those parsePitchOutputType() returns for the buttons' names; the two lists
    // must be changed together.
    switch (kind)
    {
        case 0: panel->specButton.setToggleState (visible, juce::dontSendNotification); break;
        case 1: panel->pitchButton.setToggleState (visible, juce::dontSendNotification); break;
        case 2:
            panel->midiButton.setToggleState (visible, juce::dontSendNotification);
            panel->knob.setVisible (visible);
            break;
        case 3: panel->onsetsButton.setToggleState (visible, juce::dontSendNotification); break;
        default: break;
    }
}

void PitchViewerGroups::groupParameterChanged (juce::String groupName, int, int parameter, float value, juce::String)
{
    // Only parameter 1 is shown on a panel, as the knob's value; other parameters pass by
    // unnoticed.
    if (parameter == 1)
        if (auto* panel = findPanel (groupName))
            panel->knob.setValue (value, juce::dontSendNotification);
}

void PitchViewerGroups::groupColoursChanged()
{
    // Looks each group up by name because positions can differ: with the stem of group 1 ignored,
    // panel 1 belongs to group 2.
    for (auto& panel : panels)
        panel->setGroupColour (pitchModel.getGroupColour (pitchModel.findGroupIndex (panel->getGroupName())));
    repaint();
}

void PitchViewerGroups::groupDisplayNameChanged (juce::String groupName, juce::String displayName)
{
    if (auto* panel = findPanel (groupName))
        panel->setDisplayName (displayName);
}

//==============================================================================
void PitchViewerGroups::stemsEnabledChanged (bool, bool enabled)
{
    // Uses the state handed over by the callback rather than asking the model for it again.
    showSoloButtons (stemsModel.hasStemMixer() && enabled);
}

void PitchViewerGroups::stemTrackNameChanged (int track, juce::String, juce::String displayName)
{
    if (auto* panel = panelForStem (track))
        panel->setDisplayName (displayName);
}

void PitchViewerGroups::stemTrackVolumeChanged (int track, float volume)
{
    if (auto* panel = panelForStem (track))
        panel->storeAudioVolume (volume);
}

void PitchViewerGroups::stemTrackPanChanged (int track, float pan)
{
    if (auto* panel = panelForStem (track))
        panel->storeAudioPan (pan);
}

void PitchViewerGroups::stemTrackMuteChanged (int track, bool mute)
{
    if (auto* panel = panelForStem (track))
        panel->muteButton.setToggleState (mute, juce::dontSendNotification);
}

// Changes the button of this one track. The button of a track that loses the solo follows through
// a callback of its own or refreshFromStems().
void PitchViewerGroups::stemTrackSoloChanged (int track, bool solo)
{
    if (auto* panel = panelForStem (track))
        panel->soloButton.setToggleState (solo, juce::dontSendNotification);
}

// Song-wide settings are shown on the "All" panel alone; without that panel there is nothing to
// update.
void PitchViewerGroups::dspPropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    auto* all = findPanel ("All");
    if (all == nullptr)
        return;
    if (property == IDs::songMuted)
        all->muteButton.setToggleState (dspModel.songMuted.get(), juce::dontSendNotification);
    else if (property == IDs::songVolume)
        all->storeAudioVolume (dspModel.songVolume.get());
    else if (property == IDs::isoPan)
        all->storeAudioPan (dspModel.isoPan.get());
}
