#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SvgButton;

/** A tabbed component whose tab bar carries a toggle for the on-screen piano, bound to the
    "Toggle Onscreen Piano" command so that it follows the command's enabled and ticked state. Where
    the toggle goes is left to the derived class.
*/
class LvTabbedComponent : public juce::TabbedComponent
{
public:
    static constexpr juce::CommandID toggleOnscreenPianoCommand = 0x20001c;

    explicit LvTabbedComponent (juce::TabbedButtonBar::Orientation orientation);
    ~LvTabbedComponent() override;

    SvgButton& getPianoToggle() noexcept { return *pianoToggle; }

private:
    std::unique_ptr<SvgButton> pianoToggle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LvTabbedComponent)
};
