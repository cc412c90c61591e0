#pragma once

#include "models/BeatTimings.h"
#include "models/TimeSignatureDataModel.h"

#include <juce_data_structures/juce_data_structures.h>

class BeatsDataModel;

/** The rules of the time-signature lane, kept apart from its component: where a time signature may
    go, how a moved or deleted marker takes its bar line with it, and how a drag of a marker becomes
    one undoable step.

    With an exact beat grid every change goes through the beats model, which re-lays the bars and
    keeps the markers in step. On a plain bar list the marker moves itself and inserts or removes the
    bar line it brought along ("addedBar").

    Holds references to the song's two grid models only, so copies of it (the move action keeps one)
    stay valid as long as the models. Message thread only.
*/
class TimeSigLaneEdits
{
public:
    /** Two time signatures stay this far apart (seconds); a marker this far from every bar line of a
        bar list makes a bar line of its own.
    */
    static constexpr double minimumGap = 0.1;

    /** How close after the start of bar 0 the marker of bar 1 may come (seconds). */
    static constexpr double firstBarMargin = 0.2;

    TimeSigLaneEdits (BeatsDataModel& beats, TimeSignatureDataModel& timeSignatures);

    BeatsDataModel& getBeats() const noexcept { return *beats; }
    TimeSignatureDataModel& getTimeSignatures() const noexcept { return *timeSignatures; }

    /** True when the beats model's current grid has exact beats. */
    bool hasExactGrid() const;

    /** Seconds where bar `bar` (0-based) begins on the current grid. */
    double getBarStart (int bar) const;

    /** Number of the bar that contains a time (0 before the first bar line or without bars). */
    int getBarNumberAt (double time) const;

    /** The earliest start a marker may take: 0.2 s after the start of bar 0 for the marker of bar 1,
        the start of bar 1 for any other marker and for a new one (an invalid tree).
    */
    double getLowestAllowedTime (const juce::ValueTree& marker) const;

    /** Whether a marker (an invalid tree for a new one) may start at a time: not before the lowest
        allowed time and not within 0.1 s of another marker's start.
    */
    bool canPlaceMarkerAt (const juce::ValueTree& marker, double time) const;

    /** Fills a new marker's text with the time signature in force at the time (4/4 without one), its
        bar number and colour (without undo).
    */
    void initNewMarkerTree (juce::ValueTree& marker, double time, const juce::String& colourText) const;

    /** A marker's start moved from `oldStart` to `newStart`. With an exact grid the beats model moves
        it and re-lays the bars ("Move Time Signature" through the undo manager). On a bar list the
        marker takes the bar line it had added along and makes a new one where it lands 0.1 s or more
        away from every bar line; every marker's bar number is brought up to date.
    */
    void markerTimesChanged (juce::ValueTree marker, double oldStart, double newStart, juce::UndoManager* undo);

    /** A marker is about to go (or went, in an undo): the bar line it had added at its start is
        removed from a bar list, and the lane is left with its bar-0 marker. Without undo.
    */
    void releaseBarLineOf (const juce::ValueTree& marker);

    /** A marker came back in an undo or redo: a bar list gets a bar line at its start again. */
    void restoreBarLineOf (const juce::ValueTree& marker);

    //==============================================================================
    /** Starts a drag of a marker: keeps the grid, the marker's properties and its place, and begins
        a new transaction of the undo manager for the gesture.
    */
    void beginDrag (const juce::ValueTree& marker, juce::UndoManager* undo);

    /** Moves the dragged marker to a time (already snapped), held at or after its lowest allowed
        time. With an exact grid the bars are re-laid as a preview without undo; on a bar list the
        marker and its bar line move at once. Returns whether the place is allowed.
    */
    bool dragTo (juce::ValueTree marker, double time, bool carriesBarLine, juce::UndoManager* undo);

    /** Ends a drag. Released on an allowed place, the move becomes one undoable step through the
        undo manager ("Move Time Signature" with an exact grid, "Time Signature Move" on a bar list);
        otherwise everything goes back to how it was at the press. Returns whether it was kept.
    */
    bool endDrag (juce::ValueTree marker, bool released, bool shownAllowed, bool carriesBarLine,
                  juce::UndoManager* undo);

    bool isDragging() const noexcept { return dragStartGrid != nullptr; }

    /** Ends a press that never became a drag: the marker gets back the properties it had at the
        press (without undo).
    */
    void endPress (juce::ValueTree marker);

    /** Forgets the drag without changing anything (the dragged marker went away). */
    void forgetDrag();

private:
    void removeAddedBarLineAt (double time);
    void renumberMarkers();

    BeatsDataModel* beats;
    TimeSignatureDataModel* timeSignatures;

    // The drag under way: the grid, the dragged marker's properties and all markers at the press.
    BeatTimings::Ptr dragStartGrid;
    juce::ValueTree dragStartTree;
    TimeSignatureEditSnapshot dragStartMarkers;
    juce::ValueTree draggedMarker;
};
