/*
 * Checks how beat times become text and how that text reaches a file picked by the user.
 * Formatting is tested directly on formatBeatTimes, while the file tests share a fixture that
 * queues chooser results and answers in a scripted dialog object, runs the export, then compares
 * both the file's contents and the dialogs that were shown. Replies have to be queued before the
 * export is called, because they are used while it runs. The last test starts from a beat grid
 * loaded into models instead of hand-written times.
 */
#include "document/AudioDataModel.h"
#include "support/BeatGridFixtures.h"
#include "support/ScopedCommaDecimalLocale.h"
#include "support/ScopedWorkingFolder.h"
#include "support/ScriptedUserDialogs.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "ui/workspace/BeatTimesExport.h"

#include <gtest/gtest.h>

namespace
{
using lyrevale::test::ScriptedUserDialogs;
using Kind = ScriptedUserDialogs::Kind;

// With numbers, a line is the time to three decimals, a tab and the number. Without them the time
// stands alone in six significant digits with no trailing zeros, so 12.3456789 gives 12.3457 and
// 123456.7 gives 123457.
TEST (BeatTimesExport, WritesTimesWithThreeDecimalsAndNumbersOrTimesAlone)
{
    struct Case
    {
        const char* name;
        std::vector<double> times;
        std::vector<int> numbers; // empty: times only
        std::string expected;
    };
    const Case cases[] {
        { "a downbeat", { 12.3456789 }, { 1 }, "12.346\t1\n" },
        { "a bar with beats outside the bars",
          { -0.25, 0.0, 0.5, 1.0, 1.5, 2.0 },
          { 0, 1, 2, 3, 4, 1 },
          "-0.250\t0\n0.000\t1\n0.500\t2\n1.000\t3\n1.500\t4\n2.000\t1\n" },
        { "rounding up into the next second", { 0.9996 }, { 3 }, "1.000\t3\n" },
        { "times only, shortest form", { 0.5, 2.0, 12.3456789, 123456.7 }, {}, "0.5\n2\n12.3457\n123457\n" },
        { "no beats", {}, {}, "" },
    };

    // An empty numbers list is turned into a null pointer, which is what selects the times-only
    // form. "no beats" therefore tests that form, not an empty list of numbers.
    for (const auto& c : cases)
        EXPECT_EQ (BeatTimesExport::formatBeatTimes (c.times, c.numbers.empty() ? nullptr : &c.numbers), c.expected)
            << c.name;

    // The user's locale never turns the decimal point into a comma.
    lyrevale::test::ScopedCommaDecimalLocale comma;
    // These checks run only where the comma locale could be activated; elsewhere this part passes
    // without testing anything.
    if (comma.isActive())
    {
        const std::vector<int> numbers { 1 };
        EXPECT_EQ (BeatTimesExport::formatBeatTimes ({ 12.3456789 }, &numbers), "12.346\t1\n");
        EXPECT_EQ (BeatTimesExport::formatBeatTimes ({ 0.5 }, nullptr), "0.5\n");
    }
}

struct BeatTimesExportFile : ::testing::Test
{
    // False covers a cancelled chooser, a declined question, a refusal and a failed write alike,
    // so the tests also look at the recorded dialogs to tell these apart.
    bool exportBeats (bool withNumbers = true)
    {
        return BeatTimesExport::exportBeatTimesFile ({}, times, withNumbers ? &beatNumbers : nullptr, dialogs);
    }

