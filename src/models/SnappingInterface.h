#pragma once

#include "models/SnappingValue.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/** Snapping of times to the song's beat grid: to the nearest bar line, beat or beat subdivision
    at a resolution. Marker lanes, loop handles, the bar ruler and the tidy-up commands snap through
    it; the beats model is its implementation. Callers usually pass SnappingValue::CurrentSetting
    and so follow the song's "Snapping" setting. Message thread only.
*/
class SnappingInterface
{
public:
    virtual ~SnappingInterface() = default;

    /** The song's "Snapping" setting. */
    virtual SnappingValue getSnapping() const = 0;

    /** The concrete value used for a value (CurrentSetting, Auto and DefaultBeat resolved). */
    virtual SnappingValue resolveSnapping (SnappingValue value) const = 0;

    /** The time snapped at a resolution; tolerance is the least reach of BarIfClose. */
    virtual float snapTime (double time, SnappingValue value, double tolerance) const = 0;

    /** Sets "Snapping" when it differs or is missing, through the undo manager (none: not undoable). */
    virtual void setSnapping (SnappingValue value, juce::UndoManager* undo) = 0;

    /** Steps in a bar of that many beats at the song's setting, or at `value` when the setting is Auto. */
    virtual int getSnapStepsPerBar (int beatsPerBar, SnappingValue value) const = 0;

    /** Length in seconds of one snapping step at a time. */
    virtual float getSnapStepDuration (double time, SnappingValue value) const = 0;

    /** The nearer bar line of the bar that contains the time when it lies within an eighth of the
        bar (at least `tolerance`); otherwise the time unchanged.
    */
    virtual double snapToBarIfClose (double time, double tolerance) const = 0;

    virtual bool getShowGrid() const = 0;
    virtual void setShowGrid (bool show) = 0;

    /** The grid's average tempo in quarter-note BPM. */
    virtual float getAvgBpm() const = 0;

    /** Snaps the "startTime" of every child of a marker tree in order. Markers at 0 stay; a marker
        that snaps onto the previous one, or before it, is put the minimum gap after it.
    */
    void snapMarkerTimes (juce::ValueTree markers, SnappingValue value, double minimumGap,
                          juce::UndoManager* undo) const;

    /** The same over a list of marker trees. */
    void snapMarkerTimesInList (const std::vector<juce::ValueTree>& markers, SnappingValue value, double minimumGap,
                                juce::UndoManager* undo) const;
};
