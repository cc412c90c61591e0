/*
 * Keeps typed or pasted text within a number of lines by turning surplus line breaks into spaces
 * instead of rejecting the input. filterNewText works out which text will remain around the
 * selection, and limitLines counts its breaks before passing the new input through.
 */
#include "ui/markers/LimitedNumLinesFilter.h"

juce::String LimitedNumLinesFilter::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    // The new text replaces the selection: only the lines around it stay to count.
    const auto text = editor.getText();
    const auto replaced = editor.getHighlightedRegion().getIntersectionWith ({ 0, text.length() });
    return limitLines (text.substring (0, replaced.getStart()) + text.substring (replaced.getEnd()), newInput,
                       maxLines);
}

juce::String LimitedNumLinesFilter::limitLines (const juce::String& currentText, const juce::String& newInput,
                                                int maxLines)
{
    auto countBreaks = [] (const juce::String& text)
    {
        int breaks = 0;
        for (auto p = text.getCharPointer(); !p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            // A return followed by a newline is skipped here and counted at the newline, so the
            // pair makes one break.
            if (c == '\n' || (c == '\r' && *p != '\n'))
                ++breaks;
        }
        return breaks;
    };

    int lines = 1 + countBreaks (currentText);
    juce::String result;
    result.preallocateBytes (newInput.getNumBytesAsUTF8());

    for (auto p = newInput.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool pairedReturn = c == '\r' && *p == '\n';

        if (c != '\n' && c != '\r')
        {
            result << juce::String::charToString (c);
            continue;
        }

        // The newline of a pair is consumed together with its return, or it would count as a
        // second line.
        if (pairedReturn)
            p.getAndAdvance();

        // With a limit of 2, no other text and the input b, c, d on three lines, the first break
        // is kept and the second becomes a space: b, then "c d".
        if (++lines > maxLines)
            result << ' ';
        else
            result << (pairedReturn ? "\r\n" : juce::String::charToString (c));
    }

    return result;
}
