/*
 * Draws one row of the themes list, swapping the theme's face and text colours to mark the
 * selection, and hands double clicks on to the installed action.
 */
#include "ui/settings/ThemesListBoxModel.h"

#include "ui/lookandfeel/ThemeColours.h"

void ThemesListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // The colours are looked up at each paint instead of being kept, so a newly loaded theme shows
    // at the next repaint.
    auto face = ThemeColours::findCurrent (ThemeColours::controlSurface);
    auto text = ThemeColours::findCurrent (ThemeColours::onControl);
    if (selected)
        std::swap (face, text);

    g.fillAll (face);
    g.setColour (text);
    g.setFont ((float) height * 0.7f);
    g.drawText (names[row], 5, 0, width, height, juce::Justification::centredLeft, true);
}

void ThemesListBoxModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (onDoubleClick != nullptr)
        onDoubleClick (row);
}
