/*
 * Puts a marker edit popup into a floating window sized to fit it and hands the popup's ownership
 * to that window. Closing ends the edit first and then the window.
 */
#include "ui/markers/EditMarkerDialogWindow.h"

#include "ui/markers/MarkerEditControl.h"

namespace detail
{
static juce::Point<int> windowSizeFor (const juce::Component* content)
{
    // A popup of 200 by 100 gives a window of 204 by 128.
    return content != nullptr ? juce::Point<int> (content->getWidth() + 4, content->getHeight() + 28)
                              : juce::Point<int> (100, 50);
}
} // namespace detail

EditMarkerDialogWindow::EditMarkerDialogWindow (const juce::String& title, std::unique_ptr<MarkerEditControl> control,
                                                OwnerSlot& slot)
    : EditMarkerDialogWindow (title, detail::windowSizeFor (control.get()), std::move (control), slot)
{
}

// The control comes by rvalue reference because argument order is unspecified: passed by value, it
// could be moved from before windowSizeFor reads it, giving the 100 by 50 fallback.
EditMarkerDialogWindow::EditMarkerDialogWindow (const juce::String& title, juce::Point<int> size,
                                                std::unique_ptr<MarkerEditControl>&& control, OwnerSlot& slot)
    : FloatingToolWindow (title, positionKey, std::unique_ptr<juce::Component> (control.release()), slot, false,
                          size.x, size.y, size.x, size.y, size.x, size.y, false, nullptr, false, false, true, true,
                          std::nullopt)
{
}

void EditMarkerDialogWindow::closeButtonPressed()
{
    juce::Component::SafePointer<EditMarkerDialogWindow> safeThis (this);

    // A popup that is already closing is not asked to close again.
    if (auto* control = dynamic_cast<MarkerEditControl*> (getContentComponent()); control != nullptr && !control->closing)
        control->closeEditor (false);

    // If closeEditor has deleted this window, the safe pointer is null and the base class must not
    // be called.
    if (safeThis != nullptr)
        FloatingToolWindow::closeButtonPressed();
}
