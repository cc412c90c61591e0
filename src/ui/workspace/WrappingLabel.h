#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A label that, with wrapping on, breaks its text over as many lines as its height holds. Lines
    break between characters (not at word boundaries) where the next character would not fit; a
    newline always starts a new line. While its editor is open it paints as a plain label.
*/
class WrappingLabel : public juce::Label
{
public:
    WrappingLabel();
    ~WrappingLabel() override;

    void setWrap (bool shouldWrap);
    bool isWrapping() const noexcept { return wrap; }

    /** The text with a newline wherever a line of `font` would grow wider than `width` pixels
        (each line's width rounded up to a whole pixel); a line keeps at least one character.
    */
    static juce::String wrapText (const juce::String& text, const juce::Font& font, int width);

    void paint (juce::Graphics& g) override;

private:
    bool wrap = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WrappingLabel)
};
