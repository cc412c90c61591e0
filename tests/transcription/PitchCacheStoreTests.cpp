/*
 * Checks how the notes and spectrum of a group are kept in a song's "pitch" folder, as in
 * Bass.notes and Bass.pitches. writePitchCache writes what is not yet marked saved and sets the
 * flags, and readPitchNoteResults puts a group into a map; the tests run the two against each
 * other and then look at files and flags. A NewerFormatNotice is shared by the reads of one load,
 * so that it warns once. Damaged, newer or linked files are put into temporary folders by hand.
 */
#include "transcription/NoteEventsCacheFile.h"
#include "transcription/PitchCacheStore.h"

#include "support/LogCapture.h"
#include "support/RecordFileBytes.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

using namespace lyrevale::test;

namespace
{
// The notes are added out of start order and the activation holds values below 0 and above 1, so
// that reading the files back shows the sorting and the clamping.
std::shared_ptr<AAudioToPitch::OutputResults> resultsWithNotes (bool isDrum)
{
    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    results->isDrum = isDrum;
    results->notes = std::make_shared<NoteEventList>();
    results->notes->addEvent (64, 0.5f, 2.0f, 3.0f);
    results->notes->addEvent (60, 0.25f, 1.0f, 1.5f);
    results->notes->refreshSnapshot();
    results->hiddenNotes = std::make_shared<NoteEventList>();
    auto note = std::make_shared<Block2d<float>> (2, 3);
    note->data.assign ({ 0.0f, 0.5f, 1.0f, 1.7f, -0.2f, 0.25f });
    results->activations["note"] = note;
    return results;
}

// Lists files and folders at any depth. They are sorted because a directory iterator promises no
// order and two listings are compared.
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

// The fields add up to 30 bytes, the size of the file written for an empty group, so a refusal is
// not owed to a short file.
std::string newerNoteFile()
{
    ExpectedBytes bytes;
    bytes.text ("anot").u16 (4).u8 (0).u8 (':').u8 ('9').i64 (0).u8 ('9').i64 (0).f32 (0.1f);
    return bytes.str();
}
} // namespace

TEST (PitchCacheStore, GroupsAreWrittenAndReadBackWithTheirSavedFlags)
{
    TemporaryFolder song;
    for (const bool isDrum : { false, true })
    {
        SCOPED_TRACE (isDrum ? "drum hits" : "notes");
        const juce::String name = isDrum ? "Drums" : "Bass";
        auto written = resultsWithNotes (isDrum);
        // Writing sets the flags in the object passed in, which is how a later save knows there is
        // nothing to do.
        ASSERT_TRUE (writePitchCache (song.getFile(), name, *written));
        EXPECT_TRUE (written->notesSaved);
        EXPECT_EQ (written->pitchDataSaved, !isDrum) << "drum hits keep no spectrum";
        EXPECT_EQ ((song / ("pitch/" + name + ".pitches")).existsAsFile(), !isDrum);

        PitchResultsMap map;
        // The callback would run for a file of a newer format; here it fails the test.
        NewerFormatNotice notice ([] { FAIL() << "no newer file here"; });
        ASSERT_TRUE (readPitchNoteResults (song.getFile(), name, map, notice));
        const auto& read = map.at (name);
        EXPECT_TRUE (read->notesSaved && read->pitchDataSaved && read->isDrum == isDrum);
        ASSERT_EQ (read->notes->events.size(), 2u);
        EXPECT_EQ (read->notes->events[0]->pitch, 60) << "in start order";
        EXPECT_EQ (read->hiddenNotes->events.size(), 0u);
        if (!isDrum)
        {
            const auto& note = *read->activations.at ("note");
            ASSERT_EQ (note.data.size(), 6u);
            // Values come back in steps of 1/255: 0.5 * 255 = 127.5 is cut to 127, while 1.7 and
            // -0.2 end up as 1 and 0.
            EXPECT_FLOAT_EQ (note.data[1], 127.0f / 255.0f);
            EXPECT_FLOAT_EQ (note.data[3], 1.0f);
            EXPECT_FLOAT_EQ (note.data[4], 0.0f);
        }
    }

    // Saved results are not written again; an empty group's note file is 30 bytes.
    auto saved = resultsWithNotes (false);
    // With both flags set the call succeeds without creating a file.
    saved->notesSaved = saved->pitchDataSaved = true;
    ASSERT_TRUE (writePitchCache (song.getFile(), "Keys", *saved));
    EXPECT_FALSE ((song / "pitch/Keys.notes").exists());
    AAudioToPitch::OutputResults empty;
    ASSERT_TRUE (writePitchCache (song.getFile(), "Keys", empty));
    EXPECT_EQ ((song / "pitch/Keys.notes").getSize(), 30);
}

