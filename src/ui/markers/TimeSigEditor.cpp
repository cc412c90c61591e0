/*
 * Runs the controls for one time signature and turns them into a single recorded edit when the
 * popup closes. Opening loads a copy of the marker into the transaction, fills the controls from
 * it and disables the lane. While open, the two number lists and the text value keep each other in
 * step, and the toggles and sliders set the distribution mode. Closing reads the controls once,
 * then commits or cancels through the transaction, provided the marker still belongs to the song's
 * model. The marker must be loaded before closing, otherwise closing records nothing.
 */
#include "ui/markers/TimeSigEditor.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/MarkerLabelSet.h"
#include "document/UserDialogs.h"
#include "document/ValueText.h"
#include "models/BeatsDataModel.h"
#include "models/TimeSignatureDataModel.h"
#include "ui/markers/GenericMarker.h"
#include "ui/markers/MarkerEditControl.h"
#include "ui/markers/MarkerTrack.h"

int TimeSigEditor::rememberedBarCount = 8;

namespace TimeSigEditorDetail
{
// JUCE applies a radio group among children of the same parent, so the four toggles exclude each
// other without affecting those of another editor.
constexpr int distributionRadioGroup = 1234;

// Prefers the undo manager of the song on show and falls back to the one of the marker's lane. The
// result can be null, in which case the transaction records and takes back nothing.
juce::UndoManager* getSongUndoManager (GenericMarker* marker)
{
    if (auto* context = AppContext::getInstance())
        if (auto* undo = context->getShownSongUndoManager())
            return undo;

    return marker != nullptr && marker->owner != nullptr ? marker->owner->getUndoManager() : nullptr;
}

void setUpSlider (juce::Slider& slider, double minimum, double maximum, int textBoxWidth)
{
    slider.setNumDecimalPlacesToDisplay (0);
    slider.setRange (minimum, maximum, 1.0);
    slider.setSliderStyle (juce::Slider::IncDecButtons);
    slider.setIncDecButtonsMode (juce::Slider::incDecButtonsDraggable_Vertical);
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, textBoxWidth, 22);
    slider.setTextBoxIsEditable (true);
}

// Shows a value in a list, also one the list lacks (a label such as "7/5" from a song file): that
// one becomes the list's text, so that the list shows what OK keeps.
void showValue (juce::ComboBox& chooser, int value, juce::NotificationType notification)
{
    if (value > 0 && chooser.indexOfItemId (value) < 0)
        chooser.setText (juce::String (value), notification);
    else
        chooser.setSelectedId (value, notification);
}

// The value a list shows: its chosen item or the value shown as its text; 0 when it is empty.
int getShownValue (const juce::ComboBox& chooser)
{
    // Item ids equal the numbers they show, so the id is the value. A number set as free text has
    // id 0 and is read from the text instead: "5" in the denominator list gives 5. Text that is no
    // number, or a negative one, gives 0.
    if (const auto id = chooser.getSelectedId(); id > 0)
        return id;

    return juce::jmax (0, chooser.getText().getIntValue());
}
} // namespace TimeSigEditorDetail

// The label set is copied here and moved only in the constructor below. The models are kept by
// reference and must outlive the editor.
TimeSigEditor::TimeSigEditor (std::shared_ptr<MarkerLabelSet> labelSetToUse)
    : TimeSigEditor (labelSetToUse, getDataModelStore().get<BeatsDataModel>(),
                     getDataModelStore().get<TimeSignatureDataModel>())
{
}

