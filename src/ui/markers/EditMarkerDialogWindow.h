#pragma once

#include "ui/widgets/FloatingToolWindow.h"

class MarkerEditControl;

/** The floating window of a lane's marker edit popup: titled with the lane's kind name, placed where
    it was last (the "MarkerEditorPosition" setting), exactly as large as the popup plus its frame.
    Its close button closes the popup with its edits kept. Message thread only.
*/
class EditMarkerDialogWindow : public FloatingToolWindow
{
public:
    /** Shows the window with the popup (owned) and puts it into the lane's slot. */
    EditMarkerDialogWindow (const juce::String& title, std::unique_ptr<MarkerEditControl> control, OwnerSlot& slot);

    /** Closes the popup with commit, then the window. */
    void closeButtonPressed() override;

    static constexpr const char* positionKey = "MarkerEditorPosition";

private:
    EditMarkerDialogWindow (const juce::String& title, juce::Point<int> size,
                            std::unique_ptr<MarkerEditControl>&& control, OwnerSlot& slot);
};
