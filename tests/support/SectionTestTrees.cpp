#include "support/SectionTestTrees.h"

#include "document/Identifiers.h"

namespace lyrevale::test
{
juce::ValueTree makeSectionList (const juce::Identifier& type, std::initializer_list<SectionSpec> sections)
{
    juce::ValueTree list (type);
    for (const auto& s : sections)
    {
        juce::ValueTree marker (IDs::Marker);
        marker.setProperty (IDs::startTime, s.start, nullptr);
        marker.setProperty (IDs::endTime, s.end, nullptr);
        marker.setProperty (IDs::markerText, s.text, nullptr);
        if (s.colour != nullptr)
            marker.setProperty (IDs::markerColor, s.colour, nullptr);
        list.appendChild (marker, nullptr);
    }
    return list;
}

juce::ValueTree makeSectionLevel (const juce::var& id, const char* times, const char* labels, const char* colours)
{
    juce::ValueTree level (IDs::Level);
    if (!id.isVoid())
        level.setProperty (IDs::Id, id, nullptr);
    level.setProperty (IDs::Times, times, nullptr);
    level.setProperty (IDs::Labels, labels, nullptr);
    if (colours != nullptr)
        level.setProperty (IDs::Colors, colours, nullptr);
    return level;
}
} // namespace lyrevale::test
