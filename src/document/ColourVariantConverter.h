#pragma once

#include "document/ValueText.h"

#include <juce_data_structures/juce_data_structures.h>

/** Colours in cached values take the stored text form of ValueText::colourToText; reading takes the
    hexadecimal digits of any text, so "0xFFFFFFFF" reads as opaque white.
*/
template<>
struct juce::VariantConverter<juce::Colour>
{
    static juce::Colour fromVar (const juce::var& v) { return ValueText::textToColour (v.toString()); }
    static juce::var toVar (juce::Colour colour) { return ValueText::colourToText (colour); }
};
