/*
 * Shows the playhead position, tempo, time signature and key of the song, and passes edits of them
 * on to the models. Model callbacks write the fields without notification, so a refresh does not
 * come back as a user edit; playheadTimeChanged is the central refresh for position, signature and
 * the current bar's tempo. Edits go to the transport, beats or chords model, and a value the model
 * does not take is replaced by the one it holds. The displayed tempo is the song's tempo times
 * speedFactor: display code multiplies by it and applyTypedTempo divides by it.
 */
#include "ui/controls/TimeAndOverviewItem.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/UserDialogs.h"
#include "models/MetronomeDataModel.h"
#include "settings/AppSettings.h"
#include "ui/controls/ClockTimeText.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/ThemeColours.h"

namespace detail
{
// Twelve major keys, then twelve minor ones. The text itself is what goes to the chords model and
// comes back from it, so the spelling matters, not just the position.
static const char* const keyNames[] { "C",  "Db",  "D",  "Eb",  "E",  "F",  "Gb",  "G",  "Ab", "A",  "Bb",  "B",
                                      "Cm", "C#m", "Dm", "Ebm", "Em", "Fm", "F#m", "Gm", "G#m", "Am", "Bbm", "Bm" };

/** The colour darkened as the panel dims the mode it does not show: each channel divided by 1.4. */
static juce::Colour dimmed (juce::Colour colour)
{
    // Full white, 255 per channel, becomes 182 (182.14 cut to a whole number); the alpha is kept.
    return juce::Colour ((juce::uint8) (colour.getRed() / 1.4f), (juce::uint8) (colour.getGreen() / 1.4f),
                         (juce::uint8) (colour.getBlue() / 1.4f), colour.getAlpha());
}
} // namespace detail

TimeAndOverviewItem::TimeAndOverviewItem (BeatsDataModel& beatsModel, TransportModel& transportModel,
                                          ChordsDataModel& chordsModel, DspDataModel& dspModel)
    : beats (beatsModel), transport (transportModel), chords (chordsModel), dsp (dspModel)
{
    setName ("TimeComponent");
    // JUCE counts a child as disabled while its parent is, so the fields and buttons take no input
    // until this component is enabled.
    setEnabled (false);
    // Must be read before lookAndFeelChanged runs below, as that marks the chosen tempo button
    // from it.
    showGlobalBpm = (bool) getUiState().getProperty (IDs::CB_ShowBpm, false);

    timeModeButton.setButtonText ("TIME");
    barModeButton.setButtonText ("BAR");
    globalBpmButton.setButtonText ("GLB");
    instBpmButton.setButtonText ("INST");
    timeModeButton.setTooltip ("Display the current song position as mins:secs:ms");
    barModeButton.setTooltip ("Display the current song position as bar and beat");
    globalBpmButton.setTooltip ("Display the Global (average over entire song) Bpm");
    instBpmButton.setTooltip ("Display the Instantaneous Bpm (estimated bpm for current bar)");
    // A button takes its name as its text; this one's name only picks its look.
    timeSigButton.setButtonText ({});

    timeModeButton.onClick = [this] { setShowClockTime (true); };
    barModeButton.onClick = [this] { setShowClockTime (false); };
    globalBpmButton.onClick = [this] { setShowGlobalBpm (true); };
    instBpmButton.onClick = [this] { setShowGlobalBpm (false); };
    tempoField.onReturn = [this] { applyTypedTempo(); };
    timeSigButton.onClick = [this]
    {
        if (onTimeSignatureClicked != nullptr)
            onTimeSignatureClicked (lastPlayheadTime);
    };

    // Later children lie in front: timeSigButton follows the two signature numbers and covers
    // them, so a click on either number reaches the button.
    for (auto* c : std::initializer_list<juce::Component*> { &timeModeButton, &barModeButton, &timeField, &barField,
                                                             &beatField, &globalBpmButton, &instBpmButton,
                                                             &tempoField, &timeSigTop, &timeSigBottom,
                                                             &timeSigButton, &keyCombo })
        addAndMakeVisible (c);

    for (auto* label : { &timeField, &barField, &beatField, &tempoField })
        label->addListener (this);
    timeSigTop.addListener (this);

    keyCombo.setTooltip ("The key of the song");
    keyCombo.setEditableText (false);
    keyCombo.setTextWhenNothingSelected ("C");
    keyCombo.setTextWhenNoChoicesAvailable ("(no choices)");
    // Ids start at 1 because a ComboBox uses 0 for "nothing selected".
    for (int i = 0; i < 24; ++i)
        keyCombo.addItem (detail::keyNames[i], i + 1);
    keyCombo.setSelectedId (1, juce::dontSendNotification);
    keyCombo.addListener (this);
    keyCombo.setWantsKeyboardFocus (false);

    for (auto* caption : { &timeCaption, &barCaption, &beatCaption, &timeSigCaption, &keyCaption, &bpmCaption })
        addAndMakeVisible (caption);

    lookAndFeelChanged();
    setShowClockTime ((bool) getUiState().getProperty (IDs::CB_ShowTime, false));
    setShowGlobalBpm (showGlobalBpm);

    beats.addListener (this);
    transport.addListener (this);
    chords.addListener (this);
    dsp.addListener (this);
    // The key trainer is optional. The pointer stays null without a context or model, and the
    // destructor then has nothing to unregister; a model that was found must outlive this
    // component, as must the four held by reference.
    if (auto* context = AppContext::getInstance())
        if ((keyTrainer = context->getDataModelStore().tryGet<KeyTrainerDataModel>()) != nullptr)
            keyTrainer->addListener (this);
}

