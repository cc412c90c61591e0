// The pitch viewer's note layers: making them from the groups' notes, choosing the active one,
// routing the mouse, keys and note-editor commands to it, and drawing them.

#include "ui/pitchviewer/SpectrogramViewer.h"

#include "audio/MultiMidiTrackPlayer.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/SongDocument.h"
#include "document/TransportModel.h"
#include "jobs/SongJobGuard.h"
#include "models/PianoBarDataModel.h"
#include "transcription/AAudioToPitch.h"
#include "ui/pitchviewer/SpectrogramBlock2d.h"
#include "ui/workspace/PitchViewerHeader.h"

namespace SpectrogramViewerNotesDetail
{
// These commands are carried out by the viewer itself in performNoteCommand; the other note editor
// ids are handed on to the active layer. The numbers are written out again in the shortcut table
// of keyPressed, so a changed id must be changed there too.
constexpr juce::CommandID velocityEditingCommand = 0x302208, noteEditingCommand = 0x302209,
                          regenerateCommand = 0x302210, smartToolCommand = 0x302213, splitToolCommand = 0x302214,
                          deleteToolCommand = 0x302215, autoFitCommand = 0x302225;
// Shares one number space with the command ids in the context menu. It must not be 0, which is
// what a menu returns when it is dismissed, nor equal to a command id.
constexpr int restoreZoomItem = 10;

// Null while there is no application context, so callers must test the result.
juce::ApplicationCommandManager* commandManager()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getCommandManager() : nullptr;
}
} // namespace SpectrogramViewerNotesDetail

// Looks at the number alone. The ranges follow ids counted as if in decimal: 0x302209 is one,
// 0x30220a is not, and 0x302210 is again. Whether the command can run at the moment is for
// getNoteCommandInfo to say.
bool SpectrogramViewer::isNoteEditorId (juce::CommandID id) noexcept
{
    // 0x302203, 0x302204, 0x30220a to 0x30220f and 0x30221a to 0x30221f are not used.
    return (id >= 0x302200 && id <= 0x302202) || (id >= 0x302205 && id <= 0x302209)
           || (id >= 0x302210 && id <= 0x302219) || (id >= 0x302220 && id <= 0x302225);
}

// The note editor's own ids are claimed in any state. The clipboard commands are shared with other
// parts of the program, so they are claimed only while there is an active note layer and the
// viewer is on screen.
bool SpectrogramViewer::isNoteEditorCommand (juce::CommandID id) const
{
    if (isNoteEditorId (id))
        return true;
    // Undo and redo stay with the song's own commands, which step over note edits as well.
    namespace IDs = juce::StandardApplicationCommandIDs;
    const auto clipboard = id == IDs::del || id == IDs::cut || id == IDs::copy || id == IDs::paste
                           || id == IDs::selectAll;
    return clipboard && activeNoteLayer != nullptr && isShowing();
}

juce::Range<double> SpectrogramViewer::getVisibleTimeRange() const
{
    return viewArea.visibleRange.get();
}

double SpectrogramViewer::getPlayheadTime() const
{
    return transport.playheadTime.get();
}

void SpectrogramViewer::setPlayheadTime (double seconds)
{
    transport.setPlayheadTime (seconds, nullptr, true);
}

// Makes buttons and menus ask for the command states again. Call it after changing what
// getNoteCommandInfo reads: the active layer, the tool, or the note and velocity editing switches.
void SpectrogramViewer::noteCommandStateChanged()
{
    if (auto* manager = SpectrogramViewerNotesDetail::commandManager())
        manager->commandStatusChanged();
}

void SpectrogramViewer::markActiveNotesEdited()
{
    if (activeNoteLayer != nullptr)
        markNotesEdited (*activeNoteLayer);
}

void SpectrogramViewer::markNotesEdited (NoteLayer& layer)
{
    // Only notes the pitch model holds are marked; a list shown from elsewhere is not its to save.
    // They are held also while the group is transcribed again: edits until the new notes arrive
    // are saved when the new transcription is given up.
    const auto group = layer.getGroupName();
    const auto results = pitchModel.getHeldResults (group);
    // The lists are compared as objects, not by content: a copy with equal notes does not count as
    // the model's. Returning here also leaves the song's changed flag alone.
    if (results == nullptr || results->notes != layer.getNoteEvents())
        return;
    pitchModel.setNotesEdited (pitchModel.findGroupIndex (group), true);

    // The piano bar lights the notes under the playhead, which the edit may have moved: while the
    // playhead stands nothing else lights them anew.
    if (auto* context = AppContext::getInstance())
        if (auto* piano = context->getDataModelStore().tryGet<PianoBarDataModel>())
            piano->groupColoursChanged();

    // The notes are written to their caches only when the song is saved, so the song is changed:
    // closing it asks, and saving it writes them.
    if (auto* context = AppContext::getInstance())
        if (auto* song = context->getShownSongDocument())
            song->setChangedFlag (true);
}

