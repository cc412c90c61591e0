/*
 * Sets up a work area on test models and gives tests short ways in and out of it. The constructor
 * loads the beat grid, creates the area, installs the marker lanes and sizes everything; the
 * setters then turn plain marker plans into typed trees for the models. The lane accessors and
 * read() go the other way, from the area back to values a test can compare.
 */
#include "SectionNotesLaneRig.h"

#include "ui/markers/MarkerLanes.h"


namespace lyrevale::test
{
namespace
{
// copyPropertiesAndChildrenFrom() keeps the target's own type, so the same plans can become a
// section, chord or note list.
juce::ValueTree makeList (const juce::Identifier& type, const std::vector<MarkerPlan>& markers)
{
    juce::ValueTree list (type);
    list.copyPropertiesAndChildrenFrom (makeMarkerList (markers), nullptr);
    return list;
}
} // namespace

SectionNotesLaneRig::SectionNotesLaneRig()
{
    // 30 bars of four 0.5 s beats fill exactly the 60 s given as the audio length.
    loadExactGrid (makeRegularGrid (0.0, 0.5, 4, 30), 60.0);
    models.audio.audioLength = 60.0;
    models.sections.setBeatsModel (&models.beats);

    auto& m = models;
    area = std::make_unique<WaveformWorkArea> (context.getAppSettings()->layout, m.viewArea, m.dsp, m.transport,
                                               m.audioThumbnails, m.beats, m.audio, m.stems);
    // The lanes must be installed before they are made visible or looked up.
    MarkerLanes::install (*area);

    for (auto kind : { WorkAreaLayout::sectionLane, WorkAreaLayout::subSectionLane, WorkAreaLayout::chordLane,
                       WorkAreaLayout::noteLane })
        area->setTrackVisible (kind, true);

    container.addAndMakeVisible (*area);
    container.setBounds (0, 0, 1100, 400);
    area->setBounds (0, 0, 1100, 400);
    show (0.0, 60.0);
}

SectionNotesLaneRig::~SectionNotesLaneRig()
{
    // The area was built on the base class's models and is a child of the container, so it goes
    // while both still exist.
    area.reset();
}

void SectionNotesLaneRig::setSections (const std::vector<MarkerPlan>& sections)
{
    models.sections.setSections (makeList (IDs::SectionTimings, sections), nullptr);
}

void SectionNotesLaneRig::setChords (const std::vector<MarkerPlan>& chords)
{
    models.chords.setChords (makeList (IDs::Chords, chords), nullptr);
}

void SectionNotesLaneRig::setNotes (const std::vector<MarkerPlan>& notes)
{
    models.notes.setSongData (makeList (IDs::Markers, notes), &undo);
}

SectionMarkerTrack& SectionNotesLaneRig::sectionLane() const
{
    // A cast to a reference throws if the lane has another type, so a wrong lane fails the test at
    // once.
    return dynamic_cast<SectionMarkerTrack&> (*area->getLane (WorkAreaLayout::sectionLane));
}

SectionMarkerTrack& SectionNotesLaneRig::subSectionLane() const
{
    return dynamic_cast<SectionMarkerTrack&> (*area->getLane (WorkAreaLayout::subSectionLane));
}

MarkerTrack& SectionNotesLaneRig::chordLane() const
{
    return dynamic_cast<MarkerTrack&> (*area->getLane (WorkAreaLayout::chordLane));
}

NotesMarkerTrack& SectionNotesLaneRig::noteLane() const
{
    return dynamic_cast<NotesMarkerTrack&> (*area->getLane (WorkAreaLayout::noteLane));
}

std::vector<MarkerPlan> SectionNotesLaneRig::read (const MarkerTrack& lane)
{
    std::vector<MarkerPlan> result;

    // Reads the tree and not the laid-out markers, so no layout is needed first.
    for (const auto& marker : lane.getListTree())
        result.push_back ({ (float) marker[IDs::startTime], (float) marker[IDs::endTime],
                            marker[IDs::markerText].toString() });

    return result;
}

std::vector<juce::String> SectionNotesLaneRig::undoNames() const
{
    std::vector<juce::String> names;

    for (const auto& name : undo.getUndoDescriptions())
        names.push_back (name);

    return names;
}
} // namespace lyrevale::test
