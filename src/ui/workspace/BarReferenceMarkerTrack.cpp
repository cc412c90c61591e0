/*
 * Links the lane's beat grid and time signatures to each other, then adds the first signature once
 * both links stand; teardown detaches the signatures from the grid.
 */
#include "ui/workspace/BarReferenceMarkerTrack.h"

#include "document/Identifiers.h"

BarReferenceMarkerTrack::BarReferenceMarkerTrack()
    : component ("Analyzing Beats:", "Bars")
{
    beats.setTimeSignatureModel (&timeSignatures);
    timeSignatures.setBeatsModel (&beats);

    timeSignatures.getTree().addChild (TimeSignatureDataModel::createMarker (TimeSignature {}), 0, nullptr);
}

BarReferenceMarkerTrack::~BarReferenceMarkerTrack()
{
    // The lane observes the models, so it goes before them.
    component.reset();
    beats.setTimeSignatureModel (nullptr);
}
