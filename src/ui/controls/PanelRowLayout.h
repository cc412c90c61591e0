#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Lays the groups of a bottom-panel tab out as one row.

    `widths` holds one nominal width per component, in the order of `components`, hidden ones
    included. Visible components are placed left to right at the area's top with their width taken
    through `scale`; when the row fits, the gaps between them grow up to `maxGap` and the row is
    centred, otherwise the components are packed from the area's left edge with 5-pixel gaps and the
    row becomes wider than the area (the panel's viewport then scrolls). Hidden components are left
    where they are and take neither width nor gap. Message thread only.
*/
void layoutPanelRow (juce::Rectangle<int> area, const std::vector<juce::Component*>& components,
                     const std::vector<int>& widths, float scale, int maxGap);
