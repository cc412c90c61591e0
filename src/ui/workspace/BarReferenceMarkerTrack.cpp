#include "ui/workspace/BarReferenceMarkerTrack.h"

#include "document/Identifiers.h"

BarReferenceMarkerTrack::BarReferenceMarkerTrack()
    : component ("Analyzing Beats:", "Bars")
{
    beats.setTimeSignatureModel (&timeSignatures);
    timeSignatures.setBeatsModel (&beats);

    juce::ValueTree marker (IDs::Marker);
    marker.setProperty (IDs::markerText, "4", nullptr);
    marker.setProperty (IDs::startTime, 0.0, nullptr);
    marker.setProperty (IDs::endTime, 0.0, nullptr);
    marker.setProperty (IDs::addedBar, false, nullptr);
    marker.setProperty (IDs::barNumber, 0, nullptr);
    timeSignatures.getTree().addChild (marker, 0, nullptr);
}

BarReferenceMarkerTrack::~BarReferenceMarkerTrack()
{
    // The lane observes the models, so it goes before them.
    component.reset();
    beats.setTimeSignatureModel (nullptr);
}
