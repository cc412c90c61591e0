/*
 * Works in two passes: the first totals the scaled widths of the visible components, the second
 * places them once the gap and the start are chosen. Both passes skip the same components and stop
 * at the shorter list, so the total covers just what gets placed.
 */
#include "ui/controls/PanelRowLayout.h"

#include <cmath>

void layoutPanelRow (juce::Rectangle<int> area, const std::vector<juce::Component*>& components,
                     const std::vector<int>& widths, float scale, int maxGap)
{
    jassert (components.size() == widths.size());
    jassert (scale > 0.0f);

    if (scale <= 0.0f)
        return;

    std::vector<int> scaledWidths (components.size(), 0);
    int count = 0;
    int sum = 0;

    for (size_t i = 0; i < components.size() && i < widths.size(); ++i)
    {
        if (components[i] == nullptr || ! components[i]->isVisible())
            continue;

        scaledWidths[i] = (int) ((float) widths[i] * scale);
        sum += scaledWidths[i];
        ++count;
    }

    if (count == 0)
        return;

    const int free = area.getWidth() - sum;
    const int top = area.getY();
    double gap = 5.0;
    int x = area.getX();
    int height = area.getHeight();

    if (free > 5 * (count - 1))
    {
        // A single component has no gap to divide by, and its gap does not affect the centring.
        if (count == 1)
            gap = (double) maxGap;
        else
        {
            gap = (double) free / (double) (count - 1);
            // At scale 1, a width of 300 with components of 100 and 80 leaves 120 free; a maxGap
            // of 40 cuts the gap to 40, and the row starts 40 pixels in.
            gap = gap < 5.0 ? 5.0 : juce::jmin ((double) maxGap, gap);
        }

        x = area.getX() + juce::roundToInt (((double) free - (double) (count - 1) * gap) * 0.5 / (double) scale);
        height = juce::jmax (area.getHeight(), 0);
    }

    const int gapPixels = juce::roundToInt (gap / (double) scale);
    int remaining = 10000;

    for (size_t i = 0; i < components.size() && i < widths.size(); ++i)
    {
        auto* component = components[i];
        if (component == nullptr || ! component->isVisible())
            continue;

        // The row has a budget of 10000 pixels; once it is used up, further components get zero
        // width.
        const int width = juce::jmin (juce::roundToInt ((float) scaledWidths[i] / scale), remaining);
        component->setBounds (x, top, width, height);

        const int step = juce::jmin (remaining - width, gapPixels);
        x += width + step;
        remaining -= width + step;
    }
}
