// A note group's caches: the ".pitches" spectrum (and its byte-coded part alone) and the ".notes" lists
// (whole file, the part after the header for every version, and one list alone).
#include "FuzzInput.h"
#include "transcription/NoteEventsCacheFile.h"
#include "transcription/PitchCacheStore.h"
#include "transcription/PitchSpectrumCacheFile.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lyrevale::fuzz::silenceLogs();

    {
        const auto file = lyrevale::fuzz::asFile (data, size, ".pitches");
        Block2d<float> spectrum;
        float value1 = 0, value2 = 0, value3 = 0;
        int32_t value4 = 0;
        bool newer = false;
        try
        {
            readPitchSpectrumCache (file, spectrum, value1, value2, value3, value4, &newer);
        }
        catch (const std::runtime_error&) // a version-1 block of another element type
        {
        }
        juce::MemoryInputStream stream (data, size, false);
        readSpectrumBytes (stream, spectrum);
    }

    {
        const auto file = lyrevale::fuzz::asFile (data, size, ".notes");
        AAudioToPitch::OutputResults results;
        bool newer = false;
        readNoteEventsFile (file, results, &newer);
        for (int version = 1; version <= 3; ++version)
        {
            juce::MemoryInputStream stream (data, size, false);
            ReadAllNoteEvents (stream, results, version);
        }
        juce::MemoryInputStream stream (data, size, false);
        NoteEventList list;
        readNoteEvents (stream, list);
    }

    {
        // A song folder whose group "input" has the bytes as both caches, read as a song load does.
        const auto songFolder = lyrevale::fuzz::asFile (data, size, ".notes").getParentDirectory();
        const auto pitchFolder = songFolder.getChildFile ("pitch");
        pitchFolder.createDirectory();
        pitchFolder.getChildFile ("input.notes").replaceWithData (data, size);
        pitchFolder.getChildFile ("input.pitches").replaceWithData (data, size);
        PitchResultsMap results;
        NewerFormatNotice notice ({});
        readPitchNoteResults (songFolder, "input", results, notice);
    }
    return 0;
}
