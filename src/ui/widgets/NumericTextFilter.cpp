/*
 * Strips typed or pasted text down to digits, keeping a minus only under the condition that
 * filter() tests.
 */
#include "ui/widgets/NumericTextFilter.h"

NumericTextFilter::NumericTextFilter (int minimumValue, int maximumValue)
    : minimum (minimumValue)
    , maximum (maximumValue)
{
}

juce::String NumericTextFilter::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    const auto selection = editor.getHighlightedRegion();
    // In an empty field the selection is 0 to 0 and the length 0, so typing there counts as
    // replacing everything.
    const auto replacesWholeText = selection.getStart() <= 0 && selection.getEnd() >= editor.getTotalNumChars();
    return filter (newInput, replacesWholeText);
}

juce::String NumericTextFilter::filter (const juce::String& newInput, bool replacesWholeText) const
{
    return newInput.retainCharacters (replacesWholeText && minimum < 0 ? signedDigits : digits);
}
