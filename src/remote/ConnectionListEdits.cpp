/*
 * Picks names for new entries in a connection list, keeps at most one active entry per name, and
 * sorts the list by a property's text. The lists are ValueTrees, which share their data when
 * passed by value, so edits here reach the caller's list. They are made without an undo manager.
 */
#include "remote/ConnectionListEdits.h"

namespace ConnectionListEdits
{
namespace
{
bool hasConnectionNamed (const juce::ValueTree& list, const juce::Identifier& nameProperty, const juce::String& name)
{
    for (const auto& child : list)
        if (child[nameProperty].toString() == name)
            return true;
    return false;
}
} // namespace

// Tries "default", then "device", then "device 1" upwards, and returns the first one free: a list
// holding "default" and "device" gives "device 1". Names are compared case-sensitively.
juce::String nextNewName (const juce::ValueTree& list, const juce::Identifier& nameProperty)
{
    if (!hasConnectionNamed (list, nameProperty, "default"))
        return "default";
    if (!hasConnectionNamed (list, nameProperty, "device"))
        return "device";
    for (int number = 1; number < 999; ++number)
        if (const auto name = "device " + juce::String (number); !hasConnectionNamed (list, nameProperty, name))
            return name;
    return "device 999";
}

void enforceUniqueActiveName (juce::ValueTree list, int row, const juce::Identifier& activeProperty,
                              const juce::Identifier& nameProperty, const std::function<void (int)>& deactivated)
{
    const auto entry = list.getChild (row);
    // A row out of range gives an invalid child, so it changes nothing, as does an inactive row.
    if (!entry.isValid() || !(bool) entry.getProperty (activeProperty, false))
        return;

    const auto name = entry[nameProperty].toString();
    for (int i = 0; i < list.getNumChildren(); ++i)
    {
        auto other = list.getChild (i);
        if (i == row || !(bool) other.getProperty (activeProperty, false) || other[nameProperty].toString() != name)
            continue;
        other.setProperty (activeProperty, false, nullptr);
        // Called after the entry is switched off, with that entry's row.
        if (deactivated != nullptr)
            deactivated (i);
    }
}

void enforceUniqueActiveNames (juce::ValueTree list, const juce::Identifier& activeProperty,
                               const juce::Identifier& nameProperty, const std::function<void (int)>& deactivated)
{
    // The first active row of a name wins: later namesakes are already inactive when their turn
    // comes.
    for (int row = 0; row < list.getNumChildren(); ++row)
        enforceUniqueActiveName (list, row, activeProperty, nameProperty, deactivated);
}

void sortByProperty (juce::ValueTree list, const juce::Identifier& property, bool ascending)
{
    struct Comparator
    {
        juce::Identifier property;
        bool ascending;
        int compareElements (const juce::ValueTree& a, const juce::ValueTree& b) const
        {
            // Natural order ignoring case puts "device 2" before "device 10".
            const auto order = a[property].toString().compareNatural (b[property].toString(), false);
            return ascending ? order : -order;
        }
    } comparator { property, ascending };
    // The stable sort keeps entries with equal text in their present order, in both directions.
    list.sort (comparator, nullptr, true);
}
} // namespace ConnectionListEdits