//==============================================================================
void SpectrogramViewer::setupNoteLayer (NoteLayer& layer, int group)
{
    // Properties the group's state lacks fall back to MIDI playback off, volume 1.0 and pan 0.0.
    // Callers make sure that the index is not negative.
    const auto tree = pitchModel.getState().getChild (group);
    layer.setMidiPlayback ((bool) tree[IDs::PlayMidi], (float) (double) tree.getProperty (IDs::MidiVol, 1.0),
                           (float) (double) tree.getProperty (IDs::MidiPan, 0.0));
    // Property 7 carries the pitch bend display as a number, 1 for on and 0 for off.
    layer.applyGroupProperty (7, (bool) tree[IDs::ShowPitchbends] ? 1.0f : 0.0f, {}, false);
}

// Brings a group's notes on screen: reuses the group's layer or makes one, gives it the list,
// makes it visible and then chooses the active layer anew. A layer that already holds this very
// list is not given it again, so a list changed in place has to go through groupNotesChanged.
std::shared_ptr<NoteLayer> SpectrogramViewer::showNotes (const juce::String& group, NoteEventList::Ptr list)
{
    const auto name = ViewableLayer::makeLayerName (group, ViewableLayer::noteKind);
    auto layer = std::dynamic_pointer_cast<NoteLayer> (findLayer (name));
    if (layer == nullptr)
    {
        const auto index = pitchModel.findGroupIndex (group);
        // The viewer's own undo manager comes first, and the shown song's is used only when there
        // is none. Without an application context the layer is made with a null undo manager.
        auto* undo = noteUndoManager;
        if (undo == nullptr)
            if (auto* context = AppContext::getInstance())
                undo = context->getShownSongUndoManager();
        layer = std::make_shared<NoteLayer> (name, pitchModel.getGroupColour (index), midiPlayer, index, this, snapping,
                                             undo);
        // Either source is enough to make it a drum layer: what the layer found out when it was
        // constructed, or what the model says of the group. The kind is settled before the notes
        // are handed over.
        layer->setDrumLayer (layer->isDrumLayer() || pitchModel.isDrumGroup (index));
        layer->setNoteEvents (std::move (list));
        addLayer (layer);
        // A negative index means the model does not know the group. The layer is still made, but
        // keeps its own playback defaults because there is no state to read them from.
        if (index >= 0)
            setupNoteLayer (*layer, index);
    }
    else if (layer->getNoteEvents() != list)
    {
        layer->setNoteEvents (std::move (list));
    }
    ShowLayer (name);
    // Has to follow ShowLayer, because the active layer is picked from the visible ones only.
    updateActiveNoteLayer();
    repaint();
    return layer;
}

// Returns the group's layer, or makes it from the model's results. An existing layer comes back
// untouched, hidden or not, while a new one is made through showNotes and so is also shown and may
// become the active one. The result is null when the group has no notes yet.
std::shared_ptr<NoteLayer> SpectrogramViewer::makeNoteLayer (const juce::String& group)
{
    const auto name = ViewableLayer::makeLayerName (group, ViewableLayer::noteKind);
    if (auto existing = std::dynamic_pointer_cast<NoteLayer> (findLayer (name)))
        return existing;
    const auto results = pitchModel.getAvailableResults (group);
    if (results == nullptr || results->notes == nullptr)
        return {};
    return showNotes (group, results->notes);
}

namespace SpectrogramViewerNotesDetail
{
/** The pitched note map of a group's results: 88 rows (lowest pitch first) by frames; none for drum hits. */
std::shared_ptr<Block2d<float>> noteMapOf (const AAudioToPitch::OutputResults* results)
{
    if (results == nullptr || results->isDrum)
        return {};
    // A missing entry, a null map and a map without rows or columns all count as no map, so
    // callers need to test only for null. The returned pointer shares ownership, so a picture can
    // keep the map after the results are gone.
    const auto found = results->activations.find ("note");
    if (found == results->activations.end() || found->second == nullptr || found->second->rows < 1
        || found->second->cols < 1)
        return {};
    return found->second;
}
} // namespace SpectrogramViewerNotesDetail

