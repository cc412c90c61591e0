/*
 * Cuts text at a delimiter, with splitString filtering the empty fields out of what
 * splitAtDelimiter returns.
 */
#include "document/SplitAtDelimiter.h"

std::vector<std::string> splitAtDelimiter (std::string_view text, char delimiter)
{
    std::vector<std::string> fields;
    size_t position = 0;
    for (;;)
    {
        const auto next = text.find (delimiter, position);
        if (next == std::string_view::npos)
        {
            fields.emplace_back (text.substr (position));
            return fields;
        }
        fields.emplace_back (text.substr (position, next - position));
        // May equal the text's length, where substr still gives an empty field: "a," yields "a"
        // and "".
        position = next + 1;
    }
}

void splitString (std::string_view text, char delimiter, std::vector<std::string>& out)
{
    out.clear();

    for (auto& field : splitAtDelimiter (text, delimiter))
        if (!field.empty())
            out.push_back (std::move (field));
}
