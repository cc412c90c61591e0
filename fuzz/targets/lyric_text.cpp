// Lyric files: the bytes decoded as the import dialog and the ".lrc" opening decode them, then read
// as LRC, spread as plain text, and the LRC written again and read back.
#include "FuzzInput.h"
#include "document/Identifiers.h"
#include "library/LrcText.h"
#include "library/LyricTextDecoding.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = LyricTextDecoding::decode (data, size);
    const auto parsed = LrcText::parseLrc (text, 215.5);

    // Every line of a text that was read (not refused) gets a start and an end; writing the starts
    // and reading them again keeps them.
    juce::String written;
    for (const auto& line : parsed.lyric)
    {
        if (!parsed.failed && (!line.hasProperty (IDs::startTime) || !line.hasProperty (IDs::endTime)))
            __builtin_trap();
        written << LrcText::formatTimeTag ((double) (float) line.getProperty (IDs::startTime)) << " x\n";
    }
    const auto again = LrcText::parseLrc (written, 215.5);
    if (!parsed.failed && again.lyric.getNumChildren() < parsed.lyric.getNumChildren())
        __builtin_trap();

    LrcText::spreadPlainText (text, size % 2 == 0 ? 0.0 : 1.0e6);
    return 0;
}
