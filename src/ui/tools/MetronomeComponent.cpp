/*
 * Shows the metronome's state and turns user input into changes of its data model. Clicks and
 * typed tempos go to the model, and its listener callbacks bring the result back to the controls
 * without notifications, so no update echoes. The large digits show the stored tempo multiplied by
 * the playback speed, and typing divides by that speed again. The transport's play state, cached
 * in playState, decides through refreshState whether the tempo can be edited.
 */
#include "ui/tools/MetronomeComponent.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/tools/MetronomeOptionsComponent.h"
#include "ui/widgets/GroupPowerToggle.h"

#include <cmath>

namespace detail::metronomepanel
{
// The constructor receives only the metronome model, so the shared transport is fetched from the
// store, early enough to initialise a reference member.
TransportModel& findTransport()
{
    return getDataModelStore().get<TransportModel>();
}
} // namespace detail::metronomepanel

MetronomeComponent::MetronomeComponent (MetronomeDataModel& metronomeModel)
    : transport (detail::metronomepanel::findTransport())
    , metronome (metronomeModel)
    , bpmStepper (metronomeModel.metronomeBpm, { 10.0f, 300.0f }, 1.0f, 1.0f, "bpm", {})
{
    metronome.addListener (this);
    transport.addListener (this);
    setSize (180, 220);

    group.setBounds (0, 0, 180, 220);
    addAndMakeVisible (group);

    enableToggle = createGroupPowerToggle ("Turn the Metronome on/off", *this);
    enableToggle->setWantsKeyboardFocus (false);
    enableToggle->onClick = [this] { metronome.setEnabled (enableToggle->getToggleState()); };
    enableToggle->setToggleState (metronome.metronomeEnabled.get(), juce::dontSendNotification);

    onPlayButton.setName ("Text");
    onPlayButton.setBounds (100, 2, 60, 20);
    onPlayButton.setTooltip ("Automatically turn on the metronome when starting to play");
    onPlayButton.setWantsKeyboardFocus (false);
    onPlayButton.onClick = [this] {
        // Ignored during a count-in. The new value is derived from the model, not from the button,
        // whose toggle state is kept as the inverse of the property.
        if (!metronome.countInRunning)
            metronome.setAutoOnPlay (!metronome.metronomeAutoOnPlay.get());
    };
    addAndMakeVisible (onPlayButton);

    bpmLabel.setBounds (15, 40, 124, 80);
    bpmLabel.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 68.0f, juce::Font::plain));
    bpmLabel.setJustificationType (juce::Justification::centred);
    bpmLabel.addListener (this);
    addAndMakeVisible (bpmLabel);

    bpmStepper.slider.setSliderStyle (juce::Slider::IncDecButtons);
    bpmStepper.slider.setIncDecButtonsMode (juce::Slider::incDecButtonsDraggable_AutoDirection);
    bpmStepper.slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    bpmStepper.slider.setTooltip ("Modify the BPM when in Solo mode");
    bpmStepper.slider.setBounds (145, 55, 25, 50);
    addAndMakeVisible (bpmStepper.slider);

    optionsButton.setName ("Outlined");
    optionsButton.setBounds (40, 190, 100, 24);
    optionsButton.setWantsKeyboardFocus (false);
    optionsButton.onClick = [this] {
        const auto at = getScreenPosition().translated (-12, -20);
        ShowOptionsDialog (&at);
    };
    addAndMakeVisible (optionsButton);

    // Read before the two calls below, because the first of them runs refreshState, which depends
    // on playState.
    playState = (int) transport.playState.get();
    metronomeAutoOnPlayChanged (metronome.metronomeAutoOnPlay.get());
    metronomeTempoChanged (metronome.metronomeBpm.get(), metronome.speed);
}

MetronomeComponent::~MetronomeComponent()
{
    transport.removeListener (this);
    metronome.removeListener (this);
    // Closes the options window while the other members still exist; optionsWindow is declared
    // first, so left to itself it would be destroyed last.
    optionsWindow.reset();
}

