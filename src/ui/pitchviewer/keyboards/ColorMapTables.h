#pragma once

/** The built-in colour tables of ColorMap as consecutive (red, green, blue) triples from 0 to 1,
    written by tools/make_colour_maps.py.
*/
namespace colour_map_tables
{
/** Nine colours from dark blue through cyan, green and yellow to dark red. */
extern const float ramp[27];

/** matplotlib's listed colour map "plasma", 256 colours. */
extern const float plasma[768];

/** matplotlib's listed colour map "inferno", 256 colours (the chroma display's). */
extern const float inferno[768];
} // namespace colour_map_tables
