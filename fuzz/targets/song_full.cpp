// The full read of a ".song" file: parse, migration, normalisation and the XML of the result.
#include "FuzzInput.h"
#include "document/SongFile.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::ValueTree song;
    if (SongFile::parse (lyrevale::fuzz::asText (data, size), song).wasOk())
    {
        juce::Random random (1);
        SongFile::normalise (song, nullptr, 0.5f, random);
        SongFile::createXml (song);
    }
    return 0;
}
