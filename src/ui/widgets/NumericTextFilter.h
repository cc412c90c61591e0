#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The input filter of integer fields: keeps only decimal digits of what is typed or pasted; a minus
    sign is kept too when the minimum is negative and the whole text is being replaced (an empty field
    included). The range is not enforced here: each field's owner decides what a value outside it means.
*/
class NumericTextFilter : public juce::TextEditor::InputFilter
{
public:
    NumericTextFilter (int minimum, int maximum);

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;

    /** The characters kept of new input, given whether it replaces the field's whole text. */
    juce::String filter (const juce::String& newInput, bool replacesWholeText) const;

    int getMinimum() const noexcept { return minimum; }
    int getMaximum() const noexcept { return maximum; }

private:
    const int minimum, maximum;
    const juce::String digits { "1234567890" }, signedDigits { "-1234567890" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumericTextFilter)
};
