/*
 * Opens a video file with FFmpeg and decodes its main video stream one picture at a time. open
 * must succeed before readFrame, which leaves the current picture, its time and its duration in
 * the object; getFrame then hands out a reference to that picture that outlives the next read.
 * seek moves the file position, and the following readFrame goes on from there. The stream's
 * description is filled from the container when opening and corrected from the decoded frames. Its
 * colour names are the strings by which VideoFrameConverter chooses its matrix, range and HDR
 * path.
 */
#include "video/VideoFrameDecoder.h"

#include <cmath>
#include <cstring>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

namespace video
{
namespace frame_decoder_detail
{
// The name only describes the stream. A codec that ends as "unknown" can still be decoded, because
// open takes its decoder from FFmpeg and not from this list.
juce::String getCodecName (AVCodecID id)
{
    switch (id)
    {
        case AV_CODEC_ID_H264:
            return "H264";
        case AV_CODEC_ID_HEVC:
            return "HEVC";
        case AV_CODEC_ID_AV1:
            return "AV1";
        case AV_CODEC_ID_VP9:
            return "VP9";
        case AV_CODEC_ID_MPEG2VIDEO:
            return "MPEG2";
        case AV_CODEC_ID_MPEG4:
            return "MPEG4-Part2";
        case AV_CODEC_ID_MJPEG:
            return "MJPEG";
        case AV_CODEC_ID_WMV3:
            return "WMV3";
        case AV_CODEC_ID_VC1:
            return "VC1";
        default:
            return "unknown";
    }
}

// Formats without a case take FFmpeg's own name in capitals, such as "YUV420P"; a number FFmpeg
// does not know gives "unknown". readFrame compares these names to notice a change of format.
juce::String getPixelFormatName (int format)
{
    switch ((AVPixelFormat) format)
    {
        case AV_PIX_FMT_NV12:
            return "NV12";
        case AV_PIX_FMT_P010LE:
            return "P010";
        case AV_PIX_FMT_P016LE:
            return "P016";
        case AV_PIX_FMT_YUYV422:
            return "YUY2";
        case AV_PIX_FMT_UYVY422:
            return "UYVY";
        case AV_PIX_FMT_NONE:
            return "unknown";
        default:
            if (const auto* name = av_get_pix_fmt_name ((AVPixelFormat) format))
                return juce::String (name).toUpperCase();
            return "unknown";
    }
}

// The depth of the first component stands for the whole format: 10 for P010, 8 for NV12. An
// unknown format gives 0.
std::uint32_t getBitDepth (int format)
{
    if (const auto* descriptor = av_pix_fmt_desc_get ((AVPixelFormat) format); descriptor != nullptr)
        return (std::uint32_t) descriptor->comp[0].depth;
    return 0;
}

// VideoFrameConverter::getColourSpace compares these strings literally, so a changed spelling here
// must be changed there too.
juce::String getPrimariesName (int value)
{
    switch ((AVColorPrimaries) value)
    {
        case AVCOL_PRI_BT709:
            return "bt709";
        case AVCOL_PRI_BT470M:
            return "bt470m";
        case AVCOL_PRI_BT470BG:
            return "bt470bg";
        case AVCOL_PRI_SMPTE170M:
            return "smpte170m";
        case AVCOL_PRI_SMPTE240M:
            return "smpte240m";
        case AVCOL_PRI_BT2020:
            return "bt2020";
        case AVCOL_PRI_SMPTE431:
            return "dci-p3";
        case AVCOL_PRI_SMPTE432:
            return "display-p3";
        default:
            return "unknown";
    }
}

// "pq" and "hlg" are the two names that make a stream HDR, in fillColours and in the converter.
// "bt2020" is a standard-range curve and does not.
juce::String getTransferName (int value)
{
    switch ((AVColorTransferCharacteristic) value)
    {
        case AVCOL_TRC_BT709:
            return "bt709";
        case AVCOL_TRC_IEC61966_2_1:
            return "srgb";
        case AVCOL_TRC_BT2020_10:
        case AVCOL_TRC_BT2020_12:
            return "bt2020";
        case AVCOL_TRC_SMPTE2084:
            return "pq";
        case AVCOL_TRC_ARIB_STD_B67:
            return "hlg";
        default:
            return "unknown";
    }
}

juce::String getMatrixName (int value)
{
    switch ((AVColorSpace) value)
    {
        case AVCOL_SPC_BT709:
            return "bt709";
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
            return "bt601";
        case AVCOL_SPC_SMPTE240M:
            return "smpte240m";
        case AVCOL_SPC_BT2020_NCL:
            return "bt2020nc";
        case AVCOL_SPC_BT2020_CL:
            return "bt2020c";
        case AVCOL_SPC_RGB:
            return "identity";
        default:
            return "unknown";
    }
}

// An unspecified range stays "unknown", so that fillColours can still replace it with what a
// decoded frame says.
juce::String getRangeName (int value)
{
    switch ((AVColorRange) value)
    {
        case AVCOL_RANGE_JPEG:
            return "full";
        case AVCOL_RANGE_MPEG:
            return "limited";
        default:
            return "unknown";
    }
}

// The first letter of FFmpeg's field order decides: TT and TB give 2, BB and BT give 3.
// Progressive is 1 and anything unspecified is 0.
std::uint32_t getInterlaceMode (int order)
{
    switch ((AVFieldOrder) order)
    {
        case AV_FIELD_PROGRESSIVE:
            return 1;
        case AV_FIELD_TT:
        case AV_FIELD_TB:
            return 2;
        case AV_FIELD_BB:
        case AV_FIELD_BT:
            return 3;
        default:
            return 0;
    }
}

/** Clockwise degrees (0, 90, 180 or 270) from the stream's display matrix, else its "rotate" tag. */
std::int32_t getRotation (const AVStream& stream)
{
    double clockwise = 0.0;
    bool found = false;
    size_t size = 0;
    if (const auto* matrix = av_stream_get_side_data (&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
        matrix != nullptr && size >= 9 * sizeof (std::int32_t))
    {
        // The matrix gives the counter-clockwise angle that turns the picture upright.
        const auto angle = av_display_rotation_get (reinterpret_cast<const std::int32_t*> (matrix));
        // A matrix that cannot be resolved into a rotation gives NaN; found then stays false and
        // the tag gets its chance.
        if (std::isfinite (angle))
        {
            clockwise = -angle;
            found = true;
        }
    }
    if (!found)
        if (const auto* tag = av_dict_get (stream.metadata, "rotate", nullptr, 0); tag != nullptr)
            clockwise = juce::String (tag->value).getDoubleValue();

    // The limit also keeps the rounding below well within the range of int, whatever number the
    // tag holds.
    if (!std::isfinite (clockwise) || std::abs (clockwise) > 3600.0)
        return 0;
    // Rounds to the nearest quarter turn, so 88 counts as 90 and 44 as 0. The remainder keeps its
    // sign: -90 gives -1, which becomes 3 and returns 270.
    auto quarter = (int) std::lround (clockwise / 90.0) % 4;
    if (quarter < 0)
        quarter += 4;
    return quarter * 90;
}

// Fills only what is still "unknown", so the first source to name a value wins: open passes the
// stream's parameters, then readFrame passes each frame's.
void fillColours (VideoStreamInfo& info, int primaries, int transfer, int matrix, int range)
{
    if (info.primaries == "unknown")
        info.primaries = getPrimariesName (primaries);
    if (info.transfer == "unknown")
        info.transfer = getTransferName (transfer);
    if (info.matrix == "unknown")
        info.matrix = getMatrixName (matrix);
    if (info.range == "unknown")
        info.range = getRangeName (range);
    // Worked out again on each call, since the transfer may first become known from a decoded
    // frame.
    info.isHdr = info.transfer == "pq" || info.transfer == "hlg";
    // HDR pictures reach the frame image tone-mapped to 8-bit SDR (VideoFrameConverter).
    info.isDecoderToneMapped = info.isHdr;
    info.isHdrAt8Bit = info.isHdr;
}
/** An enumerated field of FFmpeg's structures as the number it holds: a damaged stream can leave a
    value there that the enumeration does not name, which must not be read as the enumeration. */
template<typename Enum>
int readEnum (const Enum& field)
{
    // The copy moves exactly one int, so an enumeration of another size has to stop the build.
    static_assert (sizeof (Enum) == sizeof (int));
    int value = 0;
    std::memcpy (&value, &field, sizeof (int));
    return value;
}
} // namespace frame_decoder_detail

VideoFrameDecoder::VideoFrameDecoder() = default;

VideoFrameDecoder::~VideoFrameDecoder()
{
    close();
}

// FFmpeg's free functions set these pointers to null, so closing twice or closing a half-opened
// file does no harm. failedStep is left as it is, because open closes on its error paths and the
// step must still be readable afterwards.
void VideoFrameDecoder::close()
{
    av_frame_free (&frame);
    av_packet_free (&packet);
    avcodec_free_context (&codec);
    avformat_close_input (&format);
    streamIndex = -1;
    startOffset = duration = 0.0;
    // 30 frames per second is the fallback when a stream names no usable rate.
    rateNumerator = 30;
    rateDenominator = 1;
    draining = false;
    lastError = 0;
    concealedErrors = 0;
    frameTime = 0.0;
    frameDuration = 1.0 / 30.0;
    info = {};
}

// Returns 0 or a negative FFmpeg error, and failedStep then tells which stage was reached. Any
// file opened before is closed first, even if the new one fails.
int VideoFrameDecoder::open (const juce::String& path, bool strict, int threads)
{
    close();
    strictDecoding = strict;

    failedStep = OpenStep::container;
    // The context is allocated by hand so that the interrupt callback is already in place while
    // avformat_open_input runs. The callback holds this object's address, so the object must stay
    // where it is while the file is open.
    format = avformat_alloc_context();
    if (format == nullptr)
        return AVERROR (ENOMEM);
    format->interrupt_callback.callback = &VideoFrameDecoder::interrupt;
    format->interrupt_callback.opaque = this;
    // On failure FFmpeg frees the context and sets format to null, so this path needs no close.
    if (const auto result = avformat_open_input (&format, path.toRawUTF8(), nullptr, nullptr); result < 0)
        return result;
    if (const auto result = avformat_find_stream_info (format, nullptr); result < 0)
    {
        close();
        return result;
    }

    failedStep = OpenStep::stream;
    const AVCodec* decoder = nullptr;
    // Also chooses the decoder. A negative result means that there is no video stream or no
    // decoder for one.
    streamIndex = av_find_best_stream (format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (streamIndex < 0)
    {
        // Copied first, because close sets streamIndex back to -1.
        const auto result = streamIndex;
        close();
        return result;
    }

    // A cover image (an audio file with its artwork) is chosen only when there is no real video:
    // one still picture that cannot be sought is no video to play.
    if ((format->streams[streamIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0)
    {
        close();
        return AVERROR_STREAM_NOT_FOUND;
    }
    // Lets the demuxer skip audio and other streams instead of delivering packets that readFrame
    // would throw away.
    for (unsigned int i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = (int) i == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    failedStep = OpenStep::decoder;
    auto* stream = format->streams[streamIndex];
    codec = avcodec_alloc_context3 (decoder);
    if (codec == nullptr)
    {
        close();
        return AVERROR (ENOMEM);
    }
    if (const auto result = avcodec_parameters_to_context (codec, stream->codecpar); result < 0)
    {
        close();
        return result;
    }
    // At least one thread: a count of 0 would let FFmpeg choose the number itself.
    codec->thread_count = juce::jmax (1, threads);
    codec->pkt_timebase = stream->time_base;
    // Makes the decoder report damage as an error instead of hiding it, and check the checksums
    // that the stream carries.
    if (strict)
        codec->err_recognition |= AV_EF_EXPLODE | AV_EF_CRCCHECK;
    if (const auto result = avcodec_open2 (codec, decoder, nullptr); result < 0)
    {
        close();
        return result;
    }

    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (packet == nullptr || frame == nullptr)
    {
        close();
        return AVERROR (ENOMEM);
    }

    // Times are counted from the container's start. With a start of 1400000 microseconds the
    // offset is 1.4 s, and a frame stamped 1.4 s is at 0.
    if (format->start_time != AV_NOPTS_VALUE)
        startOffset = (double) format->start_time / AV_TIME_BASE;
    // The stream's own length comes first, in its time base: 900000 ticks of 1/90000 s are 10 s.
    // The container's length is the second choice; without either, duration stays 0.
    if (stream->duration > 0)
        duration = (double) stream->duration * av_q2d (stream->time_base);
    else if (format->duration > 0)
        duration = (double) format->duration / AV_TIME_BASE;

    // The average rate is preferred, then FFmpeg's guessed base rate; if neither is valid, the
    // 30/1 set by close remains.
    const auto rate = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0 ? stream->avg_frame_rate
                                                                                       : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
    {
        rateNumerator = rate.num;
        rateDenominator = rate.den;
    }
    // The rate turned over: 30000/1001 gives about 0.03337 s a frame.
    frameDuration = (double) rateDenominator / (double) rateNumerator;

    fillStreamInfo();
    return 0;
}

void VideoFrameDecoder::fillStreamInfo()
{
    using namespace frame_decoder_detail;
    const auto& stream = *format->streams[streamIndex];
    const auto& parameters = *stream.codecpar;

    info = {};
    // A negative size would become a huge number in the unsigned field, so it is raised to 0
    // first.
    info.width = (std::uint32_t) juce::jmax (0, parameters.width);
    info.height = (std::uint32_t) juce::jmax (0, parameters.height);
    info.apertureWidth = info.width;
    info.apertureHeight = info.height;
    // Weighs the container's ratio against the codec's. A result of 0 means unknown and leaves the
    // default ratio in place.
    const auto pixelRatio = av_guess_sample_aspect_ratio (format, const_cast<AVStream*> (&stream), nullptr);
    if (pixelRatio.num > 0 && pixelRatio.den > 0)
    {
        if (isShowablePixelRatio ((std::uint32_t) pixelRatio.num, (std::uint32_t) pixelRatio.den))
        {
            info.pixelAspectNumerator = (std::uint32_t) pixelRatio.num;
            info.pixelAspectDenominator = (std::uint32_t) pixelRatio.den;
        }
        else
        {
            juce::Logger::writeToLog ("Video: the stream's pixel ratio " + juce::String (pixelRatio.num) + ":" +
                                      juce::String (pixelRatio.den) +
                                      " is not used; its picture is shown with square pixels");
        }
    }
    info.rotation = getRotation (stream);
    info.interlaceMode = getInterlaceMode (readEnum (parameters.field_order));
    info.codec = getCodecName (parameters.codec_id);
    info.decodedFormat = getPixelFormatName (parameters.format);
    // Format and depth are what the container announces; readFrame replaces both when the decoded
    // picture differs.
    info.bitDepth = getBitDepth (parameters.format);
    fillColours (info, readEnum (parameters.color_primaries), readEnum (parameters.color_trc),
                 readEnum (parameters.color_space), readEnum (parameters.color_range));
    // Our converter turns the picture itself, so the rotation is always honoured.
    info.isRotationApplied = true;
    applyDisplaySize (info);
}

// FFmpeg calls this during blocking input with the pointer set in open. Returning 1 breaks the
// operation off, which open and readFrame see as a negative result; without a check set, nothing
// is interrupted.
int VideoFrameDecoder::interrupt (void* decoder)
{
    const auto& check = static_cast<VideoFrameDecoder*> (decoder)->interruptCheck;
    return check != nullptr && check() ? 1 : 0;
}

VideoStreamInfo VideoFrameDecoder::getStreamInfo() const
{
    // A copy, so a later readFrame that updates info does not change what the caller holds.
    return info;
}

// Asks the decoder for a picture first and feeds it a packet only when it wants more, because one
// packet may yield no picture or several. The picture stays in frame until the next call.
VideoFrameDecoder::ReadResult VideoFrameDecoder::readFrame()
{
    if (codec == nullptr)
    {
        lastError = AVERROR (EINVAL);
        return ReadResult::error;
    }

    for (;;)
    {
        const auto received = avcodec_receive_frame (codec, frame);
        if (received == 0)
        {
            if ((frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0)
            {
                if (strictDecoding)
                {
                    lastError = AVERROR_INVALIDDATA;
                    // Emptying the frame sets its width to 0, so getFrame returns nothing for the
                    // refused picture.
                    av_frame_unref (frame);
                    return ReadResult::error;
                }
                // Outside strict mode the damaged picture is still delivered, only counted.
                ++concealedErrors;
            }

            const auto& stream = *format->streams[streamIndex];
            const auto timestamp =
                frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
            // With a time base of 1/90000 and an offset of 1.4 s, timestamp 130500 is 1.45 s and
            // becomes 0.05 s. A frame without a timestamp follows the one before it by that
            // frame's duration, so this must run before frameDuration is replaced below.
            if (timestamp != AV_NOPTS_VALUE)
                frameTime = (double) timestamp * av_q2d (stream.time_base) - startOffset;
            else
                frameTime += frameDuration;
            // A frame that carries no duration of its own is taken to last one interval of the
            // nominal rate.
            frameDuration = frame->pkt_duration > 0 ? (double) frame->pkt_duration * av_q2d (stream.time_base)
                                                    : (double) rateDenominator / (double) rateNumerator;

            // Catches a container that announced another size or format than the decoder delivers,
            // and a change in the middle of the stream. Rotation and pixel ratio are kept from
            // open.
            if (frame->width != (int) info.width || frame->height != (int) info.height ||
                info.decodedFormat != frame_decoder_detail::getPixelFormatName (frame->format))
            {
                info.width = (std::uint32_t) frame->width;
                info.height = (std::uint32_t) frame->height;
                info.apertureWidth = info.width;
                info.apertureHeight = info.height;
                info.decodedFormat = frame_decoder_detail::getPixelFormatName (frame->format);
                info.bitDepth = frame_decoder_detail::getBitDepth (frame->format);
                applyDisplaySize (info);
            }
            using frame_decoder_detail::readEnum;
            frame_decoder_detail::fillColours (info, readEnum (frame->color_primaries), readEnum (frame->color_trc),
                                               readEnum (frame->colorspace), readEnum (frame->color_range));
            return ReadResult::frame;
        }
        if (received == AVERROR_EOF)
            return ReadResult::endOfStream;
        // EAGAIN only means that the decoder needs another packet, so it goes on to the reading
        // below.
        if (received != AVERROR (EAGAIN))
        {
            if (!strictDecoding && received == AVERROR_INVALIDDATA)
            {
                ++concealedErrors;
                continue;
            }
            lastError = received;
            return ReadResult::error;
        }

        // After the end of the file there is no packet left to give, so a decoder that still asks
        // for one is finished.
        if (draining)
            return ReadResult::endOfStream;

        const auto read = av_read_frame (format, packet);
        if (read == AVERROR_EOF)
        {
            // The null packet tells the decoder that no more input comes. The loop then collects
            // the pictures it has held back for reordering before the end is reported.
            draining = true;
            avcodec_send_packet (codec, nullptr);
            continue;
        }
        // Read errors, an interruption among them, end the call in both modes; only decoding
        // errors are passed over.
        if (read < 0)
        {
            lastError = read;
            return ReadResult::error;
        }
        if (packet->stream_index != streamIndex)
        {
            // The packet is reused for each read, so its data must be released before the next
            // one.
            av_packet_unref (packet);
            continue;
        }

        const auto sent = avcodec_send_packet (codec, packet);
        // The decoder keeps its own reference to the data it accepted, so ours can go at once,
        // before any of the ways out below.
        av_packet_unref (packet);
        if (sent < 0 && sent != AVERROR (EAGAIN))
        {
            // A refused packet is counted and the next one read, so damage costs some pictures but
            // does not stop playback.
            if (!strictDecoding)
            {
                ++concealedErrors;
                continue;
            }
            lastError = sent;
            return ReadResult::error;
        }
    }
}

SharedFrame VideoFrameDecoder::getFrame() const
{
    if (frame == nullptr || frame->width <= 0)
        return {};
    // Makes a new AVFrame that shares the reference-counted pixel buffers, so no pixels are copied
    // and the picture survives the next readFrame, a seek or close. Before the first picture the
    // result is empty.
    auto* copy = av_frame_clone (frame);
    if (copy == nullptr)
        return {};
    return SharedFrame (copy,
                        [] (const AVFrame* f)
                        {
                            // av_frame_free needs a pointer it may set to null, hence the local
                            // one without const.
                            auto* owned = const_cast<AVFrame*> (f);
                            av_frame_free (&owned);
                        });
}

// Lands on a key frame at or before the wanted time, so the next frames may lie earlier and the
// caller has to read on to reach it. Returns 0 or a negative FFmpeg error.
int VideoFrameDecoder::seek (double seconds)
{
    if (format == nullptr || codec == nullptr)
        return AVERROR (EINVAL);

    const auto& stream = *format->streams[streamIndex];
    // The reverse of the time calculation in readFrame: 2 s with an offset of 1.4 s is 3.4 s, or
    // 306000 ticks of 1/90000 s. Negative times count as 0.
    const auto target =
        (std::int64_t) std::llround ((juce::jmax (0.0, seconds) + startOffset) / av_q2d (stream.time_base));
    const auto result = av_seek_frame (format, streamIndex, target, AVSEEK_FLAG_BACKWARD);
    if (result < 0)
        return result;
    // Drops pictures and references from the old position and ends the draining state, without
    // which the decoder would refuse packets after the end of the stream. A failed seek returns
    // earlier and leaves the decoder as it was.
    avcodec_flush_buffers (codec);
    draining = false;
    return 0;
}
} // namespace video
