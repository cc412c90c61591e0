#include "ui/markers/MarkerTrack.h"

// The lane's context menu, editing commands, edit dialog and ".lab" export.

void MarkerTrack::showContextMenu() {}

int MarkerTrack::addLabelItemsToMenu (int firstId, juce::PopupMenu&)
{
    return firstId;
}

void MarkerTrack::addExistingMarkerItems (juce::PopupMenu&, int, bool, bool) {}

void MarkerTrack::handleMenuResult (int) {}

MarkerEditControl* MarkerTrack::editMarkerInDialog (const std::vector<GenericMarker*>&, int)
{
    return nullptr;
}

MarkerEditControl* MarkerTrack::selectMarkerAtTime (double seconds)
{
    if (!isEnabled())
        return nullptr;

    selectMarkerAt (seconds);

    std::vector<GenericMarker*> selection;
    getSelectedMarkers (selection);
    return selection.empty() ? nullptr : editMarkerInDialog (selection, 0);
}

MarkerEditControl* MarkerTrack::CreateMarkerEditor (MarkerTrack*)
{
    return nullptr;
}

void MarkerTrack::closeMarkerEditor()
{
    editorWindow.reset();
}

void MarkerTrack::deleteEditorWindow()
{
    editorWindow.reset();
}

void MarkerTrack::exportLabFile (const juce::String&, const juce::ValueTree&, bool) {}

bool MarkerTrack::writeLabFile (const juce::String&, const juce::ValueTree&, bool)
{
    return false;
}

juce::ApplicationCommandTarget* MarkerTrack::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

void MarkerTrack::getAllCommands (juce::Array<juce::CommandID>&) {}

void MarkerTrack::getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) {}

bool MarkerTrack::perform (const juce::ApplicationCommandTarget::InvocationInfo&)
{
    return false;
}
