#pragma once

#include <optional>
#include <vector>

#include "video/HdrToneMapper.h"
#include "video/VideoPlaybackRecords.h"

#include <juce_graphics/juce_graphics.h>

struct AVFrame;
struct SwsContext;

namespace video
{
/** Turns decoded pictures into ARGB images at the size they are shown: the visible area with its
    pixel aspect, fitted into the viewport (never enlarged), converted with the stream's YUV matrix
    and range (HDR pictures tone-mapped to SDR), and turned clockwise by the stream's rotation.

    One thread at a time; it keeps its scaler and images while the sizes stay the same.
*/
class VideoFrameConverter
{
public:
    VideoFrameConverter();
    ~VideoFrameConverter();

    /** The size the picture is scaled to before it is turned: w0 × h0 (visible area with the pixel
        aspect applied), fitted into the viewport with width and height exchanged when the rotation
        is 90 or 270. A viewport dimension of 0 means no fitting (only no side beyond maximumSide).
        Each side rounded, at least 1. */
    static constexpr double maximumSide = 16384.0;

    static juce::Point<int> getScaledSize (const VideoStreamInfo& info, int viewportWidth, int viewportHeight);

    /** The swscale colour space (SWS_CS_*) for the stream: BT.2020 for HDR and BT.2020 content,
        BT.601 for BT.601 matrices and primaries and for standard-definition pictures that name no
        colours, else BT.709. */
    static int getColourSpace (const VideoStreamInfo& info);

    /** Turns an image clockwise by 90, 180 or 270 degrees (any other value: a plain copy). */
    static juce::Image rotateClockwise (const juce::Image& source, int degrees);

    /** Converts the frame into an image that nobody else holds (the converter may write into it
        again once every other holder has let it go). False when the frame cannot be
        converted (unknown format, no scaler, no memory); getLastError then says why. */
    bool convert (const AVFrame& frame, const VideoStreamInfo& info, int viewportWidth, int viewportHeight,
                  juce::Image& result);
    juce::String getLastError() const { return lastError; }

    void reset();

private:
    bool convertHdr (const AVFrame& frame, const VideoStreamInfo& info, juce::Point<int> size, bool fullRange,
                     juce::Image& result);
    const AVFrame* resize (const AVFrame& frame, juce::Point<int> size, bool fullRange);
    juce::Image takeImage (juce::Point<int> size);

    SwsContext* scaler = nullptr;
    SwsContext* resizer = nullptr; // scales 4:2:0 pictures before the colour conversion
    AVFrame* resized = nullptr;
    // Images handed out earlier; one that nobody else holds any more is written again, so that a
    // frame costs no fresh pages of memory.
    juce::Image images[3];
    int nextImage = 0;
    SwsContext* hdrScaler = nullptr;
    std::vector<std::uint16_t> hdrPixels;
    // Rows for the scaler where the image's own rows are not a whole number of its blocks long.
    std::vector<std::uint8_t> paddedPixels;
    std::optional<HdrToneMapper> toneMapper;
    HdrToneMapper::Transfer toneMapperTransfer = HdrToneMapper::Transfer::pq;
    int sourceWidth = 0, sourceHeight = 0, sourceFormat = -1, scaledWidth = 0, scaledHeight = 0;
    int colourSpace = -1, fullRange = -1;
    juce::String lastError;

    JUCE_DECLARE_NON_COPYABLE (VideoFrameConverter)
};
} // namespace video
