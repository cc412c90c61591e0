#pragma once

namespace juce
{
class Component;
}

/** A lane that the analysis commands or the annotation imports show beside the song's own lanes
    (a reference beat grid, chord list or section list). The work area keeps it by shared pointer
    while it is on screen; its owner decides when it comes and goes.
*/
class ExtraMarkerTrack
{
public:
    /** The lane's component, owned by this object. */
    virtual juce::Component* getComponent() = 0;

    virtual ~ExtraMarkerTrack() = default;
};
