/*
 * Creates the toggle from an embedded icon, then places and shows it.
 */
#include "ui/widgets/GroupPowerToggle.h"

#include "ui/lookandfeel/AssetManager.h"

std::unique_ptr<SvgButton> createGroupPowerToggle (const juce::String& tooltip, juce::Component& parent)
{
    auto button = AssetManager::createEmbeddedSvgButton (tooltip);
    // Uses the parent's width at this moment, so size the parent first; a width of 200 gives x =
    // 180.
    button->setBounds (parent.getWidth() - 4 - 16, 4, 16, 16);
    parent.addAndMakeVisible (*button);
    return button;
}
