#pragma once

#include "document/ColourVariantConverter.h"

#include <juce_data_structures/juce_data_structures.h>

/** One "Marker" tree seen through cached values: its "startTime" and "endTime" (seconds),
    "markerText" and "markerColor" (stored in the colour text form), every write going through the
    undo manager given at construction. Keeps its tree alive and writes through to it.
    Message thread, or a worker for a tree no one else holds.
*/
class SectionTimingVT : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SectionTimingVT>;

    SectionTimingVT (juce::ValueTree& markerTree, juce::UndoManager* undoManager);

    juce::ValueTree tree;
    juce::CachedValue<float> startTime;
    juce::CachedValue<float> endTime;
    juce::CachedValue<juce::String> markerText;
    juce::CachedValue<juce::Colour> markerColor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionTimingVT)
};
