#pragma once

#include <string>

/** The set elements of a pitch-class or interval set as text ("0 4 7"), for comparing sets in tests. */
template<typename Set>
std::string setElementsText (const Set& set)
{
    std::string text;
    for (size_t i = 0; i < set.size(); ++i)
        if (set[i])
            text += (text.empty() ? "" : " ") + std::to_string (i);
    return text;
}
