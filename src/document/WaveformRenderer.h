#pragma once

#include "audio/AudioMinMaxSupplier.h"

#include <juce_graphics/juce_graphics.h>

/** Draws the envelope of a waveform display's channels for a time range into a rectangle. The
    envelope is filled with the graphics context's current fill (colour or gradient), which the
    caller sets. Message thread only.
*/
class WaveformRenderer
{
public:
    virtual ~WaveformRenderer() = default;

    /** The display's data changed: the next draw recomputes its pixels. */
    virtual void invalidate() = 0;

    /** Draws one channel over [startTime, endTime) seconds into `area`; verticalZoom 1 maps full
        scale to the area's height. Nothing is drawn for an empty area or time span, or a channel the
        data does not hold.
    */
    virtual void drawChannel (juce::Graphics& g, juce::Rectangle<int> area, double startTime, double endTime,
                              int channel, float verticalZoom) = 0;

    /** As drawChannel, for the merged envelope of two channels (the smaller minimum and the larger
        maximum of each pixel).
    */
    virtual void drawChannelPair (juce::Graphics& g, juce::Rectangle<int> area, double startTime, double endTime,
                                  int channelA, int channelB, float verticalZoom) = 0;

    /** The source that pixels closer than one point are read from (not owned; nullptr: none). */
    virtual void setSource (AudioMinMaxSupplier<float>* source) = 0;
};