TimeSigEditor::TimeSigEditor (std::shared_ptr<MarkerLabelSet> labelSetToUse, BeatsDataModel& beatsModel,
                              TimeSignatureDataModel& signatures)
    : LabelTextEditor (std::move (labelSetToUse), 1)
    , beats (beatsModel)
    , timeSignatures (signatures)
    , transaction (beatsModel, signatures)
{
    // The time signature is chosen in the lists below; the inherited text row stays hidden.
    caption.setVisible (false);
    textEditor.setVisible (false);

    numeratorChooser.setEditableText (false);
    numeratorChooser.setTooltip (TRANS ("Modify the number of beats in a measure"));

    for (int n = 1; n <= 16; ++n)
        numeratorChooser.addItem (juce::String (n), n);

    // Set before the change handler is assigned and without a notification, so building the lists
    // doesn't write to the text value.
    numeratorChooser.setSelectedId (4, juce::dontSendNotification);
    numeratorChooser.onChange = [this] { onChooserChanged(); };
    addAndMakeVisible (numeratorChooser);
    timeSigLabel.attachToComponent (&numeratorChooser, true);

    addAndMakeVisible (slashLabel);
    denominatorChooser.setEditableText (false);
    denominatorChooser.setTooltip (TRANS ("Modify the time value of a beat"));

    for (int d : { 2, 4, 8, 16 })
        denominatorChooser.addItem (juce::String (d), d);

    denominatorChooser.setSelectedId (4, juce::dontSendNotification);
    denominatorChooser.onChange = [this] { onChooserChanged(); };
    addAndMakeVisible (denominatorChooser);

    addAndMakeVisible (distributionGroup);

    const std::pair<juce::ToggleButton*, const char*> toggles[] = {
        { &keepBarsToggle, "Use the existing bar lines and fit the number of beats to each bar" },
        { &keepBeatsToggle, "Use the existing beats and adjust the bar lines fit the number of beats." },
        { &fixedBpmToggle, "Compute new bar lines and beats using a fixed bpm" },
        { &numBarsToggle, "Use a specified number of bars between two time signatures. This is only enabled when "
                          "there is another time signature after this one." },
    };

    for (const auto& [toggle, tooltip] : toggles)
    {
        toggle->setRadioGroupId (TimeSigEditorDetail::distributionRadioGroup);
        toggle->setTooltip (TRANS (tooltip));
        toggle->addListener (this);
        distributionGroup.addAndMakeVisible (*toggle);
    }

    TimeSigEditorDetail::setUpSlider (bpmSlider, 40.0, 250.0, 34);
    TimeSigEditorDetail::setUpSlider (barsSlider, 1.0, 1000.0, 60);
    bpmSlider.addListener (this);
    barsSlider.addListener (this);
    distributionGroup.addAndMakeVisible (bpmSlider);
    distributionGroup.addAndMakeVisible (barsSlider);

    // Sends no click, so it must agree with the initial value of distributionMode, which is also
    // the existing-beats mode.
    keepBeatsToggle.setToggleState (true, juce::dontSendNotification);
    textValue.addListener (this);

    if (labelListButton != nullptr)
        labelListButton->onClick = [this] { showLabelsMenu(); };
}

// Listeners are detached first, so that no control or value can call back into an editor that is
// being destroyed.
TimeSigEditor::~TimeSigEditor()
{
    textValue.removeListener (this);
    bpmSlider.removeListener (this);
    barsSlider.removeListener (this);

    for (auto* toggle : { &keepBarsToggle, &keepBeatsToggle, &fixedBpmToggle, &numBarsToggle })
        toggle->removeListener (this);

    workingCopy.reset();
}

//==============================================================================
void TimeSigEditor::focusEditor (bool grabFocus)
{
    if (grabFocus)
        numeratorChooser.grabKeyboardFocus();
}

// Only the first marker is edited. With an empty list or a null first entry the lane stays enabled
// and closing has nothing to record. A positive editFlags means the marker is one the lane has
// just added.
void TimeSigEditor::setEditedMarkers (MarkerEditControl* popup, std::vector<GenericMarker*>& markers, int editFlags)
{
    if (popup != nullptr)
    {
        setOwner (popup);
        popup->editorHandlesValues = true;
    }

    if (markers.empty() || markers.front() == nullptr)
        return;

    sourceMarker = markers.front();
    // The popup's track wins over the marker's owner. The casts give both branches one type, and
    // the safe pointer turns null if the lane is deleted while the editor is open.
    lane = popup != nullptr ? static_cast<juce::Component*> (popup->getTrack())
                            : static_cast<juce::Component*> (sourceMarker->owner);
    setLaneEnabled (false);

    workingCopy = std::make_unique<GenericMarker> (sourceMarker->owner);
    // Copies the contents into a separate tree without an undo manager, so loading the editor adds
    // nothing to the undo history.
    workingCopy->state.copyPropertiesAndChildrenFrom (sourceMarker->state, nullptr);

    transaction.load (workingCopy->state, editFlags > 0, TimeSigEditorDetail::getSongUndoManager (sourceMarker));

    const auto& edited = transaction.getEditedSignature();
    TimeSigEditorDetail::showValue (numeratorChooser, edited.numerator, juce::dontSendNotification);
    TimeSigEditorDetail::showValue (denominatorChooser, edited.denominator, juce::dontSendNotification);
    // The slider rounds to whole numbers and clamps to 40 to 250: a tempo of 137.6 shows as 138,
    // one of 30 as 40. Without a notification the existing-beats choice stays in place.
    bpmSlider.setValue (transaction.getTempoAtMarker(), juce::dontSendNotification);
    barsSlider.setValue (rememberedBarCount, juce::dontSendNotification);
    keepBeatsToggle.setToggleState (true, juce::dontSendNotification);
}

