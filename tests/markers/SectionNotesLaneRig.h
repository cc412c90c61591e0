#pragma once

#include "MarkerLaneRig.h"
#include "ui/markers/NotesMarkerTrack.h"
#include "ui/markers/SectionMarkerTrack.h"
#include "ui/workspace/WaveformWorkArea.h"

#include <memory>
#include <vector>

namespace lyrevale::test
{
/** The work area with the application's marker lanes over a 60 s song of 2-second bars (four 0.5 s
    beats), the whole song in view on a 1000-pixel-wide area. The song's sections, chords and text
    notes are edited through the rig's undo manager.
*/
struct SectionNotesLaneRig : TimelineRig
{
    SectionNotesLaneRig();
    ~SectionNotesLaneRig();

    /** Installs main sections, chords or notes as the song's own (without undo). */
    void setSections (const std::vector<MarkerPlan>& sections);
    void setChords (const std::vector<MarkerPlan>& chords);
    void setNotes (const std::vector<MarkerPlan>& notes);

    SectionMarkerTrack& sectionLane() const;
    SectionMarkerTrack& subSectionLane() const;
    MarkerTrack& chordLane() const;
    NotesMarkerTrack& noteLane() const;

    /** The markers of a lane's list as (start, end, text), in list order. */
    static std::vector<MarkerPlan> read (const MarkerTrack& lane);

    std::vector<juce::String> undoNames() const;

    juce::Component container;
    std::unique_ptr<WaveformWorkArea> area;
};
} // namespace lyrevale::test
