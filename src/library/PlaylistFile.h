#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The text of a ".lvpl" playlist file: UTF-8 without a byte-order mark, "\r\n" after every line.

        # Lyrevale Playlist v1.00
        # Name=<name>
        # Description=<description>
        # Duration=<duration text>
        # IsBundled=1          (only for a bundle; written with a blank after the 1)
        <one song path per line, relative to the base folder, "/" between folders>

    Reading is lenient: "#key=value" lines may come in any order and case, unknown keys and lines
    without "=" are skipped, blank lines are skipped, "\" in a row reads as "/". Writing is exact, so a
    file this class wrote reads back and writes again byte for byte. Keeps no state; any thread.
*/
struct PlaylistFile
{
    /** What one file holds. */
    struct Contents
    {
        juce::String name;
        juce::String description;
        juce::String duration; ///< a display text such as "3 mins 20 secs", not a number
        bool isBundled = false;
        juce::StringArray rows; ///< the lines that are not "#" lines, as read ("\" turned into "/")

        bool operator== (const Contents& other) const
        {
            return name == other.name && description == other.description && duration == other.duration &&
                   isBundled == other.isBundled && rows == other.rows;
        }
    };

    /** The first line's fixed start; the version follows it. */
    static constexpr const char* header = "# Lyrevale Playlist v";

    /** Files above this size are not read (a playlist of many thousand rows stays far below it). */
    static constexpr juce::int64 maxFileBytes = 4 * 1024 * 1024;

    /** Reads the text of a file (UTF-8, UTF-16 with a byte-order mark); empty when the header line
        (compared case-sensitively) is missing or there are fewer than two lines.
    */
    static std::optional<Contents> parse (const juce::String& text);

    /** The same from the file's bytes. */
    static std::optional<Contents> parse (const void* data, size_t size);

    /** Reads a file: nothing for a path that is not a regular file (a folder, a pipe, a device), a
        file larger than maxFileBytes or one that does not parse.
    */
    static std::optional<Contents> read (const juce::File& file);

    /** The file's text with "\r\n" line ends. Line breaks inside the name, description or duration
        would end their line early, so they are written as blanks.
    */
    static juce::String format (const Contents& contents);

    /** Writes the text through a hidden temporary file beside the target that then replaces it; false
        (the old file as it was) when that fails.
    */
    static bool write (const juce::File& file, const Contents& contents);

    /** True for a row path that names a ".song" file (the extension in any case). */
    static bool isSongPath (const juce::String& path);

    /** A row path with "\" turned into "/". */
    static juce::String normaliseSeparators (const juce::String& path);
};
