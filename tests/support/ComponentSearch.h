#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lyrevale::test
{
/** The first text button with that text in the component or below it, depth first; nullptr when none. */
inline juce::TextButton* findTextButton (juce::Component& root, const juce::String& text)
{
    if (auto* button = dynamic_cast<juce::TextButton*> (&root); button != nullptr && button->getButtonText() == text)
        return button;
    for (auto* child : root.getChildren())
        if (auto* found = findTextButton (*child, text))
            return found;
    return nullptr;
}
} // namespace lyrevale::test
