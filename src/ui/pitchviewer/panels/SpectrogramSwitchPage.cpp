/*
 * Keeps a toggle button and the pitch model in step both ways: a click sets the visibility of
 * layer 0 in group 0, and the model's callbacks lead to refresh(), which reads the button's state
 * back.
 */
#include "ui/pitchviewer/panels/SpectrogramSwitchPage.h"

SpectrogramSwitchPage::SpectrogramSwitchPage (PitchDataModel& model, std::unique_ptr<juce::Component> extraComponent)
    : pitchModel (model)
    , extra (std::move (extraComponent))
{
    specButton.setTooltip (juce::translate ("Show the song's constant-Q spectrogram in the Pitch Viewer"));
    specButton.onClick = [this]
    {
        if (pitchModel.getNumGroups() > 0)
            pitchModel.setLayerVisible (0, 0, specButton.getToggleState());
    };
    addAndMakeVisible (specButton);
    if (extra != nullptr)
        addAndMakeVisible (*extra);
    pitchModel.addListener (this);
    refresh();
}

SpectrogramSwitchPage::~SpectrogramSwitchPage()
{
    pitchModel.removeListener (this);
}

void SpectrogramSwitchPage::refresh()
{
    specButton.setEnabled (pitchModel.getNumGroups() > 0);
    // No notification is sent, so copying the model's state into the button does not run onClick
    // and write it back.
    specButton.setToggleState (pitchModel.hasGroupData (0, 0), juce::dontSendNotification);
}

void SpectrogramSwitchPage::resized()
{
    auto area = getLocalBounds();
    specButton.setBounds (area.removeFromLeft (80).withTrimmedLeft (10).withTrimmedTop (10).withHeight (22));
    if (extra != nullptr)
        extra->setBounds (area);
}
