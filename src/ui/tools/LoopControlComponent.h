#pragma once

#include "document/TransportModel.h"
#include "models/PhraseTrainerDataModel.h"
#include "ui/controls/SliderWithOnlyTextField.h"
#include "ui/tools/LoopAdjustmentComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The "Loop Control" box of the Tools tab: how many times the loop plays ("Num times", 0 for
    ever) and what happens after those passes ("At end move loop:": stop, or move the loop by beats,
    by a percentage of its length, to the next note marker or the next section), with the "Adjust"
    board of loop-editing commands. It only edits the transport's properties; the practice
    controller counts the passes. Message thread only.
*/
class LoopControlComponent : public juce::Component,
                             private TransportModel::Listener,
                             private PhraseTrainerDataModel::Listener,
                             private juce::Button::Listener
{
public:
    LoopControlComponent (PhraseTrainerDataModel& phraseModel, TransportModel& transport);
    ~LoopControlComponent() override;

    /** "Num times:", its box and "clear" together; off while a trainer counts the passes. */
    void setRepeatControlsEnabled (bool enabled);

    juce::Slider& getNumTimesBox() noexcept { return numTimesBox; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }
    juce::ToggleButton& getModeToggle (LoopMode mode);

private:
    void loopModeChanged (int newMode) override;
    void buttonClicked (juce::Button* button) override;
    void lookAndFeelChanged() override;

    TransportModel& transport;
    PhraseTrainerDataModel& phraseModel;

    juce::GroupComponent loopGroup { "group", "Loop Control" };
    juce::Label numTimesLabel { "label", "Num times:" };
    SliderWithOnlyTextField numTimesBox { "numTimes", 0.0, 20.0 };
    juce::TextButton clearButton { "clear" };
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    juce::GroupComponent atEndGroup { "group", "At end move loop:" };
    juce::ToggleButton stopToggle { "stop" }, nextSectionToggle { "to next Section" },
        nextNoteToggle { "to next Note marker" }, numBeatsToggle { "num beats" }, percentToggle { "% of loop" };
    SliderWithOnlyTextField numBeatsBox { "numBeats", 1.0, 20.0 };
    SliderWithOnlyTextField percentBox { "percent", 10.0, 100.0 };
    LoopAdjustmentComponent loopAdjust;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopControlComponent)
};