bool TimeSigEditor::editorClosing (bool cancelled)
{
    // Fetched while sourceMarker is still set, since the fallback goes through the marker's lane
    // and the pointer is cleared before the commit.
    auto* undo = TimeSigEditorDetail::getSongUndoManager (sourceMarker);

    // The marker the lane added goes away below: no lane may still hold it as its selection, whose
    // loss would close this editor while it is closing.
    if (auto* track = dynamic_cast<MarkerTrack*> (lane.getComponent()))
        track->deselectAllMarkers();

    // The editor also closes when its time signature goes away under it: another song loaded, an
    // analysis that laid new bars, an undo of the lane's addition. Neither Ok nor Cancel then has
    // anything left to record or take back, and nothing may reach the song that is shown now.
    const bool stillInSong =
        sourceMarker != nullptr && sourceMarker->state.getParent() == timeSignatures.getTree();

    if (stillInSong && cancelled)
    {
        transaction.cancel (sourceMarker->state, undo);
    }
    else if (stillInSong)
    {
        const auto& edited = transaction.getEditedSignature();
        TimeSigEditTransaction::Choice choice;
        const auto numerator = TimeSigEditorDetail::getShownValue (numeratorChooser);
        const auto denominator = TimeSigEditorDetail::getShownValue (denominatorChooser);
        // A list that shows no usable number counts as 0, and the marker's own value is kept.
        choice.numerator = numerator > 0 ? numerator : edited.numerator;
        choice.denominator = denominator > 0 ? denominator : edited.denominator;
        choice.mode = (TimeSignatureEditKind) distributionMode;
        choice.bpm = bpmSlider.getValue();
        choice.bars = (int) barsSlider.getValue();
        // Remembered on every Ok with a live marker, whichever distribution is chosen and whether
        // or not the commit records anything.
        rememberedBarCount = choice.bars;

        juce::String colourText;

        // With a popup, an empty colour value stands for its default colour. Without one the text
        // stays empty, which tells the commit to leave the marker's colour alone.
        if (auto* popup = getOwner())
        {
            const auto value = popup->getColourValue().toString();
            const auto colour = value.isEmpty() ? popup->getDefaultColour() : ValueText::textToColour (value);
            colourText = ValueText::colourToText (colour);
        }

        // The lane may delete the edited marker object (a new one is taken back first): keep its tree.
        const auto sourceTree = sourceMarker->state;
        sourceMarker = nullptr;
        // A commit also fails without an undo manager, so the bar lines are checked before this
        // message is shown. A grid of two bar lines gets it, one of three doesn't.
        if (!transaction.commit (choice, sourceTree, colourText, undo) && transaction.hasTooFewBarLines())
            if (auto* context = AppContext::getInstance())
                context->getUserDialogs().showInformation (
                    TRANS ("Time Signature"),
                    TRANS ("The time signature was not set: laying out its bars needs a beat grid of at least "
                           "three bar lines. Analyze the song's beats first."),
                    {});
    }

    sourceMarker = nullptr;
    setLaneEnabled (true);
    return true;
}

void TimeSigEditor::setLaneEnabled (bool enabled)
{
    if (lane != nullptr)
        lane->setEnabled (enabled);
}

//==============================================================================
void TimeSigEditor::onChooserChanged()
{
    // Writing the text leads back to valueChanged, which shows the same numbers again. A list that
    // already shows its value reports no change, and that ends the round trip.
    textValue = TimeSignatureDataModel::formatTimeSignature (TimeSigEditorDetail::getShownValue (numeratorChooser),
                                                             TimeSigEditorDetail::getShownValue (denominatorChooser));
}

void TimeSigEditor::valueChanged (juce::Value& value)
{
    // JUCE hands listeners a Value that shares the source but is another object, so sources are
    // compared, not addresses.
    if (!value.refersToSameSourceAs (textValue))
        return;

    // A text whose parts are not numbers leaves the choice as it is.
    if (const auto parts = TimeSigEditTransaction::readText (textValue.toString()))
    {
        // Both lists are set before either change is reported. Going from 4/4 to 6/8 with
        // immediate notification would first write 6/4 to the text.
        TimeSigEditorDetail::showValue (numeratorChooser, parts->first, juce::sendNotificationAsync);
        TimeSigEditorDetail::showValue (denominatorChooser, parts->second, juce::sendNotificationAsync);
    }
}

