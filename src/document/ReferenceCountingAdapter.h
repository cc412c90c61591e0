#pragma once

#include <juce_core/juce_core.h>

#include <utility>

/** Wraps a value in a reference-counted object, so that it can travel inside a juce::var (and so
    live in a ValueTree property) and be taken out again by its type.
*/
template<typename ValueType>
class ReferenceCountingAdapter : public juce::ReferenceCountedObject
{
public:
    explicit ReferenceCountingAdapter (ValueType v)
        : value (std::move (v))
    {
    }

    /** The var holding a new adapter around the value. */
    static juce::var toVar (ValueType v) { return juce::var (new ReferenceCountingAdapter (std::move (v))); }

    /** The value inside a var made by toVar; a default value for anything else. */
    static ValueType fromVar (const juce::var& v)
    {
        if (auto* adapter = dynamic_cast<ReferenceCountingAdapter*> (v.getObject()))
            return adapter->value;
        return {};
    }

    const ValueType value;
};
