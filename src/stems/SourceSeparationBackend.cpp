/*
 * Ties stem counts to stem names in both directions: a count gives its ordered name list, and a
 * list with either of the six-stem extras gives 6, an empty one 4.
 */
#include "stems/SourceSeparationBackend.h"

#include <algorithm>

namespace stemnames
{
std::vector<std::string> forCount (int stemCount)
{
    if (stemCount == 4)
        return { "Drums", "Bass", "the rest", "Vocals" };
    if (stemCount == 6)
        return { "Drums", "Bass", "the rest", "Vocals", "Guitar", "Piano" };
    return {};
}

int countForNames (const std::vector<std::string>& names)
{
    const auto has = [&names] (const char* name)
    { return std::find (names.begin(), names.end(), name) != names.end(); };
    return has ("Piano") || has ("Guitar") ? 6 : 4;
}
} // namespace stemnames