TimeAndOverviewItem::~TimeAndOverviewItem()
{
    if (keyTrainer != nullptr)
        keyTrainer->removeListener (this);
    beats.removeListener (this);
    transport.removeListener (this);
    chords.removeListener (this);
    dsp.removeListener (this);
}

// Without a context or settings this gives an invalid tree. Reading from one yields the default
// passed to getProperty, so readers need no check, but writers must test isValid first. A
// ValueTree is a shared handle, so writing to the returned copy changes the settings' own state.
juce::ValueTree TimeAndOverviewItem::getUiState() const
{
    auto* context = AppContext::getInstance();
    auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
    return settings != nullptr ? settings->uiState : juce::ValueTree();
}

//==============================================================================
void TimeAndOverviewItem::styleCaption (juce::Label& label, float size)
{
    label.setFont (juce::Font (size).withTypefaceStyle ("Regular"));
    label.setJustificationType (juce::Justification::centred);
    label.setEditable (false);
    const auto onScreen = ThemeColours::find (*this, ThemeColours::onDisplayScreen);
    label.setColour (juce::Label::textColourId, onScreen);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::textWhenEditingColourId, onScreen);
    label.setColour (juce::Label::backgroundWhenEditingColourId,
                     ThemeColours::find (*this, ThemeColours::displayScreen));
    label.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
}

void TimeAndOverviewItem::styleModeButton (juce::TextButton& button)
{
    const auto onScreen = ThemeColours::find (*this, ThemeColours::onDisplayScreen);
    button.setColour (ThemeColours::surface2, juce::Colours::transparentBlack);
    button.setColour (ThemeColours::controlPrimary, onScreen);
    button.setColour (juce::TextButton::textColourOffId, onScreen);
    button.setColour (juce::TextButton::buttonOnColourId, onScreen);
}

// Both colours are worked out from the theme colour, not from the button's present one, so
// repeated switching does not darken a button further.
void TimeAndOverviewItem::markChosen (juce::TextButton& chosen, juce::TextButton& other)
{
    const auto onScreen = ThemeColours::find (*this, ThemeColours::onDisplayScreen);
    chosen.setColour (juce::TextButton::textColourOffId, onScreen);
    chosen.setColour (juce::TextButton::buttonOnColourId, onScreen);
    other.setColour (juce::TextButton::textColourOffId, detail::dimmed (onScreen));
    other.setColour (juce::TextButton::buttonOnColourId, detail::dimmed (onScreen));
}

