#pragma once

#include "document/ValueText.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <limits>

/** Time ranges in tree properties are text: start and end, each with six decimals, joined by "|"
    ("0.000000|30.000000"). Reading is lenient: a missing or non-numeric part reads as 0 and the end
    is never before the start. Detail finer than a microsecond is lost on the way through a tree.
*/
template<>
struct juce::VariantConverter<juce::Range<double>>
{
    static juce::Range<double> fromVar (const juce::var& v) { return ValueText::textToRange (v.toString()); }
    static juce::var toVar (const juce::Range<double>& range) { return ValueText::rangeToText (range); }
};

/** The same text form for the single-precision ranges of the transport (loops, the selection). */
template<>
struct juce::VariantConverter<juce::Range<float>>
{
    static juce::Range<float> fromVar (const juce::var& v)
    {
        // A bound beyond single precision would become infinite on the way.
        const auto range = ValueText::textToRange (v.toString());
        const auto toFloat = [] (double value)
        { return std::abs (value) <= (double) std::numeric_limits<float>::max() ? (float) value : 0.0f; };
        const auto start = toFloat (range.getStart());
        return { start, juce::jmax (start, toFloat (range.getEnd())) };
    }

    static juce::var toVar (const juce::Range<float>& range)
    {
        return ValueText::rangeToText ({ (double) range.getStart(), (double) range.getEnd() });
    }
};
