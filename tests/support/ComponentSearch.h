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

/** The first component of type `ComponentType` that is the component or below it, depth first;
    nullptr when none.
*/
template <typename ComponentType>
ComponentType* findComponentOfType (juce::Component& root)
{
    if (auto* found = dynamic_cast<ComponentType*> (&root))
        return found;
    for (auto* child : root.getChildren())
        if (auto* found = findComponentOfType<ComponentType> (*child))
            return found;
    return nullptr;
}

/** The dialog window on the desktop with that title, shown or not, the most recent first; nullptr
    when none.
*/
inline juce::DialogWindow* findDialog (const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
            if (window->getName() == title)
                return window;
    return nullptr;
}

/** The visible dialog window on the desktop with that title, the most recent first; nullptr when none. */
inline juce::DialogWindow* findVisibleDialog (const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
            if (window->getName() == title && window->isVisible())
                return window;
    return nullptr;
}
} // namespace lyrevale::test
