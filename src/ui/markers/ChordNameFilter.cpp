/*
 * Trims text on its way into a text field, deciding from the field's length and the length of its
 * selection alone, so the rule also works without an editor.
 */
#include "ui/markers/ChordNameFilter.h"

ChordNameFilter::ChordNameFilter (const juce::String& allowed, int maximumLength)
    : allowedFirstCharacters (allowed),
      maxLength (maximumLength)
{
}

juce::String ChordNameFilter::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    return filter (newInput, editor.getTotalNumChars(), editor.getHighlightedRegion().getLength());
}

juce::String ChordNameFilter::filter (const juce::String& input, int textLength, int highlightedLength) const
{
    auto text = input;

    // Equal lengths mean no old text survives, which includes an empty field (0 and 0).
    if (textLength == highlightedLength)
        text = text.toUpperCase().retainCharacters (allowedFirstCharacters);

    // With maxLength 8, 5 characters present and 2 highlighted, 3 stay, so 5 new ones fit.
    if (maxLength > 0)
        text = text.substring (0, juce::jmax (0, maxLength - (textLength - highlightedLength)));

    return text;
}