void TimeAndOverviewItem::lookAndFeelChanged()
{
    const auto onScreen = ThemeColours::find (*this, ThemeColours::onDisplayScreen);
    showKeyColour();
    keyCombo.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    keyCombo.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    keyCombo.setColour (juce::ComboBox::focusedOutlineColourId, juce::Colours::transparentBlack);

    for (auto* caption : { &timeCaption, &barCaption, &beatCaption, &timeSigCaption, &keyCaption, &bpmCaption })
        styleCaption (*caption, 10.0f);
    styleCaption (timeSigTop, 15.0f);
    styleCaption (timeSigBottom, 15.0f);

    for (auto* button : { &timeSigButton, &timeModeButton, &barModeButton, &globalBpmButton, &instBpmButton })
        styleModeButton (*button);

    // styleModeButton has just given both buttons of each pair the full colour, so the marking has
    // to come after it to dim the unchosen one again.
    setShowClockTime (showClockTime);
    markChosen (showGlobalBpm ? globalBpmButton : instBpmButton, showGlobalBpm ? instBpmButton : globalBpmButton);
    tempoField.setHighlighted (speedFactor != 1.0f);
}

// The clock field and the bar and beat fields share the same area of the panel, so one group is
// hidden whenever the other is shown.
void TimeAndOverviewItem::setShowClockTime (bool on)
{
    timeField.setVisible (on);
    timeCaption.setVisible (on);
    barField.setVisible (! on);
    beatField.setVisible (! on);
    barCaption.setVisible (! on);
    beatCaption.setVisible (! on);
    markChosen (on ? timeModeButton : barModeButton, on ? barModeButton : timeModeButton);

    showClockTime = on;
    auto uiState = getUiState();
    if (uiState.isValid())
        uiState.setProperty (IDs::CB_ShowTime, on, nullptr);
}

void TimeAndOverviewItem::setShowGlobalBpm (bool on)
{
    markChosen (on ? globalBpmButton : instBpmButton, on ? instBpmButton : globalBpmButton);
    // Set before the refresh below, because playheadTimeChanged decides from this flag whether to
    // touch the tempo field.
    showGlobalBpm = on;
    auto uiState = getUiState();
    if (uiState.isValid())
        uiState.setProperty (IDs::CB_ShowBpm, on, nullptr);

    if (auto* context = AppContext::getInstance())
        if (auto* metronome = context->getDataModelStore().tryGet<MetronomeDataModel>())
            metronome->setShowBpm (on);

    // In the bar's-tempo mode the refresh closes an open tempo editor and shows the tempo at the
    // playhead. In the global mode with an edit in progress it updates the other fields and leaves
    // the typed tempo alone; otherwise the average is shown directly.
    if (! on || tempoField.isBeingEdited())
        playheadTimeChanged (transport.playheadTime.get());
    else
        tempoField.setText (juce::String (juce::roundToInt (beats.getAvgBpm() * speedFactor)),
                            juce::dontSendNotification);
}

// Takes the song's own tempo, not the audible one: 120 at a speed of 1.5 is shown as 180.
void TimeAndOverviewItem::showTempo (float bpm)
{
    tempoField.setText (juce::String (juce::roundToInt (bpm * speedFactor)), juce::dontSendNotification);
}

//==============================================================================
void TimeAndOverviewItem::playheadTimeChanged (double time)
{
    // Kept for the time signature button, which hands this time to its callback.
    lastPlayheadTime = time;

    // Setting a Label's text closes its editor and drops what was typed, so a field being edited
    // is passed over while playback moves on.
    if (! timeField.isBeingEdited())
        timeField.setText (ClockTimeText::format (time), juce::dontSendNotification);

    const auto signature = beats.getTimeSignatureAt (time);
    timeSigTop.setText (juce::String (signature.numerator), juce::dontSendNotification);
    timeSigBottom.setText (juce::String (signature.denominator), juce::dontSendNotification);

    // A tempo of 0 stands for "none known here" and leaves the tempo field as it was.
    int bar = 0, beat = 1;
    float tempo = 0.0f;
    beats.getBarBeatAt (time, bar, beat, tempo);

    // In the bar's-tempo mode the display follows playback, even over an edit in progress.
    if (! showGlobalBpm && tempo != 0.0f)
    {
        // The argument true discards the typed text, so the abandoned edit is not taken as a new
        // tempo.
        if (tempoField.isBeingEdited())
            tempoField.hideEditor (true);
        showTempo (tempo);
    }

    if (! barField.isBeingEdited())
        barField.setText (juce::String (bar), juce::dontSendNotification);
    if (! beatField.isBeingEdited())
        beatField.setText (juce::String (beat), juce::dontSendNotification);
}

