/*
 * Builds the piano toggle, puts it in the tab bar without bounds and ties it to the application
 * command when a command manager exists.
 */
#include "ui/workspace/LvTabbedComponent.h"

#include "document/AppContext.h"
#include "ui/lookandfeel/AssetManager.h"
#include "ui/lookandfeel/SvgButton.h"

#include <BinaryData.h>

LvTabbedComponent::LvTabbedComponent (juce::TabbedButtonBar::Orientation orientation)
    : juce::TabbedComponent (orientation)
{
    pianoToggle = AssetManager::createSvgButton (BinaryData::piano_off_svg, BinaryData::piano_off_svgSize, 2);
    pianoToggle->setOnImage (AssetManager::getDrawable (BinaryData::piano_on_svg, BinaryData::piano_on_svgSize));
    pianoToggle->setTooltip (juce::translate ("Toggle display of the onscreen piano"));

    auto* context = AppContext::getInstance();
    // Comes after setTooltip, which would turn the command's generated tooltip off again; without
    // a manager the fixed text remains.
    if (auto* manager = context != nullptr ? context->getCommandManager() : nullptr)
        pianoToggle->setCommandToTrigger (manager, toggleOnscreenPianoCommand, true);

    pianoToggle->setName ("Text");
    pianoToggle->setImageInset (2);
    getTabbedButtonBar().addAndMakeVisible (*pianoToggle);
}

LvTabbedComponent::~LvTabbedComponent()
{
    // The toggle goes while the base class's tab bar, its parent, still exists.
    pianoToggle.reset();
}
