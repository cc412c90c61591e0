#pragma once

#include "ui/lookandfeel/SvgButton.h"

#include <memory>

/** The 16 x 16 power toggle of a practice group: the program's power icon, toggled by clicks, put
    4 pixels below the parent's top edge and 4 pixels left of its right edge and added to it. The
    caller owns the button.
*/
std::unique_ptr<SvgButton> createGroupPowerToggle (const juce::String& tooltip, juce::Component& parent);
