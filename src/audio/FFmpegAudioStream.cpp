/*
 * Decodes the first audio stream of a container into interleaved samples, using FFmpeg's demuxer,
 * decoder and resampler. An open call fills the format context, then configureFirstAudioStream
 * picks the stream and opens its decoder. After that, readFrame pulls packets through the decoder
 * and passes each decoded frame to convertFrame, which leaves the samples, length and position in
 * members for the getters. Times count from the start of the presentation, so the container's
 * start offset is added when seeking and subtracted when reporting a position. Counting and
 * reading advance the same demuxer.
 */
#include "audio/FFmpegAudioStream.h"

#include <algorithm>

// FFmpeg's headers are plain C and do not declare C linkage themselves; without this block the
// linker would look for C++-mangled names.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libswresample/swresample.h>
}

namespace ffmpeg_audio_stream_detail
{
constexpr AVRational hundredNanoseconds { 1, 10000000 };

AVSampleFormat toSampleFormat (FFmpegAudioStream::SampleType type)
{
    // Both are packed formats, so the converter writes one interleaved plane and convertFrame can
    // hand it a single output pointer.
    return type == FFmpegAudioStream::SampleType::int16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
}

// The result may own memory (a custom channel map is allocated on copying), so the caller must
// release it with av_channel_layout_uninit.
void describeChannels (const AVChannelLayout& source, AVChannelLayout& result)
{
    // Streams that do not say which speakers they carry get the usual layout for their channel count.
    if (source.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check (&source) == 0)
        av_channel_layout_default (&result, source.nb_channels);
    else
        av_channel_layout_copy (&result, &source);
}
} // namespace ffmpeg_audio_stream_detail

/** The converter's input as it was set up, so a frame in another form rebuilds it. */
struct FFmpegAudioStream::ConverterInput
{
    ~ConverterInput() { av_channel_layout_uninit (&layout); }

    AVChannelLayout layout {};
    int format = -1;
    int rate = 0;
};

FFmpegAudioStream::FFmpegAudioStream()
    : converterInput (std::make_unique<ConverterInput>())
{
}

FFmpegAudioStream::~FFmpegAudioStream()
{
    // Each of these calls accepts a null pointer, so an object that was never opened, or only
    // partly configured, is destroyed the same way. The adapter member is released after this
    // body, so the input context is still there while the container closes.
    av_frame_free (&frame);
    av_packet_free (&packet);
    swr_free (&converter);
    avcodec_free_context (&codec);
    avformat_close_input (&format);
}

int FFmpegAudioStream::openInput (JuceIStream::Ptr source, const char* formatName)
{
    jassert (format == nullptr);

    if (source == nullptr || source->getContext() == nullptr)
        return AVERROR (ENOMEM);

    format = avformat_alloc_context();
    if (format == nullptr)
        return AVERROR (ENOMEM);

    format->pb = source->getContext();
    // Marks the byte context as the caller's, so closing the container leaves it to the adapter
    // that owns it.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;

    const AVInputFormat* forced = formatName != nullptr ? av_find_input_format (formatName) : nullptr;
    if (auto result = avformat_open_input (&format, nullptr, forced, nullptr); result < 0)
        return result; // the context is freed by the failed opening

    // Kept only once opening has succeeded. If reading the stream information then fails, the
    // container stays open until the destructor closes it.
    adapter = std::move (source);
    return avformat_find_stream_info (format, nullptr) < 0 ? AVERROR_INVALIDDATA : 0;
}

int FFmpegAudioStream::openInputFile (const juce::String& path)
{
    jassert (format == nullptr);

    if (auto result = avformat_open_input (&format, path.toRawUTF8(), nullptr, nullptr); result < 0)
        return result;

    return avformat_find_stream_info (format, nullptr) < 0 ? AVERROR_INVALIDDATA : 0;
}