// Returns the group's activation picture, or makes it from the note map. Unlike showNotes it only
// adds the layer and leaves showing it to the caller. Null for drum hits and for groups without a
// map.
std::shared_ptr<SpectrogramBlock2d> SpectrogramViewer::makeActivationLayer (const juce::String& group)
{
    const auto name = ViewableLayer::makeLayerName (group, ViewableLayer::activationKind);
    if (auto existing = std::dynamic_pointer_cast<SpectrogramBlock2d> (findLayer (name)))
        return existing;
    const auto results = pitchModel.getAvailableResults (group);
    const auto map = SpectrogramViewerNotesDetail::noteMapOf (results.get());
    if (map == nullptr)
        return {};

    // One row a semitone, in the group's colour, timed by the analyser that made the map.
    const auto colour = pitchModel.getGroupColour (pitchModel.findGroupIndex (group));
    const auto analyser = pitchModel.getProcessor();
    // Without an analyser the picture is still made, with default timing values.
    auto layer = analyser != nullptr ? std::make_shared<SpectrogramBlock2d> (name, map, 1, colour, *analyser)
                                     : std::make_shared<SpectrogramBlock2d> (name, map, 1, colour,
                                                                             SpectrogramBlock2d::Analysis {});
    addLayer (layer);
    return layer;
}

// Picks the note layer that takes the edits and brings the other layers in line with that choice.
// Call it after a change of the visible layers, the editing instrument or the noteEditing flag,
// since it reads all three. With no note layer visible the active layer becomes null.
void SpectrogramViewer::updateActiveNoteLayer()
{
    std::shared_ptr<NoteLayer> chosen;
    const auto editing = pitchModel.getEditingInstrument();
    // The first visible note layer is taken as a fallback, and the first one of the editing
    // instrument replaces it. With layers A, B and C visible and B being edited, A is chosen, then
    // B takes its place, and C cannot replace B. If none belongs to the editing instrument, A
    // stays.
    for (auto& layer : visibleLayers)
        if (auto note = std::dynamic_pointer_cast<NoteLayer> (layer))
            if (chosen == nullptr || (note->getGroupName() == editing && chosen->getGroupName() != editing))
                chosen = note;

    // Runs over hidden layers as well, so that a layer that was active and has been hidden loses
    // its editability. At most one layer is editable afterwards.
    for (auto& layer : layers)
        if (auto note = std::dynamic_pointer_cast<NoteLayer> (layer))
        {
            note->setEditable (note == chosen && noteEditing);
            // Notes are outlined while a picture of their group shows under them.
            bool pictureShown = false;
            for (auto& other : visibleLayers)
                pictureShown = pictureShown
                               || (other->hasImage()
                                   && ViewableLayer::groupOfName (other->getName()) == note->getGroupName());
            note->setFillNotes (!pictureShown);
        }

    // The selection is touched only when the choice really changes, so calling this again for the
    // same layer keeps the selected notes.
    if (chosen != activeNoteLayer)
    {
        // Must happen before the pointer is replaced; otherwise the notes of the old layer would
        // stay selected although commands no longer reach them.
        if (activeNoteLayer != nullptr)
            activeNoteLayer->deselectAll();
        activeNoteLayer = chosen;
        if (activeNoteLayer != nullptr)
            activeNoteLayer->setEditMode (editTool);
        scrollbar.getFitButton().setEnabled (activeNoteLayer != nullptr);
        // Comes after the new layer is stored, since the command states are worked out from
        // activeNoteLayer.
        noteCommandStateChanged();
        // The side keyboard names the keys after the active layer: drums or notes.
        if (header != nullptr)
            header->repaint();
    }
}

// Draws the active layer last, so that its notes lie on top of the others. The other layers are
// told whether note editing is on, while the active one is passed false in either case.
void SpectrogramViewer::paintNoteLayers (juce::Graphics& g)
{
    // Labels spell their notes as the song key does, like the name of the note under the mouse.
    const auto keyRow = chordsModel != nullptr ? std::max (0, chordsModel->getKeyRootIndex()) : 0;

    for (auto& layer : visibleLayers)
        if (auto* note = dynamic_cast<NoteLayer*> (layer.get()))
            if (note != activeNoteLayer.get())
                note->paintNotes (g, keyRow, transposition, noteEditing);
    // The active layer is renewed only by updateActiveNoteLayer and may have been hidden since, so
    // its visibility is tested here.
    if (activeNoteLayer != nullptr && isLayerVisible (activeNoteLayer))
        activeNoteLayer->paintNotes (g, keyRow, transposition, false);
}

