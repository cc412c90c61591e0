/*
 * Turns clicks in the MIDI export panel into changes of the shared PitchDataModel, and turns the
 * model's notifications back into control states. Controls are updated from the model without
 * notification, so a model change never echoes back as a user choice. Saving and dragging both
 * read the two check boxes and the track list at that moment and hand them to PitchMidiExport,
 * which reads the region and the meta option bits from the model. The drag handle knows nothing of
 * the export and asks for a path through a callback. The option dialog works on a copy of the
 * bits, which reaches the model on OK.
 */
#include "ui/pitchviewer/panels/MidiExportGroup.h"

#include "document/AppContext.h"
#include "drummidi/MappingStore.h"
#include "drummidi/SelectionSettingsFor.h"
#include "settings/AppSettings.h"
#include "ui/drummidi/MappingEditorComponent.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

namespace
{
// Buttons with this id under the same parent component switch each other off, which makes the
// three regions exclusive.
constexpr int regionRadioGroup = 0x300;

// A disabled colour becomes a grey of the same brightness, capped at 0.7 so that it never turns
// white: brightness 0.9 gives grey 0.7, while 0.4 stays 0.4.
juce::Colour greyedIfDisabled (juce::Colour colour, bool enabled)
{
    return enabled ? colour : juce::Colour::greyLevel (std::min (colour.getBrightness(), 0.7f));
}
} // namespace

//==============================================================================
MidiDragSourceControl::MidiDragSourceControl()
{
    setSize (100, 24);
    setTooltip (TRANS ("Drag from here into another app (DAW) that supports midi."));
    // The false argument tells the drop target that it may copy the file but not move it, so the
    // file stays in the drag folder.
    startFileDrag = [this] (const juce::String& path)
    { juce::DragAndDropContainer::performExternalDragDropOfFiles (juce::StringArray (path), false, this); };
}

