#pragma once

#include "audio/OutputLevels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class DspDataModel;

/** Reports a slider's drags as the OSC parameter being dragged, so that remote messages for that
    parameter are ignored while the user holds the slider.
*/
class SliderOscSenderListener : public juce::Slider::Listener
{
public:
    explicit SliderOscSenderListener (const juce::String& parameterName) : oscParameterName (parameterName) {}

    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

private:
    juce::String oscParameterName;
};

/** The control bar's master volume: a horizontal slider on the DSP model's "masterVolume" drawn as a
    thin track between two level bars of the playback's left and right output, with a red clip mark
    that stays about a second after a block clipped. A right-click switches the meters on and off
    ("CB.MasterVolumeMetersEnabled" of the settings' "UiState", on by default).
*/
class MasterVolumeMeterSlider : public juce::ToolbarItemComponent, private SliderOscSenderListener
{
public:
    class MeterSlider : public juce::Slider, private juce::Timer
    {
    public:
        /** Where the levels come from: the song player's output, or nullptr for none. */
        using LevelSource = std::function<const OutputLevels*()>;

        MeterSlider();
        ~MeterSlider() override;

        /** 0 to 1 over -48 dB to 0 dB, linear in decibels; 0 for silence and below -48 dB. */
        static float levelToProportion (float level);

        /** One step of a level bar: rises 65 % of the way to a louder level, falls by 14 % otherwise. */
        static float applyBallistics (float displayed, float incoming);

        /** One meter tick from a copy of the levels (nullptr reads as silence). */
        void tick (const OutputLevels* levels);

        void setLevelSource (LevelSource source) { levelSource = std::move (source); }
        void setMetersEnabled (bool enabled);
        bool areMetersEnabled() const noexcept { return metersEnabled; }
        float getLevelLeft() const noexcept { return levelLeft; }
        float getLevelRight() const noexcept { return levelRight; }
        bool isClipShown() const noexcept { return clipHoldTicks != 0; }
        int getClipHoldTicks() const noexcept { return clipHoldTicks; }

        /** The two bars' rectangles for a slider of the given size. */
        static std::pair<juce::Rectangle<float>, juce::Rectangle<float>> getMeterBars (juce::Rectangle<float> bounds);

        void mouseDown (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

        /** The right-click menu: "Enable Meters", ticked while they are shown. */
        void showMetersMenu();

    private:
        void timerCallback() override;
        void drawMeterBar (juce::Graphics& g, juce::Rectangle<float> r, float level, bool clipActive) const;

        float levelLeft = 0.0f, levelRight = 0.0f;
        int lastClipCount = 0;
        int clipHoldTicks = 0;
        bool metersEnabled = true;
        LevelSource levelSource;

        JUCE_DECLARE_WEAK_REFERENCEABLE (MeterSlider)
    };

    MasterVolumeMeterSlider (int itemId, DspDataModel& dsp);
    ~MasterVolumeMeterSlider() override;

    MeterSlider& getSlider() noexcept { return slider; }

    bool getToolbarItemSizes (int toolbarDepth, bool isToolbarVertical, int& preferredSize, int& minSize,
                              int& maxSize) override;
    void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
    void contentAreaChanged (const juce::Rectangle<int>& newArea) override;

private:
    MeterSlider slider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterVolumeMeterSlider)
};
