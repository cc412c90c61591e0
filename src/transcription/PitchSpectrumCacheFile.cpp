/*
 * Stores a float spectrum in a tagged cache file at one byte per value and reads it back. Writing
 * builds the whole record in memory, in the order tag, four header values, marker, sizes and rows,
 * and hands it to replaceCacheFile. Reading takes the parts in the same order, and the version
 * found by openCacheFile chooses between the float block of version 1 and the byte rows of version
 * 2. Each reader fills a local block and moves it out at the end, so the caller's spectrum
 * survives a failed read.
 */
#include "transcription/PitchSpectrumCacheFile.h"

#include "transcription/NoteCacheStreams.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace pitch_cache_detail
{
constexpr char marker[] = "SPECBYTES"; // written with its zero byte
// sizeof counts the closing zero byte, so the marker takes 10 bytes in the file.
constexpr int markerBytes = (int) sizeof (marker);
constexpr uint8_t floatElementType = 50;

uint8_t toByte (float value)
{
    // NaN needs its own case because converting it to an integer type is undefined in C++.
    if (std::isnan (value))
        return 255;
    // Truncation makes the round trip lossy: 0.5 gives 127.5, is stored as 127 and comes back as
    // about 0.498.
    return (uint8_t) (juce::jlimit (0.0f, 1.0f, value) * 255.0f);
}

// Returns false so that a reader can log and fail in one return statement.
bool logDataError()
{
    juce::Logger::writeToLog ("ERROR Reading ARA saved pitch data!");
    return false;
}

// A version-1 spectrum: the float block body of the tagged feature files.
bool readFloatBlock (juce::InputStream& stream, Block2d<float>& spectrum)
{
    const auto elementType = readStreamByte (stream);
    int32_t rows = 0, cols = 0, colsAgain = 0;
    if (!readInt32 (stream, rows) || !readInt32 (stream, cols) || !readInt32 (stream, colsAgain))
        return logDataError();

    if (elementType != floatElementType)
        throw std::runtime_error ("data in file is not same as for block!");

    // The product is taken in 64 bits, since two large int32 sizes would overflow 32.
    const auto count = (int64_t) rows * (int64_t) cols;
    // The signs are tested separately because two negative sizes give a positive count. Comparing
    // with the bytes left stops a damaged size before it causes a huge allocation: 88 x 100 values
    // need 35200 bytes.
    if (rows < 0 || cols < 0 || count > bytesLeftInStream (stream) / (int64_t) sizeof (float))
        return logDataError();

    Block2d<float> read (rows, cols);
    if (!readExactly (stream, read.data.data(), count * (int64_t) sizeof (float)))
        return logDataError();

    // The file holds little-endian floats, so only big-endian machines change anything here.
    for (auto& value : read.data)
        value = juce::ByteOrder::swapIfBigEndian (value);
    spectrum = std::move (read);
    return true;
}
} // namespace pitch_cache_detail

bool writeSpectrumBytes (juce::OutputStream& stream, const Block2d<float>& spectrum)
{
    if (!stream.write (pitch_cache_detail::marker, pitch_cache_detail::markerBytes) || !stream.writeInt (spectrum.rows)
        || !stream.writeInt (spectrum.cols))
        return false;

    std::vector<uint8_t> row ((size_t) juce::jmax (0, spectrum.cols));
    for (int r = 0; r < spectrum.rows; ++r)
    {
        const float* values = spectrum.getRow (r);
        for (size_t c = 0; c < row.size(); ++c)
            row[c] = pitch_cache_detail::toByte (values[c]);
        stream.write (row.data(), row.size());
    }
    return true;
}

bool readSpectrumBytes (juce::InputStream& stream, Block2d<float>& spectrum)
{
    char marker[pitch_cache_detail::markerBytes] {};
    // Another marker fails without a log line, unlike the size and row errors below.
    if (!readExactly (stream, marker, pitch_cache_detail::markerBytes)
        || std::memcmp (marker, pitch_cache_detail::marker, (size_t) pitch_cache_detail::markerBytes) != 0)
        return false;

    int32_t rows = 0, cols = 0;
    if (!readInt32 (stream, rows) || !readInt32 (stream, cols) || rows < 0 || cols < 0
        || (int64_t) rows * (int64_t) cols > bytesLeftInStream (stream))
        return pitch_cache_detail::logDataError();

    // A block without rows or without columns holds no bytes and is read at once, whatever the
    // other size says; the row buffer is made only when there are rows, whose size the file bounds.
    Block2d<float> read (rows, cols);
    std::vector<uint8_t> row (rows > 0 ? (size_t) cols : 0);
    constexpr float scale = 1.0f / 255.0f;
    for (int r = 0; cols > 0 && r < rows; ++r)
    {
        if (!readExactly (stream, row.data(), cols))
            return pitch_cache_detail::logDataError();

        float* values = read.getRow (r);
        for (int c = 0; c < cols; ++c)
            values[c] = (float) row[(size_t) c] * scale;
    }

    spectrum = std::move (read);
    return true;
}

bool writePitchSpectrumCache (const juce::File& file, const Block2d<float>& spectrum, float headerValue1,
                              float headerValue2, float headerValue3, int32_t headerValue4)
{
    juce::MemoryOutputStream record;
    writeStreamFileTag (record, "pspc", 2);
    record.writeFloat (headerValue1);
    record.writeFloat (headerValue2);
    record.writeFloat (headerValue3);
    record.writeInt (headerValue4);
    writeSpectrumBytes (record, spectrum);

    return replaceCacheFile (file, record, "WritePitchSpectrum");
}

bool readPitchSpectrumCache (const juce::File& file, Block2d<float>& spectrum, float& headerValue1,
                             float& headerValue2, float& headerValue3, int32_t& headerValue4, bool* newerVersion)
{
    int16_t version = 0;
    const auto opened = openCacheFile (file, "pspc", "ReadPitchSpectrum", 2, version, newerVersion);
    if (opened == nullptr || (version != 1 && version != 2))
        return false;

    auto& stream = *opened;

    // Three floats and one int32, 4 bytes each, in the order the writer put them. They wait here
    // until the spectrum has been read.
    char header[16] {};
    if (!readExactly (stream, header, sizeof (header)))
        return pitch_cache_detail::logDataError();

    Block2d<float> read;
    if (version == 1 ? !pitch_cache_detail::readFloatBlock (stream, read) : !readSpectrumBytes (stream, read))
        return false;

    spectrum = std::move (read);
    std::memcpy (&headerValue1, header, 4);
    std::memcpy (&headerValue2, header + 4, 4);
    std::memcpy (&headerValue3, header + 8, 4);
    std::memcpy (&headerValue4, header + 12, 4);
    return true;
}
