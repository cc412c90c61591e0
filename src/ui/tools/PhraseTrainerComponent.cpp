/*
 * Edits the practice tempos and keeps their BPM and percentage fields consistent. Typed and
 * dragged numbers meet in applyEditorValue, which updates the phrase model; refresh then rewrites
 * the fields from the model, so its values win over what was entered. Percentages are relative to
 * songTempo, a cached copy of the song's average tempo. When that tempo changes, avgBpmChanged
 * keeps the percentages and recalculates the BPM values. The panel as a whole is enabled only with
 * an active loop and a usable bar grid.
 */
#include "ui/tools/PhraseTrainerComponent.h"

#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/tools/PhraseTrainerValues.h"
#include "ui/widgets/GroupPowerToggle.h"

PhraseTrainerComponent::PhraseTrainerComponent (BeatsDataModel& beats, PhraseTrainerDataModel& phrase,
                                                TransportModel& transportModel)
    : beatModel (beats)
    , transport (transportModel)
    , phraseModel (phrase)
{
    setSize (220, 220);
    // Disabled until the loopingChanged call at the end of the constructor has checked the loop
    // and the bar grid.
    setEnabled (false);
    // Needed before the first refresh, which expresses the tempos as percentages of it.
    songTempo = beatModel.avgBpm.get();

    phraseGroup.setBounds (0, 0, 220, 220);
    AppLookAndFeel::styleGroupComponent (phraseGroup);
    addAndMakeVisible (phraseGroup);

    enableToggle = createGroupPowerToggle ("Enable Phrase Trainer. A loop must be defined before this is enabled.", *this);
    enableToggle->onClick = [this] {
        phraseModel.setEnabled (enableToggle->getToggleState());
        // Reads the model again instead of trusting the toggle, so the button follows what
        // setEnabled actually left there.
        resetButton.setEnabled (phraseModel.enabled.get());
    };

    startCaption.setBounds (10, 27, 127, 24);
    endCaption.setBounds (10, 48, 127, 24);
    repeatCaption.setBounds (10, 91, 127, 24);
    incCaption.setBounds (10, 68, 127, 24);

    for (auto* caption : { &startCaption, &endCaption, &repeatCaption, &incCaption })
        addAndMakeVisible (caption);

    const struct
    {
        NumericTextEditor& editor;
        juce::Rectangle<int> bounds;
        const char* tooltip;
    } layout[] = {
        { startBpm, { 100, 28, 35, 24 }, "The start tempo as BPM" },
        { startPct, { 140, 28, 35, 24 }, "The start tempo as Percent of Song tempo" },
        { endBpm, { 100, 48, 35, 24 }, "The end tempo in Bpm" },
        { endPct, { 140, 48, 35, 24 }, "The end tempo as Percent of Song tempo" },
        { inc, { 100, 68, 35, 24 }, "How much to increment the tempo by in Bpm" },
        { incPct, { 140, 68, 35, 24 }, "How much to increment the tempo by as Percent of Song tempo" },
        { incLoops, { 173, 68, 45, 24 }, "Set increment to allow a specified number of Loops" },
        { numRep, { 120, 92, 35, 24 },
          "The number of times to repeat the loop at the SAME tempo before advancing to the next tempo" },
    };

    for (const auto& entry : layout)
    {
        entry.editor.setBounds (entry.bounds);
        entry.editor.setTooltip (entry.tooltip);
        entry.editor.addListener (this);
        // Drags arrive here, while typed numbers come through the listener added above; both end
        // in applyEditorValue.
        entry.editor.onDragValue = [this] (NumericTextEditor& editor, float value) { applyEditorValue (editor, value); };
        addAndMakeVisible (entry.editor);
    }

    numRep.setJustificationType (juce::Justification::centredLeft);

    // The start tempo is never dragged past the end tempo.
    startBpm.onDragStart = [this] (const juce::MouseEvent&) { startBpm.range.end = phraseModel.endBpm.get(); };

    const struct
    {
        juce::TextButton& button;
        juce::Rectangle<int> bounds;
        const char* tooltip;
    } buttons[] = {
        { resetButton, { 150, 4, 40, 18 }, "Reset to the starting tempo" },
        { clearButton, { 157, 92, 45, 22 },
          "Clear to loop continuously at current loop settings, then, when ready, click 'Next Tempo' to continue" },
        { prevTempoButton, { 20, 113, 92, 22 }, "" },
        { nextTempoButton, { 114, 113, 92, 22 }, "" },
    };

    for (const auto& b : buttons)
    {
        b.button.setName ("Outlined");
        b.button.setBounds (b.bounds);
        b.button.setTooltip (b.tooltip);
        addAndMakeVisible (b.button);
    }

    for (auto* step : { &prevTempoButton, &nextTempoButton })
    {
        step->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        step->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff32cd32));
        step->setColour (juce::TextButton::textColourOnId, juce::Colour (0xff32cd32));
    }

    resetButton.onClick = [this] {
        if (onReset != nullptr)
            onReset();
    };
    // A count of 0 means the loop stays at its tempo until the user steps on.
    clearButton.onClick = [this] { phraseModel.setNumRepeats (0); };
    prevTempoButton.onClick = [this] {
        if (onStep != nullptr)
            onStep (-1);
    };
    nextTempoButton.onClick = [this] {
        if (onStep != nullptr)
            onStep (1);
    };

    // Changes are heard from here on, and the calls below then show the state the models already
    // have.
    transport.addListener (this);
    phraseModel.addListener (this);
    beatModel.addListener (this);

    phraseTrainerEnabledChanged (phraseModel.enabled.get());
    lookAndFeelChanged();
    loopingChanged (transport.isLooping.get());
    refresh();
}

