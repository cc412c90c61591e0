#include "ui/workspace/ExtraSectionMarkerTrack.h"

ExtraSectionMarkerTrack::ExtraSectionMarkerTrack (BeatsDataModel& songBeats)
    : component ("Analyzing Sections:", "Sections")
{
    sections.setBeatsModel (&songBeats);
}

ExtraSectionMarkerTrack::~ExtraSectionMarkerTrack()
{
    // The lane observes the model, so it goes before it.
    component.reset();
    sections.setBeatsModel (nullptr);
}
