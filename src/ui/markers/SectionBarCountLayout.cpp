/*
 * Decides in one pass whether a section marker shows its bar count, where the count goes and where
 * the label then starts. A failed precondition leaves the label at the visible edge with no count.
 * For a marker at x = 100, 200 wide and fully in view, with a 50-pixel label, the count starts at
 * 105 and its area ends at 297; a count 18 pixels wide moves the label to 127.
 */
#include "ui/markers/SectionBarCountLayout.h"

SectionBarCountLayout SectionBarCountLayout::compute (const Input& input)
{
    SectionBarCountLayout result;
    result.labelVisibleLeft = input.visibleLeft;

    const auto x = input.bounds.getX();
    const auto y = input.bounds.getY();
    const auto w = input.bounds.getWidth();
    const auto h = input.bounds.getHeight();
    const auto tw = (float) input.textWidth;
    const auto vl = input.visibleLeft;
    const auto vw = (float) input.visibleWidth;

    if (!input.showNumBars || h < minimumHeight || input.numBars <= 0 || !(w > tw))
        return result;

    // The count stays in view when the marker's left part is scrolled away.
    auto o = juce::jmax (x + 5.0f, vl + 1.0f);
    const auto right = x + juce::jmax (w - 6.0f, 0.0f);

    if (o > right - 1.0f)
    {
        result.drawLabel = false;
        return result;
    }

    // Near the lane's right edge the count moves left to leave room for the label, but no further
    // than 4 pixels inside the marker.
    if (tw + o >= vl + vw - 1.0f)
        o = juce::jmax (vl + vw - tw - 1.0f, x + 4.0f);

    const auto t = juce::jmax (right + 3.0f - o, 0.0f);

    // The remaining space must exceed half the label's width plus 10 pixels; otherwise only the
    // label is drawn.
    if (t > (float) (input.textWidth / 2 + 10))
    {
        const auto left = juce::roundToInt (o);
        const auto top = juce::roundToInt (y);
        result.numberArea = juce::Rectangle<int>::leftTopRightBottom (left, top, juce::roundToInt (o + t),
                                                                       juce::roundToInt (y + juce::jmax (h, 0.0f)));
        // A count of two or more digits is wider than the usual 14 pixels; the label never overlaps it.
        result.labelVisibleLeft = o + juce::jmax (14.0f, (float) input.numberWidth + 4.0f);
    }

    return result;
}