// The playhead has not moved, but the bar, beat and tempo at its time may differ under the new
// timings.
void TimeAndOverviewItem::beatTimingsChanged (BeatTimings::Ptr, bool, bool)
{
    playheadTimeChanged (transport.playheadTime.get());
}

void TimeAndOverviewItem::bpmChanged (float bpm)
{
    if (! showGlobalBpm && bpm != 0.0f)
        showTempo (bpm);
}

void TimeAndOverviewItem::avgBpmChanged (float averageBpm)
{
    // An average arriving during an edit is ignored, since showing it would wipe out the typed
    // text.
    if (showGlobalBpm && averageBpm != 0.0f && ! tempoField.isBeingEdited())
        showTempo (averageBpm);
}

void TimeAndOverviewItem::dspPropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property != IDs::speed)
        return;

    // Only the factor changes here; the song's tempo in the beats model is not written. A missing
    // property counts as normal speed.
    speedFactor = (float) tree.getProperty (IDs::speed, 1.0f);
    tempoField.setHighlighted (speedFactor != 1.0f);
    showTempo (beats.getAvgBpm());
}

void TimeAndOverviewItem::keyChanged (const juce::String& realKey, int, const juce::String& key)
{
    // Set before showKeyColour, which chooses the colour from it.
    keyDiffersFromSong = key != realKey;
    showKeyColour();
    // Without the silent update, comboBoxChanged would run and ask the user about a key that the
    // model itself reported. A key that is not in the list is still shown, with no item selected.
    keyCombo.setText (key, juce::dontSendNotification);
}

void TimeAndOverviewItem::showKeyColour()
{
    // Kept over a change of theme, as the tempo keeps its colour at another speed.
    keyCombo.setColour (juce::ComboBox::textColourId,
                        ThemeColours::find (*this, keyDiffersFromSong ? ThemeColours::playhead
                                                                      : ThemeColours::onDisplayScreen));
}

void TimeAndOverviewItem::keyTrainerEnabledChanged (bool enabled)
{
    keyCombo.setEnabled (! enabled);
}

//==============================================================================
void TimeAndOverviewItem::labelTextChanged (juce::Label* label)
{
    // Handles the clock, bar and beat fields; the tempo field also reports here but is applied
    // through its onReturn instead.
    if (label == &timeField)
    {
        transport.setPlayheadTime (ClockTimeText::parse (timeField.getText()), nullptr, false);
    }
    else if (label == &barField || label == &beatField)
    {
        const auto timings = beats.getBeatTimings();
        if (timings == nullptr)
            return;

        const int bar = ClockTimeText::leadingInteger (barField.getText());
        // A new bar starts at its first beat, while a new beat stays in the shown bar. With bar 5,
        // beat 3 on display, typing 8 as the bar goes to bar 8, beat 1; typing 2 as the beat goes
        // to bar 5, beat 2.
        const int beat = label == &beatField ? ClockTimeText::leadingInteger (beatField.getText()) : 1;
        const auto time = barBeatToTime (*timings, beats.getTimeSignatureModel(), bar, beat);

        // A bar the list cannot place (-1) leaves the playhead where it is, and the fields show it again.
        if (time >= 0.0)
            transport.setPlayheadTime (time, nullptr, false);
        else
            playheadTimeChanged (transport.playheadTime.get());
    }
}

void TimeAndOverviewItem::applyTypedTempo()
{
    const float typed = tempoField.getText().getFloatValue();
    // The user types the tempo as heard: 90 at a speed of 0.75 means a song tempo of 120.
    const float songBpm = typed / speedFactor;

    auto* context = AppContext::getInstance();
    auto* undo = context != nullptr ? context->getShownSongUndoManager() : nullptr;
    // Text that is not a number reads as 0 and is rejected, and the finite test catches a division
    // by a zero speed. Without an undo manager the song is not changed.
    if (undo != nullptr && songBpm > 0.0f && std::isfinite (songBpm))
    {
        // A step of its own: an edit left open before, such as a split note, is not undone with it.
        undo->beginNewTransaction();
        beats.changeBpm (songBpm, undo, true);
        // Closes the step, so that the next edit does not join the tempo change.
        undo->beginNewTransaction();
    }

    // After a rejected or adjusted entry the field goes back to the tempo the model really holds.
    if (songBpm != beats.getAvgBpm())
        showTempo (beats.getAvgBpm());
}

