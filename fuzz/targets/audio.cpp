// The audio file readers through the program's loader: the format registered for the file's extension
// (an ".mp3" offered to the fast reader first, ".mogg" read as Ogg), the loader's checks of what the
// header claims, then reads at the start and at the end of the audio, as a load and a seek do.
// The input's first line names the extension ("wav", "flac", "mogg", ...); the rest is the file.
#include "FuzzInput.h"
#include "audio/AudioFileLoader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
constexpr size_t longestExtension = 8;
constexpr int framesPerRead = 4096;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lyrevale::fuzz::silenceLogs();

    const auto* newline = static_cast<const uint8_t*> (std::memchr (data, '\n', std::min (size, longestExtension + 1)));
    if (newline == nullptr || newline == data)
        return 0;

    const auto nameLength = (size_t) (newline - data);
    if (!std::all_of (data, newline, [] (uint8_t c) { return std::isalnum (c) != 0; }))
        return 0;

    const auto extension = "." + juce::String (reinterpret_cast<const char*> (data), nameLength);
    const auto file = lyrevale::fuzz::asFile (newline + 1, size - nameLength - 1, extension);

    auto reader = AudioFileLoader::createReaderFor (file, AudioFileLoader::workingSampleRate);
    if (reader == nullptr
        || AudioFileLoader::checkReaderCanBeLoaded (*reader, AudioFileLoader::workingSampleRate).failed())
        return 0;

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, framesPerRead);
    for (juce::int64 start = 0; start < std::min (reader->lengthInSamples, (juce::int64) framesPerRead * 4);
         start += framesPerRead)
        reader->read (&buffer, 0, framesPerRead, start, true, true);

    if (reader->lengthInSamples > framesPerRead * 4)
        reader->read (&buffer, 0, framesPerRead, reader->lengthInSamples - framesPerRead, true, true);
    return 0;
}
