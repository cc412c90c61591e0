#pragma once

#include "ui/markers/GenericMarker.h"

/** A section or sub-section on a section lane: a square-cornered marker that shows the section's
    length in bars ("numBars", written by the section analysis and the sections model) left of its
    label while the "ShowNumBarsInSection" setting is on and the lane is high enough. Its values are
    written without undo; the lane edits the trees itself. Message thread only.
*/
class SectionMarker : public GenericMarker
{
public:
    SectionMarker (const juce::ValueTree& markerTree, MarkerTrack* owner);

    /** A detached copy (the floating copy of a drag), bar count included. */
    SectionMarker (const SectionMarker& other);

    /** "numBars" of the tree; 0 when missing. */
    int getNumBars() const;

    void draw (juce::Graphics& g, float visibleLeft, int visibleWidth, int colourIdBase) override;

    /** The "ShowNumBarsInSection" setting (true while there are no settings). */
    static bool isShowingNumBars();
};
