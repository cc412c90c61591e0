#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/** Edits of a list of named connections (MIDI or OSC) as the connection tables make them, on the
    list tree itself. Message thread only.
*/
namespace ConnectionListEdits
{
/** The name of a new connection: "default" while no entry has it, else "device", else the first of
    "device 1", "device 2", ... that no entry has (up to "device 999").
*/
juce::String nextNewName (const juce::ValueTree& list, const juce::Identifier& nameProperty);

/** When the entry at `row` is active, every other active entry of the same name is made inactive,
    `deactivated` being called with its index; so at most one entry of a name is active.
*/
void enforceUniqueActiveName (juce::ValueTree list, int row, const juce::Identifier& activeProperty,
                              const juce::Identifier& nameProperty, const std::function<void (int)>& deactivated);

/** The same for every entry in list order: the first active entry of each name stays active. */
void enforceUniqueActiveNames (juce::ValueTree list, const juce::Identifier& activeProperty,
                               const juce::Identifier& nameProperty, const std::function<void (int)>& deactivated);

/** Sorts the entries by the text of a property in natural order ignoring case, keeping the order of
    equal entries.
*/
void sortByProperty (juce::ValueTree list, const juce::Identifier& property, bool ascending);
} // namespace ConnectionListEdits