void TimeAndOverviewItem::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &keyCombo)
        return;

    // The text is copied now because a key change from the model could replace it before the
    // message runs. Posting the question lets the combo box finish its own callback before a
    // dialog blocks for an answer.
    const auto keyText = keyCombo.getText();
    juce::Component::SafePointer<TimeAndOverviewItem> safeThis (this);
    juce::MessageManager::callAsync (
        [safeThis, keyText]
        {
            if (safeThis == nullptr)
                return;

            const int answer = getUserDialogs().askYesNoCancel (
                "Change Key",
                "Would you like to change the Pitch of the AUDIO to correspond to the new key?\n\n"
                "Select 'No' if you want to use a different Key than Lyrevale chose.",
                "Yes", "No", "Cancel");
            // Checked a second time because the component can be deleted while the dialog is open.
            if (safeThis != nullptr)
                safeThis->applyKeyChoice (answer, keyText);
        });
}

void TimeAndOverviewItem::applyKeyChoice (int answer, const juce::String& keyText)
{
    auto* context = AppContext::getInstance();
    auto* undo = context != nullptr ? context->getShownSongUndoManager() : nullptr;
    // Answer 1 changes the key and has the audio follow, 2 changes the key alone, and other
    // answers change nothing.
    if ((answer == 1 || answer == 2) && undo != nullptr)
    {
        // A step of its own, whatever edit was left open before.
        undo->beginNewTransaction();
        chords.changeKey (keyText, true, answer == 1, undo);
    }

    // The box already shows the pick; when the song did not take it (cancelled, or the audio asked
    // to follow a song without a key) it goes back to the song's key.
    keyChanged (chords.realKey.get(), chords.getTotalTranspose(), chords.key.get());
}

//==============================================================================
void TimeAndOverviewItem::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto onScreen = ThemeColours::find (*this, ThemeColours::onDisplayScreen);
    g.setColour (ThemeColours::find (*this, ThemeColours::displayScreen));
    g.fillRoundedRectangle (bounds, 4.0f);

    g.setColour (onScreen.withAlpha (0.2f));
    // Each separator stands midway between two neighbouring captions: the beat caption ends at 112
    // and the tempo caption starts at 123, which puts the line at 117. They follow the captions if
    // resized moves them.
    for (auto [left, right] : { std::pair { &beatCaption, &bpmCaption }, std::pair { &bpmCaption, &timeSigCaption },
                                std::pair { &timeSigCaption, &keyCaption } })
        g.fillRect ((left->getRight() + right->getX()) / 2, 0, 1, getHeight());

    g.setColour (onScreen);
    // The fraction bar between the signature numbers, centred on x 192. Its coordinates are fixed,
    // so it has to be moved by hand along with timeSigTop and timeSigBottom.
    g.drawLine (188.0f, 28.0f, 196.0f, 28.0f, 1.0f);

    g.setColour (juce::Colour (0xff808080).withAlpha (0.3f));
    g.drawRoundedRectangle (bounds, 4.0f, 2.0f);
}

// Positions are fixed pixels and do not depend on the component's size.
void TimeAndOverviewItem::resized()
{
    timeModeButton.setBounds (2, 2, 26, 14);
    barModeButton.setBounds (26, 2, 26, 14);
    globalBpmButton.setBounds (117, 2, 26, 14);
    instBpmButton.setBounds (140, 2, 26, 14);
    timeField.setBounds (2, 27, 112, 20);
    barField.setBounds (2, 15, 60, 40);
    beatField.setBounds (81, 15, 30, 40);
    tempoField.setBounds (122, 27, 40, 18);
    timeSigTop.setBounds (180, 11, 24, 16);
    timeSigBottom.setBounds (180, 30, 24, 16);
    timeSigButton.setBounds (180, 11, 24, 46);
    keyCombo.setBounds (224, 11, 50, 40);
    timeCaption.setBounds (2, 50, 116, 14);
    barCaption.setBounds (2, 50, 64, 14);
    beatCaption.setBounds (80, 50, 32, 14);
    bpmCaption.setBounds (123, 50, 40, 14);
    timeSigCaption.setBounds (166, 50, 50, 14);
    keyCaption.setBounds (235, 50, 24, 14);
}
