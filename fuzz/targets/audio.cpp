// The audio file readers through the program's loader: the reader the loader picks for the file's
// extension (WAV, AIFF, FLAC, Ogg, MP3 with the fast reader first, M4A), its checks of the header,
// and a short read. The first byte of the input picks the extension.
#include "FuzzInput.h"
#include "audio/AudioFileLoader.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const char* const extensions[] = { ".wav", ".aiff", ".flac", ".ogg", ".mp3", ".m4a" };
    if (size < 1)
        return 0;

    const auto* extension = extensions[data[0] % std::size (extensions)];
    const auto file = lyrevale::fuzz::asFile (data + 1, size - 1, extension);
    auto reader = AudioFileLoader::createReaderFor (file, 44100.0);
    if (reader == nullptr || AudioFileLoader::checkReaderCanBeLoaded (*reader, 44100.0).failed())
        return 0;

    const auto samples = (int) juce::jmin ((juce::int64) 4096, reader->lengthInSamples);
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, juce::jmax (1, samples));
    reader->read (&buffer, 0, samples, 0, true, true);
    return 0;
}
