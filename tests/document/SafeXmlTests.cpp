#include "document/SafeXml.h"
#include "document/RegularFile.h"
#include "document/SongFile.h"
#include "settings/SettingsFileReader.h"
#include "support/PipeFiles.h"
#include "support/TemporaryFolder.h"
#include "support/TestEnvironment.h"

#include <chrono>
#include <cstring>
#include <future>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String nested (int levels, const juce::String& inner = {})
{
    juce::String text;
    for (int i = 0; i < levels; ++i)
        text << "<e" << i << ">";
    text << inner;
    for (int i = levels; --i >= 0;)
        text << "</e" << i << ">";
    return text;
}
} // namespace

TEST (SafeXml, ScreensDeclarationsAndNestingTheWayTheParserReadsThem)
{
    const auto limit = SafeXml::maxNestingDepth;
    struct Case
    {
        const char* name;
        juce::String text;
        bool acceptable;
    };
    const Case cases[] = {
        { "plain document", "<?xml version=\"1.0\"?>\n<A x=\"1\"><B/><C>text</C></A>", true },
        { "nesting at the limit", nested (limit), true },
        { "self-closing leaves at the limit", nested (limit - 1, "<leaf/><leaf/>"), true },
        { "one level beyond", nested (limit + 1), false },
        { "document type", "<!DOCTYPE A><A/>", false },
        { "entity", "<A><!ENTITY a \"x\"></A>", false },
        { "lower-case declaration", "<!doctype A><A/>", false },
        { "declaration-like text in a comment", "<!-- <!DOCTYPE A> --><A/>", true },
        { "markup in CDATA", "<A><![CDATA[<!DOCTYPE <b><c><d>]]></A>", true },
        { "'>' and '/>' inside quoted values", "<A v=\"a>b\" w='/>'><B/></A>", true },
        { "quoted '>' cannot hide nesting", nested (limit, "<x v=\"'>\"><y></y></x>"), false },
        // The parser ends an element at any closing tag, whatever its name: so does the count.
        { "mismatched closing tags", "<a></b><a></b>" + nested (limit - 1), true },
        { "XML declaration first", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<A/>", true },
        { "other processing instruction", "<?pi <a><b><c> ?><A/>", false },
        { "XML declaration inside markup", "<A b<?xml version=\"1.0\"?>=\"1\"/>", false },
        { "unterminated comment", "<A><!-- <B><C>", true },
        // Each reference in a value costs the parser a copy of the value: many in one long value are
        // refused, as many in short values or a long value without them are not.
        { "references in one long value", "<A v=\"" + juce::String::repeatedString ("&lt;", 40000) + "\"/>", false },
        { "a long value of references left open", "<A v='" + juce::String::repeatedString ("&#10;", 40000), false },
        { "as many references in short values",
          "<R>" + juce::String::repeatedString ("<A v=\"&lt;\"/>", 40000) + "</R>", true },
        { "a long value without references", "<A v=\"" + juce::String::repeatedString ("x", 1000000) + "\"/>", true },
        { "empty", "", true },
        // Character references the parser would read past or turn into something that is no
        // character; the ones the program writes are kept.
        { "character references", "<A v='&#10;&#x9;'>&#233;&#xE9;&#X1F3B8;&#1114111;</A>", true },
        { "a hexadecimal reference open at the end", "<A>x&#X3", false },
        { "an empty one", "<A v='&#x", false },
        { "one ended by a space", "<A>&#x3 </A>", false },
        { "letters taken for digits", "<A>&#0ert;</A>", false },
        { "no digits", "<A>&#;</A>", false },
        { "zero", "<A>&#0;</A>", false },
        { "a surrogate", "<A>&#xD800;</A>", false },
        { "beyond U+10FFFF", "<A>&#x110000;</A>", false },
        { "too many digits", "<A>&#000000000065;</A>", false },
        { "the five entity references", "<A v='&amp;&lt;&gt;&quot;&apos;'>&amp;</A>", true },
        { "a bare ampersand", "<n>&<S>&#X8;", false },
        { "an entity of another name", "<A>&nbsp;</A>", false },
        { "a reference left open after a comment inside the declaration", "<?xml <!--?><S>&#X", false },
        { "a bare ampersand in a comment", "<A><!-- a & b --></A>", false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (SafeXml::isAcceptable (c.text), c.acceptable) << c.name;
        if (!c.acceptable)
        {
            EXPECT_EQ (SafeXml::parse (c.text), nullptr) << c.name;
        }
    }
}

// Bytes placed at the very end of a readable page, before one that may not be read: a look beyond
// them ends the process in any build, not only under a sanitizer.
class BytesBeforeAGuardPage
{
public:
    explicit BytesBeforeAGuardPage (std::string_view bytes)
    {
        pageSize = (size_t)::sysconf (_SC_PAGESIZE);
        pages = ::mmap (nullptr, pageSize * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
            throw std::runtime_error ("mmap failed");
        ::mprotect (static_cast<char*> (pages) + pageSize, pageSize, PROT_NONE);
        start = static_cast<char*> (pages) + pageSize - bytes.size();
        std::memcpy (start, bytes.data(), bytes.size());
    }
    ~BytesBeforeAGuardPage() { ::munmap (pages, pageSize * 2); }

    const char* data() const noexcept { return start; }

private:
    size_t pageSize = 0;
    void* pages = nullptr;
    char* start = nullptr;
};

TEST (SafeXml, TextFromBytesReadsNoByteBeyondItsInput)
{
    struct Case
    {
        const char* name;
        std::string_view bytes;
        juce::String text;
    };
    const Case cases[] = {
        { "a UTF-8 byte-order mark alone", "\xef\xbb\xbf", {} },
        { "a byte-order mark and one character", "\xef\xbb\xbf" "A", "A" },
        { "a UTF-16 byte-order mark alone", "\xff\xfe", {} },
        { "one byte", "x", "x" },
        { "UTF-8 text", "<A>\xc3\xa9</A>", juce::String::fromUTF8 ("<A>\xc3\xa9</A>") },
        // Found by fuzzing: the framework keeps an overlong sequence as UTF-8 and then miscounts the
        // string's bytes (a heap overflow in substring); text that is not UTF-8 is a character a byte.
        { "an overlong sequence", "\xe0\x8a\x8a(", juce::String::charToString (0xe0) + juce::String::charToString (0x8a)
                                                        + juce::String::charToString (0x8a) + "(" },
        { "a surrogate", "\xed\xa0\x80", juce::String::charToString (0xed) + juce::String::charToString (0xa0)
                                               + juce::String::charToString (0x80) },
        // A character outside the basic plane is a pair of UTF-16 units and one character; a half
        // without its partner is none, and shows as the replacement character.
        { "UTF-16 with an emoji", std::string_view ("\xff\xfe" "A\0" "\x3d\xd8\x00\xde", 8),
          juce::String ("A") + juce::String::charToString (0x1f600) },
        { "big-endian UTF-16 with an emoji", std::string_view ("\xfe\xff" "\0A" "\xd8\x3d\xde\x00", 8),
          juce::String ("A") + juce::String::charToString (0x1f600) },
        { "UTF-16 with half a pair", std::string_view ("\xff\xfe" "\x3d\xd8" "B\0", 6),
          juce::String::charToString (0xfffd) + "B" },
    };
    for (const auto& c : cases)
    {
        const BytesBeforeAGuardPage guarded (c.bytes);
        EXPECT_EQ (SafeXml::textFromBytes (guarded.data(), c.bytes.size()), c.text) << c.name;
    }

    // The file the fuzzer found: nothing but a byte-order mark is an empty text, not a crash.
    lyrevale::test::TemporaryFolder folder;
    const auto file = folder / "bom.xml";
    ASSERT_TRUE (file.replaceWithData ("\xef\xbb\xbf", 3));
    const auto text = SafeXml::loadAcceptableText (file);
    ASSERT_TRUE (text.has_value());
    EXPECT_TRUE (text->isEmpty());
    EXPECT_EQ (SafeXml::parseFile (file), nullptr);
}

TEST (SafeXml, FilesBeyondTheirCapAreNotRead)
{
    lyrevale::test::TemporaryFolder folder;
    const auto file = folder.write ("a.xml", "<A>" + juce::String::repeatedString ("x", 1000) + "</A>");
    const auto size = file.getSize();

    EXPECT_NE (SafeXml::parseFile (file, size), nullptr);
    EXPECT_EQ (SafeXml::parseFile (file, size - 1), nullptr);
    EXPECT_FALSE (SafeXml::loadAcceptableText (file, size - 1).has_value());
    EXPECT_EQ (SafeXml::parseFile (folder / "missing.xml"), nullptr);
    EXPECT_EQ (SafeXml::parseFile (folder.write ("doctype.xml", "<!DOCTYPE A><A/>")), nullptr);
}

TEST (SafeXml, APipeNamedLikeASongIsRefusedWithoutWaitingForAWriter)
{
    lyrevale::test::TemporaryFolder folder;
    const auto pipe = folder / "song.song";
    ASSERT_TRUE (lyrevale::test::makePipe (pipe));

    auto read =
        lyrevale::test::readWithoutWaitingOn (pipe, [&pipe] { return SafeXml::loadAcceptableText (pipe).has_value(); });
    EXPECT_FALSE (read);

    EXPECT_FALSE (isRegularFile (pipe));
    EXPECT_FALSE (isRegularFile (folder.getFile()));
    EXPECT_TRUE (isRegularFile (folder.write ("a.song", "<A/>")));
}

TEST (SafeXml, RefusesFilesThatAreNotWellFormedUtf8OrHoldRawControlCharacters)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool acceptable;
    };
    const Case cases[] = {
        { "two-byte letter", "<A v=\"\xc3\xa9\"/>", true },
        { "four-byte symbol", "<A>\xf0\x9d\x84\x9e</A>", true },
        { "byte that never starts a character", "<A v=\"\xff\xff\"/>", false },
        { "lead byte without its continuation", "<A v=\"\xd0\"/>", false },
        { "stray continuation byte", "<A>\x80</A>", false },
        { "overlong slash", "<A>\xc0\xaf</A>", false },
        { "surrogate half", "<A>\xed\xa0\x80</A>", false },
        { "beyond the last code point", "<A>\xf4\x90\x80\x80</A>", false },
        { "sequence cut by the end", "<A/>\xe2\x82", false },
        { "tab, line feed and carriage return", "<A>\t\n\r</A>", true },
        { "raw control character", "<A>\x10</A>", false },
        { "raw escape character", "<A v=\"\x1b\"/>", false },
    };
    for (const auto& c : cases)
    {
        lyrevale::test::TemporaryFolder folder;
        const auto file = folder.getFile().getChildFile ("case.xml");
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        EXPECT_EQ (SafeXml::loadAcceptableText (file).has_value(), c.acceptable) << c.name;
    }

    // Text that is already decoded is held to the same characters.
    EXPECT_FALSE (SafeXml::isAcceptable ("<A>" + juce::String::charToString (0x1b) + "</A>"));
}

// Inputs the fuzzer found on which the framework's parser never returned: each is refused at once.
TEST (SafeXml, MalformedInputsThatOnceHungTheParserAreRefused)
{
    const auto folder = lyrevale::test::getFixtureDir().getChildFile ("fuzz-regressions");

    for (const auto* name : { "song-malformed-utf8.song", "song-quick-malformed-utf8.song" })
    {
        const auto file = folder.getChildFile (name);
        ASSERT_TRUE (file.existsAsFile()) << name;

        juce::ValueTree song;
        EXPECT_FALSE (SongFile::parse (file.loadFileAsString(), song).wasOk()) << name;
        EXPECT_FALSE (SafeXml::loadAcceptableText (file).has_value()) << name;
    }

    EXPECT_FALSE (SettingsFileReader::isReadable (folder.getChildFile ("settings-malformed-utf8.xml")));
}
