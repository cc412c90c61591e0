#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class BarReferenceMarkerTrack;
class ChordReferenceMarkerTrack;
class ExtraSectionMarkerTrack;

/** Makes the lane components of reference tracks over the holders' own models, as the song's own
    lanes are made: a bar ruler, a chord lane, a section lane. They take the view area, the transport
    and the song's beat grid from the application's model store and the shown song's undo manager.
    A kind whose lane this program does not have gives nullptr. Message thread only.
*/
struct ReferenceLaneFactory
{
    static std::unique_ptr<juce::Component> makeBarLane (BarReferenceMarkerTrack& track);
    static std::unique_ptr<juce::Component> makeChordLane (ChordReferenceMarkerTrack& track);
    static std::unique_ptr<juce::Component> makeSectionLane (ExtraSectionMarkerTrack& track);
};
