#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps a multi-line text field within a number of lines: a line break that would make the text
    longer than that is inserted as a space instead. Everything else passes unchanged.
*/
class LimitedNumLinesFilter : public juce::TextEditor::InputFilter
{
public:
    explicit LimitedNumLinesFilter (int maxLinesToUse) noexcept : maxLines (maxLinesToUse) {}

    /** The new text with the line breaks beyond the limit turned into spaces; the lines already in
        the field, less the selection it replaces, count against the limit. A "\r\n" pair counts as
        one line break.
    */
    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;

    /** The same rule on the field's current text given as text. */
    static juce::String limitLines (const juce::String& currentText, const juce::String& newInput, int maxLines);

    int getMaxLines() const noexcept { return maxLines; }

private:
    int maxLines;
};