PhraseTrainerComponent::~PhraseTrainerComponent()
{
    beatModel.removeListener (this);
    phraseModel.removeListener (this);
    transport.removeListener (this);
}

// Matches the component name given to each editor, the same key applyEditorValue dispatches on; an
// unknown name gives null.
NumericTextEditor* PhraseTrainerComponent::getEditor (const juce::String& name)
{
    for (auto* editor : editors)
        if (editor->getName() == name)
            return editor;

    return nullptr;
}

void PhraseTrainerComponent::lookAndFeelChanged()
{
    if (auto* lf = dynamic_cast<AppLookAndFeel*> (&getLookAndFeel()))
        for (auto* caption : { &startCaption, &endCaption, &repeatCaption, &incCaption })
            lf->styleSliderLabel (*caption, nullptr, true);
}

int PhraseTrainerComponent::percentOfSong (double bpm) const
{
    return PhraseTrainerValues::bpmToPercent (bpm, songTempo);
}

// Copies the model into all fields without notifications, so showing a value never applies it.
// Tempos are rounded for display only: a start of 92.6 BPM shows as 93 and the model keeps 92.6.
void PhraseTrainerComponent::refresh()
{
    const auto start = (double) phraseModel.startBpm.get();
    const auto end = (double) phraseModel.endBpm.get();
    const auto increment = (double) phraseModel.incBpm.get();
    const auto repeats = (int) phraseModel.numRepeats.get();

    enableToggle->setToggleState (phraseModel.enabled.get(), juce::dontSendNotification);
    startBpm.setText (juce::String (juce::roundToInt (start)) + startBpm.suffix, juce::dontSendNotification);
    startPct.setText (juce::String (percentOfSong (start)) + "%", juce::dontSendNotification);
    endBpm.setText (juce::String (juce::roundToInt (end)) + endBpm.suffix, juce::dontSendNotification);
    endPct.setText (juce::String (percentOfSong (end)) + "%", juce::dontSendNotification);
    numRep.setText (juce::String (repeats), juce::dontSendNotification);
    nextTempoButton.setName (repeats != 0 ? "Outlined" : "xOutlined");
    // Changing a component's name does not redraw it, so the repaint is requested explicitly.
    nextTempoButton.repaint();
    inc.setText (juce::String (juce::roundToInt (increment)), juce::dontSendNotification);
    incPct.setText (juce::String (percentOfSong (increment)) + "%", juce::dontSendNotification);
    incLoops.setText (juce::String (phraseModel.getNumSteps()) + " Lps", juce::dontSendNotification);
}

// Chooses the model setter by editor name. Percentages are converted to BPM first, since the model
// stores tempos in BPM, and a number of loops is turned into the increment that spreads the tempo
// range over them. Renaming an editor without changing this chain would make its input have no
// effect.
void PhraseTrainerComponent::applyEditorValue (NumericTextEditor& editor, float v)
{
    const auto name = editor.getName();

    if (name == "startBpm")
        phraseModel.setStartBpm (v);
    else if (name == "startPct")
        phraseModel.setStartBpm (PhraseTrainerValues::percentToBpm (v, songTempo));
    else if (name == "endBpm")
        phraseModel.setEndBpm (v);
    else if (name == "endPct")
        phraseModel.setEndBpm (PhraseTrainerValues::percentToBpm (v, songTempo));
    else if (name == "inc")
        setIncrement (v);
    else if (name == "incPct")
        setIncrement (PhraseTrainerValues::percentToBpm (v, songTempo));
    else if (name == "incLoops")
    {
        // One tempo cannot be divided into steps: the increment stays as it is.
        if (const auto increment = PhraseTrainerValues::incrementForLoops (phraseModel.startBpm.get(),
                                                                            phraseModel.endBpm.get(), v);
            increment.has_value() && *increment > 0.0f)
            setIncrement (*increment);
    }
    else if (name == "numRep")
        phraseModel.setNumRepeats (juce::jmax (0, (int) v)); // as a song reopens a count below 0

    // Runs even when nothing was stored, so that a rejected entry is replaced and the paired BPM
    // and percentage fields agree again.
    refresh();
}

// Increments set from this panel pass through here. NaN fails the comparison too and also becomes
// 1.
void PhraseTrainerComponent::setIncrement (float bpm)
{
    // A step of 0 or below never reaches the end tempo: the trainer would stay at its start tempo
    // for good. It is taken as 1 BPM, the least a song reopens with.
    phraseModel.setIncBpm (bpm > 0.0f ? bpm : 1.0f);
}

