/*
 * Keeps one chord label and several groups of buttons in step. A change of the text value is
 * parsed into the parts, which set the buttons and the free text; a click or typed text changes
 * one field of the parts, composes a new label and writes it to the text value, which reports the
 * change back here. That circle ends because a label is written only when it differs from the
 * text. Parts hold pitches as shown, transposed, while the text holds them untransposed, so
 * parsing and composing must use the same transposition.
 */
#include "ui/markers/ChordLabelEditor.h"

#include "analysis/chords/vocabulary/ChordExtension.h"
#include "analysis/chords/vocabulary/ChordLabel.h"
#include "analysis/chords/vocabulary/NoteNaming.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "models/PianoBarDataModel.h"
#include "settings/AppSettings.h"
#include "ui/markers/ChordMarkerTrack.h"
#include "ui/markers/GenericMarker.h"
#include "ui/markers/MarkerTrack.h"

namespace chord_label_editor_detail
{
juce::StringArray namesOf (const auto& table)
{
    juce::StringArray names;
    for (const auto* name : table)
        names.add (name);
    return names;
}

// Naturals and sharps alternate through the grid. An "x" fills the place after E, where there is
// no sharp, and the place after B holds either the repeat sign or another "x".
juce::StringArray noteGrid (bool withRepeat)
{
    return { "C", "C#", "D", "D#", "E", "x", "F", "F#", "G", "G#", "A", "A#", "B", withRepeat ? "%" : "x" };
}

juce::StringArray alterationGrid()
{
    return { "b5", "b9", "b13", "add2", "#5", "#9", "#11", "add4" };
}

// Switches without notification, because showing a label must not count as a click and compose a
// new one. An id without a button is ignored.
void switchOn (GroupToggleButtons& group, const juce::String& id)
{
    if (auto* button = group.findButton (id))
        button->setToggleState (true, juce::dontSendNotification);
}
} // namespace chord_label_editor_detail

