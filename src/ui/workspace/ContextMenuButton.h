#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small button in a lane header that opens the lane's context menu: 16 x 12, three short
    horizontal bars in the header's text colour, tooltip "Display the context menu".
*/
class ContextMenuButton : public juce::DrawableButton
{
public:
    ContextMenuButton();
    ~ContextMenuButton() override;

    static constexpr int buttonWidth = 16;
    static constexpr int buttonHeight = 12;

    void lookAndFeelChanged() override;

private:
    void updateImages();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContextMenuButton)
};