//==============================================================================
void SpectrogramViewer::setNoteEditing (bool shouldEdit)
{
    // The setting is stored in the model's state and then applied directly. If the change of the
    // property has already reached viewSettingChanged, the second call finds nothing to do and
    // returns early.
    pitchModel.getState().setProperty (IDs::MidiEditMode, shouldEdit, nullptr);
    viewSettingChanged (7, shouldEdit ? 1.0f : 0.0f, {});
}

// Velocity editing is a mode within note editing: switching it on switches note editing on first,
// and viewSettingChanged clears it when note editing ends. Switching it off leaves note editing
// on.
void SpectrogramViewer::setVelocityEditing (bool on)
{
    if (on && !noteEditing)
        setNoteEditing (true);
    if (on == velocityEditing)
        return;
    velocityEditing = on;
    if (noteEditing && activeNoteLayer != nullptr)
        repaint();
    noteCommandStateChanged();
}

// Tool 0 is the smart tool, 1 splits and 2 deletes; another number, such as 5, becomes 0.
// Splitting is not offered for drum hits, so tool 1 on an active drum layer becomes 0 as well.
void SpectrogramViewer::setEditTool (int tool)
{
    editTool = tool == 1 || tool == 2 ? tool : 0;
    if (editTool == 1 && activeNoteLayer != nullptr && activeNoteLayer->isDrumLayer())
        editTool = 0;
    if (activeNoteLayer != nullptr)
        activeNoteLayer->setEditMode (editTool);
    noteCommandStateChanged();
}

// Handles two settings, 2 for the background keys and 7 for note editing, and ignores the rest. A
// switch arrives as a number, and anything but 0 means on.
void SpectrogramViewer::viewSettingChanged (int setting, float value, juce::String)
{
    if (setting == 2)
    {
        const auto show = value != 0.0f;
        // The composite picture is built again only on a real change.
        if (show != showBackgroundKeys)
        {
            showBackgroundKeys = show;
            rebuildComposite();
        }
        return;
    }
    if (setting != 7)
        return;
    const auto on = value != 0.0f;
    if (on == noteEditing)
        return;
    noteEditing = on;
    // Keeps the rule that velocity editing is never on without note editing.
    if (!noteEditing)
        velocityEditing = false;
    // Reads noteEditing to decide which layer is editable, so the flag must be set before this
    // call.
    updateActiveNoteLayer();
    if (activeNoteLayer != nullptr)
        activeNoteLayer->setEditable (noteEditing);
    noteCommandStateChanged();
    repaint();
}

void SpectrogramViewer::editingInstrumentChanged (juce::String)
{
    // The name passed in is not used. The choice asks the model for its editing instrument, so the
    // model must already hold the new one.
    updateActiveNoteLayer();
    repaint();
}

