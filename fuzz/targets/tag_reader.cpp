// The tag reader: text tags, audio properties, the cover picture by file type and the synchronised
// lyrics, as a playlist or the open song reads them, then the record's images and colours from the cover.
// The input's first line names the extension ("mp3", "flac", "m4a", ...); the rest is the file.
#include "FuzzInput.h"
#include "document/MusicTrackInfo.h"
#include "document/TrackTagReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>

namespace
{
constexpr size_t longestExtension = 8;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lyrevale::fuzz::silenceLogs();

    const auto* newline = static_cast<const uint8_t*> (std::memchr (data, '\n', std::min (size, longestExtension + 1)));
    if (newline == nullptr || newline == data)
        return 0;

    const auto nameLength = (size_t) (newline - data);
    if (!std::all_of (data, newline, [] (uint8_t c) { return std::isalnum (c) != 0; }))
        return 0;

    const auto extension = "." + juce::String (reinterpret_cast<const char*> (data), nameLength);
    const auto file = lyrevale::fuzz::asFile (newline + 1, size - nameLength - 1, extension);

    MusicTrackInfo info (file.getFullPathName());
    try
    {
        readTagMetadata (file.getFullPathName().toStdString(), info.tags, true, true);
    }
    catch (const std::exception&)
    {
        // The playlist reader catches what the tag library throws and records it; only a crash is a finding.
        return 0;
    }
    info.deriveArtwork (100);
    return 0;
}
