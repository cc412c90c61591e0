#include "ui/pitchviewer/MidiKeyboardOptionsComponent.h"

#include "document/Identifiers.h"
#include "ui/lookandfeel/ThemeColours.h"

MidiKeyboardOptionsComponent::MidiKeyboardOptionsComponent (PianoBarDataModel& pianoModel,
                                                            std::function<void()> showMidiSettings)
    : juce::PopupMenu::CustomComponent (false)
    , model (pianoModel)
{
    addAndMakeVisible (volumeLabel);

    volumeSlider.setRange (0.0, 1.0, 0.01);
    volumeSlider.setTooltip (TRANS ("Change the volume of sounds when keyboard is played"));
    volumeSlider.getValueObject().referTo (model.keyboard.getPropertyAsValue (IDs::PB_Volume, nullptr));
    addAndMakeVisible (volumeSlider);

    externalKeyboard.getToggleStateValue().referTo (
        model.settings.getPropertyAsValue (IDs::PB_UseExtController, nullptr));
    addAndMakeVisible (externalKeyboard);

    midiInputButton.setTooltip (TRANS ("Select Midi Input device to use"));
    midiInputButton.onClick = [show = std::move (showMidiSettings)]
    {
        if (show)
            show();
    };
    addAndMakeVisible (midiInputButton);
}

MidiKeyboardOptionsComponent::~MidiKeyboardOptionsComponent() = default;

void MidiKeyboardOptionsComponent::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 240;
    idealHeight = 118;
}

void MidiKeyboardOptionsComponent::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::find (*this, ThemeColours::onPrimary));
}

void MidiKeyboardOptionsComponent::resized()
{
    auto area = getLocalBounds().reduced (10);
    auto take = [&area] (int height) { return area.removeFromTop (juce::jmin (height, area.getHeight())); };

    take (6);
    auto row = take (24);
    volumeLabel.setBounds (row.removeFromLeft (juce::jmin (60, row.getWidth())));
    volumeSlider.setBounds (row);
    take (6 + 10);
    externalKeyboard.setBounds (take (24));
    take (8);
    midiInputButton.setBounds (take (24));
}