// Takes over new results of a group in three steps: the activation picture, then the kind of the
// notes (drum hits or pitched), then the notes themselves. Nothing happens while the model has no
// results to give, and a group without a note list gets only the first step.
void SpectrogramViewer::groupResultsReady (juce::String groupName, bool showMidi, bool)
{
    const auto results = pitchModel.getAvailableResults (groupName);
    if (results == nullptr)
        return;

    // The picture of the note activations follows the new map; a group that shows it, and had no
    // results until now, gets it now.
    const auto activationName = ViewableLayer::makeLayerName (groupName, ViewableLayer::activationKind);
    if (const auto map = SpectrogramViewerNotesDetail::noteMapOf (results.get()))
    {
        if (auto activations = std::dynamic_pointer_cast<SpectrogramBlock2d> (findLayer (activationName)))
        {
            // The layer object is kept and only its map is exchanged. A hidden picture takes the
            // new map too, but the composite needs rebuilding only when the picture is part of it.
            activations->setData (map);
            if (isLayerVisible (activations))
                rebuildComposite();
        }
        else if (isVisible() && pitchModel.hasGroupData (pitchModel.findGroupIndex (groupName), ViewableLayer::activationKind))
        {
            ShowLayer (activationName);
        }
    }

    if (results->notes == nullptr)
        return;
    const auto name = ViewableLayer::makeLayerName (groupName, ViewableLayer::noteKind);

    // Results of the other kind (the group's algorithm switched to or from "drums") turn the notes
    // shown into drum hits or pitched notes; the split tool goes with pitched notes.
    if (auto existing = std::dynamic_pointer_cast<NoteLayer> (findLayer (name));
        existing != nullptr && existing->isDrumLayer() != results->isDrum)
    {
        // The kind is switched before showNotes hands over the new list below.
        existing->setDrumLayer (results->isDrum);
        if (existing == activeNoteLayer)
        {
            // Sets the current tool once more to apply the rule for drum layers: with the split
            // tool chosen and the notes now drum hits, 1 turns into 0. The other tools stay as
            // they are.
            setEditTool (editTool);
            if (header != nullptr)
                header->repaint();
        }
    }

    // An existing layer gets the new notes even when they are not to be shown, so it is not left
    // with the old list. A missing layer is made only when it is to be shown.
    if (findLayer (name) != nullptr || showMidi)
        showNotes (groupName, results->notes);
    // Has to come after showNotes, which makes the layer visible in any case.
    if (!showMidi)
        hideLayer (name);
    // New notes of a transcription or an import may lie outside the rows shown.
    else if (activeNoteLayer != nullptr && activeNoteLayer->getName() == name)
        fitActiveNotes();
}

void SpectrogramViewer::groupNotesChanged (juce::String groupName)
{
    // The group's notes were decoded again (a new sensitivity): the layer takes the list anew, also
    // when it is the same list changed in place, so no note that left it stays selected or edited.
    auto layer = std::dynamic_pointer_cast<NoteLayer> (findLayer (ViewableLayer::makeLayerName (groupName, 2)));
    const auto results = pitchModel.getAvailableResults (groupName);
    // A group without a layer needs nothing here: makeNoteLayer asks the model for its results
    // when the layer is made.
    if (layer == nullptr || results == nullptr || results->notes == nullptr)
        return;
    layer->setNoteEvents (results->notes);
    repaint();
}

void SpectrogramViewer::groupColoursChanged()
{
    // A constant-Q picture keeps the colour it was drawn in; the other layers take the new one.
    for (auto& layer : layers)
        layer->setColour (pitchModel.getGroupColour (pitchModel.findGroupIndex (ViewableLayer::groupOfName (layer->getName()))));
    // The composite holds the pictures in their old colours, so a repaint alone would not show the
    // new ones.
    if (!visibleLayers.empty())
        rebuildComposite();
    repaint();
}

void SpectrogramViewer::groupParameterChanged (juce::String groupName, int, int parameter, float value,
                                               juce::String text)
{
    // The decoding thresholds are the model's; what the layer shows of them (pitch bends) is its own.
    if (auto layer = std::dynamic_pointer_cast<NoteLayer> (findLayer (ViewableLayer::makeLayerName (groupName, 2))))
        if (layer->applyGroupProperty (parameter, value, text.toStdString(), true))
            repaint();
}

// The flag passed in is not used. The playback switch, volume, pan and pitch bend display are read
// again from the group's state, which must already hold the new value.
void SpectrogramViewer::playMidiChanged (juce::String groupName, bool)
{
    if (auto layer = std::dynamic_pointer_cast<NoteLayer> (findLayer (ViewableLayer::makeLayerName (groupName, 2))))
        if (const auto index = pitchModel.findGroupIndex (groupName); index >= 0)
            setupNoteLayer (*layer, index);
}

void SpectrogramViewer::midiVolumeChanged (juce::String groupName, float volume)
{
    // Here the value passed in is used, not the stored one. A group without a layer can be
    // skipped, since setupNoteLayer reads the volume from the state when the layer is made.
    if (auto layer = std::dynamic_pointer_cast<NoteLayer> (findLayer (ViewableLayer::makeLayerName (groupName, 2))))
        layer->setMidiVolume (volume);
}

void SpectrogramViewer::midiPanChanged (juce::String groupName, float pan)
{
    if (auto layer = std::dynamic_pointer_cast<NoteLayer> (findLayer (ViewableLayer::makeLayerName (groupName, 2))))
        layer->setMidiPan (pan);
}

