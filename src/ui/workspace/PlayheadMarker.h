#pragma once

#include "document/TransportModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class BarTrack;

/** The playhead's handle in the lower zone of the bar ruler: a downward pentagon in the theme's
    "Playhead" colour whose point stands over the playhead time. It moves by its transform (its
    owner sets its bounds) and, while enabled, dragging it moves the playhead, snapped to the grid
    while the song is stopped unless shift is held.
*/
class PlayheadMarker : public juce::Component, public TransportModel::Listener
{
public:
    PlayheadMarker (BarTrack& owner, TransportModel& transport);
    ~PlayheadMarker() override;

    const juce::Path& getShape() const noexcept { return shape; }

    /** Moves the handle's point over a time (the owner calls it after its own resizes and view changes). */
    void playheadTimeChanged (double time) override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDrag (const juce::MouseEvent& event) override;

private:
    BarTrack& owner;
    TransportModel& transport;
    juce::Path shape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayheadMarker)
};
