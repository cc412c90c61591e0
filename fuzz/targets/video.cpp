// The video players' reading of a video file: the container and the first video stream opened
// through FFmpeg, the stream description the players build from it (size, pixel aspect, rotation,
// colours), the first frames decoded (leniently, as the paced engine does) and converted into images
// at the stream's own size and fitted into a small viewport, then a seek back into the stream.
#include "FuzzInput.h"
#include "video/VideoFrameConverter.h"
#include "video/VideoFrameDecoder.h"

extern "C"
{
#include <libavutil/log.h>
}

namespace
{
constexpr int framesToRead = 6;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lyrevale::fuzz::silenceLogs();
    av_log_set_level (AV_LOG_QUIET);

    const auto file = lyrevale::fuzz::asFile (data, size, ".mp4");
    video::VideoFrameDecoder decoder;
    if (decoder.open (file.getFullPathName(), false, 1) != 0)
        return 0;

    video::VideoFrameConverter converter;
    auto readSome = [&]
    {
        for (int i = 0; i < framesToRead; ++i)
        {
            if (decoder.readFrame() != video::VideoFrameDecoder::ReadResult::frame)
                return;
            const auto info = decoder.getStreamInfo();
            if (const auto frame = decoder.getFrame())
            {
                juce::Image image;
                converter.convert (*frame, info, 0, 0, image);
                converter.convert (*frame, info, 64, 48, image);
            }
        }
    };

    readSome();
    decoder.seek (decoder.getDuration() * 0.5);
    readSome();
    return 0;
}
