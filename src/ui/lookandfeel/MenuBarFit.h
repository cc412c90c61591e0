#pragma once

#include <juce_core/juce_core.h>

/** How the menu bar's titles share the bar's width. While every title fits with the usual margin,
    each item is its title's width plus that margin, as on a wide window. A narrower bar first takes
    from the margins, down to a minimum; the titles that do not fit even then are gathered under one
    last item of the bar, so that every menu stays within the window at every width. Widths are whole
    pixels, as juce::Font::getStringWidth measures them.
*/
namespace MenuBarFit
{
/** The margin each of the bar's items gets beyond its title: fullMargin while every title fits
    with it, else what the bar's width leaves each, but never less than minimumMargin. A bar not
    laid out yet (no width) gets the full margin.
*/
int marginFor (const juce::Array<int>& titleWidths, int fullMargin, int minimumMargin, int barWidth);

/** How many of the titles, from the first, the bar shows itself at the minimum margin: all of them
    when they fit, else as many as fit together with the item gathering the others (at least one).
*/
int titlesInBar (const juce::Array<int>& titleWidths, int gatheringWidth, int minimumMargin, int barWidth);
} // namespace MenuBarFit
