/*
 * Fills the strip at the top of a sliding panel with a title and, at its right end, a pin and a
 * dismiss button. The strip gives the buttons no action; the panel that creates it sets their
 * click handlers. Icons are made from embedded SVG data at construction and remade on a
 * look-and-feel change, because their colour is baked into the drawing.
 */
#include "ui/widgets/SidePanelHeader.h"

#include "ui/lookandfeel/AssetManager.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/widgets/SlidingSidePanel.h"

#include <BinaryData.h>

namespace SidePanelHeaderDetail
{
std::unique_ptr<juce::Drawable> makeIcon (const char* data, int size, juce::Colour colour)
{
    // Only the pure white parts of the drawing take the colour; a null drawable is passed on as it
    // is.
    auto drawable = AssetManager::getDrawable (data, size);
    if (drawable != nullptr)
        drawable->replaceColour (juce::Colours::white, colour);
    return drawable;
}
} // namespace SidePanelHeaderDetail

SidePanelHeader::SidePanelHeader (SlidingSidePanel& owner)
    : panel (owner)
{
    setName ("SidePanelHeader");
    setOpaque (true);

    titleLabel.setText (panel.getTitleText(), juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    pinButton.setTooltip (juce::translate ("Dock the side panel"));
    dismissButton.setTooltip (juce::translate ("Hide the side panel"));

    updateIcons();
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (pinButton);
    addAndMakeVisible (dismissButton);
}

SidePanelHeader::~SidePanelHeader() = default;

void SidePanelHeader::updateIcons()
{
    using namespace SidePanelHeaderDetail;
    const auto colour = ThemeColours::find (*this, ThemeColours::controlPrimary);
    auto pin = makeIcon (BinaryData::pin_svg, BinaryData::pin_svgSize, colour);
    auto close = makeIcon (BinaryData::close_svg, BinaryData::close_svgSize, colour);
    // The buttons keep copies of the drawables, so the local ones may go at the end of the method.
    pinButton.setImages (pin.get());
    dismissButton.setImages (close.get());
}

void SidePanelHeader::lookAndFeelChanged()
{
    updateIcons();
    repaint();
}

void SidePanelHeader::paint (juce::Graphics& g)
{
    // An opaque component must paint its whole area; the colour is the one the panel's body uses.
    g.fillAll (panel.getLookAndFeel().findColour (juce::SidePanel::backgroundColour));
}

void SidePanelHeader::resized()
{
    const auto cell = SlidingSidePanel::titleBarHeight;
    auto area = getLocalBounds();
    // Cuts run from the right edge inwards, each limited to the width left, so in a narrow strip
    // the title disappears first.
    area.removeFromRight (juce::jmin (10, area.getWidth()));
    dismissButton.setBounds (area.removeFromRight (juce::jmin (cell, area.getWidth())).reduced (4));
    pinButton.setBounds (area.removeFromRight (juce::jmin (cell, area.getWidth())).reduced (2));
    area.removeFromRight (juce::jmin (10, area.getWidth()));
    area.removeFromLeft (juce::jmin (10, area.getWidth()));
    titleLabel.setBounds (area);
}
