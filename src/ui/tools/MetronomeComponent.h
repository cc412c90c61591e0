#pragma once

#include "document/TransportModel.h"
#include "models/MetronomeDataModel.h"
#include "ui/lookandfeel/SvgButton.h"
#include "ui/tools/SliderWithDataModelListener.h"
#include "ui/widgets/FloatingToolWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

/** The "Metronome" group of the Tools tab: the metronome's switch, "On Play" (clicks start with
    playback), the metronome tempo in large digits (typed or stepped while paused) and "Options...".
    Message thread only.
*/
class MetronomeComponent : public juce::Component,
                           private MetronomeDataModel::Listener,
                           private TransportModel::Listener,
                           private juce::Label::Listener
{
public:
    explicit MetronomeComponent (MetronomeDataModel& metronome);
    ~MetronomeComponent() override;

    /** Opens the "Metronome Options" window at a screen point (none: centred on the main window);
        a window already open is replaced.
    */
    void ShowOptionsDialog (const juce::Point<int>* screenPosition);

    juce::Label& getBpmLabel() noexcept { return bpmLabel; }
    juce::Slider& getBpmStepper() noexcept { return bpmStepper.slider; }
    juce::TextButton& getOnPlayButton() noexcept { return onPlayButton; }

private:
    void metronomeTempoChanged (float bpm, float speedFactor) override;
    void metronomeEnabledChanged (bool on) override;
    void metronomeAutoOnPlayChanged (bool autoOnPlay) override;
    void playStateChanged (int state) override;
    void labelTextChanged (juce::Label* label) override;
    void refreshState();
    juce::Colour bpmColour() const;

    FloatingToolWindow::OwnerSlot optionsWindow;
    TransportModel& transport;
    MetronomeDataModel& metronome;

    juce::GroupComponent group { "group", "Metronome" };
    std::unique_ptr<SvgButton> enableToggle;
    juce::TextButton onPlayButton { "On Play" };
    juce::Label bpmLabel { "label", "110" };
    SliderWithDataModelListener bpmStepper;
    juce::TextButton optionsButton { "Options..." };
    int playState = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeComponent)
};