// Works once per object: a second call finds the codec already allocated and returns
// noAudioStream.
FFmpegAudioStream::ConfigureResult FFmpegAudioStream::configureFirstAudioStream (SampleType outputType)
{
    if (format == nullptr || codec != nullptr)
        return ConfigureResult::noAudioStream;

    for (unsigned int i = 0; i < format->nb_streams; ++i)
    {
        // With streams video, audio, audio, index 1 is chosen while 0 and 2 are discarded, which
        // lets the demuxer skip their packets.
        auto* stream = format->streams[i];
        if (streamIndex < 0 && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            streamIndex = (int) i;
        else
            stream->discard = AVDISCARD_ALL;
    }

    if (streamIndex < 0)
        return ConfigureResult::noAudioStream;

    auto* stream = format->streams[streamIndex];
    const auto* decoder = avcodec_find_decoder (stream->codecpar->codec_id);
    if (decoder == nullptr)
        return ConfigureResult::cannotDecode;

    codec = avcodec_alloc_context3 (decoder);
    if (codec == nullptr || avcodec_parameters_to_context (codec, stream->codecpar) < 0)
        return ConfigureResult::cannotDecode;

    // With the packets' time base the decoder keeps the time stamps right when it drops encoder delay.
    codec->pkt_timebase = stream->time_base;
    if (avcodec_open2 (codec, decoder, nullptr) < 0)
        return ConfigureResult::cannotDecode;

    // Read after the decoder has opened, since opening may fill in or correct these values.
    sampleRate = codec->sample_rate;
    numChannels = codec->ch_layout.nb_channels;
    outputFormat = (int) ffmpeg_audio_stream_detail::toSampleFormat (outputType);
    bytesPerSample = av_get_bytes_per_sample ((AVSampleFormat) outputFormat);

    packet = av_packet_alloc();
    frame = av_frame_alloc();
    // The other methods test this flag before they touch the stream, packet or frame, so it is set
    // only when all of them exist.
    configured = sampleRate > 0 && numChannels > 0 && packet != nullptr && frame != nullptr;
    return configured ? ConfigureResult::ok : ConfigureResult::cannotDecode;
}

void FFmpegAudioStream::limitOutputChannels (int maxChannels)
{
    // The converter is made for the first frame with this count as its output layout.
    jassert (converter == nullptr);
    if (maxChannels > 0 && numChannels > maxChannels)
        numChannels = maxChannels;
}

// The container's start time is in microseconds and is returned in the stream's time base: 500000
// at 1/48000 gives 24000. Callers must have a chosen stream.
juce::int64 FFmpegAudioStream::getStartOffset() const
{
    if (format->start_time == AV_NOPTS_VALUE)
        return 0;

    return av_rescale_q (format->start_time, AV_TIME_BASE_Q, format->streams[streamIndex]->time_base);
}

std::optional<juce::int64> FFmpegAudioStream::getDuration100ns() const
{
    if (!configured)
        return {};

    const auto* stream = format->streams[streamIndex];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
    {
        // A stream that starts after the presentation (a soundtrack behind its video) ends that much later.
        auto end = stream->duration;
        // With a time base of 1/1000, a duration of 10000, a stream start of 1500 and an offset of
        // 500, the end is 11000, or 110000000 units of 100 ns. An earlier stream start never
        // shortens the result.
        if (stream->start_time != AV_NOPTS_VALUE)
            end += std::max<juce::int64> (0, stream->start_time - getStartOffset());

        return av_rescale_q (end, stream->time_base, ffmpeg_audio_stream_detail::hundredNanoseconds);
    }

    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        return av_rescale_q (format->duration, AV_TIME_BASE_Q, ffmpeg_audio_stream_detail::hundredNanoseconds);

    return {};
}

juce::int64 FFmpegAudioStream::countDecodedFrames()
{
    if (!configured)
        return 0;

    const auto* stream = format->streams[streamIndex];
    juce::int64 total = 0;
    juce::int64 pendingSkip = 0;

    while (av_read_frame (format, packet) >= 0)
    {
        if (packet->stream_index == streamIndex)
        {
            // A packet without a duration counts as the codec's fixed frame size.
            auto frames = packet->duration > 0 ? av_rescale_q (packet->duration, stream->time_base, { 1, sampleRate })
                                               : (juce::int64) stream->codecpar->frame_size;

            // The decoder drops the encoder delay from the first frames (carried over when it is
            // longer than one frame) and the padding from the last one.
            size_t sideSize = 0;
            juce::int64 padding = 0;
            if (const auto* side = av_packet_get_side_data (packet, AV_PKT_DATA_SKIP_SAMPLES, &sideSize);
                side != nullptr && sideSize >= 10)
            {
                // The side data holds two little-endian 32-bit counts: samples to drop at the
                // start, then at the end.
                pendingSkip = AV_RL32 (side);
                padding = AV_RL32 (side + 4);
            }

            // With packets of 1152 frames and a skip of 2257, the first adds 0 and leaves 1105
            // pending; the second adds 47.
            const auto skipped = std::min (pendingSkip, frames);
            pendingSkip -= skipped;
            frames -= skipped;

            if (padding > 0 && padding <= frames)
                frames -= padding;

            total += frames;
        }

        av_packet_unref (packet);
    }

    return total;
}

int FFmpegAudioStream::seekToTime100ns (juce::int64 time)
{
    if (!configured)
        return AVERROR (EINVAL);

    const auto* stream = format->streams[streamIndex];
    // Container time stamps include the start offset: 2 s (20000000) at 1/1000 with an offset of
    // 500 seeks to 2500.
    const auto timestamp =
        av_rescale_q (time, ffmpeg_audio_stream_detail::hundredNanoseconds, stream->time_base) + getStartOffset();

    const auto result = av_seek_frame (format, streamIndex, timestamp, AVSEEK_FLAG_BACKWARD);
    // Flushing also ends draining; a decoder that has been sent the null packet accepts no more
    // input until then. The backward seek may land early, so the next frame's position tells where
    // reading really resumed.
    avcodec_flush_buffers (codec);
    inputEnded = false;
    return result < 0 ? result : 0;
}

FFmpegAudioStream::ReadResult FFmpegAudioStream::readFrame()
{
    if (!configured)
        return ReadResult::streamError;

    for (;;)
    {
        // Frames are taken before more input is sent, because one packet can yield several frames
        // or none. EAGAIN means the decoder wants a packet, so the send below is not refused for a
        // full queue.
        const auto received = avcodec_receive_frame (codec, frame);
        if (received == 0)
            return convertFrame();
        if (received == AVERROR_EOF)
            return ReadResult::endOfStream;
        if (received != AVERROR (EAGAIN))
            return ReadResult::streamError;

        if (inputEnded)
            return ReadResult::endOfStream;

        if (const auto result = av_read_frame (format, packet); result < 0)
        {
            // A read error also marks the byte stream as ended; only a clean end lets the decoder drain.
            const auto ioError = format->pb != nullptr && format->pb->error < 0 && format->pb->error != AVERROR_EOF;
            if (result != AVERROR_EOF && (ioError || !avio_feof (format->pb)))
                return ReadResult::streamError;

            inputEnded = true;
            // The null packet starts draining: the following rounds deliver the frames the decoder
            // still holds, then AVERROR_EOF.
            avcodec_send_packet (codec, nullptr);
            continue;
        }

        if (packet->stream_index == streamIndex)
            avcodec_send_packet (codec, packet); // a damaged packet is dropped and decoding goes on

        // Releases packets of other streams too, as the same packet object is reused for the next
        // read.
        av_packet_unref (packet);
    }
}

FFmpegAudioStream::ReadResult FFmpegAudioStream::convertFrame()
{
    auto& current = *converterInput;
    AVChannelLayout inputLayout {};
    ffmpeg_audio_stream_detail::describeChannels (frame->ch_layout, inputLayout);

    // Format, rate or layout can change in mid-stream; the output side stays as configured, so
    // callers see one sample form throughout.
    if (converter == nullptr || current.format != frame->format || current.rate != frame->sample_rate ||
        av_channel_layout_compare (&current.layout, &inputLayout) != 0)
    {
        swr_free (&converter);
        AVChannelLayout outputLayout {};
        av_channel_layout_default (&outputLayout, numChannels);
        const auto made =
            swr_alloc_set_opts2 (&converter, &outputLayout, (AVSampleFormat) outputFormat, sampleRate, &inputLayout,
                                 (AVSampleFormat) frame->format, frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit (&outputLayout);

        if (made < 0 || swr_init (converter) < 0)
        {
            // Leaves the converter null, so the next frame tries to build it again.
            swr_free (&converter);
            av_channel_layout_uninit (&inputLayout);
            av_frame_unref (frame);
            return ReadResult::conversionFailed;
        }

        // The input is recorded only after the converter has been initialised, so it describes one
        // that works.
        av_channel_layout_uninit (&current.layout);
        av_channel_layout_copy (&current.layout, &inputLayout);
        current.format = frame->format;
        current.rate = frame->sample_rate;
    }

    av_channel_layout_uninit (&inputLayout);

    // An upper bound that includes samples buffered inside the converter. For a capacity of 1024,
    // stereo float needs 1024 * 2 * 4 = 8192 bytes; the valid length is the count returned below.
    const auto capacity = std::max (0, swr_get_out_samples (converter, frame->nb_samples));
    converted.resize ((size_t) capacity * (size_t) numChannels * (size_t) bytesPerSample);
    auto* output = converted.data();

    const auto count =
        swr_convert (converter, &output, capacity, (const uint8_t**) frame->extended_data, frame->nb_samples);

    // Must be read before the unref, which resets the frame's fields.
    const auto timestamp = frame->best_effort_timestamp;
    av_frame_unref (frame);

    if (count < 0)
        return ReadResult::conversionFailed;

    frameLength = count;
    framePosition.reset();
    // A time stamp of 2500 at 1/1000 with an offset of 500 becomes frame 96000 at 48000 Hz.
    if (timestamp != AV_NOPTS_VALUE)
        framePosition =
            av_rescale_q (timestamp - getStartOffset(), format->streams[streamIndex]->time_base, { 1, sampleRate });

    return ReadResult::frame;
}
