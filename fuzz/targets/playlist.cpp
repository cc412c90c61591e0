// A playlist file (".lvpl"): the lenient read, and the exact write of what was read, which must read
// back to the same contents and write again to the same bytes.
#include "FuzzInput.h"
#include "library/PlaylistFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lyrevale::fuzz::silenceLogs();

    const auto parsed = PlaylistFile::parse (data, size);
    if (!parsed.has_value())
        return 0;

    for (const auto& row : parsed->rows)
        if (!PlaylistFile::isSongPath (row) || row.containsChar ('\\') || row.containsAnyOf ("\r\n"))
            std::abort();

    const auto text = PlaylistFile::format (*parsed);
    const auto again = PlaylistFile::parse (text);
    if (!again.has_value())
        std::abort();

    if (PlaylistFile::format (*again) != text)
        std::abort();
    return 0;
}
