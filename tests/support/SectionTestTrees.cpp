/*
 * Builds section trees by hand for tests: marker lists, single hierarchy levels and a ready
 * two-level hierarchy. The first two set tree properties directly, with no undo manager, while the
 * last fills plain level data and lets SectionLsdJob turn it into a tree.
 */
#include "support/SectionTestTrees.h"

#include "document/Identifiers.h"
#include "jobs/SectionLsdJob.h"

#include <string>
#include <vector>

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
    // A void id is skipped, but an empty string or 0 is still written.
    if (!id.isVoid())
        level.setProperty (IDs::Id, id, nullptr);
    level.setProperty (IDs::Times, times, nullptr);
    level.setProperty (IDs::Labels, labels, nullptr);
    if (colours != nullptr)
        level.setProperty (IDs::Colors, colours, nullptr);
    return level;
}

juce::ValueTree makeTwoLevelSectionHierarchy()
{
    std::vector<SongSections_LSD::Level> levels (2);
    for (int k = 0; k < 4; ++k)
        levels[0].push_back ({ 16.0f * (float) k, 16.0f * (float) (k + 1), std::to_string (k % 2), k % 2, 32 * k });
    // Eight parts end at 64 s like the four above, so the A B C cycle breaks off after B: k = 7
    // gives 7 % 3 = 1.
    for (int k = 0; k < 8; ++k)
        levels[1].push_back ({ 8.0f * (float) k, 8.0f * (float) (k + 1), std::to_string (k % 3), k % 3, 16 * k });
    return SectionLsdJob::makeHierarchy (levels);
}
} // namespace lyrevale::test
