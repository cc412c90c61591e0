#pragma once

#include "ui/workspace/ExtraMarkerTrack.h"

#include <juce_core/juce_core.h>

#include <memory>

/** Where reference lanes are shown (the work area): the re-analyses and the annotation imports
    hand their lanes to it.
*/
class ReferenceTrackHost
{
public:
    virtual ~ReferenceTrackHost() = default;

    /** Shows a lane below the song's own lanes under a header with the title; keeps it until removed. */
    virtual void addReferenceTrack (std::shared_ptr<ExtraMarkerTrack> track, const juce::String& title) = 0;
    virtual void removeReferenceTrack (std::shared_ptr<ExtraMarkerTrack> track) = 0;
};
