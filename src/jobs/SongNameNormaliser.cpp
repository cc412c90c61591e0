#include "jobs/SongNameNormaliser.h"

#include <algorithm>
#include <regex>

namespace song_name_detail
{
/** Replaces every occurrence left to right, resuming after each replacement. */
void replaceAll (std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return;

    for (auto position = text.find (from); position != std::string::npos;
         position = text.find (from, position + to.size()))
        text.replace (position, from.size(), to);
}

/** Removes a leading track number of one or two digits; longer digit runs are part of the name. */
void removeTrackNumber (std::string& text)
{
    const auto digits =
        std::find_if (text.begin(), text.end(), [] (char c) { return c < '0' || c > '9'; }) - text.begin();
    if (digits == 1 || digits == 2)
        text.erase (0, (size_t) digits);
}

/** Removes everything from the first opening bracket to the last closing one after it. */
void removeBracketed (std::string& text, const std::regex& pattern)
{
    text = std::regex_replace (text, pattern, "");
}
} // namespace song_name_detail

std::string trimWhitespace (const std::string& text)
{
    constexpr const char* blanks = " \t\n";
    const auto first = text.find_first_not_of (blanks);
    if (first == std::string::npos)
        return {};

    return text.substr (first, text.find_last_not_of (blanks) - first + 1);
}

std::string normaliseSongNameForLookup (std::string name, bool toLowerCase)
{
    using namespace song_name_detail;

    std::replace (name.begin(), name.end(), '_', ' ');
    std::replace (name.begin(), name.end(), '-', ' ');

    removeTrackNumber (name);

    static const std::regex squareBrackets ("\\[.*\\]", std::regex::ECMAScript);
    static const std::regex parentheses ("\\(.*\\)", std::regex::ECMAScript);
    removeBracketed (name, squareBrackets);
    removeBracketed (name, parentheses);

    std::replace (name.begin(), name.end(), '\'', ' ');
    std::replace (name.begin(), name.end(), ',', ' ');

    replaceAll (name, ".", "");
    replaceAll (name, "  ", " ");
    replaceAll (name, "?", "");

    if (toLowerCase)
        std::transform (name.begin(), name.end(), name.begin(),
                        [] (char c) { return (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c; });

    return trimWhitespace (name);
}
