#pragma once

#include <string>
#include <string_view>
#include <vector>

/** Splits a text at every occurrence of the delimiter, keeping empty fields: an empty text gives one
    empty field, two delimiters in a row give an empty field between them, and a delimiter at the end
    gives an empty last field.
*/
std::vector<std::string> splitAtDelimiter (std::string_view text, char delimiter);

/** Splits a text into the runs of characters between delimiters, in order, and puts them in `out`
    (emptied first). Leading, trailing and repeated delimiters give no empty fields, so an empty
    text or one of delimiters only gives nothing.
*/
void splitString (std::string_view text, char delimiter, std::vector<std::string>& out);
