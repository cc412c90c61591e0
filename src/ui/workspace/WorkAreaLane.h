#pragma once

#include <juce_data_structures/juce_data_structures.h>

class BarTrack;
class TrackBaseComponent;

/** What the timeline work area needs of a marker lane (time signatures, sections, sub-sections,
    chords, text notes, lyrics, controller messages). The lanes themselves come with their own
    subsystem and are plugged into the work area with WaveformWorkArea::installLane; a kind whose lane
    has not been installed has no row, no header and no menu. Message thread only.
*/
class WorkAreaLane
{
public:
    virtual ~WorkAreaLane() = default;

    /** The lane's component, owned by the lane object. */
    virtual TrackBaseComponent& getComponent() = 0;

    /** Binds the lane to a new marker list of its model, edited through the undo manager. */
    virtual void setMarkersTree (juce::ValueTree list, juce::UndoManager* undoManager) = 0;

    /** Lets the lane draw the ruler's bar lines and show its drag guide. */
    virtual void attachBarTrack (BarTrack& barRuler) = 0;

    virtual void deselectAllMarkers() = 0;
    virtual void deleteAllMarkers() = 0;
    virtual void setAllMarkersSelected (bool selected) = 0;

    /** The lane's snap resolution (a SnappingValue as int; CurrentSetting for the song's setting). */
    virtual int getSnapResolution() const = 0;

    /** Snaps the selected markers' times to a resolution (a SnappingValue as int) as one undo step. */
    virtual void tidyUpTimings (int resolution, bool selectedOnly) = 0;

    /** The lane's own row height in pixels; 0 to take its kind's row height. The note lane grows
        with its lines of text.
    */
    virtual int getLaneHeight() const { return 0; }

    /** Re-applies the lane's label-colour scheme to its markers, as one undo step of its own; without
        `ownUndoStep` the colours go into the undo transaction that is open (a refresh of every lane).
    */
    virtual void refreshColors (bool ownUndoStep = true) { juce::ignoreUnused (ownUndoStep); }

    /** Opens the editor of the lane's label-colour scheme. */
    virtual void editLabelSet() {}
};
