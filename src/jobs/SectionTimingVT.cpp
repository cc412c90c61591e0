/*
 * Binds four cached values to the properties of one marker tree, so that a missing property reads
 * as its default given here.
 */
#include "jobs/SectionTimingVT.h"

#include "document/Identifiers.h"

SectionTimingVT::SectionTimingVT (juce::ValueTree& markerTree, juce::UndoManager* undoManager)
    : tree (markerTree)
{
    startTime.referTo (tree, IDs::startTime, undoManager, 0.0f);
    endTime.referTo (tree, IDs::endTime, undoManager, 0.0f);
    markerText.referTo (tree, IDs::markerText, undoManager, {});
    markerColor.referTo (tree, IDs::markerColor, undoManager, juce::Colour());
}