void SpectrogramViewer::setNoteLayersInUndoRedo (bool inside)
{
    // Layers made by showNotes share an undo manager, so a step may belong to a layer other than
    // the active one. Hidden layers are told as well.
    for (auto& layer : layers)
        if (auto* note = dynamic_cast<NoteLayer*> (layer.get()))
            note->setInUndoRedo (inside);
}

void SpectrogramViewer::refreshNoteLayersAfterUndo()
{
    bool changed = false;
    // The call stands on the left of the || on purpose. The other way round, the first layer that
    // reports a change would keep the later ones from being refreshed.
    for (auto& layer : layers)
        if (auto* note = dynamic_cast<NoteLayer*> (layer.get()))
            changed = note->refreshAfterUndo() || changed;
    if (changed)
        repaint();
}

//==============================================================================
void SpectrogramViewer::getNoteCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    using namespace SpectrogramViewerNotesDetail;
    // Asks whether some group has notes by the model's account, without needing an active layer,
    // so the two editing switches can be offered before a layer is chosen.
    const auto anyMidiShown = [this]
    {
        for (int group = 0; group < pitchModel.getNumGroups(); ++group)
            if (pitchModel.hasGroupData (group, ViewableLayer::noteKind))
                return true;
        return false;
    };
    const auto active = activeNoteLayer != nullptr;
    // The viewer's own commands are answered here completely and return; the rest fall through to
    // the active layer's description further down.
    switch (id)
    {
        case velocityEditingCommand:
            info.setInfo ("Velocity Editing", "Toggle note velocity editing", "Editing", 0);
            info.setActive (anyMidiShown());
            info.setTicked (velocityEditing);
            return;
        case noteEditingCommand:
            info.setInfo ("Note Editing", "Toggle note editing mode", "Editing", 0);
            info.setActive (anyMidiShown());
            info.setTicked (noteEditing);
            return;
        case regenerateCommand:
            info.setInfo ("Regenerate MIDI Notes", "Replace the active track's notes with newly analyzed notes", "Editing", 0);
            info.setActive (active);
            return;
        case autoFitCommand:
            info.setInfo ("Auto-Fit MIDI Notes", "Fit the active track's MIDI notes vertically in the pitch view", "View", 0);
            info.setActive (active);
            return;
        case smartToolCommand:
        case deleteToolCommand:
            info.setInfo (id == smartToolCommand ? "Smart Tool" : "Delete Tool",
                          id == smartToolCommand ? "Use the default note editing tool" : "Use the delete note tool",
                          "Editing", 0);
            info.setActive (noteEditing && active);
            info.setTicked (editTool == (id == smartToolCommand ? 0 : 2));
            return;
        case splitToolCommand:
            info.setInfo ("Split Tool", "Use the split note tool", "Editing", 0);
            // The order matters: active is tested before the layer is used, as the pointer may be
            // null.
            info.setActive (noteEditing && active && !activeNoteLayer->isDrumLayer());
            info.setTicked (editTool == 1);
            return;
        default: break;
    }

    if (active)
    {
        // The layer describes the command first, and then the note editor ids outside 0x302218 to
        // 0x302223 are switched off while note editing is off. So 0x302216 becomes inactive and
        // 0x302220 keeps the layer's answer, as do the standard commands, whose ids are far
        // smaller. The same test stands in performNoteCommand and the two must agree.
        activeNoteLayer->getCommandInfo (id, info);
        // Outside note editing only the section commands act.
        if (!noteEditing && id >= 0x302200 && !(id >= 0x302218 && id <= 0x302223))
            info.setActive (false);
    }
    else
    {
        // Without an active layer the command still gets its name and description, so that menus
        // can list it, but it is inactive.
        juce::String shortName, description;
        if (NoteLayer::describeCommand (id, shortName, description))
        {
            // Without a layer the section commands speak of the section at hand.
            if (id == 0x302220)
                description = "Paste MIDI notes to the current section";
            else if (id == 0x302221)
                description = "Copy MIDI notes in the current sub-section";
            else if (id == 0x302223)
                description = "Paste MIDI notes to the current sub-section";
            info.setInfo (shortName, description, "Editing", 0);
        }
        info.setActive (false);
    }

    // The viewer's own names of three of them.
    if (id == 0x302200)
        info.shortName = "Quantize Notes", info.description = "Quantize selected notes using the current quantization settings";
    else if (id == 0x302207)
        info.shortName = "Remove Overlap (Mono)";
    else if (id == 0x302211)
        info.shortName = "Remove Overlap (notes)", info.description = "Remove overlap between consecutive notes on each pitch row";
}

