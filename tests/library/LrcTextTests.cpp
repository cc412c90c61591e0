/*
 * Checks how LRC text is split into timed lines and tags, how time tags are read and written, how
 * plain text is spread over a song, and how lyric files are turned from bytes into text. Results
 * that are lyric trees go through expectLines, which compares start, text and end of each line.
 * Files are covered at two levels: readFile may refuse a file and then returns no value, while
 * decode works on bytes in memory and picks the encoding from them. The tests share no state, and
 * those that need files write them to a temporary folder of their own.
 */
#include "document/Identifiers.h"
#include "document/Utf8Text.h"
#include "library/LrcText.h"
#include "library/LyricTextDecoding.h"
#include "support/PipeFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Each expected tuple is start time, text and end time, in seconds.
void expectLines (const juce::ValueTree& lyric, const std::vector<std::tuple<float, juce::String, float>>& expected)
{
    // Protects the indexing below when the counts differ. It leaves only this helper, so the
    // calling test goes on with its next statement.
    ASSERT_EQ (lyric.getNumChildren(), (int) expected.size());
    for (int i = 0; i < lyric.getNumChildren(); ++i)
    {
        const auto line = lyric.getChild (i);
        SCOPED_TRACE ("line " + std::to_string (i));
        EXPECT_FLOAT_EQ ((float) line.getProperty (IDs::startTime), std::get<0> (expected[(size_t) i]));
        EXPECT_EQ (line.getProperty (IDs::markerText).toString(), std::get<1> (expected[(size_t) i]));
        EXPECT_FLOAT_EQ ((float) line.getProperty (IDs::endTime), std::get<2> (expected[(size_t) i]));
    }
}
} // namespace

