#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The input filter of the chord lane's label field: text that replaces the whole field (or goes
    into an empty one) is upper-cased and keeps only the allowed first characters; after that
    typing is free, and the field holds at most maxLength characters (0: no limit).
*/
class ChordNameFilter : public juce::TextEditor::InputFilter
{
public:
    ChordNameFilter (const juce::String& allowedFirstCharacters, int maxLength);

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;

    /** The filtering on plain values: the field's length and the length of its highlighted range. */
    juce::String filter (const juce::String& input, int textLength, int highlightedLength) const;

private:
    juce::String allowedFirstCharacters;
    int maxLength = 0;
};
