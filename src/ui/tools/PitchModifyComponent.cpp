#include "ui/tools/PitchModifyComponent.h"

#include "audio/DspDataModel.h"
#include "document/Identifiers.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/tools/AutoPitch.h"

namespace detail::pitchmodify
{
void makeStepper (juce::Slider& box, double minimum, double maximum, const juce::String& tooltip)
{
    box.setSliderStyle (juce::Slider::IncDecButtons);
    box.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 30, 20);
    box.setRange (minimum, maximum, 1.0);
    box.setTooltip (tooltip);
}
} // namespace detail::pitchmodify

PitchModifyComponent::PitchModifyComponent (DspDataModel& dspModel, ChordsDataModel& chords, int width)
    : dsp (dspModel)
    , chordsModel (chords)
{
    using detail::pitchmodify::makeStepper;
    AppLookAndFeel::styleGroupComponent (pitchGroup);
    addAndMakeVisible (pitchGroup);

    makeStepper (semitonesBox, -11.0, 11.0,
                 "Modify the original pitch by a number of semitones.\nFor example, if song is in key of Eb, setting "
                 "semitones to 1 will make it play in key of E");
    makeStepper (centsBox, -50.0, 49.0, "Modify the original pitch by a number of cents.");
    makeStepper (octavesBox, -3.0, 3.0,
                 "Modify the original pitch by an octave.\nThis my be useful when transcribing low bass parts.");
    makeStepper (instrumentTransposeBox, -11.0, 11.0,
                 "Additionally transpose chords by this number of semitones. This does not affect pitch.\nFor "
                 "example, if you are playing an Eb sax, you may want to transpose chords by 3 semitones.\nThis can "
                 "also be used to adjust chords when playing with a 'capo'.");

    bindPitchBox (semitonesBox, IDs::tuning_semitones);
    bindPitchBox (centsBox, IDs::tuning_cents);
    bindPitchBox (octavesBox, IDs::tuning_octaves);
    showPitch();
    instrumentTransposeBox.setValue (chordsModel.getUserTranspose(), juce::dontSendNotification);
    lastPitchTranspose = chordsModel.pitchTranspose.get();
    instrumentTransposeBox.onValueChange = [this] {
        chordsModel.setUserTranspose (juce::roundToInt (instrumentTransposeBox.getValue()), nullptr);
    };

    pitchTransposesToggle.setComponentID ("tgl");
    pitchTransposesToggle.setName ("tgl");
    pitchTransposesToggle.setTooltip ("Automatically tranpose all chords in the Chord Track as pitch is changed by semitones");
    pitchTransposesToggle.setToggleState (chordsModel.pitchChangesTranspose.get(),
                                          juce::dontSendNotification);
    pitchTransposesToggle.onClick = [this] {
        chordsModel.setPitchChangesTranspose (pitchTransposesToggle.getToggleState(), nullptr);
    };

    autoPitchButton.setName ("Outlined");
    autoPitchButton.setTooltip ("Adjust the pitch of the song to bring it to 440Hz.");
    autoPitchButton.onClick = [this] { AutoPitch::apply (chordsModel, dsp); };

    for (auto* child : std::initializer_list<juce::Component*> { &semitonesBox, &centsBox, &octavesBox,
                                                                  &instrumentTransposeBox, &pitchTransposesToggle,
                                                                  &autoPitchButton, &semitonesCaption, &centsCaption,
                                                                  &octavesCaption, &instrumentCaption })
        addAndMakeVisible (child);

    styleCaptions();
    chordsModel.addListener (this);
    dsp.addListener (this);
    setSize (width, 118);
}

PitchModifyComponent::~PitchModifyComponent()
{
    dsp.removeListener (this);
    chordsModel.removeListener (this);
}

void PitchModifyComponent::bindPitchBox (juce::Slider& box, const juce::Identifier& property)
{
    // Only a step or a value typed into the box goes to the tree. A box that referred to the property
    // would write its own limit back over a pitch beyond its range (the tool bar's stepper has none,
    // and a tuning read from a ratio may end on +50 cents), changing the song's pitch.
    box.onValueChange = [this, &box, property]
    {
        const auto value = juce::roundToInt (box.getValue());

        if (! dsp.state.hasProperty (property) || (int) dsp.state.getProperty (property) != value)
            dsp.state.setProperty (property, value, nullptr);
    };
}

void PitchModifyComponent::showPitch()
{
    semitonesBox.setValue ((int) dsp.state.getProperty (IDs::tuning_semitones, 0), juce::dontSendNotification);
    centsBox.setValue ((int) dsp.state.getProperty (IDs::tuning_cents, 0), juce::dontSendNotification);
    octavesBox.setValue ((int) dsp.state.getProperty (IDs::tuning_octaves, 0), juce::dontSendNotification);
}

void PitchModifyComponent::dspPropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == IDs::tuning_semitones || property == IDs::tuning_cents || property == IDs::tuning_octaves)
        showPitch();
}

void PitchModifyComponent::styleCaptions()
{
    if (auto* lf = dynamic_cast<AppLookAndFeel*> (&getLookAndFeel()))
    {
        lf->styleSliderLabel (semitonesCaption, &semitonesBox, true);
        lf->styleSliderLabel (centsCaption, &centsBox, true);
        lf->styleSliderLabel (octavesCaption, &octavesBox, true);
        lf->styleSliderLabel (instrumentCaption, &instrumentTransposeBox, true);
    }
}

void PitchModifyComponent::lookAndFeelChanged()
{
    styleCaptions();
}

void PitchModifyComponent::transposeChanged (int pitchTranspose, int userTranspose, int, bool pitchChangesTranspose)
{
    // A key chosen with the audio's pitch to follow (or its undo) moves the chords' transposition
    // away from the pitch the audio plays: the audio goes there by whole semitones, keeping its
    // cents and octaves. Only a move of the transposition counts: the other values are announced
    // too, also while the DSP model is half way through a pitch change of its own.
    const auto moved = pitchTranspose != lastPitchTranspose;
    lastPitchTranspose = pitchTranspose;

    if (const auto playing = chordsModel.getDspPitchTranspose(); moved && playing != pitchTranspose)
        dsp.setPitch (dsp.tuningOctaves.get(), dsp.tuningSemitones.get() + pitchTranspose - playing,
                      dsp.tuningCents.get());

    // The box shows the semitones the audio plays, which the chords may round to another number.
    showPitch();
    instrumentTransposeBox.setValue (userTranspose, juce::dontSendNotification);
    pitchTransposesToggle.setToggleState (pitchChangesTranspose, juce::dontSendNotification);
}

void PitchModifyComponent::resized()
{
    const auto w = getWidth();
    pitchGroup.setBounds (0, 0, w, 120);

    const auto available = w < 25 ? 0 : w - 24;
    const auto right = available - 130;

    semitonesBox.setBounds (82, 30, 60, 20);
    centsBox.setBounds (82, 58, 60, 20);
    octavesBox.setBounds (82, 86, 60, 20);

    const auto gap = juce::jmin (right, 10);
    const auto columnWidth = right - gap;
    const auto x2 = 130 + gap + 12;
    const auto captionWidth = juce::jmin (columnWidth, 70);
    pitchTransposesToggle.setBounds (x2, 30, columnWidth, 20);
    instrumentTransposeBox.setBounds (x2 + captionWidth, 58, columnWidth - captionWidth, 20);
    autoPitchButton.setBounds (x2, 88, columnWidth, 22);
}
