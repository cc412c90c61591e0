#pragma once

#include "video/VideoPlaybackRecords.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <utility>

namespace video
{
/** Fills the area black and draws the image fitted into it, aspect ratio kept, centred. */
void paintFrameImage (juce::Graphics& g, juce::Rectangle<int> area, const juce::Image& image);

/** The video backend that the video window's playback component drives: it opens one video file,
    decodes its picture (never its audio), keeps the picture in step with the audio play clock it is
    handed every display frame, and paints its latest frame image.

    Every operation is called on the message thread; backends decode on threads of their own.
*/
class NativeVideoPlayer
{
public:
    virtual ~NativeVideoPlayer() = default;

    /** Closes any open video first. Fails with "The selected video file does not exist." for a missing
        file, or with the backend's own text; success may come before the first frame is decoded (a
        later failure shows through hasFailed). */
    virtual juce::Result open (const juce::File& file) = 0;
    virtual void close() = 0;
    virtual void setPlaybackClock (const VideoPlaybackClock& clock) = 0;
    /** True while the host component is enabled and showing; an inactive backend stops decoding. */
    virtual void setActive (bool shouldBeActive) = 0;
    /** Size of the host area in pixels (0: no limit); pictures are fitted into it and never enlarged. */
    virtual void setViewportSize (int width, int height) = 0;
    virtual void setNativePresentationEnabled (bool shouldBeEnabled) = 0;
    virtual void attachNativeSurface() = 0;
    /** The per-display-frame tick: aligns the picture with the clock and presents it. */
    virtual void update() = 0;
    virtual void paint (juce::Graphics& g, juce::Rectangle<int> area) = 0;
    virtual juce::Component* getNativeComponent() = 0;
    virtual bool isPresentingNatively() const = 0;
    virtual double getDuration() const = 0;
    virtual double getCurrentTime() const = 0;
    virtual bool isReady() const = 0;
    virtual bool hasFailed() const = 0;
    virtual juce::String getBackendDescription() const = 0;
    virtual juce::String getStatusText() const = 0;
    virtual VideoPlaybackStatistics getStatistics() const = 0;
    virtual VideoStreamInfo getStreamInfo() const = 0;
    /** displayWidth and displayHeight of the stream info; (0, 0) when unknown. */
    virtual std::pair<double, double> getDisplaySize() const = 0;
    /** A number that changes whenever the picture that paint draws changes (a new frame, the frame
        dropped, another backend taking over); the host repaints for the picture only then. */
    virtual std::uint64_t getPictureSerial() const = 0;
};
} // namespace video
