/*
 * Removes names from the map and looks entries up, raising DataModelNotFound for a missing name so
 * that callers get no null.
 */
#include "document/DataModelStore.h"

void DataModelStore::UnregisterDataModel (const std::string& name)
{
    if (entries.erase (name) == 0)
        throw DataModelNotFound (notFoundOnRemoveMessage);
}

const DataModelStore::Entry& DataModelStore::find (const std::string& name) const
{
    const auto it = entries.find (name);
    if (it == entries.end())
        throw DataModelNotFound (notFoundMessage);
    return it->second;
}