// Returns true when the command was taken and false when it cannot act now. The editing switches
// and the tools work without an active layer, so they come before the test for one; this is also
// how note editing can be switched on while it is off.
bool SpectrogramViewer::performNoteCommand (juce::CommandID id)
{
    using namespace SpectrogramViewerNotesDetail;
    switch (id)
    {
        case velocityEditingCommand: setVelocityEditing (!velocityEditing); return true;
        case noteEditingCommand: setNoteEditing (!noteEditing); return true;
        case smartToolCommand: setEditTool (0); return true;
        case splitToolCommand: setEditTool (1); return true;
        case deleteToolCommand: setEditTool (2); return true;
        case regenerateCommand:
            if (activeNoteLayer == nullptr)
                return false;
            // The result only says that the question was put, not that the notes were replaced.
            askToRegenerateNotes();
            return true;
        case autoFitCommand:
            if (activeNoteLayer == nullptr)
                return false;
            fitActiveNotes();
            return true;
        default: break;
    }
    if (activeNoteLayer == nullptr)
        return false;
    // Undo and redo are listed here although isNoteEditorCommand does not claim them, because the
    // context menu sends them through this method.
    const auto standard = id == juce::StandardApplicationCommandIDs::del || id == juce::StandardApplicationCommandIDs::cut
                          || id == juce::StandardApplicationCommandIDs::copy
                          || id == juce::StandardApplicationCommandIDs::paste
                          || id == juce::StandardApplicationCommandIDs::selectAll
                          || id == juce::StandardApplicationCommandIDs::undo
                          || id == juce::StandardApplicationCommandIDs::redo;
    // Outside note editing only the standard and the section commands go on to the layer. This is
    // tested here again because a command can arrive without its state having been asked for.
    if (!noteEditing && !standard && !(id >= 0x302218 && id <= 0x302223))
        return false;
    return activeNoteLayer->perform (id);
}

// Each command item carries its command id as its menu id, so the chosen result can go straight to
// performNoteCommand. The shortcut texts are only displayed; the keys themselves are handled in
// keyPressed, and the two lists must be kept in step.
juce::PopupMenu SpectrogramViewer::createNoteContextMenu (NoteLayer& layer)
{
    using namespace SpectrogramViewerNotesDetail;
    juce::PopupMenu menu;
    const auto add = [&] (juce::PopupMenu& target, juce::CommandID id, const juce::String& shortcut)
    {
        juce::ApplicationCommandInfo info (id);
        // The enabled and ticked marks are taken when the menu is built and do not follow later
        // changes while it is open.
        getNoteCommandInfo (id, info);
        juce::PopupMenu::Item item (info.shortName);
        item.setID ((int) id)
            .setEnabled ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0)
            .setTicked ((info.flags & juce::ApplicationCommandInfo::isTicked) != 0);
        item.shortcutKeyDescription = shortcut;
        target.addItem (std::move (item));
    };
    add (menu, noteEditingCommand, "Ctrl+E");
    add (menu, velocityEditingCommand, "Ctrl+R");
    menu.addSeparator();
    // A layer that is not editable gets only the two editing switches and the zoom item.
    if (layer.isEditable())
    {
        juce::PopupMenu tools;
        add (tools, smartToolCommand, "Ctrl+1");
        add (tools, splitToolCommand, "Ctrl+2");
        add (tools, deleteToolCommand, "Ctrl+3");
        menu.addSubMenu ("Tools", tools);
        menu.addSeparator();
        for (auto [id, shortcut] : std::initializer_list<std::pair<juce::CommandID, const char*>> {
                 { 0x302201, "Ctrl+Q" }, { 0x302202, "Ctrl+W" }, { 0x302205, "Ctrl+J" }, { 0x302224, "Ctrl+B" },
                 { 0x302216, "Ctrl+L" }, { 0x302217, "Ctrl+F" }, { 0x302206, "Ctrl+S" }, { 0x302207, "Ctrl+O" },
                 { 0x302211, "Ctrl+T" }, { 0x302212, "" } })
            add (menu, id, shortcut);
        menu.addSeparator();
        juce::PopupMenu sections, subSections;
        for (auto id : { 0x302218, 0x302220, 0x302219 })
            add (sections, id, {});
        for (auto id : { 0x302221, 0x302223, 0x302222 })
            add (subSections, id, {});
        menu.addSubMenu ("Copy/Paste MIDI Notes by Section", sections);
        menu.addSubMenu ("Copy/Paste MIDI Notes by Sub-Section", subSections);
        menu.addSeparator();
        add (menu, juce::StandardApplicationCommandIDs::copy, "Ctrl+C");
        add (menu, juce::StandardApplicationCommandIDs::paste, "Ctrl+V");
        add (menu, juce::StandardApplicationCommandIDs::cut, "Ctrl+X");
        add (menu, juce::StandardApplicationCommandIDs::del, "Ctrl+D");
        add (menu, juce::StandardApplicationCommandIDs::selectAll, "Ctrl+A");
        menu.addSeparator();
        add (menu, juce::StandardApplicationCommandIDs::undo, "Ctrl+Z");
        add (menu, juce::StandardApplicationCommandIDs::redo, "Ctrl+Shift+Z");
    }
    menu.addSeparator();
    // Not a command: showNoteContextMenu catches this id before performNoteCommand is reached. It
    // is greyed out when no earlier zoom is stored.
    menu.addItem (restoreZoomItem, "Restore previous Zoom", !zoomHistory.empty());
    return menu;
}

