#pragma once

#include <juce_core/juce_core.h>

/** Stores an enumeration in a tree as its integer. A model's enum gets it with
    `template <> struct juce::VariantConverter<MyEnum> : EnumVariantConverter<MyEnum> {};`
    Numbers read back unchecked: the code that branches on the value ignores unknown ones.
*/
template<typename Enum>
struct EnumVariantConverter
{
    static Enum fromVar (const juce::var& v) { return static_cast<Enum> ((int) v); }
    static juce::var toVar (Enum value) { return (int) value; }
};
