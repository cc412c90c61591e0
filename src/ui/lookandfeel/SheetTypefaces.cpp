/*
 * Loads the two embedded fonts from memory, each on the first call that asks for it, and hands the
 * same shared typeface to every later caller.
 */
#include "ui/lookandfeel/SheetTypefaces.h"

#include <FontData.h>

namespace SheetTypefaces
{
juce::Typeface::Ptr chordSymbols()
{
    static const juce::Typeface::Ptr face =
        juce::Typeface::createSystemTypefaceFor (FontData::LyrevaleChords_ttf, (size_t) FontData::LyrevaleChords_ttfSize);
    return face;
}

juce::Typeface::Ptr musicSymbols()
{
    static const juce::Typeface::Ptr face =
        juce::Typeface::createSystemTypefaceFor (FontData::LyrevaleMusic_ttf, (size_t) FontData::LyrevaleMusic_ttfSize);
    return face;
}
} // namespace SheetTypefaces