ChordLabelEditor::ChordLabelEditor (std::shared_ptr<MarkerLabelSet> labelSet)
    : LabelTextEditor (std::move (labelSet), 1),
      rootButtons ("Root", chord_label_editor_detail::noteGrid (true), true, 30, 2, false, true),
      bassButtons ("Bass", chord_label_editor_detail::noteGrid (false), true, 30, 2, false, true),
      baseButtons ("Base", chord_label_editor_detail::namesOf (chordBaseNames), false, 50, 1, false, true),
      extendedFormButtons ("Extended Form", chord_label_editor_detail::namesOf (chordExtendedFormNames), true, 40, 4,
                           false, true),
      extensionButtons ("Extensions", chord_label_editor_detail::alterationGrid(), false, 40, 4, true, false)
{
    auto& store = getDataModelStore();
    // Both models are held as plain pointers and are still used in the destructor, so they must
    // outlive this editor.
    chordsModel = &store.get<ChordsDataModel>();
    pianoBar = &store.get<PianoBarDataModel>();

    chordCaption.attachToComponent (&chordTextEditor, true);
    chordTextEditor.setBounds (40, 10, 100, 24);
    // Added without being made visible: this editor holds the text value that the popup reads,
    // while the user works with the buttons.
    addChildComponent (chordTextEditor);

    for (auto* group : { &rootButtons, &baseButtons, &extendedFormButtons, &extensionButtons, &bassButtons })
        addAndMakeVisible (group);

    rootButtons.onSelect = [this] (const juce::String& id) {
        // An empty id becomes "N", the root for no chord, so the parts never lose their root.
        parts.root = id.isEmpty() ? juce::String ("N") : id;
        rebuildLabel();
    };
    baseButtons.onSelect = [this] (const juce::String& id) {
        auto quality = id.toStdString();
        qualityDisplayName (quality);
        parts.quality = juce::String (quality);
        rebuildLabel();
    };
    extendedFormButtons.onSelect = [this] (const juce::String& id) {
        parts.extension = id;
        rebuildLabel();
    };
    // Several alterations can be on at once, so the id is ignored and the whole group is read
    // again.
    extensionButtons.onSelect = [this] (const juce::String&) { collectExtensions(); };
    bassButtons.onSelect = [this] (const juce::String& id) {
        parts.bass = id;
        rebuildLabel();
    };

    constexpr int top = 10;
    const auto groupHeight = rootButtons.getHeight() + 22;
    rootButtons.setBounds (10, top, rootButtons.getWidth(), groupHeight);
    baseButtons.setBounds (rootButtons.getWidth() + 25, top, baseButtons.getWidth(), groupHeight);
    extendedFormButtons.setBounds (baseButtons.getRight() + 15, top, extendedFormButtons.getWidth(), 150);
    // Shares the column of the extended forms: 150 pixels for those, a gap of 6, and the rest down
    // to the common bottom edge of the groups.
    extensionButtons.setBounds (extendedFormButtons.getX(), top + 156, extendedFormButtons.getWidth(), groupHeight - 156);
    bassButtons.setBounds (extendedFormButtons.getRight() + 15, top, bassButtons.getWidth(), groupHeight);

    const auto groupsWidth =
        rootButtons.getWidth() + baseButtons.getWidth() + extendedFormButtons.getWidth() + bassButtons.getWidth();
    playButton.setBounds (50, top + 16 + groupHeight, 200, 28);
    autoPlayToggle.setBounds ((groupsWidth + 45) / 2 + 50, top + 20 + groupHeight, 200, 20);

    extensionButtons.addAndMakeVisible (otherCaption);
    extensionButtons.addAndMakeVisible (otherEditor);
    otherEditor.setBounds (40, extensionButtons.getHeight() - 30, extensionButtons.getWidth() - 46, 24);
    otherCaption.attachToComponent (&otherEditor, true);
    otherEditor.addListener (this);
    // The allowed characters leave out ":", "~" and "/", with which ChordLabelParts::joinedLabel()
    // separates the fields of a label.
    otherEditor.setInputRestrictions (
        100, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890_+#()*,");

    addAndMakeVisible (autoPlayToggle);
    autoPlayToggle.setToggleState (getAppSettings().getChordEdAutoPlay(), juce::dontSendNotification);
    addAndMakeVisible (playButton);

    // A button's state also changes when the mouse enters or presses it, so the setting is written
    // only when the toggle really differs from it.
    autoPlayToggle.onStateChange = [this] {
        if (autoPlayToggle.getToggleState() != getAppSettings().getChordEdAutoPlay())
            getAppSettings().appSettings.setProperty (IDs::ChordEdAutoPlay, autoPlayToggle.getToggleState(), nullptr);
    };
    playButton.onStateChange = [this] { playChordButtonStateChanged(); };

    // The extra 65 pixels are a margin of 10 on each side and three gaps of 15 between the four
    // columns.
    setSize (groupsWidth + 65, top + 32 + groupHeight);

    // A listener hears only of later changes, so the text already present is shown by a direct
    // call.
    valueChanged (getTextValue());
    getTextValue().addListener (this);
    chordsModel->removeListener (this);
    chordsModel->addListener (this);
}

ChordLabelEditor::~ChordLabelEditor()
{
    // Stopping the timer cancels the release it may still owe, so the chord is released here by
    // hand.
    stopTimer();
    releaseChord();
    chordsModel->removeListener (this);
    otherEditor.removeListener (this);
    getTextValue().removeListener (this);
}

void ChordLabelEditor::setAuditionLane (MarkerTrack* lane)
{
    auditionLane = lane;
}

void ChordLabelEditor::setNumLines (int newNumLines)
{
    numLines = newNumLines;

    if (newNumLines > 1)
    {
        chordTextEditor.setMultiLine (true, true);
        chordTextEditor.setReturnKeyStartsNewLine (true);
    }
}

int ChordLabelEditor::getAuditionTranspose() const
{
    // A lane that is unset, already deleted or not a chord lane fails the cast, and the model's
    // total transposition is used instead.
    if (auto* lane = dynamic_cast<ChordMarkerTrack*> (auditionLane.get()))
        return lane->getTransposeSemitones();

    return chordsModel->getTotalTranspose();
}

void ChordLabelEditor::releaseChord()
{
    // An empty chord goes through the same call that starts one. The timer, the play button and
    // the destructor all end a chord this way.
    pianoBar->playChord ({}, getAuditionTranspose(), true, 0.0);
}

//==============================================================================
void ChordLabelEditor::valueChanged (juce::Value&)
{
    showLabel (true);
}

// The parts must be filled before the free text is set, since textEditorTextChanged() compares the
// field with parts.other to recognise an echo. A change of the text writes back the normalised
// label; a change of key only shows it.
void ChordLabelEditor::showLabel (bool writeBack)
{
    parts = ChordLabelParts::parse (getTextValue().toString(), chordsModel->getTotalTranspose());
    showParts();

    // The free text's own change message recomposes the label when it differs.
    otherEditor.setText (parts.other, true);

    // A label that is not valid stays in the text value as it was, and the note buttons keep their
    // present names.
    if (parts.isValid())
    {
        if (writeBack)
            rebuildLabel();
        respellNoteButtons();
    }
}

void ChordLabelEditor::showParts()
{
    using chord_label_editor_detail::switchOn;

    const auto chordGroups = parts.qualityGroupsEnabled();
    baseButtons.setButtonsEnabled (chordGroups);
    extendedFormButtons.setButtonsEnabled (chordGroups);
    bassButtons.setButtonsEnabled (chordGroups);
    extensionButtons.setButtonsEnabled (parts.alterationsEnabled());
    otherEditor.setEnabled (chordGroups);

    // Each button is set either on or off, because a new label must also clear the alterations of
    // the one before.
    for (auto* button : extensionButtons.getButtons())
        button->setToggleState (parts.alterationButtons.contains (button->getComponentID()), juce::dontSendNotification);

    switchOn (rootButtons, parts.rootButton);
    switchOn (baseButtons, parts.baseButton);
    switchOn (extendedFormButtons, parts.extensionButton);
    switchOn (bassButtons, parts.bassButton);
}

void ChordLabelEditor::textEditorTextChanged (juce::TextEditor& editor)
{
    // The field shows each label's free text; that echo is no edit (for a label that is no chord it
    // would write "N" over it).
    if (&editor != &otherEditor || otherEditor.getText() == parts.other)
        return;

    parts.other = otherEditor.getText();
    // Asked again because parts.other has just changed; parsing keeps no alterations beside free
    // text either.
    extensionButtons.setButtonsEnabled (parts.alterationsEnabled());
    rebuildLabel();
}

// Rebuilds the list from the buttons' present states, so the alterations come in the order of the
// group's buttons, however they were clicked.
void ChordLabelEditor::collectExtensions()
{
    parts.alterationButtons.clear();
    std::vector<std::string> tones;

    for (auto* button : extensionButtons.getButtons())
    {
        if (button->getToggleState())
        {
            parts.alterationButtons.add (button->getComponentID());
            tones.push_back (button->getComponentID().toStdString());
        }
    }

    parts.alterations = juce::String (chordToneList (tones));
    rebuildLabel();
}

// An unchanged label is neither played nor written, which stops the echo of the editor's own write
// from going round again.
void ChordLabelEditor::rebuildLabel()
{
    const auto old = getTextValue().toString();
    const auto label = parts.compose (chordsModel->getTotalTranspose(), chordsModel->getKeyRootIndex());

    if (label != old && getAppSettings().getChordEdAutoPlay())
    {
        // The label is untransposed and its transposition is passed separately. With a total
        // transposition of 2, a D button composes to C, and the piano gets C together with the
        // audition's transposition.
        pianoBar->playChord (label, getAuditionTranspose(), true, 0.0);
        // Starting a running timer begins its interval anew, so after quick successive edits the
        // 1200 ms count from the last one.
        startTimer (auditionMilliseconds);
    }

    if (label != old)
        getTextValue().setValue (label);
}

void ChordLabelEditor::respellNoteButtons()
{
    const auto spelling = ChordButtonSpelling::forChord (parts.root, parts.quality, chordsModel->getKeyRootIndex());

    if (!spelling.has_value())
        return;

    // Changes only the visible text. The component ids keep their sharp names, by which clicks and
    // switchOn() identify a button, so "A#" may read "Bb" and still be found. Ids that are not
    // notes keep their text.
    auto respell = [] (GroupToggleButtons& group, const NoteNameRow& names) {
        for (auto* button : group.getButtons())
            if (const auto pitchClass = chordRootIndex (button->getComponentID().toRawUTF8(), true, true);
                pitchClass >= 0)
                button->setButtonText (names[(size_t) pitchClass]);
    };

    respell (rootButtons, spelling->rootNames);
    respell (bassButtons, spelling->bassNames);
}

// Plays while the button is held: the pressed state starts the chord and any other state releases
// it. What sounds is the text of the lane's first selected marker, not the parts of this editor.
void ChordLabelEditor::playChordButtonStateChanged()
{
    // A release still pending from an edit would otherwise cut off the chord held here.
    stopTimer();

    if (auditionLane == nullptr)
        return;

    std::vector<GenericMarker*> selection;
    auditionLane->getSelectedMarkers (selection);

    if (selection.empty())
        return;

    if (playButton.getState() == juce::Button::buttonDown)
        pianoBar->playChord (selection.front()->markerText.get(), getAuditionTranspose(), true, 0.0);
    else
        releaseChord();
}

void ChordLabelEditor::keyChanged (const juce::String&, int, const juce::String&)
{
    // A key found by an analysis or a new transposition moves the buttons; the chord itself is
    // written again only when the user changes it, so the popup records no edit of its own.
    showLabel (false);
}

void ChordLabelEditor::timerCallback()
{
    // A timer repeats until it is stopped, and the chord needs releasing only once.
    stopTimer();
    releaseChord();
}
