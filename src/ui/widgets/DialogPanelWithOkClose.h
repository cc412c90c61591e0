#pragma once

#include "ui/lookandfeel/ThemeColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The body of a modal dialog: its content above two buttons at the bottom right, on a theme colour.

    The first button, which the Return key presses, ends the enclosing dialog window's modal state
    with 1, the second (shown only when asked for, to the right of the first) with 0. The body takes the content's size plus its
    margins and the button row. Message thread only.
*/
class DialogPanelWithOkClose : public juce::Component
{
public:
    static constexpr int buttonHeight = 28, buttonWidth = 120;

    DialogPanelWithOkClose (std::unique_ptr<juce::Component> content, int margin, ThemeColours::Id background,
                            const juce::String& firstButtonText, const juce::String& secondButtonText,
                            bool showSecondButton);
    ~DialogPanelWithOkClose() override;

    /** Opens the body in a fixed-size modal window with the system's title bar, centred on the
        given component (the screen when none), on the look-and-feel's window background; Escape
        closes it. The callback gets the modal result. Returns the window at once.
    */
    static juce::DialogWindow* showModal (std::unique_ptr<DialogPanelWithOkClose> body, const juce::String& title,
                                          juce::Component* centreAround, std::function<void (int result)> onResult);

    juce::Component* getContent() const noexcept { return content.get(); }
    juce::TextButton& getFirstButton() noexcept { return first; }
    juce::TextButton& getSecondButton() noexcept { return second; }

    /** Asked before a button closes the dialog, with true for the first button: the dialog closes
        only when it returns true. Empty: every button closes.
    */
    std::function<bool (bool ok)> canClose;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void close (int result);

    std::unique_ptr<juce::Component> content;
    const int margin;
    const ThemeColours::Id background;
    juce::TextButton first, second;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogPanelWithOkClose)
};
