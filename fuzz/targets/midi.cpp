// MIDI file import into a note list, with and without drum detection.
#include "FuzzInput.h"
#include "audio/LoadNoteEventListFromMidiFile.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = lyrevale::fuzz::asFile (data, size, ".mid");
    loadNoteEventListFromMidiFile (file, false);
    loadNoteEventListFromMidiFile (file, true);
    return 0;
}
