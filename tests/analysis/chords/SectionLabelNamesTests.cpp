/*
 * Sequences of group ids are turned into section names or plain letters, and timed segments are
 * written out as lines of text. The naming tests compare whole sequences, so a change to one rule
 * shows in the context of its neighbours. The file test works on the same path several times in a
 * row, each write depending on what the one before it left there.
 */
#include "analysis/chords/SectionLabelNames.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace section_names_tests
{
std::string joined (const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& n : names)
        text += (text.empty() ? "" : " ") + n;
    return text;
}

// Binary mode keeps line endings as they are on disk, so the comparisons see the exact bytes.
std::string contentsOf (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace section_names_tests

TEST (SectionLabelNames, NamesForGroupSequences)
{
    using section_names_tests::joined;

    struct Case
    {
        // False gives letters in order of first appearance, whatever the ids are.
        bool useNames;
        std::vector<int> ids;
        std::string names;
    };
    // In the first row 5 and 7 occur once at the ends and become Intro and Outro; 1 and 2 repeat
    // and become Verse and Chorus in order of appearance, and the lone 3 between them becomes
    // Break. Further repeated groups take letters, and -1 counts as an id like the others.
    const Case cases[] = {
        { true, { 5, 1, 2, 1, 2, 3, 2, 7 }, "Intro Verse Chorus Verse Chorus Break Chorus Outro" },
        { true, { 5, 1, 1, 5 }, "Verse Chorus Chorus Verse" },
        { true, { 4, 4, 4 }, "Verse Verse Verse" },
        { true, { 1, 2, 1, 2 }, "Verse Chorus Verse Chorus" },
        { true, { 1, 2, 3, 1, 2, 3 }, "Verse Chorus A Verse Chorus A" },
        { true, { 9, 1, 1, 8, 1, 1, 7 }, "Intro Verse Verse A Verse Verse Outro" },
        { true, { 3 }, "Intro" },
        { true, { -1, 0, 0, -1, 6, 6, 2 }, "Verse Chorus Chorus Verse A A Outro" },
        { true,
          { 1, 2, 2, 3, 4, 2, 2, 5, 6 },
          "Intro Verse Verse A B Verse Verse C Outro" }, // one frequent group: no Chorus, no Break
        { true, {}, "" },
        { false, { 3, 3, 1 }, "A A B" },
        { false, { 5, 1, 2, 1 }, "A B C B" },
    };
    // On a mismatch the letter form of the same ids is printed, which shows the grouping behind
    // the names.
    for (const auto& c : cases)
        EXPECT_EQ (joined (sectionLabelName (c.useNames, c.ids)), c.names) << joined (sectionLabelName (false, c.ids));
}

TEST (SectionLabelNames, LettersGoOnPastTwentySix)
{
    std::vector<int> ids;
    for (int i = 0; i < 26 * 28 + 3; ++i)
        ids.push_back (i);

    // All 731 ids differ, so each takes a new label: index i gives i / 26 times "A" and then the
    // letter for i % 26. Index 51 is one "A" and "Z", index 52 is two and "A", and index 730 is 28
    // and "C".
    const auto names = sectionLabelName (false, ids);
    ASSERT_EQ (names.size(), ids.size());
    EXPECT_EQ (names[0], "A");
    EXPECT_EQ (names[25], "Z");
    EXPECT_EQ (names[26], "AA");
    EXPECT_EQ (names[51], "AZ");
    EXPECT_EQ (names[52], "AAA");
    std::string twentyEightAsAndC (28, 'A');
    twentyEightAsAndC.push_back ('C');
    EXPECT_EQ (names[26 * 28 + 2], twentyEightAsAndC);

    // With names on, the single sections in the middle still take letters after "Intro".
    std::vector<int> many { 100, 200, 200 };
    for (int i = 0; i < 30; ++i)
        many.push_back (i);
    // Only 200 repeats, so there is a Verse but no Chorus. Id 0 sits at index 3 and takes "A",
    // which puts "Z" at 3 + 25 = 28; the final id 29 is Outro instead of a letter.
    const auto named = sectionLabelName (true, many);
    EXPECT_EQ (named[0], "Intro");
    EXPECT_EQ (named[1], "Verse");
    EXPECT_EQ (named[3], "A");
    EXPECT_EQ (named[28], "Z");
    EXPECT_EQ (named[29], "AA");
    EXPECT_EQ (named.back(), "Outro");
}

TEST (SectionLabelNames, WritesSegmentListFiles)
{
    namespace fs = std::filesystem;
    // This object only picks an unused name. The folders below it come from the writes, hence the
    // explicit removal at the end.
    const juce::TemporaryFile folder;
    const auto base = fs::path (folder.getFile().getFullPathName().toStdString());
    const auto file = base / "deep" / "er" / "song.sections";

    // Neither "deep" nor "er" exists yet, so the writer has to make both. An empty label still
    // leaves the space after the end time.
    writeSegmentListFile (file.string(), { { 0.0f, 12.5f, "A" }, { 12.5f, 30.25f, "Verse" }, { 30.25f, 31.0f, "" } });
    EXPECT_EQ (section_names_tests::contentsOf (file),
               "0.00000 12.50000 A\n12.50000 30.25000 Verse\n30.25000 31.00000 \n");

    // Rewriting replaces the old text whole and leaves no temporary file behind.
    writeSegmentListFile (file.string(), { { 1.0f, 2.0f, "B" } });
    EXPECT_EQ (section_names_tests::contentsOf (file), "1.00000 2.00000 B\n");
    writeSegmentListFile (file.string(), {});
    EXPECT_EQ (section_names_tests::contentsOf (file), "");
    EXPECT_EQ (std::distance (fs::directory_iterator (file.parent_path()), fs::directory_iterator()), 1);

    // A folder that cannot be made is the file system's error; a file that cannot be written is skipped.
    std::ofstream (base / "plain") << "x";
    EXPECT_THROW (writeSegmentListFile ((base / "plain" / "sub" / "x.sections").string(), { { 0, 1, "A" } }),
                  fs::filesystem_error);
    // A folder already occupies the target name, so the write cannot replace it; the call returns
    // quietly and the folder stays.
    fs::create_directories (base / "taken.sections");
    EXPECT_NO_THROW (writeSegmentListFile ((base / "taken.sections").string(), { { 0, 1, "A" } }));
    EXPECT_TRUE (fs::is_directory (base / "taken.sections"));

    fs::remove_all (base);
}
