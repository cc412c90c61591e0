#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** An editable number of the control bar's readout: a label on the display screen that turns into
    an editor on a click, taking at most `maxChars` digits (and "-", and "." when decimals are allowed).
*/
class NumTextEditor : public juce::Label
{
public:
    NumTextEditor (const juce::String& name, const juce::String& text, float fontSize, int maxChars,
                   bool allowDecimalPoint);
    ~NumTextEditor() override;

    /** Called after the return key committed an edit. */
    std::function<void()> onReturn;

    /** Shows the text in the playhead's colour (a value that the playback speed changes), or in the
        display screen's text colour again.
    */
    void setHighlighted (bool shouldBeHighlighted);

    /** The characters the editor accepts. */
    juce::String getAllowedCharacters() const { return allowDecimalPoint ? "-0123456789." : "-0123456789"; }

    void lookAndFeelChanged() override;

protected:
    juce::TextEditor* createEditorComponent() override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;

private:
    void applyColours();

    int maxChars;
    bool allowDecimalPoint;
    float fontSize;
    bool highlighted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumTextEditor)
};
