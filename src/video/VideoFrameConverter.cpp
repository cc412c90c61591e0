/*
 * Turns decoded FFmpeg pictures into ARGB images at the size they are shown. convert works out the
 * target size and the colour matrix, then takes one of two paths: HDR pictures go through 16-bit
 * RGB and a tone mapper, others are resized if needed and then converted to BGRA. Both paths write
 * into an image from a small reused pool and turn it last. The swscale contexts and scratch
 * buffers stay alive between calls, and a remembered set of sizes, format and colours decides when
 * the scaler's colour setup is repeated. A failed step leaves its reason in lastError.
 */
#include "video/VideoFrameConverter.h"

#include <cmath>
#include <cstring>

extern "C"
{
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace video
{
namespace converter_detail
{
/** swscale's vector code writes whole blocks of pixels, so a row it writes may run on past its last
    pixel up to the next multiple of this many bytes; rows are laid out at such multiples for it. */
constexpr int scalerRowAlignment = 64;

int alignedRowBytes (int bytes)
{
    // Rounds up by integer division: a row of 1366 pixels at 4 bytes is 5464 bytes, (5464 + 63) /
    // 64 is 86, so the row gets 5504 bytes. A multiple of 64 stays as it is.
    return (bytes + scalerRowAlignment - 1) / scalerRowAlignment * scalerRowAlignment;
}
} // namespace converter_detail

VideoFrameConverter::VideoFrameConverter() = default;

VideoFrameConverter::~VideoFrameConverter()
{
    reset();
}

void VideoFrameConverter::reset()
{
    // sws_freeContext accepts null but gets the pointer by value, so each one is cleared by hand;
    // otherwise the next sws_getCachedContext would be given a freed context.
    sws_freeContext (scaler);
    scaler = nullptr;
    sws_freeContext (resizer);
    resizer = nullptr;
    sws_freeContext (hdrScaler);
    hdrScaler = nullptr;
    hdrPixels = {};
    paddedPixels = {};
    toneMapper.reset();
    av_frame_free (&resized);
    for (auto& image : images)
        image = {};
    // No real frame matches these values, so the next convert sets the colour details on its new
    // scaler. lastError is left alone.
    sourceWidth = sourceHeight = scaledWidth = scaledHeight = 0;
    sourceFormat = colourSpace = fullRange = -1;
}

juce::Point<int> VideoFrameConverter::getScaledSize (const VideoStreamInfo& info, int viewportWidth, int viewportHeight)
{
    auto w = info.apertureWidth > 0.0 ? info.apertureWidth : (double) info.width;
    const auto h = info.apertureHeight > 0.0 ? info.apertureHeight : (double) info.height;
    // Only the width takes the pixel aspect: 1440 × 1080 with 4:3 pixels becomes 1920 × 1080. A
    // denominator of 0 counts as 1.
    w = (double) info.pixelAspectNumerator * w / (double) juce::jmax<std::uint32_t> (1, info.pixelAspectDenominator);

    // The picture is turned after scaling: a quarter turn fits its height into the viewport's width.
    const auto quarterTurn = info.rotation == 90 || info.rotation == 270;
    // Example: 1920 × 1080 turned by 90 degrees in a 600 × 800 viewport is fitted into 800 × 600.
    // The scale is min (1, 0.417, 0.556), giving 800 × 450, which is 450 × 800 once turned.
    const auto fitWidth = quarterTurn ? viewportHeight : viewportWidth;
    const auto fitHeight = quarterTurn ? viewportWidth : viewportHeight;

    auto scale = 1.0;
    if (fitWidth > 0 && fitHeight > 0 && w > 0.0 && h > 0.0)
        scale = juce::jmin (1.0, (double) fitWidth / w, (double) fitHeight / h);
    else if (w > 0.0 && h > 0.0)
        // Without a viewport the picture's own size is the limit, but a file may claim any pixel
        // aspect: no side grows beyond what a picture of the largest frame size would have.
        scale = juce::jmin (1.0, maximumSide / w, maximumSide / h);

    // A side that rounds to 0, or a picture without a size, still gives 1, because the images and
    // scalers need a positive size.
    return { juce::jmax (1, (int) std::lround (w * scale)), juce::jmax (1, (int) std::lround (h * scale)) };
}

int VideoFrameConverter::getColourSpace (const VideoStreamInfo& info)
{
    // This flag wins over the transfer and primaries. convertHdr does not depend on the answer, as
    // it picks the BT.2020 coefficients itself.
    if (info.isDecoderToneMapped)
        return SWS_CS_ITU709;
    // One sign is enough, so BT.2020 primaries count even when the matrix is unknown. The prefix
    // test covers both "bt2020nc" and "bt2020c".
    if (info.transfer == "hlg" || info.transfer == "pq" || info.primaries == "bt2020" ||
        info.matrix.startsWith ("bt2020"))
        return SWS_CS_BT2020;
    if (info.matrix == "bt601" || info.primaries == "bt470m" || info.primaries == "bt470bg" ||
        info.primaries == "smpte170m")
        return SWS_CS_ITU601;
    if (info.matrix == "smpte240m")
        return SWS_CS_SMPTE240M;
    // A stream that names no colours was made the way its size suggests: standard definition with
    // BT.601 (as FFmpeg's own encoders write it), high definition with BT.709.
    if (info.matrix == "unknown" && info.primaries == "unknown" && info.height > 0 && info.height < 720)
        return SWS_CS_ITU601;
    // With neither matrix nor primaries named, 576 rows got BT.601 above, while 720 rows end here.
    return SWS_CS_ITU709;
}

juce::Image VideoFrameConverter::rotateClockwise (const juce::Image& source, int degrees)
{
    // Brings negative angles and angles beyond a full turn into 0 .. 359: -90 becomes 270 and 450
    // becomes 90.
    degrees = ((degrees % 360) + 360) % 360;
    if (degrees != 90 && degrees != 180 && degrees != 270)
        return source.createCopy();

    const auto width = source.getWidth(), height = source.getHeight();
    const auto quarter = degrees != 180;
    // The image is not cleared, since the loops below write each of its pixels.
    juce::Image result (juce::Image::ARGB, quarter ? height : width, quarter ? width : height, false);
    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (result, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < to.height; ++y)
    {
        // Pixels are moved as whole 32-bit values, so the source must have 4 bytes per pixel, as
        // the images from takeImage do.
        auto* row = reinterpret_cast<std::uint32_t*> (to.getLinePointer (y));
        for (int x = 0; x < to.width; ++x)
        {
            int sx = 0, sy = 0;
            if (degrees == 90)
            {
                // The loops run over the result and look up the source pixel. In a 3 × 2 source
                // the result's (0, 0) comes from (0, 1): the bottom left corner moves to the top
                // left.
                sx = y;
                sy = height - 1 - x;
            }
            else if (degrees == 180)
            {
                sx = width - 1 - x;
                sy = height - 1 - y;
            }
            else
            {
                // The reverse quarter turn: the result's (0, 0) comes from the source's top right
                // corner, (width - 1, 0).
                sx = width - 1 - y;
                sy = x;
            }
            row[x] = *reinterpret_cast<const std::uint32_t*> (from.getPixelPointer (sx, sy));
        }
    }
    return result;
}

bool VideoFrameConverter::convertHdr (const AVFrame& frame, const VideoStreamInfo& info, juce::Point<int> size,
                                      bool full, juce::Image& result)
{
    // The call returns the old context while sizes and formats match, and otherwise frees it and
    // makes a new one. Its result must therefore replace the member.
    hdrScaler = sws_getCachedContext (hdrScaler, frame.width, frame.height, (AVPixelFormat) frame.format, size.x,
                                      size.y, AV_PIX_FMT_RGB48LE, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (hdrScaler == nullptr)
    {
        lastError = "Could not create the HDR video scaler";
        return false;
    }
    // The code values stay as the transfer function wrote them; only the matrix turns them into RGB.
    sws_setColorspaceDetails (hdrScaler, sws_getCoefficients (SWS_CS_BT2020), full ? 1 : 0,
                              sws_getCoefficients (SWS_CS_BT2020), 1, 0, 1 << 16, 1 << 16);

    // convert comes here only for "hlg" and "pq", so whatever is not "hlg" is PQ.
    const auto transfer = info.transfer == "hlg" ? HdrToneMapper::Transfer::hlg : HdrToneMapper::Transfer::pq;
    if (!toneMapper || toneMapperTransfer != transfer)
    {
        toneMapper.emplace (transfer);
        toneMapperTransfer = transfer;
    }

    // Three 16-bit channels take 6 bytes a pixel. A width of 100 gives 600 bytes, padded to 640,
    // so rows lie 320 values apart and 300 of them hold pixels.
    const auto rowBytes = converter_detail::alignedRowBytes (size.x * 6);
    const auto rowValues = (size_t) rowBytes / sizeof (std::uint16_t);
    // The additional row leaves room behind the last one for the scaler's block writes.
    hdrPixels.resize (rowValues * ((size_t) size.y + 1));
    std::uint8_t* planes[4] = { reinterpret_cast<std::uint8_t*> (hdrPixels.data()), nullptr, nullptr, nullptr };
    int strides[4] = { rowBytes, 0, 0, 0 };
    if (sws_scale (hdrScaler, reinterpret_cast<const std::uint8_t* const*> (frame.data), frame.linesize, 0,
                   frame.height, planes, strides) != size.y)
    {
        lastError = "The video scaler could not convert the HDR frame";
        return false;
    }

    auto mapped = takeImage (size);
    {
        juce::Image::BitmapData pixels (mapped, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < size.y; ++y)
            toneMapper->mapRow (hdrPixels.data() + (size_t) y * rowValues, size.x, pixels.getLinePointer (y));
    }
    // Without a turn the result shares its pixels with the pool's image, and the caller's hold on
    // it keeps takeImage from handing it out again.
    result = info.rotation != 0 ? rotateClockwise (mapped, info.rotation) : mapped;
    return true;
}

const AVFrame* VideoFrameConverter::resize (const AVFrame& frame, juce::Point<int> size, bool full)
{
    // Scaling in YUV and converting the scaled planes takes swscale's SIMD colour conversion; one
    // pass that scales into packed RGB would take its generic C path, several times slower.
    const auto format = (AVPixelFormat) frame.format;
    // Other formats, and pictures already at the target size, pass through untouched; convert's
    // own scaler then does all the remaining work. The returned pointer belongs to the caller's
    // frame or to this object and must not be freed.
    if ((format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_NV12) ||
        (frame.width == size.x && frame.height == size.y))
        return &frame;

    if (resized == nullptr || resized->width != size.x || resized->height != size.y)
    {
        av_frame_free (&resized);
        resized = av_frame_alloc();
        if (resized == nullptr)
            return nullptr;
        resized->format = AV_PIX_FMT_YUV420P;
        resized->width = size.x;
        resized->height = size.y;
        if (av_frame_get_buffer (resized, 0) < 0)
        {
            av_frame_free (&resized);
            return nullptr;
        }
    }

    const auto previous = resizer;
    resizer = sws_getCachedContext (resizer, frame.width, frame.height, format, size.x, size.y, AV_PIX_FMT_YUV420P,
                                    SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (resizer == nullptr)
        return nullptr;
    if (resizer != previous)
    {
        // Matrix and range are the same on both sides, so this pass changes only the size and
        // leaves the colours to convert's scaler.
        const auto* coefficients = sws_getCoefficients (SWS_CS_DEFAULT);
        sws_setColorspaceDetails (resizer, coefficients, full ? 1 : 0, coefficients, full ? 1 : 0, 0, 1 << 16, 1 << 16);
    }
    if (sws_scale (resizer, reinterpret_cast<const std::uint8_t* const*> (frame.data), frame.linesize, 0, frame.height,
                   resized->data, resized->linesize) != size.y)
        return nullptr;
    return resized;
}

juce::Image VideoFrameConverter::takeImage (juce::Point<int> size)
{
    // A count of 1 means that only the pool holds the image. The copy returned here raises it,
    // which protects the pixels until the last outside holder lets go.
    for (auto& image : images)
        if (image.isValid() && image.getWidth() == size.x && image.getHeight() == size.y &&
            image.getReferenceCount() == 1)
            return image;

    // No free image of this size: the slots are replaced in turn (0, 1, 2, 0). Someone still
    // showing the replaced image keeps its pixels, because juce::Image is reference counted.
    auto& slot = images[nextImage];
    nextImage = (nextImage + 1) % (int) std::size (images);
    slot = juce::Image (juce::Image::ARGB, size.x, size.y, false, juce::SoftwareImageType());
    return slot;
}

bool VideoFrameConverter::convert (const AVFrame& frame, const VideoStreamInfo& streamInfo, int viewportWidth,
                                   int viewportHeight, juce::Image& result)
{
    if (frame.width <= 0 || frame.height <= 0 || frame.format < 0)
    {
        lastError = "The decoded frame has no picture";
        return false;
    }

    // FFmpeg has already cut the frame to its visible area.
    auto info = streamInfo;
    // Clearing the aperture makes getScaledSize use the frame's own size. Pixel aspect and
    // rotation still come from the stream.
    info.width = (std::uint32_t) frame.width;
    info.height = (std::uint32_t) frame.height;
    info.apertureWidth = info.apertureHeight = 0.0;
    const auto size = getScaledSize (info, viewportWidth, viewportHeight);

    const auto space = getColourSpace (info);
    // An "unknown" range is treated as limited.
    const auto full = info.range == "full" ? 1 : 0;
    if (info.transfer == "pq" || info.transfer == "hlg")
        return convertHdr (frame, info, size, full != 0, result);

    const auto* source = resize (frame, size, full != 0);
    if (source == nullptr)
    {
        reset();
        lastError = "Could not scale the video frame";
        return false;
    }

    // After resize has scaled the picture, source and target sizes are equal and this pass only
    // converts colours.
    scaler = sws_getCachedContext (scaler, source->width, source->height, (AVPixelFormat) source->format, size.x,
                                   size.y, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler == nullptr)
    {
        reset();
        lastError = "Could not create the video scaler";
        return false;
    }

    // sws_getCachedContext compares sizes and formats but not colours. The setup is therefore
    // repeated for a change of matrix or range as well as for a new context.
    if (source->width != sourceWidth || source->height != sourceHeight || source->format != sourceFormat ||
        size.x != scaledWidth || size.y != scaledHeight || space != colourSpace || full != fullRange)
    {
        const auto* descriptor = av_pix_fmt_desc_get ((AVPixelFormat) source->format);
        // RGB formats have no YUV matrix to set, and grey ones have fewer than three components.
        const auto isYuv =
            descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) == 0 && descriptor->nb_components >= 3;
        // The output range of 1 asks for full-range RGB. 1 << 16 is 1.0 in 16.16 fixed point, so
        // contrast and saturation stay unchanged.
        if (isYuv)
            sws_setColorspaceDetails (scaler, sws_getCoefficients (space), full, sws_getCoefficients (SWS_CS_DEFAULT),
                                      1, 0, 1 << 16, 1 << 16);
        sourceWidth = source->width;
        sourceHeight = source->height;
        sourceFormat = source->format;
        scaledWidth = size.x;
        scaledHeight = size.y;
        colourSpace = space;
        fullRange = full;
    }

    auto scaled = takeImage (size);
    if (!scaled.isValid())
    {
        lastError = "Could not allocate the video frame image";
        return false;
    }
    {
        juce::Image::BitmapData pixels (scaled, juce::Image::BitmapData::writeOnly);
        std::uint8_t* planes[4] = { pixels.data, nullptr, nullptr, nullptr };
        int strides[4] = { pixels.lineStride, 0, 0, 0 };

        // An image whose rows are not laid out at the scaler's blocks (a width that is not a multiple
        // of 16 pixels) is written through padded rows, which the scaler may overrun.
        const auto direct = pixels.lineStride % converter_detail::scalerRowAlignment == 0;
        // A width of 100 has 400 bytes of pixels, padded to 448.
        const auto rowBytes = converter_detail::alignedRowBytes (size.x * 4);
        if (!direct)
        {
            paddedPixels.resize ((size_t) rowBytes * ((size_t) size.y + 1));
            planes[0] = paddedPixels.data();
            strides[0] = rowBytes;
        }
        if (sws_scale (scaler, reinterpret_cast<const std::uint8_t* const*> (source->data), source->linesize, 0,
                       source->height, planes, strides) != size.y)
        {
            lastError = "The video scaler could not convert the frame";
            return false;
        }
        // Copies the pixels alone, 400 of those 448 bytes, so whatever the scaler wrote past the
        // row's end stays behind.
        if (!direct)
            for (int y = 0; y < size.y; ++y)
                std::memcpy (pixels.getLinePointer (y), paddedPixels.data() + (size_t) y * (size_t) rowBytes,
                             (size_t) size.x * 4);
    }

    result = info.rotation != 0 ? rotateClockwise (scaled, info.rotation) : scaled;
    return true;
}
} // namespace video
