#include "ui/markers/MarkerLabelSetEditor.h"
#include "ui/markers/MarkerTrack.h"
#include "ui/workspace/WorkAreaLayout.h"

// The lane's way into the editor of its label-colour scheme (the header menu's "Edit Label-Color
// Scheme..."). Quick Import lists the chord lane's scheme files; the section lanes open their own
// editor (SectionMarkerTrack), and the other lanes have none.

void MarkerTrack::editLabelSet()
{
    if (labelSet == nullptr)
        return;

    MarkerLabelSetEditor::showLabelSetEditor (undoKindName + " " + TRANS ("Label-Color Scheme Editor"), labelSet, this,
                                              this, {}, {}, laneKind == WorkAreaLayout::chordLane ? "Chords" : "");
}
