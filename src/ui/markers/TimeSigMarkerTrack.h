#pragma once

#include "models/TimeSignatureDataModel.h"
#include "ui/markers/MarkerTrack.h"
#include "ui/markers/TimeSigLaneEdits.h"

class BeatsDataModel;

/** The time-signature lane: one marker per time signature ("3/4", "6/8"), at the start of the bar
    where it takes effect. Adding, moving and deleting a marker changes the song's bars, so the lane
    hands every change to the rules of TimeSigLaneEdits instead of editing its list itself; numerator,
    denominator and the redistribution of beats are chosen in its editor (TimeSigEditor), which opens
    as soon as a marker is added. The marker of bar 0 can be neither moved nor deleted.

    The list tree is the time-signature model's "TimeSigs" tree; any change the model announces
    rebinds the lane. Message thread only.
*/
class TimeSigMarkerTrack : public MarkerTrack, private TimeSignatureDataModel::Listener
{
public:
    /** The lane on the song's time-signature model, with the application's time-signature labels. */
    TimeSigMarkerTrack (ViewAreaDataModel* viewArea, BeatsDataModel& beats, TimeSignatureDataModel& timeSignatures);
    ~TimeSigMarkerTrack() override;

    /** The marker objects this lane makes for its list tree. */
    static MarkerFactory makeMarkerFactory();

    TimeSigLaneEdits& getEdits() noexcept { return edits; }

    // MarkerTrack
    void insertMarkerTree (juce::ValueTree tree) override;
    void removeMarker (GenericMarker* marker) override;
    void deleteAllMarkers() override;
    void dragMarkerFree (juce::Point<int> position, juce::ModifierKeys modifiers, juce::UndoManager* undo) override;
    bool customizeMarkerEditor (MarkerEditControl* editor) override;
    MarkerEditControl* CreateMarkerEditor (MarkerTrack* track) override;
    GenericMarker* addMarker (float seconds, int labelIndex, int unused, GenericMarker* source) override;
    bool canPlaceMarkerAt (GenericMarker* marker, double seconds) override;
    void endMarkerDrag (const juce::MouseEvent& event) override;
    void beginMarkerDrag (GenericMarker* marker) override;
    bool canDeleteMarker (GenericMarker* marker) override;
    void markerTimesChanged (juce::ValueTree& markerTree, float oldStart, float newStart,
                             juce::UndoManager* undo) override;
    void initNewMarkerTree (juce::ValueTree& tree, float seconds) override;

    // juce::Component
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    // drow::ValueTreeObjectList
    void newObjectAdded (GenericMarker* marker) override;
    void objectRemoved (GenericMarker* marker) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Edit flags of the editor opened on a marker the lane has just added. */
    static constexpr int newMarkerEditFlags = 128;

private:
    void timeSignaturesChanged (juce::ValueTree& timeSigsTree, juce::UndoManager* undo) override;
    bool isUndoingOrRedoing() const;

    int savedSnapping = 0;
    TimeSignatureDataModel* timeSignatures;
    TimeSigLaneEdits edits;
    bool dragAddsBar = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeSigMarkerTrack)
};
