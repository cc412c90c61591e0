#include "audio/Mp3Probe.h"

extern "C"
{
#include <libavformat/avformat.h>
}

#include <cstring>
#include <vector>

namespace mp3_probe_detail
{
/** The length of an ID3v2 tag at the start of the data (header, body and footer), 0 when there is none. */
juce::int64 getId3v2Length (const unsigned char* header, size_t available)
{
    if (available < 10 || std::memcmp (header, "ID3", 3) != 0 || header[3] == 0xff || header[4] == 0xff)
        return 0;

    juce::int64 size = 0;
    for (int i = 6; i < 10; ++i)
    {
        if ((header[i] & 0x80) != 0)
            return 0; // sizes are 7 bits per byte
        size = (size << 7) | header[i];
    }

    const auto hasFooter = (header[5] & 0x10) != 0;
    return 10 + size + (hasFooter ? 10 : 0);
}
} // namespace mp3_probe_detail

bool Mp3Probe::looksLikeMp3 (juce::InputStream& stream)
{
    const auto start = stream.getPosition();

    unsigned char header[10] {};
    const auto headerBytes = stream.read (header, (int) sizeof (header));
    const auto tagLength = mp3_probe_detail::getId3v2Length (header, (size_t) juce::jmax (0, headerBytes));
    stream.setPosition (start + tagLength);

    std::vector<unsigned char> data ((size_t) probeSize + AVPROBE_PADDING_SIZE, 0);
    const auto count = stream.read (data.data(), probeSize);
    stream.setPosition (start);

    if (count <= 0)
        return false;

    AVProbeData probe {};
    probe.filename = "";
    probe.buf = data.data();
    probe.buf_size = count;

    int score = 0;
    const auto* format = av_probe_input_format3 (&probe, 1, &score);

    // A quarter of the best score means a few consecutive frames: what a file of a tenth of a
    // second already has, and what random data never shows.
    return format != nullptr && std::strcmp (format->name, "mp3") == 0 && score >= AVPROBE_SCORE_RETRY;
}

bool Mp3Probe::looksLikeMp3 (const juce::File& file)
{
    juce::FileInputStream stream (file);
    return stream.openedOk() && looksLikeMp3 (stream);
}
