// The analysis feature files: the tagged records ("pspc" spectra and chroma, "bchr", "noet", a bare
// block body), the delimited tables and number lists beside them, and chord ".lab" files.
#include "FuzzInput.h"
#include "analysis/sections/files/AnalysisTextFiles.h"
#include "analysis/sections/files/ChordLabFiles.h"
#include "analysis/sections/files/TaggedFeatureFiles.h"
#include "transcription/NoteEventList.h"

#include <sstream>
#include <stdexcept>

namespace
{
/** Runs one reader; the exceptions that the readers document for a wrong element type or a field
    without a number are their answers, anything else escapes to the fuzzer. */
template <typename Read>
void tryRead (Read&& read)
{
    try
    {
        read();
    }
    catch (const std::runtime_error&)
    {
    }
    catch (const std::invalid_argument&)
    {
    }
    catch (const std::out_of_range&)
    {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lyrevale::fuzz::silenceLogs();
    const auto path = lyrevale::fuzz::asFile (data, size, ".dat").getFullPathName().toStdString();

    tryRead ([&] {
        Block2d<float> spectrum;
        float framePeriod = 0, lowest = 0, third = 0;
        int32_t resolution = 0;
        ReadPitchSpectrum (path, spectrum, framePeriod, lowest, third, resolution);
    });
    tryRead ([&] {
        Block2d<float> chroma;
        float framePeriod = 0;
        ReadChroma (path, chroma, framePeriod);
    });
    tryRead ([&] {
        Block2d<float> chroma;
        std::vector<double> rowTimes;
        ReadBeatSyncChroma (path, chroma, rowTimes);
    });
    tryRead ([&] {
        NoteEventList list;
        ReadNoteEvents (path, list);
    });
    tryRead ([&] {
        std::istringstream in (std::string (reinterpret_cast<const char*> (data), size));
        Block2d<float> block;
        readBlockBody (in, block);
    });
    for (const auto delimiter : { ',', '\t' })
        for (const auto skipFirstLine : { false, true })
            tryRead ([&] {
                Block2d<double> matrix;
                readDelimitedMatrix (path, matrix, delimiter, skipFirstLine);
            });
    readNumberList (path);
    for (const auto merge : { false, true })
    {
        std::vector<LabEntry> entries;
        ReadLabFile (path, merge, entries);
    }
    return 0;
}
