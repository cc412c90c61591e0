#include "ui/pitchviewer/MidiKeyboardOptionsComponent.h"

#include "document/Identifiers.h"
#include "ui/lookandfeel/ThemeColours.h"

#include <cmath>

namespace detail
{
/** The piano's volume as the options' slider shows it: 0 to 1 in hundredths. Reading it rounds
    the model's volume for the slider, so that showing the slider writes nothing back (the mixer's
    fader may have set 1.5 or any gain between the hundredths); the slider's own changes set the
    volume, and changes made elsewhere reach the slider at once.
*/
class PianoVolumeSource : public juce::Value::ValueSource,
                          private PianoBarDataModel::Listener
{
public:
    explicit PianoVolumeSource (PianoBarDataModel& pianoModel)
        : model (pianoModel)
    {
        model.addListener (this);
    }

    ~PianoVolumeSource() override { model.removeListener (this); }

    juce::var getValue() const override { return shown (model.volume.get()); }

    void setValue (const juce::var& newValue) override
    {
        const auto value = (double) newValue;
        if (value != shown (model.volume.get()))
            model.keyboard.setProperty (IDs::PB_Volume, juce::jlimit (0.0, 2.0, value), nullptr);
    }

private:
    static double shown (float volume) { return juce::jlimit (0.0, 1.0, std::round ((double) volume * 100.0) / 100.0); }

    void pianoBarVolumeChanged (float) override { sendChangeMessage (true); }

    PianoBarDataModel& model;
};
} // namespace detail

MidiKeyboardOptionsComponent::MidiKeyboardOptionsComponent (PianoBarDataModel& pianoModel,
                                                            std::function<void()> showMidiSettings)
    : juce::PopupMenu::CustomComponent (false)
    , model (pianoModel)
{
    addAndMakeVisible (volumeLabel);

    volumeSlider.setRange (0.0, 1.0, 0.01);
    volumeSlider.setTooltip (TRANS ("Change the volume of sounds when keyboard is played"));
    volumeSlider.getValueObject().referTo (juce::Value (new detail::PianoVolumeSource (model)));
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
