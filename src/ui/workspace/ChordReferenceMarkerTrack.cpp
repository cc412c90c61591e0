#include "ui/workspace/ChordReferenceMarkerTrack.h"

ChordReferenceMarkerTrack::ChordReferenceMarkerTrack()
    : component ("Analyzing Chords:", "Chords")
{
}

ChordReferenceMarkerTrack::~ChordReferenceMarkerTrack()
{
    // The lane observes the model, so it goes before it.
    component.reset();
}
