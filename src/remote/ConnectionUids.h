#pragma once

#include "document/ConnectionIdentifiers.h"

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>

/** The "uid" numbers of the MIDI and OSC connection lists: unique within a list, from 1000 up. */
namespace ConnectionUids
{
/** The smallest number from 1000 up that no entry of the list holds. */
inline int findFree (const juce::ValueTree& list)
{
    for (int uid = 1000;; ++uid)
    {
        bool used = false;
        for (const auto& child : list)
            used = used || (child.hasProperty (ConnIDs::uid) && (int) child.getProperty (ConnIDs::uid) == uid);
        if (!used)
            return uid;
    }
}

/** Numbers the entries of the lists 1000, 1001, ... in order, the later lists continuing the count. */
inline void renumber (std::initializer_list<juce::ValueTree> lists)
{
    int uid = 1000;
    for (auto list : lists)
        for (auto child : list)
            child.setProperty (ConnIDs::uid, uid++, nullptr);
}
} // namespace ConnectionUids
