/*
 * Turns the text of a playlist file into `Contents` and back. Both readers end in the text parser,
 * which cuts the text into lines, demands the header on the first one and sorts the rest into "#"
 * values and song rows. Writing builds the whole text first and then replaces the file with it.
 * Both directions pass rows through the same song test and separator rule, which keeps what is
 * written readable.
 */
#include "library/PlaylistFile.h"

#include "analysis/sections/files/FileReplacement.h"
#include "document/RegularFile.h"
#include "document/SafeXml.h"

namespace detail
{
// Trimming matches what `parse` does to a value, so the text written is what comes back.
juce::String playlistValue (const juce::String& value)
{
    // A line break inside a value would start a new line of the file.
    return value.replaceCharacters ("\r\n", "  ").trim();
}

// Takes "\r\n", "\r" and "\n" each as one break. A break at the end yields a last empty line:
// "a\r\n" gives "a" and "", and an empty text gives one empty line.
juce::StringArray splitPlaylistLines (const juce::String& text)
{
    juce::StringArray lines;
    auto start = text.getCharPointer();
    auto p = start;
    for (;;)
    {
        const auto c = *p;
        if (c == 0 || c == '\r' || c == '\n')
        {
            lines.add (juce::String (start, p));
            if (c == 0)
                break;
            ++p;
            if (c == '\r' && *p == '\n')
                ++p;
            start = p;
            continue;
        }
        ++p;
    }
    return lines;
}
} // namespace detail

bool PlaylistFile::isSongPath (const juce::String& path)
{
    // More than five characters rules out a bare ".song", which has exactly five; a blank after
    // the extension also fails the test.
    return path.endsWithIgnoreCase (".song") && path.trim().length() > 5;
}

juce::String PlaylistFile::normaliseSeparators (const juce::String& path)
{
    return path.replaceCharacter ('\\', '/');
}

std::optional<PlaylistFile::Contents> PlaylistFile::parse (const juce::String& text)
{
    const auto lines = detail::splitPlaylistLines (text);
    // A header with no line break after it is a single line and is refused; with one, the empty
    // second line is enough to pass.
    if (lines.size() <= 1 || !lines[0].startsWith (header))
        return std::nullopt;

    Contents contents;
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto trimmed = lines[i].trim();
        if (trimmed.isEmpty())
            continue;

        if (trimmed.startsWithChar ('#'))
        {
            // The first "=" splits, so "# Name=A=B" gives the name "A=B".
            const auto equals = trimmed.indexOfChar ('=');
            if (equals < 0)
                continue;

            const auto key = trimmed.substring (1, equals).trim().toLowerCase();
            const auto value = trimmed.substring (equals + 1).trim();
            if (key == "name")
                contents.name = value;
            else if (key == "description")
                contents.description = value;
            else if (key == "duration")
                contents.duration = value;
            else if (key == "isbundled")
                contents.isBundled = value.getLargeIntValue() != 0;
            continue;
        }

        // Other files than songs are not playlist rows.
        if (isSongPath (lines[i]))
            contents.rows.add (normaliseSeparators (lines[i]));
    }
    return contents;
}

std::optional<PlaylistFile::Contents> PlaylistFile::parse (const void* data, size_t size)
{
    return parse (SafeXml::textFromBytes (data, size));
}

std::optional<PlaylistFile::Contents> PlaylistFile::read (const juce::File& file)
{
    if (!isRegularFile (file) || file.getSize() > maxFileBytes)
        return std::nullopt;

    juce::MemoryBlock bytes;
    // Checked again on the bytes read, as the file may have grown since its size was asked.
    if (!file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() > maxFileBytes)
        return std::nullopt;
    return parse (bytes.getData(), bytes.getSize());
}

juce::String PlaylistFile::format (const Contents& contents)
{
    juce::String text;
    text << header << juce::String (1.0, 2) << "\r\n";
    text << "# Name=" << detail::playlistValue (contents.name) << "\r\n";
    text << "# Description=" << detail::playlistValue (contents.description) << "\r\n";
    text << "# Duration=" << detail::playlistValue (contents.duration) << "\r\n";
    if (contents.isBundled)
        text << "# IsBundled=1 \r\n";

    for (const auto& row : contents.rows)
    {
        // Break characters become blanks before the test, so one row cannot spill over into two
        // lines.
        const auto line = normaliseSeparators (row).replaceCharacters ("\r\n", "  ");
        if (!isSongPath (line))
            continue;
        // A row that reads as a "#" line would be lost; "./" keeps it a row naming the same file.
        text << (line.trimStart().startsWithChar ('#') ? "./" + line.trimStart() : line) << "\r\n";
    }
    return text;
}

bool PlaylistFile::write (const juce::File& file, const Contents& contents)
{
    if (file.isDirectory())
        return false;

    // Written whole or not at all: a full disk must never leave a cut playlist in place of the old one.
    const auto text = format (contents);
    // Nor is a playlist written that would be too long to be read back.
    if ((juce::int64) text.getNumBytesAsUTF8() > maxFileBytes)
        return false;
    return replaceFileWithBytes (file, text.toRawUTF8(), text.getNumBytesAsUTF8(), juce::TemporaryFile::useHiddenFile);
}