TEST (PitchCacheStore, NotesAreKeptWhenTheSpectrumBesideThemIsMissingOrDamaged)
{
    // Each case changes the spectrum file after a good write and leaves the notes file alone.
    const std::pair<const char*, std::function<void (const juce::File&)>> cases[] = {
        { "missing", [] (const juce::File& f) { f.deleteFile(); } },
        { "cut short", [] (const juce::File& f) { f.replaceWithText ("pspc"); } },
        { "not a spectrum", [] (const juce::File& f) { f.replaceWithText ("not a spectrum at all"); } },
        { "an old file of another element type",
          [] (const juce::File& f)
          {
              // The three floats and the 12 are seconds per frame, lowest and highest frequency
              // and bins per octave; six 4-byte floats follow as the data.
              ExpectedBytes bytes;
              bytes.text ("pspc").u16 (1).f32 (0.024f).f32 (27.5f).f32 (4434.922f).i32 (12);
              bytes.u8 ('1').i32 (2).i32 (3).i32 (3);
              for (int i = 0; i < 6; ++i)
                  bytes.f32 (0.5f);
              const auto text = bytes.str();
              f.replaceWithData (text.data(), text.size());
          } },
    };
    for (const auto& [what, damage] : cases)
    {
        SCOPED_TRACE (what);
        TemporaryFolder song;
        auto written = resultsWithNotes (false);
        ASSERT_TRUE (writePitchCache (song.getFile(), "Keys", *written));
        damage (song / "pitch/Keys.pitches");

        PitchResultsMap map;
        NewerFormatNotice notice ([] { FAIL() << "no newer file here"; });
        // The read succeeds with the notes alone, and pitchDataSaved stays false because no
        // spectrum came with them.
        ASSERT_TRUE (readPitchNoteResults (song.getFile(), "Keys", map, notice));
        const auto& read = map.at ("Keys");
        ASSERT_EQ (read->notes->events.size(), 2u) << "the notes the user may have edited";
        EXPECT_TRUE (read->notesSaved);
        EXPECT_FALSE (read->pitchDataSaved);
        EXPECT_EQ (read->activations.count ("note"), 0u);

        // Saving again leaves the notes file as it is and writes no spectrum it does not have.
        const auto notesBefore = (song / "pitch/Keys.notes").loadFileAsString();
        // True although pitchDataSaved is false: having no activation to write is no failure.
        EXPECT_TRUE (writePitchCache (song.getFile(), "Keys", *read));
        EXPECT_EQ ((song / "pitch/Keys.notes").loadFileAsString(), notesBefore);
    }
}