TEST (LrcText, TakesLinesApartByTheirFirstBracketGroup)
{
    struct Case
    {
        const char* line;
        const char* error;
        const char* bracket;
        const char* text;
    };

    // A blank line gives neither an error nor any parts. Brackets are matched in pairs, so
    // "[a[b]c]rest" closes at the second ']'. Only the first group is taken off: in the Chorus
    // line the second time tag stays part of the text.
    const Case cases[] = {
        { "", "", "", "" },
        { "   ", "", "", "" },
        { "no bracket", "Expecting line to start with '['", "", "" },
        { "[]text", "Empty brackets", "", "" },
        { "[00:01.00", "Missing ']'", "", "" },
        { "  [00:01.00]   Hello  ", "", "00:01.00", "Hello" },
        { "[00:10.00][00:30.00]Chorus", "", "00:10.00", "[00:30.00]Chorus" },
        { "[a[b]c]rest", "", "a[b]c", "rest" },
        { "[ar:Some One]", "", "ar:Some One", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        const auto parts = LrcText::parseLine (c.line);
        EXPECT_EQ (parts.error, c.error);
        EXPECT_EQ (parts.bracket, c.bracket);
        EXPECT_EQ (parts.text, c.text);
    }
}

TEST (LrcText, ReadsTimeTagsWithAnyNumberOfFractionDigits)
{
    // -1 means the tag is not a time: it has no colon, a second colon, or letters for minutes. The
    // fraction is read as a decimal, so .5 is half a second and .05 a twentieth. A minus sign
    // applies to the minutes alone, which makes "-01:02.00" -60 + 2 = -58. In "05:3x.7" the
    // seconds stop at the x, giving 300 + 3 + 0.7.
    const std::pair<const char*, double> cases[] = {
        { "01:02.34", 62.34 },  { "01:02.5", 62.5 },     { "01:02.345", 62.345 }, { "01:02.05", 62.05 },
        { "00:12", 12.0 },      { "1:05", 65.0 },        { "+00:01.00", 1.0 },    { "00:00.00", 0.0 },
        { "100:00.00", 6000.0 }, { "00:12:34", -1.0 },   { "ar:Artist", -1.0 },   { "", -1.0 },
        { "-01:02.00", -58.0 },  { "0012", -1.0 },       { "05:3x.7", 303.7 },
    };

    for (const auto& [tag, seconds] : cases)
    {
        SCOPED_TRACE (tag);
        EXPECT_FLOAT_EQ ((float) LrcText::parseTimeTag (tag), (float) seconds);
    }
}

TEST (LrcText, WritesTimeTagsInWholeHundredthsWithoutA100thHundredth)
{
    // Rounding to hundredths comes before the split into minutes and seconds: 59.996 becomes 6000
    // hundredths and carries into the next minute, while 59.994 becomes 5999 and stays. Negative
    // times are written as zero, and minutes run past 99 instead of turning into hours.
    const std::pair<double, const char*> cases[] = {
        { 75.5, "[01:15.50]" },   { 605.0, "[10:05.00]" }, { 59.996, "[01:00.00]" }, { 59.994, "[00:59.99]" },
        { 0.0, "[00:00.00]" },    { -3.0, "[00:00.00]" },  { 6000.0, "[100:00.00]" },
    };

    for (const auto& [seconds, tag] : cases)
    {
        SCOPED_TRACE (tag);
        EXPECT_EQ (LrcText::formatTimeTag (seconds), tag);
    }

    // Every written tag reads back to the time it was written for, to the hundredth.
    for (auto hundredths = 0; hundredths < 20000; hundredths += 7)
    {
        const auto seconds = hundredths / 100.0;
        const auto tag = LrcText::formatTimeTag (seconds);
        // parseTimeTag takes the tag without its brackets, so they are cut off first. The
        // tolerance is just over half a hundredth: rounding passes, but a tag that is a whole
        // hundredth off fails.
        EXPECT_NEAR (LrcText::parseTimeTag (tag.substring (1, tag.length() - 1)), seconds, 0.006) << tag;
    }
}

TEST (LrcText, ReadsAnLrcTextIntoTimedLinesWithGapsAndTags)
{
    // The text mixes the three line endings \n, \r\n and a lone \r. The unknown key xx and the
    // bracket without a colon are passed over without making the text fail.
    const auto parsed = LrcText::parseLrc ("[ti:Song]\n[00:05.00]One\r\n[00:10.00]\r[00:20.50]Two\n[AR: x]\n [al:y]"
                                           "\n[length:03:20]\n[xx:ignored]\n[nocolon]\n[00:12]Three",
                                           100.0);
    EXPECT_FALSE (parsed.failed);
    // A line ends where the next one in the file starts and the last ends at the given song length
    // of 100. Since lines are not sorted, "Two" starts at 20.5 and ends at 12. The first "..."
    // fills the time before the first tag, and the second comes from the time tag without text.
    expectLines (parsed.lyric, { { 0.0f, "...", 5.0f },
                                 { 5.0f, "One", 10.0f },
                                 { 10.0f, "...", 20.5f },
                                 { 20.5f, "Two", 12.0f },
                                 { 12.0f, "Three", 100.0f } });

    // Keys in any case; a blank after the colon belongs to the value; a blank before the key is
    // trimmed away with the line, as the line itself is trimmed.
    const std::vector<std::pair<juce::String, juce::String>> tags { { "ti", "Song" }, { "ar", " x" }, { "al", "y" },
                                                                    { "length", "03:20" } };
    EXPECT_EQ (parsed.tags, tags);
}

TEST (LrcText, StartsWithoutAGapAtZeroAndKeepsFileOrder)
{
    // No "..." is put in front because the first line already starts at 0. "Late" keeps its place
    // and ends at 10, before its own start, so code that uses these lines cannot rely on end being
    // after start.
    const auto parsed = LrcText::parseLrc ("[00:00.00]First\n[00:30.00]Late\n[00:10.00]Early", 40.0);
    expectLines (parsed.lyric,
                 { { 0.0f, "First", 30.0f }, { 30.0f, "Late", 10.0f }, { 10.0f, "Early", 40.0f } });
}

TEST (LrcText, ReadsLinesTimedWordByWordAsTheirWords)
{
    // The times inside the lines are removed and not kept; each line is timed by its leading
    // bracket alone. Blanks left around a removed tag shrink to one, and a line holding nothing
    // but such a tag becomes a gap. Angle brackets without a valid time, such as <than> or <00:x>,
    // stay in the text.
    const auto parsed = LrcText::parseLrc ("[00:01.00]<00:01.00>Hold <00:01.50>on <00:02.25>tight<00:03.00>\n"
                                           "[00:04.00] <00:04.00> Spaced <00:04.50> out <00:05.00>\n"
                                           "[00:06.00]<00:06.00>\n"
                                           "[00:08.00]Less <than> three <3 <00:x>",
                                           20.0);
    EXPECT_FALSE (parsed.failed);
    expectLines (parsed.lyric, { { 0.0f, "...", 1.0f },
                                 { 1.0f, "Hold on tight", 4.0f },
                                 { 4.0f, "Spaced out", 6.0f },
                                 { 6.0f, "...", 8.0f },
                                 { 8.0f, "Less <than> three <3 <00:x>", 20.0f } });
}

TEST (LrcText, FailsOnTheFourthBadLineButSkipsThree)
{
    const auto threeBad = LrcText::parseLrc ("bad\nbad\n[]\n[00:01.00]Line", 10.0);
    EXPECT_FALSE (threeBad.failed);
    EXPECT_EQ (threeBad.errors.size(), 3);
    // The opening gap from 0 to 1 and the one good line.
    EXPECT_EQ (threeBad.lyric.getNumChildren(), 2);

    const auto fourBad = LrcText::parseLrc ("[ti:T]\nbad\nbad\nbad\nbad\n[00:01.00]Line", 10.0);
    EXPECT_TRUE (fourBad.failed);
    EXPECT_EQ (fourBad.errors.size(), 4);
    // The tag read before the failure is still in the result, so a caller has to look at failed
    // before it applies any tags.
    EXPECT_EQ (fourBad.tags.size(), 1u);
}

TEST (LrcText, SpreadsPlainTextOverTheSong)
{
    // Blank lines are dropped, which leaves three. Five seconds are kept free at each end, so the
    // lines share 70 - 10 = 60 seconds and get 20 each.
    expectLines (LrcText::spreadPlainText ("a\n\n  \nb\r\nc", 70.0),
                 { { 0.0f, "...", 5.0f }, { 5.0f, "a", 25.0f }, { 25.0f, "b", 45.0f }, { 45.0f, "c", 65.0f },
                   { 65.0f, "...", 70.0f } });

    // A first gap line starts the spread at 0; a last one leaves no closing gap.
    expectLines (LrcText::spreadPlainText ("...\nx\n...", 40.0),
                 { { 0.0f, "...", 10.0f }, { 10.0f, "x", 20.0f }, { 20.0f, "...", 40.0f } });

    // No usable song length: three minutes.
    for (const auto length : { 0.0, 1.0 })
        EXPECT_FLOAT_EQ ((float) LrcText::spreadPlainText ("only", length).getChild (1).getProperty (IDs::endTime),
                         175.0f);

    // A song too short for five seconds either side keeps its lines in order within it.
    expectLines (LrcText::spreadPlainText ("a\nb", 8.0),
                 { { 0.0f, "...", 2.0f }, { 2.0f, "a", 4.0f }, { 4.0f, "b", 6.0f }, { 6.0f, "...", 8.0f } });

    // With no line to place there are no gap lines either; the tree stays empty.
    EXPECT_EQ (LrcText::spreadPlainText (" \n\n", 50.0).getNumChildren(), 0);
}

TEST (LrcText, ALyricFileThatIsAPipeIsRefusedWithoutWaitingForAWriter)
{
    // The LRC file beside a song's audio is read when the song opens: a pipe of that name must not
    // hold the program.
    lyrevale::test::TemporaryFolder folder;
    const auto pipe = folder / "song.lrc";
    ASSERT_TRUE (lyrevale::test::makePipe (pipe));

    // Opening a named pipe for reading normally blocks until something opens it for writing. The
    // read therefore goes through a helper, as a plain call that waited would hang the whole test
    // run.
    auto read =
        lyrevale::test::readWithoutWaitingOn (pipe, [&pipe] { return LyricTextDecoding::readFile (pipe).has_value(); });
    EXPECT_FALSE (read);
    // An ordinary file in the same folder is still read, so the refusal above is not simply a
    // readFile that gives nothing for any path.
    EXPECT_EQ (LyricTextDecoding::readFile (folder.write ("a.lrc", "[00:01.00]hi")), juce::String ("[00:01.00]hi"));
}

TEST (LrcText, ALyricFileFarLargerThanAnyLyricsIsNotRead)
{
    lyrevale::test::TemporaryFolder folder;
    // Makes a file of exactly the given size that is plain text from start to end, so that size
    // alone can be the reason for refusing it.
    const auto padded = [&folder] (const char* name, juce::int64 size)
    {
        std::string text ((size_t) size, ' ');
        text.replace (0, 2, "la");
        const auto file = folder / name;
        file.replaceWithData (text.data(), text.size());
        return file;
    };

    EXPECT_FALSE (LyricTextDecoding::readFile (padded ("huge.txt", LyricTextDecoding::maxFileBytes + 1)).has_value());
    const auto atLimit = LyricTextDecoding::readFile (padded ("long.txt", LyricTextDecoding::maxFileBytes));
    ASSERT_TRUE (atLimit.has_value());
    // Each character is one byte here, so the length in characters equals the file size. It also
    // shows that the blanks at the end are not trimmed.
    EXPECT_EQ (atLimit->length(), LyricTextDecoding::maxFileBytes);
}

TEST (LrcText, ALyricFileThatIsNoTextIsNotRead)
{
    lyrevale::test::TemporaryFolder folder;
    // The values are ints because a byte such as 0x89 in a list of char would be a narrowing
    // conversion where char is signed.
    const auto withBytes = [&folder] (const char* name, std::initializer_list<int> values)
    {
        std::vector<char> bytes;
        for (const auto value : values)
            bytes.push_back ((char) value);
        const auto file = folder / name;
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    };

    struct Case
    {
        juce::File file;
        std::optional<juce::String> text;
    };
    // Zero bytes alone do not decide: the two refused files that have content hold some, but so
    // does wide.txt, which opens with a UTF-16 byte order mark and is decoded. Line endings come
    // through unchanged as \r\n.
    const Case cases[] = {
        { withBytes ("picture.txt", { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R' }),
          std::nullopt },
        { withBytes ("sound.lrc", { 'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E' }), std::nullopt },
        { withBytes ("wide.txt", { 0xff, 0xfe, 'l', 0, 'a', 0, '\r', 0, '\n', 0 }), juce::String ("la\r\n") },
        { withBytes ("windows.txt", { 0xef, 0xbb, 0xbf, 'l', 'a', '\r', '\n', '\r', '\n' }),
          juce::String ("la\r\n\r\n") },
        { withBytes ("empty.txt", {}), std::nullopt }, // nothing to show: reported as unreadable too
    };
    for (const auto& c : cases)
        EXPECT_EQ (LyricTextDecoding::readFile (c.file), c.text) << c.file.getFileName();
}

TEST (LrcText, DecodesLyricFilesByTheirBytes)
{
    const auto decode = [] (std::initializer_list<int> bytes)
    {
        std::vector<juce::uint8> data;
        for (auto b : bytes)
            data.push_back ((juce::uint8) b);
        return LyricTextDecoding::decode (data.data(), data.size());
    };

    // 0xe9 at the end is no valid UTF-8, so the bytes are read one by one. The UTF-8 form of the
    // same word further down gives the same string.
    EXPECT_EQ (decode ({ 'C', 'a', 'f', 0xe9 }), juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")));
    // Text saved on Windows in its own code page: apostrophes, quotes, dashes and the ellipsis are
    // the characters they stand for there, not control characters; its five unused bytes stay as
    // they are.
    EXPECT_EQ (decode ({ 'D', 'o', 'n', 0x92, 't', ' ', 0x93, 'g', 'o', 0x94, ' ', 0x96, ' ', 0x85, 0x80, 0x9f }),
               juce::String (juce::CharPointer_UTF8 ("Don\xe2\x80\x99t \xe2\x80\x9cgo\xe2\x80\x9d \xe2\x80\x93 "
                                                     "\xe2\x80\xa6\xe2\x82\xac\xc5\xb8")));
    EXPECT_EQ (decode ({ 0x81, 0x8d, 0x8f, 0x90, 0x9d, 'x' }),
               juce::String (juce::CharPointer_UTF8 ("\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9dx")));
    EXPECT_EQ (decode ({ 'C', 'a', 'f', 0xc3, 0xa9 }), juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")));
    // In this and the next two checks the byte order mark selects the encoding and is not part of
    // the text.
    EXPECT_EQ (decode ({ 0xef, 0xbb, 0xbf, 'h', 'i' }), "hi");
    EXPECT_EQ (decode ({ 0xff, 0xfe, 'h', 0, 'i', 0 }), "hi");
    EXPECT_EQ (decode ({ 0xfe, 0xff, 0, 'h', 0, 'i' }), "hi");
    EXPECT_EQ (decode ({}), "");

    // Overlong forms, surrogates and code points above U+10FFFF are no UTF-8: byte by byte.
    EXPECT_EQ (decode ({ 0xc0, 0xaf }).length(), 2);
    // The lengths tell the two ways of reading apart: one character per byte means that the
    // sequence was not accepted as UTF-8.
    EXPECT_EQ (decode ({ 0xed, 0xa0, 0x80 }).length(), 3);
    EXPECT_EQ (decode ({ 0xf4, 0x90, 0x80, 0x80 }).length(), 4);
    // A sequence cut off by the end of the data is not accepted either and gives two characters,
    // whereas the complete four-byte sequence below it counts as one.
    EXPECT_EQ (decode ({ 0xe2, 0x82 }).length(), 2);
    EXPECT_EQ (decode ({ 0xf0, 0x9f, 0x8e, 0xb5 }).length(), 1);
}

TEST (LrcText, DecodesCharactersBeyondTheBasicPlaneOfUtf16LyricFiles)
{
    // "a", U+1F600 (the surrogates D83D DE00) and "b", in either byte order; halves without their
    // partner are no characters.
    const auto utf16 = [] (bool bigEndian, std::initializer_list<int> units)
    {
        // The byte order mark goes in front of the units, since decode has nothing else to tell it
        // the byte order.
        std::vector<juce::uint8> data { (juce::uint8) (bigEndian ? 0xfe : 0xff),
                                        (juce::uint8) (bigEndian ? 0xff : 0xfe) };
        for (const auto unit : units)
        {
            const auto high = (juce::uint8) (unit >> 8), low = (juce::uint8) (unit & 0xff);
            data.push_back (bigEndian ? high : low);
            data.push_back (bigEndian ? low : high);
        }
        return LyricTextDecoding::decode (data.data(), data.size());
    };
    const auto expected = [] (std::u32string_view text)
    {
        // A string_view need not end in a zero, but the JUCE pointer reads up to one, so the text
        // is copied into a terminated string first.
        std::u32string terminated (text);
        return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (terminated.c_str())));
    };

    struct Case
    {
        std::initializer_list<int> units;
        std::u32string_view text;
    };
    // A half without its partner becomes U+FFFD and does not swallow what follows: after the lone
    // 0xd83d the b is still there, and in the last case the second 0xd83d still pairs with 0xde00.
    const Case cases[] = {
        { { 'a', 0xd83d, 0xde00, 'b' }, U"a\U0001F600b" },
        { { 'a', 0xd83d, 'b' }, U"a\uFFFDb" },
        { { 'a', 0xde00, 'b' }, U"a\uFFFDb" },
        { { 'a', 0xd83d }, U"a\uFFFD" },
        { { 0xd83d, 0xd83d, 0xde00 }, U"\uFFFD\U0001F600" },
    };

    for (const auto bigEndian : { false, true })
        for (const auto& c : cases)
        {
            const auto text = utf16 (bigEndian, c.units);
            SCOPED_TRACE (std::string (bigEndian ? "big" : "little") + " endian, " + std::to_string (c.units.size()) +
                          " units");
            EXPECT_EQ (text, expected (c.text));
            // Length counts characters, not UTF-16 units: the first case has four units but three
            // characters.
            EXPECT_EQ (text.length(), (int) c.text.size());
            // A lone surrogate copied through unchanged would make the UTF-8 form of the string
            // invalid.
            EXPECT_TRUE (Utf8Text::isWellFormed (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8())));
        }
}