void MetronomeComponent::ShowOptionsDialog (const juce::Point<int>* screenPosition)
{
    auto content = std::make_unique<MetronomeOptionsComponent> (metronome);
    // The size has to be read before the content is moved into the window, after which the pointer
    // is empty.
    const auto width = content->getWidth() + 1, height = content->getHeight();
    std::optional<juce::Point<int>> position;

    if (screenPosition != nullptr)
        position = *screenPosition;

    // The window hands itself to optionsWindow, which deletes a previous one.
    new FloatingToolWindow ("Metronome Options", {}, std::move (content), optionsWindow, false, width, height, 100, 50,
                            10000, 10000, false, nullptr, false, true, true, false, position);
}

// A speed other than 1 gets its own colour, marking that the digits differ from the stored tempo.
juce::Colour MetronomeComponent::bpmColour() const
{
    return findColour (metronome.speed != 1.0f ? AppLookAndFeel::changedValueOnPanelColourId
                                               : AppLookAndFeel::valueOnPanelColourId);
}

// Typing and stepping are possible only while stopped. During playback the digits stay lit if the
// metronome is on, but cannot be edited; in any other play state they are disabled.
void MetronomeComponent::refreshState()
{
    const auto paused = playState == (int) PlayState::stopped;
    bpmLabel.setEnabled (paused || (playState == (int) PlayState::playing && metronome.metronomeEnabled.get()));
    bpmLabel.setEditable (paused, paused, false);
    bpmLabel.setColour (juce::Label::textColourId, bpmColour());
    bpmStepper.slider.setEnabled (paused);
}

// Shows the tempo as heard: 120 BPM at a speed factor of 0.5 reads "60.0". An edit in progress is
// left alone, since setText would close the editor and lose what is being typed.
void MetronomeComponent::metronomeTempoChanged (float bpm, float speedFactor)
{
    if (bpmLabel.isBeingEdited())
        return;

    // Silent, so that the text rounded to one decimal does not come back through labelTextChanged
    // and replace the exact tempo.
    bpmLabel.setText (juce::String (bpm * speedFactor, 1), juce::dontSendNotification);
    bpmLabel.setColour (juce::Label::textColourId, bpmColour());
}

void MetronomeComponent::metronomeEnabledChanged (bool on)
{
    enableToggle->setToggleState (on, juce::dontSendNotification);
    refreshState();
}

void MetronomeComponent::metronomeAutoOnPlayChanged (bool autoOnPlay)
{
    onPlayButton.setToggleState (!autoOnPlay, juce::dontSendNotification);
    // The default comes from the look and feel, not from the button, because the button itself
    // would return the green set by an earlier call.
    onPlayButton.setColour (juce::TextButton::buttonOnColourId,
                            autoOnPlay ? juce::Colour (13, 198, 9)
                                       : getLookAndFeel().findColour (juce::TextButton::buttonOnColourId));
    refreshState();
}

void MetronomeComponent::playStateChanged (int state)
{
    playState = state;
    refreshState();
}

// Converts the shown tempo back to the stored one: 60 typed at speed 0.5 stores 120. The negated
// comparison rejects zero, negative and NaN speeds alike, so the division below has a usable
// divisor.
void MetronomeComponent::labelTextChanged (juce::Label* label)
{
    if (label != &bpmLabel || !(metronome.speed > 0.0f))
        return;

    // "nan" and "inf" read as numbers: a tempo that is none would never settle in the tree (NaN
    // differs from itself) and keep the message loop busy. Such a text keeps the tempo.
    const auto bpm = bpmLabel.getText().getFloatValue() / metronome.speed;

    if (!std::isfinite (bpm))
    {
        // Editing has ended by the time JUCE reports the text, so this call does not return early
        // and the previous tempo replaces the rejected text.
        metronomeTempoChanged (metronome.metronomeBpm.get(), metronome.speed);
        return;
    }

    metronome.metronomeBpm = bpm;
}
