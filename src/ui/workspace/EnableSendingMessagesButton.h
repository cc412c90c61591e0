#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The round toggle on the controller lane's header: lime green while MIDI and OSC controller
    messages are sent, orange red while sending is switched off (toggled on). 16 x 16. The owning
    header installs the click handler.
*/
class EnableSendingMessagesButton : public juce::DrawableButton
{
public:
    EnableSendingMessagesButton();
    ~EnableSendingMessagesButton() override;

    static constexpr int buttonSize = 16;

    /** The circle of one state: filled with `colour`, outlined 1 px in it darkened by 0.8. */
    static std::unique_ptr<juce::Drawable> makeCircle (juce::Colour colour);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnableSendingMessagesButton)
};
