// The quick read of a ".song" file (names and audio paths, for lists) and the full load from a file.
#include "FuzzInput.h"
#include "document/SongFile.h"
#include "document/SongFolderRules.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const SongFolderRules rules ({});
    const auto file = lyrevale::fuzz::asFile (data, size, ".song");
    SongFile::readInfo (file, rules);

    juce::ValueTree song;
    SongFile::load (file, song);
    return 0;
}
