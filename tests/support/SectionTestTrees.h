#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>

namespace lyrevale::test
{
/** One section marker of a test list; a null colour leaves "markerColor" out. */
struct SectionSpec
{
    double start, end;
    const char* text;
    const char* colour = nullptr;
};

/** A marker list ("SectionTimings", "SubSectionTimings" ...) of "Marker" trees. */
juce::ValueTree makeSectionList (const juce::Identifier& type, std::initializer_list<SectionSpec> sections);

/** A hierarchy "Level"; a void id leaves "Id" out, a null colour text leaves "Colors" out. */
juce::ValueTree makeSectionLevel (const juce::var& id, const char* times, const char* labels,
                                  const char* colours = nullptr);

/** A section hierarchy of two levels over a minute: A B A B in 16 s parts, and A B C repeated in
    8 s parts.
*/
juce::ValueTree makeTwoLevelSectionHierarchy();
} // namespace lyrevale::test
