/*
 * Works out the menu bar's layout from measured title widths alone, keeping no state.
 */
#include "ui/lookandfeel/MenuBarFit.h"

namespace MenuBarFit
{
int marginFor (const juce::Array<int>& titleWidths, int fullMargin, int minimumMargin, int barWidth)
{
    const auto count = titleWidths.size();
    if (count == 0 || barWidth <= 0)
        return fullMargin;

    int titles = 0;
    for (auto width : titleWidths)
        titles += width;

    // Titles of 40, 60 and 50 in a bar of 210 leave 60, so 20 each, before limiting.
    return juce::jlimit (minimumMargin, fullMargin, (barWidth - titles) / count);
}

int titlesInBar (const juce::Array<int>& titleWidths, int gatheringWidth, int minimumMargin, int barWidth)
{
    int all = 0;
    for (auto width : titleWidths)
        all += width + minimumMargin;

    if (all <= barWidth || barWidth <= 0)
        return titleWidths.size();

    int shown = 0;
    int used = gatheringWidth + minimumMargin;
    // The last title is never counted, since the gathering item needs at least one to hold.
    while (shown < titleWidths.size() - 1 && used + titleWidths[shown] + minimumMargin <= barWidth)
        used += titleWidths[shown++] + minimumMargin;

    return juce::jmax (1, shown);
}
} // namespace MenuBarFit