void SpectrogramViewer::showNoteContextMenu (NoteLayer& layer)
{
    using namespace SpectrogramViewerNotesDetail;
    // The note commands act on the notes of the song shown now. Another song may be shown by the time
    // one is chosen (playlist playback moves on when a song ends): its notes are left alone.
    juce::WeakReference<SpectrogramViewer> weakThis (this);
    // The menu returns at once and the choice arrives later. The layer given here only shapes the
    // menu; the command acts on the layer that is active when the item is chosen.
    createNoteContextMenu (layer).showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
        [weakThis, openedFor = SongJobGuard()] (int result)
        {
            auto* viewer = weakThis.get();
            // The viewer may be gone by now, so it is tested first. A result of 0 means the menu
            // was closed without a choice.
            if (viewer == nullptr || result <= 0 || !openedFor.isSongStillShown())
                return;
            if (result == restoreZoomItem)
                viewer->undoZoom();
            else
                viewer->performNoteCommand (result);
        });
}

// Returns true only for keys that were used, so that unused ones can travel on to other
// components. Escape during a zoom rectangle comes first, then the command shortcuts, then the
// active layer's own keys.
bool SpectrogramViewer::keyPressed (const juce::KeyPress& key)
{
    if (zoomRectangleActive && key == juce::KeyPress::escapeKey)
    {
        endZoomRectangle();
        return true;
    }
    const auto mods = key.getModifiers();
    // Combinations with Shift or Alt are kept out, so Ctrl+Shift+Z does not count as a plain Ctrl
    // shortcut and can reach the layer below.
    if (mods.isCommandDown() && !mods.isAltDown() && !mods.isShiftDown())
    {
        const auto c = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
        // Select all is a standard command and works outside note editing too, provided there is
        // an active layer.
        if (c == 'A')
            return performNoteCommand (juce::StandardApplicationCommandIDs::selectAll);
        static const std::pair<juce::juce_wchar, juce::CommandID> shortcuts[] = {
            { '1', 0x302213 }, { '2', 0x302214 }, { '3', 0x302215 }, { 'E', 0x302209 }, { 'R', 0x302208 },
            { 'Q', 0x302201 }, { 'W', 0x302202 }, { 'J', 0x302205 }, { 'B', 0x302224 }, { 'F', 0x302217 },
            { 'L', 0x302216 }, { 'S', 0x302206 }, { 'O', 0x302207 }, { 'T', 0x302211 }
        };
        for (auto [shortcut, id] : shortcuts)
            if (c == shortcut)
            {
                juce::ApplicationCommandInfo info (id);
                getNoteCommandInfo (id, info);
                // A command that is switched off leaves the key unused. With a drum layer active,
                // Ctrl+2 stops here and the tool in use stays chosen.
                if ((info.flags & juce::ApplicationCommandInfo::isDisabled) != 0)
                    return false;
                return performNoteCommand (id);
            }
    }
    // Keys missing from the table, such as Ctrl+C, reach the layer only while note editing is on.
    if (noteEditing && activeNoteLayer != nullptr)
        return activeNoteLayer->keyPressed (key);
    return false;
}