void PhraseTrainerComponent::editorHidden (juce::Label* label, juce::TextEditor& textEditor)
{
    // Heard before the label takes the typed text, so the number is read from the text editor.
    for (auto* editor : editors)
        if (editor == label)
            applyEditorValue (*editor, (float) textEditor.getText().getDoubleValue());
}

void PhraseTrainerComponent::labelTextChanged (juce::Label* label)
{
    // The label takes the typed text after the value was applied: the model's (clamped) values
    // are shown again in place of what was typed.
    for (auto* editor : editors)
        if (editor == label)
            refresh();
}

void PhraseTrainerComponent::loopingChanged (bool isLooping)
{
    updateEnablement (isLooping);
}

void PhraseTrainerComponent::beatTimingsChanged (BeatTimings::Ptr, bool, bool)
{
    // A loop may be set before the song has its beats (the analysis still running): the panel opens
    // when they arrive, and closes when the song loses them.
    updateEnablement (transport.isLooping.get());
}

// One grid line does not enclose a bar, so at least two are required. Disabling the panel also
// blocks its children, whatever their own enabled flags say.
void PhraseTrainerComponent::updateEnablement (bool isLooping)
{
    const auto grid = beatModel.getBarGridLines();
    setEnabled (isLooping && grid.times != nullptr && grid.times->size() > 1);
}

// Sets the buttons' own flags only; they still respond to nothing while the whole panel is
// disabled.
void PhraseTrainerComponent::phraseTrainerEnabledChanged (bool on)
{
    enableToggle->setToggleState (on, juce::dontSendNotification);
    resetButton.setEnabled (on);
    prevTempoButton.setEnabled (on);
    nextTempoButton.setEnabled (on);
}

void PhraseTrainerComponent::phraseTrainerPropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == IDs::PhraseTrainerEnabled || property == IDs::PhraseStartBpm || property == IDs::PhraseEndBpm
        || property == IDs::PhraseIncBpm || property == IDs::PhraseNumRepeats)
        refresh();
}

// Changes the text alone and leaves the model as it is. avgBpmChanged relies on this, reading the
// percentages back from the fields afterwards.
void PhraseTrainerComponent::showPercentages (int start, int end, int increment)
{
    startPct.setText (juce::String (start) + "%", juce::dontSendNotification);
    endPct.setText (juce::String (end) + "%", juce::dontSendNotification);
    incPct.setText (juce::String (increment) + "%", juce::dontSendNotification);
}

void PhraseTrainerComponent::phraseTrainerRestored (PhraseTrainerDataModel& model)
{
    // Tempos of exactly 1 were never set (the model holds them to at least 1): first-use defaults.
    if (model.startBpm.get() != 1.0f || model.endBpm.get() != 1.0f)
        return;

    // The increment shown is 5 BPM as a percentage of the song tempo: at 120 BPM, 500 / 120 rounds
    // to 4%. Without a song tempo it is 0, which avoids dividing by zero.
    showPercentages (60, 100, songTempo > 0.0 ? juce::roundToInt (500.0 / songTempo) : 0);
    // At a song tempo of 120 this gives a start of about 72 BPM and an end of about 120, matching
    // the 60% and 100% shown.
    phraseModel.setStartAndEndBpm ((float) (songTempo * 0.5999999865889549), (float) (songTempo * 0.9999999776482582));
}

// Keeps the percentages and moves the tempos: a start at 60% goes from 72 to 60 BPM when the song
// tempo drops from 120 to 100. A start tempo of 0 counts as not set up and takes 50% and 100%,
// even if the song tempo is the same.
void PhraseTrainerComponent::avgBpmChanged (float bpm)
{
    // Compared before songTempo is overwritten on the next line, or no change would ever be
    // detected.
    const auto changed = (double) bpm != songTempo;
    songTempo = bpm;

    if (phraseModel.startBpm.get() == 0.0f)
        showPercentages (50, 100, songTempo > 0.0 ? juce::roundToInt (500.0 / songTempo) : 0);
    else if (!changed)
        return;

    // The fields must be read before the model is touched. Its property changes trigger refresh,
    // which would recompute the percentages from the old BPM values and the new song tempo. The
    // increment is taken in BPM, so unlike the start and end it does not scale with the song.
    const auto start = (float) startPct.getLeadingNumber();
    const auto end = (float) endPct.getLeadingNumber();
    const auto increment = (float) inc.getLeadingNumber();

    // The model's own follower of the tempo runs first, so its limit of twice the song tempo is the new one.
    phraseModel.avgBpmChanged (bpm);
    phraseModel.setStartAndEndBpm (PhraseTrainerValues::percentToBpm (start, songTempo),
                                   PhraseTrainerValues::percentToBpm (end, songTempo));
    // An increment field showing 0 becomes 1 BPM here, by the rule in setIncrement.
    setIncrement (increment);
    refresh();
}
