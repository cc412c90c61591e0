/*
 * Paints a one-line title on a band coloured from the current theme.
 */
#include "ui/settings/ContentViewHeader.h"

#include "ui/lookandfeel/ThemeColours.h"

ContentViewHeader::ContentViewHeader (const juce::String& titleToShow)
    : title (titleToShow)
{
}

void ContentViewHeader::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::find (*this, ThemeColours::controlPrimary).darker (0.4f));
    g.setColour (ThemeColours::find (*this, ThemeColours::onPrimary));
    g.setFont (18.0f);
    auto area = getLocalBounds();
    // Both insets are capped by what is left: a band 30 wide loses 20, then 10, and has no room
    // for text.
    area.removeFromLeft (std::min (20, area.getWidth()));
    area.removeFromRight (std::min (20, area.getWidth()));
    g.drawText (title, area, juce::Justification::centredLeft, true);
}