    lyrevale::test::TemporaryFolder folder;
    ScriptedUserDialogs dialogs;
    std::vector<double> times { 0.5, 1.0, 1.5 };
    std::vector<int> beatNumbers { 1, 2, 3 };
    // The numbered form of the times and beatNumbers above; the three have to change together.
    const juce::String expectedText { "0.500\t1\n1.000\t2\n1.500\t3\n" };
};

TEST_F (BeatTimesExportFile, AsksWithTheSaveChooserAndCompletesANameWithoutExtension)
{
    struct Case
    {
        const char* chosen;
        const char* written;
    };
    for (const auto& c :
         { Case { "song", "song.beats" }, Case { "song.txt", "song.txt" }, Case { "song.bars.txt", "song.bars.txt" } })
    {
        // Without the reset, the dialogs of earlier cases would still be in the record and the
        // count of one chooser below would fail from the second case on.
        dialogs.reset();
        dialogs.files.push_back (folder.getFile().getChildFile (c.chosen));

        EXPECT_TRUE (exportBeats()) << c.chosen;
        EXPECT_EQ (folder.getFile().getChildFile (c.written).loadFileAsString(), expectedText) << c.chosen;

        const auto choosers = dialogs.shownOfKind (Kind::saveChooser);
        // Asserted, not just expected, because the lines below index the first element.
        ASSERT_EQ (choosers.size(), 1u);
        EXPECT_EQ (choosers[0].title, "Save to beats file");
        EXPECT_EQ (choosers[0].message, "*.beats") << "the kind of file a bare name becomes";
        EXPECT_TRUE (choosers[0].warnAboutOverwriting);
        EXPECT_EQ (choosers[0].location, juce::File()); // the chooser's own default place
        // None of the written files exists before its case, so the export has nothing to ask
        // about.
        EXPECT_TRUE (dialogs.shownOfKind (Kind::question).empty()) << c.chosen;
    }
    // The bare name must not be left behind as a second file beside song.beats.
    EXPECT_FALSE (folder.getFile().getChildFile ("song").exists());

    // Times only: the same kind of file.
    dialogs.reset();
    dialogs.files.push_back (folder.getFile().getChildFile ("times"));
    EXPECT_TRUE (exportBeats (false));
    EXPECT_EQ (dialogs.shownOfKind (Kind::saveChooser)[0].message, "*.beats");
    EXPECT_EQ (folder.getFile().getChildFile ("times.beats").loadFileAsString(), "0.5\n1\n1.5\n");
}

// The chooser can warn only about the name picked in it, "song", while the file written is
// song.beats. The export therefore has to ask by itself before it replaces that one.
TEST_F (BeatTimesExportFile, AsksBeforeReplacingTheCompletedFile)
{
    const auto existing = folder.getFile().getChildFile ("song.beats");

    for (const auto overwrite : { false, true })
    {
        // Rewritten on each pass, so the result does not depend on what the pass before left in
        // the file.
        existing.replaceWithText ("kept");
        dialogs.reset();
        dialogs.files.push_back (folder.getFile().getChildFile ("song"));
        dialogs.answers.push_back (overwrite);

        // The answer is also the expected result: declining returns false and leaves "kept" in
        // place.
        EXPECT_EQ (exportBeats(), overwrite);
        EXPECT_EQ (existing.loadFileAsString(), overwrite ? expectedText : juce::String ("kept"));

        const auto questions = dialogs.shownOfKind (Kind::question);
        ASSERT_EQ (questions.size(), 1u);
        EXPECT_EQ (questions[0].title, "File already exists");
        EXPECT_EQ (questions[0].message, "There's already a file called: " + existing.getFullPathName() +
                                             "\n\nAre you sure you want to overwrite it?");
        EXPECT_EQ (questions[0].buttons, juce::StringArray ({ "Overwrite", "Cancel" }));
    }
}

TEST_F (BeatTimesExportFile, ACancelledChoiceWritesNothingAndAnUnwritablePlaceSaysSo)
{
    // Cancelled chooser: nothing written, nothing said.
    EXPECT_FALSE (exportBeats());
    // The one dialog is the chooser itself, which counts as cancelled when no file is queued.
    EXPECT_EQ (dialogs.shown.size(), 1u);

    // A folder that does not exist: nothing written, and the user is told.
    const auto unwritable = folder.getFile().getChildFile ("missing").getChildFile ("song.txt");
    dialogs.files.push_back (unwritable);
    EXPECT_FALSE (exportBeats());
    EXPECT_FALSE (unwritable.exists());
    // The export must not create the missing parent folder to make the write succeed.
    EXPECT_FALSE (unwritable.getParentDirectory().exists());

    // Two, because the record still holds the cancelled chooser from the first export.
    EXPECT_EQ (dialogs.shownOfKind (Kind::saveChooser).size(), 2u);
    const auto notices = dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Export Error");
    EXPECT_EQ (notices[0].message, "The beats could not be written to:\n" + unwritable.getFullPathName());
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// The song's own audio chosen in the chooser (which asked about replacing it): refused with a word,
// the audio kept.
TEST_F (BeatTimesExportFile, AnExportOntoTheOpenSongsAudioIsRefused)
{
    const auto songAudio = folder.write ("Song.flac", "the song's audio");
    lyrevale::test::TestAppContext context;
    AudioDataModel audio;
    audio.audioFilename = songAudio.getFullPathName();
    // The export call is the same as in the other tests; this store entry, holding the file's full
    // path, is what makes it the open song's audio.
    context.store.add (audio);

    dialogs.files.push_back (songAudio);
    EXPECT_FALSE (exportBeats());

    EXPECT_EQ (songAudio.loadFileAsString(), "the song's audio");
    const auto notices = dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Export Error");
    EXPECT_TRUE (notices[0].message.contains ("belongs to the open song")) << notices[0].message;
}

// A name that starts with '~' is a name, not a home folder: completed with ".beats", the file is
// written in the chosen folder instead of the program's working folder.
TEST_F (BeatTimesExportFile, ANameThatStartsWithATildeIsCompletedInTheChosenFolder)
{
    // A name wrongly resolved against the working folder would leave its file here, where the last
    // check looks for it.
    const lyrevale::test::ScopedWorkingFolder working (folder.makeFolder ("working"));
    const auto folderPath = folder.getFile().getFullPathName();

    // Joined as a full path because, outside Windows, getChildFile takes a name starting with '~'
    // for an absolute path and would drop the folder.
    dialogs.files.push_back (juce::File (folderPath + "/~Live"));
    EXPECT_TRUE (exportBeats());
    EXPECT_EQ (juce::File (folderPath + "/~Live.beats").loadFileAsString(), expectedText);
    EXPECT_EQ ((folder / "working").getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST (BeatTimesExportSong, ListsTheExactGridsExtraBeatsNumberedZero)
{
    lyrevale::test::BeatGridModels models;
    // Two 3/4 bars of half-second beats from 1 s, two extrapolated beats on either side.
    models.loadExactGrid (lyrevale::test::makeRegularGrid (1.0, 0.5, 3, 2, 2), 10.0, { { 1.0, 3, 4 } });

    lyrevale::test::TemporaryFolder folder;
    ScriptedUserDialogs dialogs;
    dialogs.files.push_back (folder.getFile().getChildFile ("grid"));

    ASSERT_TRUE (BeatTimesExport::exportSongBeats (models.beats, dialogs));
    // The two bars hold the six beats from 1.000 to 3.500, and 4.000 is the downbeat that closes
    // the second, so it still gets a 1. The extrapolated beats at 0.000, 0.500, 4.500 and 5.000
    // get 0.
    EXPECT_EQ (folder.getFile().getChildFile ("grid.beats").loadFileAsString(),
               "0.000\t0\n0.500\t0\n1.000\t1\n1.500\t2\n2.000\t3\n2.500\t1\n3.000\t2\n3.500\t3\n4.000\t1\n"
               "4.500\t0\n5.000\t0\n");
}
} // namespace
