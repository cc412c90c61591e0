#pragma once

#include "ui/controls/FlatTextButton.h"
#include "ui/controls/PanSlider.h"
#include "ui/controls/VolumeFader.h"

/** One channel strip of the mixer: a coloured name band, solo and mute buttons, a balance slider
    and a volume fader. The strip's component ID holds its track number ("0", "1" … for stems, "-1"
    for the song, "-2" for the metronome, "-3" for the keyboard), which every report carries.
*/
class TrackMixComponent : public juce::Component, private juce::Slider::Listener
{
public:
    /** The user's changes to a strip, with the strip's track number. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void trackVolumeChanged (int trackIndex, float gain) = 0;
        virtual void trackPanChanged (int trackIndex, double pan) = 0;
        virtual void trackMuteChanged (int trackIndex, bool muted) = 0;
        virtual void trackSoloChanged (int trackIndex, bool soloed) = 0;
    };

    TrackMixComponent();
    ~TrackMixComponent() override;

    void setStripListener (Listener* listener) noexcept { stripListener = listener; }

    /** Stores the label; repaints only when it changed. */
    void setLabelText (const juce::String& text);
    const juce::String& getLabelText() const noexcept { return labelText; }

    /** The colour of a strip that no label colours. */
    static juce::Colour defaultStripColour() { return juce::Colours::limegreen.withAlpha (0.4f); }

    void setStripColour (juce::Colour colour);
    juce::Colour getStripColour() const noexcept { return stripColour; }

    /** The track number that the component ID holds. */
    int getTrackIndex() const { return getComponentID().getIntValue(); }

    VolumeFader& getVolumeFader() noexcept { return volumeFader; }
    PanSlider& getPanSlider() noexcept { return panSlider; }
    SoloButton& getSoloButton() noexcept { return soloButton; }
    MuteButton& getMuteButton() noexcept { return muteButton; }

    /** Shows a balance the program holds. The slider rounds it to its hundredths; when that rounded
        value comes back to the listener, the balance is reported as it was given, so showing a finer
        balance never changes it.
    */
    void setBalance (double balance, juce::NotificationType notification);

    /** Fader 1.0 and centre balance (with the given notification), mute and solo off (none). */
    void resetControls (juce::NotificationType notification);

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void sliderValueChanged (juce::Slider* slider) override;

    Listener* stripListener = nullptr;
    juce::Colour stripColour { defaultStripColour() };
    juce::String labelText;
    double shownBalance = 0.0;
    SoloButton soloButton { "S" };
    MuteButton muteButton { "M" };
    VolumeFader volumeFader { {} };
    PanSlider panSlider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackMixComponent)
};
