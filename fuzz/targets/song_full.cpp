// The full read of a ".song" file and its save: the file is loaded as the document loads it (screened
// parse, the rules edits keep, migration), normalised, written through the temporary file and atomic
// replace of a save, and read back. What the program saves it must be able to open again, with
// finite times, bars in order and chord labels within their length.
#include "FuzzInput.h"
#include "document/Identifiers.h"
#include "document/SongFile.h"

#include <cmath>
#include <cstdlib>

namespace
{
void checkKeptRules (const juce::ValueTree& tree)
{
    for (const auto& name : { IDs::startTime, IDs::endTime, IDs::time })
        if (tree.hasProperty (name) && !std::isfinite ((double) tree[name]))
            std::abort();
    if (tree.getParent().hasType (IDs::Chords) && tree[IDs::markerText].toString().length() > SongFile::maxLabelLength)
        std::abort();

    double previousBar = -INFINITY;
    for (const auto& child : tree)
    {
        if (tree.hasType (IDs::BeatTimings) && child.hasProperty (IDs::time))
        {
            if ((double) child[IDs::time] < previousBar)
                std::abort();
            previousBar = (double) child[IDs::time];
        }
        checkKeptRules (child);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = lyrevale::fuzz::asFile (data, size, ".song");
    juce::ValueTree song;
    if (SongFile::load (file, song).failed())
        return 0;

    checkKeptRules (song);
    juce::Random random (1);
    SongFile::normalise (song, nullptr, 0.5f, random);
    SongFile::stampVersion (song);

    const auto saved = file.getSiblingFile ("saved.song");
    if (SongFile::write (song, saved, SongFile::plainLineWrap).failed())
        std::abort();

    juce::ValueTree reread;
    if (SongFile::load (saved, reread).failed())
        std::abort();
    checkKeptRules (reread);
    if (reread.getNumChildren() != song.getNumChildren())
        std::abort();
    return 0;
}
