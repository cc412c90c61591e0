#include "jobs/SongNameNormaliser.h"

#include <algorithm>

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

/** Removes, left to right, every run from an opening bracket to the last closing bracket on the
    same line, as the pattern "\[.*\]" does. Scanned by hand: a regular expression recurses once
    per character and overflows the stack on the long texts that tags can hold.
*/
void removeBracketed (std::string& text, char open, char close)
{
    for (auto from = text.find (open); from != std::string::npos; from = text.find (open, from))
    {
        const auto lineEnd = std::min (text.find_first_of ("\n\r", from), text.size());
        const auto last = text.rfind (close, lineEnd - 1);

        // Without a closing bracket after it, no later opening bracket of this line has one either.
        if (last != std::string::npos && last > from)
            text.erase (from, last - from + 1);
        else
            from = lineEnd;
    }
}

/** The square-bracketed remarks first, then the parenthesised ones. */
void removeBracketed (std::string& text)
{
    removeBracketed (text, '[', ']');
    removeBracketed (text, '(', ')');
}

/** Separators of words in file names become spaces. */
void replaceSeparators (std::string& text)
{
    std::replace (text.begin(), text.end(), '_', ' ');
    std::replace (text.begin(), text.end(), '-', ' ');
}

/** Lower-cases ASCII letters only, as the C locale does. */
void toLowerAscii (std::string& text)
{
    std::transform (text.begin(), text.end(), text.begin(),
                    [] (char c) { return (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c; });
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

    replaceSeparators (name);
    removeTrackNumber (name);
    removeBracketed (name);

    std::replace (name.begin(), name.end(), '\'', ' ');
    std::replace (name.begin(), name.end(), ',', ' ');

    replaceAll (name, ".", "");
    replaceAll (name, "  ", " ");
    replaceAll (name, "?", "");

    if (toLowerCase)
        toLowerAscii (name);

    return trimWhitespace (name);
}

std::string cleanSongTitle (std::string text, bool toLower)
{
    using namespace song_name_detail;

    replaceSeparators (text);
    removeBracketed (text);
    std::replace (text.begin(), text.end(), ',', ' ');
    replaceAll (text, "  ", " ");

    if (toLower)
        toLowerAscii (text);

    return trimWhitespace (text);
}