TEST (PitchCacheStore, GroupNamesThatLeaveThePitchFolderAreRefused)
{
    // The song sits two folders deep so that names climbing out of it land inside the sandbox.
    TemporaryFolder sandbox;
    const auto song = sandbox.makeFolder ("a/b/song");
    song.getChildFile ("pitch").createDirectory();
    auto valid = resultsWithNotes (false);
    // Readable bait files lie where climbing names lead: "../x" to a/b/song/x, "../../x" and
    // "x/../../../x" to a/b/x. A reader that followed such a name would find valid notes and fail
    // the test.
    for (const auto* target : { "a/b/x", "a/x", "x", "a/b/song/x" })
    {
        WriteAllNoteEventsToFile (sandbox / (juce::String (target) + ".notes"), *valid);
        (sandbox / (juce::String (target) + ".pitches")).replaceWithText ("");
    }
    const auto before = filesBelow (sandbox.getFile());

    // Refused are names with a slash or backslash, absolute paths, the empty name, "." and "..";
    // two dots inside a longer name pass further down.
    for (const auto* name : { "../../x", "..", ".", "", "../x", "a/b", "a\\b", "/tmp/x", "x/../../../x" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (pitchCacheFile (song, name, ".notes").has_value());
        auto results = resultsWithNotes (false);
        EXPECT_FALSE (writePitchCache (song, name, *results));
        EXPECT_FALSE (results->notesSaved || results->pitchDataSaved);
        PitchResultsMap map;
        NewerFormatNotice notice ({});
        EXPECT_FALSE (readPitchNoteResults (song, name, map, notice));
        EXPECT_TRUE (map.empty());
    }
    EXPECT_EQ (filesBelow (sandbox.getFile()), before) << "nothing written anywhere";
    EXPECT_TRUE (pitchCacheFile (song, "Bass..Lead", ".notes").has_value()) << "dots inside a name are fine";

    // A leading '~' is part of the group's name, not a home folder.
    const auto tilde = pitchCacheFile (song, "~Keys", ".notes");
    ASSERT_TRUE (tilde.has_value());
    EXPECT_EQ (tilde->getFullPathName(), song.getFullPathName() + "/pitch/~Keys.notes");
}

TEST (PitchCacheStore, LinksOutOfTheSongFolderAreNotFollowed)
{
    TemporaryFolder sandbox;
    const auto outside = sandbox.makeFolder ("outside");
    auto valid = resultsWithNotes (false);
    ASSERT_TRUE (writePitchCache (outside.getParentDirectory(), "Bass", *valid)); // sandbox/pitch/Bass.*

    // A song whose "pitch" folder is a link to another folder, and one whose group file is a link.
    const auto linkedFolderSong = sandbox.makeFolder ("song1");
    // Here the folder itself is the link. In the second song "pitch" is a real folder and the two
    // group files are links, so both steps of the path are covered.
    ASSERT_EQ (symlink ((sandbox / "pitch").getFullPathName().toRawUTF8(),
                        (linkedFolderSong.getChildFile ("pitch")).getFullPathName().toRawUTF8()),
               0);
    const auto linkedFileSong = sandbox.makeFolder ("song2");
    linkedFileSong.getChildFile ("pitch").createDirectory();
    for (const auto* extension : { ".notes", ".pitches" })
        ASSERT_EQ (
            symlink (
                (sandbox / (juce::String ("pitch/Bass") + extension)).getFullPathName().toRawUTF8(),
                linkedFileSong.getChildFile (juce::String ("pitch/Bass") + extension).getFullPathName().toRawUTF8()),
            0);

    const auto before = (sandbox / "pitch/Bass.notes").loadFileAsString();
    for (const auto& song : { linkedFolderSong, linkedFileSong })
    {
        SCOPED_TRACE (song.getFileName());
        PitchResultsMap map;
        NewerFormatNotice notice ({});
        EXPECT_FALSE (readPitchNoteResults (song, "Bass", map, notice));
        // Results without notes would replace the linked file by an empty one, which the
        // comparison after the loop would show.
        AAudioToPitch::OutputResults empty;
        EXPECT_FALSE (writePitchCache (song, "Bass", empty));
    }
    EXPECT_EQ ((sandbox / "pitch/Bass.notes").loadFileAsString(), before);
}

TEST (PitchCacheStore, NewerFilesAreRefusedWithOneWarningPerLoad)
{
    TemporaryFolder song;
    auto valid = resultsWithNotes (false);
    // Keys gets valid notes beside a newer spectrum. Unlike a damaged spectrum, that refuses the
    // whole group.
    ASSERT_TRUE (writePitchCache (song.getFile(), "Keys", *valid));
    writeFileBytes (song / "pitch/Bass.notes", newerNoteFile());
    writeFileBytes (song / "pitch/Lead.notes", newerNoteFile());
    ExpectedBytes newerPitches;
    newerPitches.text ("pspc").u16 (3);
    writeFileBytes (song / "pitch/Keys.pitches", newerPitches.str());

    int warnings = 0;
    NewerFormatNotice notice ([&] { ++warnings; });
    LogCapture log;
    PitchResultsMap map;
    for (const auto* name : { "Bass", "Lead", "Keys" })
        EXPECT_FALSE (readPitchNoteResults (song.getFile(), name, map, notice)) << name;
    EXPECT_TRUE (map.empty());
    EXPECT_EQ (warnings, 1);
    // Names are looked up in any case: "Bass" was read and "bass" is found.
    EXPECT_TRUE (notice.isUnreadable ("bass") && notice.isUnreadable ("LEAD") && notice.isUnreadable ("Keys"));
    EXPECT_TRUE (log.getLines().contains ("Unsupported newer note/pitch format: " +
                                          (song / "pitch/Keys.pitches").getFullPathName()));

    // Forgetting one name lifts its mark; clear() also lets the warning come again, hence the
    // count of 2 below.
    notice.forget ("Bass");
    EXPECT_FALSE (notice.isUnreadable ("Bass"));
    notice.clear(); // the next load warns again
    EXPECT_FALSE (readPitchNoteResults (song.getFile(), "Bass", map, notice));
    EXPECT_EQ (warnings, 2);
}

TEST (PitchCacheStore, AFailedWriteLeavesTheFlagsForTheNextSave)
{
    TemporaryFolder song;
    (song / "pitch").replaceWithText ("a file where the folder belongs");
    // A plain file named "pitch" keeps the folder from being created, so neither cache file can be
    // written.
    auto results = resultsWithNotes (false);
    LogCapture log;
    EXPECT_FALSE (writePitchCache (song.getFile(), "Bass", *results));
    EXPECT_FALSE (results->notesSaved || results->pitchDataSaved);
    EXPECT_TRUE (
        log.getLines().joinIntoString ("\n").contains ("Error WriteAllNoteEventsToFile failed to write file: "));
}

TEST (PitchCacheStore, OldResultsAreMovedAsideNeverDeleted)
{
    TemporaryFolder song;
    EXPECT_TRUE (movePitchFolderAside (song.getFile())) << "nothing to move";
    // The second round finds "pitch.old" taken and goes to "pitch.old-2" instead of replacing it.
    for (const auto* expected : { "pitch.old", "pitch.old-2" })
    {
        // New results each round, since those written before carry set flags and would not be
        // written again.
        auto results = resultsWithNotes (false);
        ASSERT_TRUE (writePitchCache (song.getFile(), "Bass", *results));
        const auto before = (song / "pitch/Bass.notes").loadFileAsString();
        juce::File moved;
        ASSERT_TRUE (movePitchFolderAside (song.getFile(), &moved));
        EXPECT_EQ (moved, song / expected);
        EXPECT_FALSE ((song / "pitch").exists());
        EXPECT_EQ ((song / (juce::String (expected) + "/Bass.notes")).loadFileAsString(), before);
    }
}
