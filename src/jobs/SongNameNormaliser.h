#pragma once

#include <string>

/** Song names as the annotation import compares them: track numbers, bracketed remarks,
    punctuation, doubled spaces and (optionally) case removed, so "01 - My_Song (Live)" and
    "my song" match. Works on bytes, without any character-set conversion.
*/
std::string normaliseSongNameForLookup (std::string name, bool toLowerCase);

/** A song title or artist name as plain search words: "_" and "-" become spaces, everything from
    the first "[" to the last "]" and from the first "(" to the last ")" goes, commas become spaces,
    one pass turns double spaces into single ones, and the ends are trimmed; ASCII letters are
    lower-cased when asked. "My_Song-Title (Live) [2011 Remaster]" gives "My Song Title".
*/
std::string cleanSongTitle (std::string text, bool toLower);

/** The text without leading and trailing spaces, tabs and line feeds. */
std::string trimWhitespace (const std::string& text);
