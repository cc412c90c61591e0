#pragma once

#include "ui/tools/ArrowButton2.h"
#include "ui/workspace/LoopCenterMarker.h"
#include "ui/workspace/LoopPointMarker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The "Adjust" board of the loop controls: twelve arrow buttons that trigger the application's
    loop-editing commands (loop start or end by a bar or a bit, the whole loop by a bar or by the
    "At end" setting), under pictograms of the timeline's loop handles. Each button takes its
    command, tooltip and enablement from the application's command manager, looked up by the
    command's name once the commands are registered.
*/
class LoopAdjustmentComponent : public juce::GroupComponent
{
public:
    LoopAdjustmentComponent (juce::Colour loopColour, juce::Colour outerLoopColour);
    ~LoopAdjustmentComponent() override;

    /** The short names of the twelve buttons' commands, in button order. */
    static const std::array<const char*, 12>& getCommandNames();

    /** Connects the buttons to the commands of that name in the manager (none: disconnected). */
    void connectCommands (juce::ApplicationCommandManager* manager);

    ArrowButton2& getButton (int index) { return *buttons[(size_t) index]; }

    void parentHierarchyChanged() override;

private:
    std::array<std::unique_ptr<ArrowButton2>, 12> buttons;
    juce::Label barCaption { {}, "bar" }, nudgeCaption { {}, "nudge" }, moveBarCaption { {}, "move bar" },
        moveAtEndCaption { {}, "move 'At end'" };
    LoopPointMarker innerStart, innerEnd, outerStart, outerEnd;
    LoopCenterMarker centre;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopAdjustmentComponent)
};
