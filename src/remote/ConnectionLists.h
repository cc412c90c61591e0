#pragma once

#include "remote/ConnectionDir.h"
#include "remote/ConnectionUids.h"

#include <juce_data_structures/juce_data_structures.h>

#include <utility>

/** The input and output lists of one kind of named connection, read and changed through its record
    type: `Connection` has `fromValueTree`, `toValueTree`, `getDirection`, `isActive`, `name` and `uid`.
    The lists are children of the definitions tree, made when missing. The base of the MIDI and OSC
    connection managers, which add the listeners' calls to adding and removing. Message thread only.
*/
template <typename Connection>
class ConnectionLists
{
public:
    ConnectionLists (juce::ValueTree definitions, const juce::Identifier& inputsType, const juce::Identifier& outputsType)
        : inputs (definitions.getOrCreateChildWithName (inputsType, nullptr))
        , outputs (definitions.getOrCreateChildWithName (outputsType, nullptr))
    {
    }

    /** The names of every connection of the direction, in list order, active or not. */
    juce::StringArray getConnectionNames (ConnectionDir direction) const
    {
        juce::StringArray names;
        for (const auto& child : getList (direction))
            names.add (Connection::fromValueTree (child).name);
        return names;
    }

    int getNumConnections (ConnectionDir direction) const { return getList (direction).getNumChildren(); }

    /** Fills `result` from the first active connection of the direction with that name; false, with
        `result` untouched, when there is none.
    */
    bool findActiveConnection (ConnectionDir direction, const juce::String& name, Connection& result) const
    {
        for (const auto& child : getList (direction))
        {
            auto connection = Connection::fromValueTree (child);
            if (connection.isActive && connection.name == name)
            {
                result = std::move (connection);
                return true;
            }
        }
        return false;
    }

    /** Whether an active connection of that name exists in the direction. */
    bool isActiveConnection (ConnectionDir direction, const juce::String& name) const
    {
        Connection unused;
        return findActiveConnection (direction, name, unused);
    }

    /** Fills `result` from the connection at the index; false for an index out of range. */
    bool getConnection (ConnectionDir direction, int index, Connection& result) const
    {
        const auto child = getList (direction).getChild (index);
        if (!child.isValid())
            return false;
        result = Connection::fromValueTree (child);
        return true;
    }

protected:
    ~ConnectionLists() = default;

    juce::ValueTree getList (ConnectionDir direction) const { return direction == ConnectionDir::input ? inputs : outputs; }

    /** Adds a connection at the index (appended, as index -1, for an index out of range) with the
        smallest uid from 1000 up that its list does not use; gives back the tree added and its index.
    */
    std::pair<juce::ValueTree, int> addToList (Connection& connection, int index)
    {
        auto list = getList (connection.getDirection());
        connection.uid = ConnectionUids::findFree (list);
        if (index < 0 || index >= list.getNumChildren())
            index = -1;

        const auto tree = connection.toValueTree();
        list.addChild (tree, index, nullptr);
        return { tree, index };
    }

    /** Removes the connection at the index and gives it back; an invalid tree for an index out of range. */
    juce::ValueTree removeFromList (ConnectionDir direction, int index)
    {
        auto list = getList (direction);
        const auto child = list.getChild (index);
        if (child.isValid())
            list.removeChild (index, nullptr);
        return child;
    }

    /** Numbers every connection 1000, 1001, ..., the inputs first. */
    void renumber() { ConnectionUids::renumber ({ inputs, outputs }); }

private:
    juce::ValueTree inputs, outputs;
};
