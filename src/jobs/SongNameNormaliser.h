#pragma once

#include <string>

/** Song names as the annotation import compares them: track numbers, bracketed remarks,
    punctuation, doubled spaces and (optionally) case removed, so "01 - My_Song (Live)" and
    "my song" match. Works on bytes, without any character-set conversion.
*/
std::string normaliseSongNameForLookup (std::string name, bool toLowerCase);

/** The text without leading and trailing spaces, tabs and line feeds. */
std::string trimWhitespace (const std::string& text);
