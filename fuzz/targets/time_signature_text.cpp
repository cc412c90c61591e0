// A time-signature text as a song file stores it or as the time-signature editor receives it (typed
// or taken from a label of the scheme): the numerator and denominator read from it, and the text
// the time-signature model keeps for it, and the time signature a MIDI export writes for it.
#include "FuzzInput.h"
#include "models/TimeSignatureDataModel.h"
#include "transcription/NoteGroupMidiExport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = lyrevale::fuzz::asText (data, size);
    const auto parts = TimeSignatureDataModel::readTimeSignatureText (text);

    // Without a "/" the beat unit is a quarter note.
    if (parts.has_value() && !text.containsChar ('/') && parts->second != 4)
        std::abort();

    // The kept text reads back as itself, inside the ranges the model allows.
    const auto kept = TimeSignatureDataModel::canonicalTimeSignatureText (text);
    const auto reread = TimeSignatureDataModel::readTimeSignatureText (kept);

    if (!reread.has_value() || reread->first < 1 || reread->first > 16 ||
        TimeSignatureDataModel::canonicalTimeSignatureText (kept) != kept)
        std::abort();

    // The MIDI export writes any text as a time signature a MIDI file can hold.
    const auto [numerator, denominator] = parseTimeSignatureText (text);
    if (numerator < 1 || numerator > 255 || denominator < 1 || denominator > 64 || (denominator & (denominator - 1)) != 0)
        std::abort();

    return 0;
}