void MidiDragSourceControl::paint (juce::Graphics& g)
{
    const auto colour = ThemeColours::find (*this, ThemeColours::controlPrimary);
    g.setColour (greyedIfDisabled (colour, isEnabled()));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    g.setColour (juce::Colours::black);
    g.setFont (getFont());
    const auto text = getText().isEmpty() ? TRANS ("Drag MIDI") : getText();
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

void MidiDragSourceControl::mouseEnter (const juce::MouseEvent&)
{
    if (isEnabled())
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void MidiDragSourceControl::mouseExit (const juce::MouseEvent&)
{
    if (isEnabled())
        setMouseCursor (getParentComponent() != nullptr ? getParentComponent()->getMouseCursor()
                                                        : juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

// The file is produced on the press itself, before the mouse has moved, so even a press without a
// drag asks for one. An empty path ends it quietly here, because the export code shows its own
// messages.
void MidiDragSourceControl::mouseDown (const juce::MouseEvent&)
{
    if (!isEnabled() || getDragFile == nullptr)
        return;
    const auto path = getDragFile();
    if (path.isNotEmpty() && startFileDrag != nullptr)
        startFileDrag (path);
}

//==============================================================================
const std::array<MidiExportOptionsComponent::Option, 8> MidiExportOptionsComponent::options { {
    { "Tempo Map", 74, MidiExportOption::tempo },
    { "Time Signatures", 99, MidiExportOption::timeSignatures },
    { "Sections (as Markers)", 124, MidiExportOption::sections },
    { "Chords (as Markers)", 149, MidiExportOption::chords },
    { "Chords (as Midi Notes)", 174, MidiExportOption::referenceChords },
    { "Lyrics", 199, MidiExportOption::lyrics },
    { "Notes track (as Cues)", 224, MidiExportOption::markers },
    { "Full first bar", 267, MidiExportOption::startAtBar },
} };

MidiExportOptionsComponent::MidiExportOptionsComponent (PitchDataModel& pitchModel, int optionBits)
    : model (pitchModel)
{
    setSize (200, 291);
    description.setText (
        TRANS ("Select the meta data to be exported when 'Save MIDI' and 'Drag MIDI' are used.\n\n"),
        juce::dontSendNotification);
    description.setJustificationType (juce::Justification::topLeft);
    description.setBounds (5, 0, getWidth() - 10, 70);
    addAndMakeVisible (description);

    // Switch i belongs to table row i throughout this class. The row supplies the text, the
    // vertical position and the bit.
    for (size_t i = 0; i < options.size(); ++i)
    {
        auto& toggle = toggles[i];
        toggle.setButtonText (TRANS (options[i].text));
        toggle.setToggleState ((optionBits & options[i].bit) != 0, juce::dontSendNotification);
        toggle.setBounds (20, options[i].y, 160, 24);
        addAndMakeVisible (toggle);
    }
}

// Rebuilds the mask from the switches alone. A bit passed to the constructor that no table row
// carries is therefore not returned.
int MidiExportOptionsComponent::getOptionBits() const
{
    int bits = 0;
    for (size_t i = 0; i < options.size(); ++i)
        if (toggles[i].getToggleState())
            bits |= options[i].bit;
    return bits;
}

// Matches one row's bit exactly, so a combination of several bits finds nothing.
juce::ToggleButton* MidiExportOptionsComponent::findToggle (int bit)
{
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i].bit == bit)
            return &toggles[i];
    return nullptr;
}

void MidiExportOptionsComponent::paint (juce::Graphics& g)
{
    // The separator sits between the last two rows and depends on the table's order. Row 6 ends at
    // 224 + 24 = 248 and row 7 starts at 267, so the line lies at 257.5 before rounding and runs
    // from x 50 to 150.
    const auto& above = toggles[6];
    const auto& below = toggles[7];
    const float y = (float) (above.getBottom() + below.getY()) * 0.5f;
    g.setColour (juce::Colours::antiquewhite);
    g.drawHorizontalLine (juce::roundToInt (y), (float) above.getX() + 30.0f, (float) above.getRight() - 30.0f);
}

juce::Component* MidiExportOptionsComponent::ShowDialog (PitchDataModel& model, int optionBits,
                                                         juce::Component* centreAround,
                                                         std::function<void (int, int)> onClose)
{
    auto content = std::make_unique<MidiExportOptionsComponent> (model, optionBits);
    // Taken before the content is moved into the dialog body, since the unique_ptr is empty
    // afterwards. It becomes null if the content is destroyed before the callback runs.
    juce::Component::SafePointer<MidiExportOptionsComponent> options (content.get());
    auto body = std::make_unique<DialogPanelWithOkClose> (std::move (content), 10, ThemeColours::surface2,
                                                          TRANS ("Ok"), TRANS ("Cancel"), true);

    return DialogPanelWithOkClose::showModal (std::move (body), TRANS ("MIDI Meta Export"), centreAround,
                                              [options, onClose = std::move (onClose)] (int result)
                                              {
                                                  if (onClose == nullptr)
                                                      return;
                                                  if (result == 1 && options != nullptr)
                                                      onClose (1, options->getOptionBits());
                                                  else
                                                      onClose (result, 0);
                                              });
}

//==============================================================================
const char* const MidiExportGroup::helpText =
    "Use controls in this panel to define the midi data that you want to export.\n\nCheck 'Add Midi Track' to add "
    "the midi notes for the selected midi track in the drop down list.\n\nCheck 'Add Meta Data' to include the data "
    "set by 'Meta Options...' dialog\n\nYou can limit the time range of midi notes/data exported by selecting ALL, "
    "VISBILE, or just the notes in the current LOOP.\n\nExport midi to a file by clicking Save MIDI or drag-n-drop "
    "midi into a DAW or app using 'Drag MIDI'.";

// Services left unset by the caller are filled in by withDefaults, so the export functions can
// call them without testing each one.
MidiExportGroup::MidiExportGroup (PitchDataModel& pitchModel, PitchMidiExport::Services s)
    : juce::GroupComponent ("grp", TRANS ("Midi")),
      model (pitchModel),
      services (PitchMidiExport::withDefaults (std::move (s)))
{
    addTrack.setButtonText (TRANS ("Add Midi Track:"));
    // An empty name is how the model records that no track is exported; there is no separate flag
    // for it.
    addTrack.onClick = [this]
    { model.setExportMidiTrack (addTrack.getToggleState() ? getSelectedGroupName() : juce::String()); };
    trackBox.onChange = [this] { trackChosen(); };
    addMeta.setButtonText (TRANS ("Add Meta Data:"));
    addMeta.onClick = [this] { model.setExportMidiMeta (addMeta.getToggleState()); };

    metaOptions.setButtonText (TRANS ("Meta Options..."));
    metaOptions.onClick = [this]
    {
        // The dialog does not block, so the panel may be gone when it closes. The callback checks
        // this pointer before touching the model through the panel.
        juce::Component::SafePointer<MidiExportGroup> self (this);
        metaDialog = MidiExportOptionsComponent::ShowDialog (model, model.getMidiExportOptions(), &infoButton,
                                                             [self] (int result, int bits)
                                                             {
                                                                 if (self != nullptr && result == 1)
                                                                     self->model.setMidiExportOptions (bits);
                                                             });
    };

    mappingButton.setButtonText (TRANS ("Mapping..."));
    mappingButton.setComponentID ("drumMappingButton");
    mappingButton.setTooltip (TRANS ("Select or edit the drum mapping used for Save MIDI and drag export."));
    mappingButton.onClick = [this]
    {
        // Without an application context or settings the button does nothing.
        auto* context = AppContext::getInstance();
        if (auto* settings = context != nullptr ? context->getAppSettings() : nullptr)
            DrumMidi::ShowMappingDialog (mappingWindow, DrumMidi::getDefaultMappingStore(),
                                         DrumMidi::SettingsFor (*settings), *this);
    };

    saveButton.setButtonText (TRANS ("Save MIDI"));
    saveButton.onClick = [this] { saveMidi(); };
    dragSource.getDragFile = [this] { return createDragFile(); };

    static const char* const regionTexts[] { "All", "Visible", "Loop" };
    static const char* const regionTips[] { "Save all midi", "Save all midi that is visible",
                                            "Save all midi in the current loop" };
    static const int edges[] { juce::Button::ConnectedOnRight, juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight,
                               juce::Button::ConnectedOnLeft };
    // The index i is also the region value stored in the model and read by regionRange: 0 is all,
    // 1 the visible range, 2 the loop.
    for (int i = 0; i < 3; ++i)
    {
        auto button = std::make_unique<juce::TextButton> (TRANS (regionTexts[i]), TRANS (regionTips[i]));
        button->setClickingTogglesState (true);
        button->setRadioGroupId (regionRadioGroup);
        button->setConnectedEdges (edges[i]);
        button->onClick = [this, i]
        {
            // Choosing one radio button switches the previous one off, which can fire that
            // button's onClick too. The test lets only the button that is now on write its region.
            if (regionButtons[(size_t) i]->getToggleState())
                model.setSaveMidiRegion (i);
        };
        regionButtons[(size_t) i] = std::move (button);
    }
    regionButtons[0]->setToggleState (true, juce::dontSendNotification);

    infoButton.setHelpText (TRANS (helpText));
    infoButton.setPlacementMode (1);

    for (auto* c : std::initializer_list<juce::Component*> { &addTrack, &trackBox, &addMeta, &metaOptions,
                                                             &mappingButton, &saveButton, &dragSource, &infoButton })
        addAndMakeVisible (c);
    // The buttons need their common parent before the model's region is applied below. Radio
    // exclusion works among siblings, so otherwise "All" would stay on beside the region chosen
    // there.
    for (auto& button : regionButtons)
        addAndMakeVisible (*button);

    // The controls start from the model's state.
    viewSettingChanged (5, (float) model.getSaveMidiRegion(), {});
    viewSettingChanged (9, model.getExportMidiMeta() ? 1.0f : 0.0f, {});
    // The list must be filled before the exported track is applied, because selectGroup ignores a
    // group that has no item. An exported track then takes precedence over the editing instrument
    // selected by the rebuild.
    rebuildTrackList();
    viewSettingChanged (8, 0.0f, model.getExportMidiTrack());

    model.addListener (this);
    // Setting the size runs resized(), which dereferences the region buttons, so it has to follow
    // their creation.
    setSize (230, 250);
}

MidiExportGroup::~MidiExportGroup()
{
    model.removeListener (this);
    // The dialog deletes itself when dismissed, and the safe pointer is null by then. One still
    // open is deleted here along with the panel.
    if (metaDialog != nullptr)
        delete metaDialog.getComponent();
}

// Item ids are the group index plus one, as a ComboBox uses id 0 for "nothing selected". Groups
// without a display name are left out but keep their number: if the second of three has none, the
// ids are 1 and 3. Look items up by id, not by position.
void MidiExportGroup::rebuildTrackList()
{
    trackBox.clear (juce::dontSendNotification);
    for (int g = 0; g < model.getNumGroups(); ++g)
        if (const auto display = model.getGroupDisplayName (g); display.isNotEmpty())
            trackBox.addItem (display, g + 1);
    selectGroup (model.getEditingInstrument());
}

// The upper bound covers a list that still holds ids from a time when the model had more groups.
juce::String MidiExportGroup::getSelectedGroupName() const
{
    const int id = trackBox.getSelectedId();
    return id > 0 && id <= model.getNumGroups() ? model.getGroupName (id - 1) : juce::String();
}

// A group that is unknown or not listed leaves the current selection as it is. The silent update
// keeps trackChosen from running and writing to the model again.
void MidiExportGroup::selectGroup (const juce::String& groupName)
{
    const int index = model.findGroupIndex (groupName);
    if (index >= 0 && trackBox.indexOfItemId (index + 1) >= 0)
        trackBox.setSelectedId (index + 1, juce::dontSendNotification);
}

// Choosing a track also changes the editing instrument for the whole model, whereas the exported
// track follows only while its check box is on.
void MidiExportGroup::trackChosen()
{
    const auto name = getSelectedGroupName();
    model.setEditingInstrument (name);
    if (addTrack.getToggleState())
        model.setExportMidiTrack (name);
}

// The loop is checked first so that the user hears about a missing one before a file chooser
// opens. The empty file passed on is what makes exportMidiFile ask for a destination.
void MidiExportGroup::saveMidi()
{
    if (!PitchMidiExport::checkLoop (model, services))
        return;
    PitchMidiExport::exportMidiFile (model, {}, addMeta.getToggleState(),
                                     addTrack.getToggleState() ? getSelectedGroupName() : juce::String(), services);
}

juce::String MidiExportGroup::createDragFile()
{
    const auto file = PitchMidiExport::writeDragFile (
        model, addMeta.getToggleState(), addTrack.getToggleState() ? getSelectedGroupName() : juce::String(),
        services);
    return file == juce::File() ? juce::String() : file.getFullPathName();
}

// Cleared silently, since a notification would reach trackChosen and set an empty editing
// instrument.
void MidiExportGroup::pitchGroupsCleared()
{
    trackBox.clear (juce::dontSendNotification);
}

void MidiExportGroup::editingInstrumentChanged (juce::String groupName)
{
    selectGroup (groupName);
    repaint();
}

void MidiExportGroup::pitchGroupAdded (juce::String groupName, const juce::String& displayName, juce::Colour, bool,
                                       bool, bool, juce::String, juce::String, bool, float, float, float, float)
{
    // The id comes from the group's index in the model, so the group must already be there. One
    // that is already listed is not added twice.
    const int id = model.findGroupIndex (groupName) + 1;
    if (id > 0 && displayName.isNotEmpty() && trackBox.indexOfItemId (id) < 0)
        trackBox.addItem (displayName, id);
    // The group may have become the editing instrument before it had an item, when selecting it
    // had no effect.
    if (groupName == model.getEditingInstrument())
        selectGroup (groupName);
}

// The rebuild selects the editing instrument, which can differ from the track shown before, so the
// earlier id is put back if it is still listed. If the renamed group lost its display name, the
// rebuild's selection stands.
void MidiExportGroup::groupDisplayNameChanged (juce::String, juce::String)
{
    const int selected = trackBox.getSelectedId();
    rebuildTrackList();
    if (selected > 0 && trackBox.indexOfItemId (selected) >= 0)
        trackBox.setSelectedId (selected, juce::dontSendNotification);
}

// Setting 5 carries the region in value, 8 the exported group's name in text, and 9 the meta data
// switch in value; other settings are ignored. The constructor uses the same path to load the
// initial state.
void MidiExportGroup::viewSettingChanged (int setting, float value, juce::String text)
{
    if (setting == 5)
    {
        const int region = (int) value;
        if (region >= 0 && region <= 2)
            regionButtons[(size_t) region]->setToggleState (true, juce::dontSendNotification);
    }
    else if (setting == 8)
    {
        // An empty name only clears the check box and leaves the chosen track in the list, ready
        // for when it is ticked again.
        addTrack.setToggleState (text.isNotEmpty(), juce::dontSendNotification);
        if (text.isNotEmpty())
            selectGroup (text);
    }
    else if (setting == 9)
    {
        addMeta.setToggleState (value > 0.0f, juce::dontSendNotification);
    }
}

// The outlines are drawn in a colour that depends on the enabled state, hence the repaint.
void MidiExportGroup::enablementChanged()
{
    setText (TRANS ("Midi Export"));
    repaint();
}

juce::Colour MidiExportGroup::outlineColour() const
{
    const auto colour = ThemeColours::find (*regionButtons[0], ThemeColours::controlPrimary).darker (0.4f);
    return greyedIfDisabled (colour, isEnabled());
}

// Both rectangles are computed in resized(), so a change to the rows there moves the outlines as
// well.
void MidiExportGroup::paint (juce::Graphics& g)
{
    juce::GroupComponent::paint (g);
    g.setColour (outlineColour());
    g.drawRoundedRectangle (upperOutline, 4.0f, 0.5f);
    g.drawRoundedRectangle (lowerOutline, 4.0f, 0.5f);
}

// Stacks the rows with a running y, so changing one height or gap shifts everything below it. At
// the initial width of 230 the usable width is 210.
void MidiExportGroup::resized()
{
    const auto bounds = getLocalBounds();
    infoButton.setBounds (bounds.getRight() - 4 - 18, 4, 18, 18);

    const int left = 10, width = getWidth() - 20;
    int y = 33;
    addTrack.setBounds (left, y, width, 22);
    y += 22;
    trackBox.setBounds (38, y, 120, 22);
    y += 22 + 10;
    addMeta.setBounds (left, y, width, 22);
    y += 22 + 4;
    mappingButton.setBounds (left + width - 76, y, 76, 22);
    metaOptions.setBounds (left, y, mappingButton.getX() - 6 - left, 22);
    y += 22;

    // Runs from 2 above the first row to 10 below the last. With the first row at 33 and y now
    // 135, the top is 31, the height 114 and the bottom 145.
    upperOutline = juce::Rectangle<float> ((float) left - 2.0f, (float) addTrack.getY() - 2.0f, (float) width + 4.0f,
                                           (float) (y + 8 + 2 - (addTrack.getY() - 2)));
    y += 8 + 2 + 16;

    const int rowWidth = 70 + 14 + 70;
    const int rowX = left + (width - rowWidth) / 2;
    saveButton.setBounds (rowX, y, 70, 24);
    dragSource.setBounds (rowX + 70 + 14, y, 70, 24);
    // The frame starts 6 above the buttons: with y at 161 it covers 155 to 191, which leaves a gap
    // of 10 below the upper frame.
    lowerOutline = juce::Rectangle<float> (upperOutline.getX(), (float) y - 6.0f, upperOutline.getWidth(), 36.0f);
    y += 24 + 15;

    // Centres three touching buttons of 60 each: at width 210 they start at 25, 85 and 145.
    const int barX = left + (width - 180) / 2;
    for (int i = 0; i < 3; ++i)
        regionButtons[(size_t) i]->setBounds (barX + 60 * i, y, 60, 18);
}
