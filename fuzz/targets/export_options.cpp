// The remembered options of the song sheet's PDF and text exports, as the settings file holds them:
// whatever the text, reading gives options whose own text reads back as the same options.
#include "FuzzInput.h"
#include "songsheet/pdf/SongSheetToPdfOptions.h"
#include "songsheet/text/SongSheetToChordMarkOptions.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = lyrevale::fuzz::asText (data, size);

    const auto pdf = SongSheetToPdfOptions::fromText (text);
    if (!(SongSheetToPdfOptions::fromText (pdf.toText()) == pdf))
        std::abort();

    const auto chart = SongSheetToChordMarkOptions::fromText (text);
    if (!(SongSheetToChordMarkOptions::fromText (chart.toText()) == chart))
        std::abort();
    return 0;
}