void TimeSigEditor::buttonClicked (juce::Button* button)
{
    if (button == &keepBarsToggle)
        distributionMode = (int) TimeSignatureEditKind::keepExistingBars;
    else if (button == &keepBeatsToggle)
        distributionMode = (int) TimeSignatureEditKind::keepExistingBeats;
    else if (button == &fixedBpmToggle)
        distributionMode = (int) TimeSignatureEditKind::useFixedBpm;
    else if (button == &numBarsToggle)
        distributionMode = (int) TimeSignatureEditKind::useNumberOfBars;
}

void TimeSigEditor::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &bpmSlider)
    {
        // Compares whole numbers with the song's average tempo, not the tempo at the marker. With
        // an average of 120.3, moving to 121 selects the fixed tempo, while moving to 120 leaves
        // the mode as it is.
        if (juce::roundToInt (bpmSlider.getValue()) != juce::roundToInt (beats.getAvgBpm()))
        {
            fixedBpmToggle.setToggleState (true, juce::dontSendNotification);
            distributionMode = (int) TimeSignatureEditKind::useFixedBpm;
        }
    }
    else if (slider == &barsSlider)
    {
        // Any reported move of this slider selects its mode. Filling in the remembered count on
        // opening sends no notification and so doesn't.
        numBarsToggle.setToggleState (true, juce::dontSendNotification);
        distributionMode = (int) TimeSignatureEditKind::useNumberOfBars;
    }
}

//==============================================================================
void TimeSigEditor::showLabelsMenu()
{
    if (labelSet == nullptr)
        return;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    const auto names = labelSet->getLabels (true);

    // Ids are list positions plus one, because a dismissed menu returns 0. Empty names are skipped
    // but keep their position: "4/4", "", "3/4" gives ids 1 and 3.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            menu.addItem (i + 1, names[i]);

    auto options = juce::PopupMenu::Options();

    if (labelListButton != nullptr)
        options = options.withTargetComponent (labelListButton.get());

    // The menu returns at once and can outlast the editor, hence the safe pointer in place of a
    // plain this.
    menu.showMenuAsync (options, [safeThis = juce::Component::SafePointer<TimeSigEditor> (this)] (int result)
                        { labelChosen (result, safeThis); });
}

void TimeSigEditor::labelChosen (int result, juce::Component::SafePointer<TimeSigEditor> editor)
{
    if (editor == nullptr || result < 1 || editor->labelSet == nullptr)
        return;

    // The lists are read again because they may have changed while the menu was open, so the
    // result is checked against both. Result 3 picks entry 2 of each.
    const auto names = editor->labelSet->getLabels (true);
    const auto colours = editor->labelSet->getColours();

    if (result > names.size() || result > colours.size())
        return;

    const auto name = names[result - 1];

    // A name in angle brackets is not a time signature: it sets the colour and leaves the text
    // alone.
    if (!(name.startsWithChar ('<') && name.endsWithChar ('>')))
        editor->textValue = name;

    if (auto* popup = editor->getOwner())
        applyLabelColour (popup->getColourValue(), popup->getDefaultColour(), colours[result - 1]);
}

//==============================================================================
void TimeSigEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    numeratorChooser.setBounds (95, 5, 60, 24);
    slashLabel.setBounds (numeratorChooser.getRight(), 5, 14, 24);
    denominatorChooser.setBounds (slashLabel.getRight(), 5, 60, 24);

    if (labelListButton != nullptr)
        labelListButton->setBounds (w - 44, 5, 24, 24);

    // At the preferred 300 by 194 the group is 262 by 134. The toggles and sliders are its
    // children, so their positions below count from its corner, and each slider shares the row of
    // its toggle.
    distributionGroup.setBounds (19, 42, w - 38, h - 60);
    const auto groupWidth = distributionGroup.getWidth();
    keepBarsToggle.setBounds (8, 30, groupWidth, 24);
    keepBeatsToggle.setBounds (8, 54, groupWidth, 24);
    fixedBpmToggle.setBounds (8, 78, groupWidth, 24);
    numBarsToggle.setBounds (8, 102, groupWidth, 24);
    bpmSlider.setBounds (128, 78, 60, 24);
    barsSlider.setBounds (152, 102, 60, 24);
}
