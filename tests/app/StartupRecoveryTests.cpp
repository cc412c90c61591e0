/*
 * Checks how marker files in numbered slots tell a start that the one before it failed. A start
 * takes a free slot by its lock, writes a marker there and removes it once it has come through; a
 * marker whose lock nobody holds is therefore read as a failed start. Finding one turns the new
 * start into a recovery, and finding one left by a recovery also brings up the offer to reset the
 * settings. The tests plant marker files or hold locks first, then run a start against a temporary
 * settings folder and look at the files, the log and the scripted dialogs.
 */
#include "app/StartupRecovery.h"
#include "document/Identifiers.h"
#include "support/LockHolderProcess.h"
#include "support/LogCapture.h"
#include "support/PipeFiles.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScriptedUserDialogs.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using lyrevale::test::ScriptedUserDialogs;
using Kind = ScriptedUserDialogs::Kind;

// A settings folder of its own and lock names no other test run shares. The lock files are removed
// afterwards (the framework leaves them behind).
class StartupMarkerTest : public ::testing::Test
{
protected:
    // The process id keeps parallel test runs apart and the counter keeps fixtures within one run
    // apart. The third fixture of process 4242 gets "LyrevaleTest-4242-3-".
    StartupMarkerTest()
        : prefix ("LyrevaleTest-" + juce::String ((int) ::getpid()) + "-" + juce::String (++instanceCount) + "-")
    {
    }

    ~StartupMarkerTest() override
    {
        // The locals of the test body, lock holders included, are already gone when this runs. The
        // trailing hyphen of the prefix keeps the pattern for instance 1 from matching the files
        // of instance 10.
        for (const auto& lockFile : lyrevale::test::LockHolderProcess::getLockFolder().findChildFiles (
                 juce::File::findFiles, false, prefix + "*"))
            lockFile.deleteFile();
    }

    juce::File slotFile (int slot) const
    {
        return settingsFolder().getChildFile ("startup-" + juce::String (slot) + ".txt");
    }
    juce::File settingsFolder() const { return folder.getFile(); }
    juce::File settingsFile() const { return settingsFolder().getChildFile ("Lyrevale.settings.xml"); }
    // The name is derived from the full path of the marker file, so the same slot in another
    // settings folder has a different lock.
    juce::String lockName (int slot) const { return StartupRecovery::makeLockName (prefix, slotFile (slot)); }

    // Runs the marker step of a start with the fixture's folder and dialogs. The callback only
    // counts, so a test can tell from resets whether the reset was really carried out.
    void write (StartupRecovery& recovery)
    {
        recovery.writeStartupMarker (settingsFolder(), settingsFile(), dialogs, [this] { ++resets; });
    }

    static juce::var readMarker (const juce::File& file) { return juce::JSON::parse (file.loadFileAsString()); }

    lyrevale::test::TemporaryFolder folder;
    juce::String prefix;
    ScriptedUserDialogs dialogs;
    int resets = 0;
    // Shared by all fixtures of the process, since the framework builds a new fixture object for
    // each test.
    static inline int instanceCount = 0;
};
} // namespace

TEST_F (StartupMarkerTest, AnOrdinaryStartHoldsANormalMarkerUntilItIsRemoved)
{
    StartupRecovery recovery (prefix);
    write (recovery);

    ASSERT_TRUE (recovery.hasMarker());
    EXPECT_EQ (recovery.getMarkerFile(), slotFile (0));
    EXPECT_FALSE (recovery.didPreviousStartFail());
    EXPECT_EQ (readMarker (slotFile (0))["mode"].toString(), "normal");
    EXPECT_FALSE (readMarker (slotFile (0)).hasProperty ("autoLoadFile"));
    // The parsed checks above would pass with any line ending, so the raw text is compared here.
    EXPECT_TRUE (slotFile (0).loadFileAsString().endsWith ("}\r\n")) << "one line with a Windows line ending";

    recovery.removeStartupMarker();
    EXPECT_FALSE (slotFile (0).exists());
    EXPECT_FALSE (recovery.hasMarker());

    // A second object with the same prefix and folder plays the next start. It would find slot 0
    // again if the marker had been left there.
    StartupRecovery next (prefix);
    write (next);
    EXPECT_FALSE (next.didPreviousStartFail()) << "a removed marker is not a failed start";
}

namespace
{
// One marker left behind by an earlier start, with what the next start must make of it.
struct StaleCase
{
    // Becomes the last part of the test's name, so it has to be unique and made of letters and
    // digits only.
    const char* description;
    const char* content;
    // True when the marker says that the failed start was itself a recovery. Exactly one reset
    // question is then expected, and none otherwise.
    bool crashedInRecovery;
    // The songs that must be reported, joined with "|"; empty when the marker names none.
    const char* notReopened;
};

class StaleMarker : public StartupMarkerTest, public ::testing::WithParamInterface<StaleCase>
{
};
} // namespace

TEST_P (StaleMarker, IsReadDeletedAndTurnsThisStartIntoARecovery)
{
    const auto& c = GetParam();
    // Slot 3 is used so that the stale marker and the new one cannot be confused: the start must
    // clear slot 3 and still take slot 0 for itself.
    ASSERT_TRUE (slotFile (3).replaceWithText (c.content));

    StartupRecovery recovery (prefix);
    // The scripted answer accepts the reset. Cases that ask nothing leave it unused, and their
    // reset count must stay 0.
    dialogs.answers = { true };
    write (recovery);

    EXPECT_TRUE (recovery.didPreviousStartFail());
    EXPECT_FALSE (slotFile (3).exists());
    EXPECT_EQ (recovery.getMarkerFile(), slotFile (0));
    EXPECT_EQ (readMarker (slotFile (0))["mode"].toString(), "recovery");
    EXPECT_EQ (recovery.getFilesNotReopened().joinIntoString ("|"), juce::String (c.notReopened));

    const auto questions = dialogs.shownOfKind (Kind::question);
    EXPECT_EQ (questions.size(), c.crashedInRecovery ? 1u : 0u);
    EXPECT_EQ (recovery.wasSettingsResetOffered(), c.crashedInRecovery);
    EXPECT_EQ (recovery.wasSettingsResetChosen(), c.crashedInRecovery);
    EXPECT_EQ (resets, c.crashedInRecovery ? 1 : 0);
    // Most rows ask no question, and indexing the empty list would be undefined.
    if (!questions.empty())
    {
        EXPECT_EQ (questions[0].title, "Lyrevale Startup Problem");
        EXPECT_EQ (questions[0].buttons, juce::StringArray ({ "Reset Settings", "Keep Settings" }));
        EXPECT_TRUE (questions[0].message.endsWith ("\n\nSettings file: " + settingsFile().getFullPathName()));
    }
}

// The content only decides how bad the failure was; its mere presence already counts as one. "{{{"
// cannot be parsed, yet it still gives a recovery start without a question, while the bare word
// "recovery" is understood even with spaces and a line ending around it.
INSTANTIATE_TEST_SUITE_P (
    Contents, StaleMarker,
    ::testing::Values (StaleCase { "Normal", "{\"mode\": \"normal\"}", false, "" },
                       StaleCase { "WhileReopening", "{\"mode\": \"normal\", \"autoLoadFile\": \"/songs/a.song\"}",
                                   false, "/songs/a.song" },
                       StaleCase { "Recovery", "{\"mode\": \"recovery\"}", true, "" },
                       StaleCase { "PlainRecoveryWord", "  recovery\r\n", true, "" },
                       StaleCase { "PlainNormalWord", "normal", false, "" }, StaleCase { "Garbage", "{{{", false, "" },
                       StaleCase { "RecoveryWithASong", "{\"mode\": \"recovery\", \"autoLoadFile\": \"/s/b.song\"}",
                                   true, "/s/b.song" }),
    [] (const auto& info) { return std::string (info.param.description); });

TEST_F (StartupMarkerTest, APipeNamedLikeAMarkerIsTakenAwayWithoutWaitingForAWriter)
{
    const auto pipe = slotFile (3);
    ASSERT_TRUE (lyrevale::test::makePipe (pipe));

    StartupRecovery recovery (prefix);
    // Opening a pipe for reading normally blocks until something opens it for writing. No writer
    // ever comes here, so a start that simply read slot 3 would hang.
    lyrevale::test::readWithoutWaitingOn (
        pipe, [this, &recovery] { write (recovery); }, "the start");

    EXPECT_FALSE (pipe.exists());
    ASSERT_TRUE (recovery.hasMarker());
    EXPECT_EQ (recovery.getMarkerFile(), slotFile (0));
    EXPECT_TRUE (dialogs.shownOfKind (Kind::question).empty());
}

TEST_F (StartupMarkerTest, EverySongNotReopenedIsListedOnce)
{
    ASSERT_TRUE (slotFile (1).replaceWithText (StartupRecovery::buildMarkerJson ("normal", juce::File ("/s/a.song"))));
    ASSERT_TRUE (slotFile (2).replaceWithText (StartupRecovery::buildMarkerJson ("normal", juce::File ("/s/b.song"))));
    // Names the same song as slot 1, so four markers must yield three entries.
    ASSERT_TRUE (slotFile (5).replaceWithText (StartupRecovery::buildMarkerJson ("normal", juce::File ("/s/a.song"))));

    // The marker's writer escapes a character beyond U+FFFF as a pair of UTF-16 halves.
    const auto clef = juce::String (juce::CharPointer_UTF8 ("/s/Clef \xf0\x9d\x84\x9e.song"));
    ASSERT_TRUE (slotFile (6).replaceWithText (StartupRecovery::buildMarkerJson ("normal", juce::File (clef))));

    StartupRecovery recovery (prefix);
    write (recovery);

    auto files = recovery.getFilesNotReopened();
    files.sort (false);
    juce::StringArray expected ({ "/s/a.song", "/s/b.song" });
    // The sort above respects case, and a capital C comes before a small a, so the clef song goes
    // to the front.
    expected.insert (0, clef);
    EXPECT_EQ (files, expected);
    for (int slot : { 1, 2, 5, 6 })
    {
        EXPECT_FALSE (slotFile (slot).exists());
    }
}

TEST_F (StartupMarkerTest, ARunningInstancesMarkerIsLeftAloneAndTheNextSlotIsTaken)
{
    // On its own this file would count as a failed start, as in the stale marker cases. Only the
    // lock taken next shows that its owner is still running.
    ASSERT_TRUE (slotFile (0).replaceWithText (StartupRecovery::buildMarkerJson ("normal", {})));
    lyrevale::test::LockHolderProcess otherInstance (juce::StringArray (lockName (0)));
    ASSERT_TRUE (otherInstance.isHoldingLocks());

    StartupRecovery recovery (prefix);
    write (recovery);

    EXPECT_FALSE (recovery.didPreviousStartFail());
    EXPECT_TRUE (slotFile (0).existsAsFile());
    EXPECT_EQ (recovery.getMarkerFile(), slotFile (1));
    EXPECT_EQ (readMarker (slotFile (1))["mode"].toString(), "normal");
}

TEST_F (StartupMarkerTest, WithEverySlotTakenTheStartGoesOnWithoutAMarker)
{
    juce::StringArray names;
    // Only the locks are taken and no marker files exist, so the start fails to get a slot for no
    // other reason.
    for (int slot = 0; slot < StartupRecovery::numberOfSlots; ++slot)
        names.add (lockName (slot));
    lyrevale::test::LockHolderProcess eightInstances (names);
    ASSERT_TRUE (eightInstances.isHoldingLocks());

    lyrevale::test::LogCapture log;
    StartupRecovery recovery (prefix);
    write (recovery);

    EXPECT_FALSE (recovery.hasMarker());
    EXPECT_TRUE (log.contains ("No startup recovery marker slot is available."));
    // Called with no marker held, to show that a shutdown after such a start gets through this
    // step as well.
    recovery.removeStartupMarker();
}

TEST_F (StartupMarkerTest, AMarkerThatCannotBeDeletedKeepsItsSlot)
{
    StartupRecovery recovery (prefix);
    write (recovery);
    ASSERT_TRUE (recovery.hasMarker());

    // A folder with content in the marker's place cannot be deleted as a file.
    slotFile (0).deleteFile();
    // create() also makes the missing parent folder, so the marker's own path becomes a folder
    // that holds one file.
    ASSERT_TRUE (slotFile (0).getChildFile ("inside").create().wasOk());

    lyrevale::test::LogCapture log;
    recovery.removeStartupMarker();
    EXPECT_TRUE (log.contains ("Unable to remove startup recovery marker: " + slotFile (0).getFullPathName()));
    // The marker still counts as held after the failed removal. With its slot given up, what was
    // left behind could look like a failed start to the next instance.
    EXPECT_TRUE (recovery.hasMarker());
    EXPECT_FALSE (recovery.isWatchActive());
}

TEST_F (StartupMarkerTest, AnUnwritableFolderIsLoggedAndTheStartGoesOn)
{
    // create() makes a plain file here, not a folder, so no directory can be created beneath it.
    // Unlike a folder without write permission, this also fails for a user with full rights.
    const auto blocked = settingsFolder().getChildFile ("blocked");
    ASSERT_TRUE (blocked.create().wasOk());

    lyrevale::test::LogCapture log;
    StartupRecovery recovery (prefix);
    recovery.writeStartupMarker (blocked.getChildFile ("inner"), settingsFile(), dialogs, nullptr);

    EXPECT_FALSE (recovery.hasMarker());
    EXPECT_TRUE (log.containsText ("Unable to create startup recovery directory: "));
}

TEST_F (StartupMarkerTest, AMarkerCutShortByAFullDiskIsLoggedAndNotKept)
{
    lyrevale::test::LogCapture log;
    // Declared outside the block so that it outlives the size limit. The limit ends with the
    // block, and the checks afterwards run without it.
    StartupRecovery recovery (prefix);
    {
        // The disk has room for a few bytes of the marker only.
        lyrevale::test::ScopedFileSizeLimit limit (8);
        ASSERT_TRUE (limit.isActive());
        write (recovery);
    }

    EXPECT_FALSE (recovery.hasMarker());
    EXPECT_TRUE (log.containsText ("Unable to write startup recovery marker: " + slotFile (0).getFullPathName()));
    // A marker cut off in the middle must not stay behind, because even unreadable content would
    // make the next start a recovery.
    EXPECT_FALSE (slotFile (0).exists());
}

TEST_F (StartupMarkerTest, TheSongBeingReopenedIsRecordedInTheMarker)
{
    StartupRecovery recovery (prefix);
    lyrevale::test::LogCapture log;
    EXPECT_FALSE (recovery.recordAutoLoadFile (juce::File ("/s/a.song"))) << "no marker held yet";
    EXPECT_TRUE (log.contains ("Unable to record the song being opened in the startup marker."));

    write (recovery);
    ASSERT_TRUE (recovery.recordAutoLoadFile (juce::File ("/s/a song.song")));
    const auto marker = readMarker (slotFile (0));
    EXPECT_EQ (marker["mode"].toString(), "normal");
    EXPECT_EQ (marker["autoLoadFile"].toString(), "/s/a song.song");
    // The marker is rewritten as a whole with its mode kept, not appended to. trim() only takes
    // off the line ending.
    EXPECT_EQ (slotFile (0).loadFileAsString().trim(), "{\"mode\": \"normal\", \"autoLoadFile\": \"/s/a song.song\"}");
}

TEST_F (StartupMarkerTest, SongsNotReopenedCanBeDroppedFromTheRecentFiles)
{
    lyrevale::test::TestAppContext context;
    const auto song = context.getFolder().getChildFile ("crashing.song");
    const auto other = context.getFolder().getChildFile ("other.song");
    ASSERT_TRUE (song.create().wasOk());
    ASSERT_TRUE (other.create().wasOk());
    getAppSettings().recentFiles.addFile (other);
    getAppSettings().recentFiles.addFile (song);
    getAppSettings().loadKeyMappings();

    // Makes the start below a failed one with a song to report. Its mode is normal, so no reset
    // question gets into the list of dialogs.
    ASSERT_TRUE (slotFile (2).replaceWithText (StartupRecovery::buildMarkerJson ("normal", song)));
    StartupRecovery recovery (prefix);
    write (recovery);

    // The lambda below captures this variable by reference and so hands out whatever it holds when
    // asked. Setting it to nullptr later stands for settings that are already gone.
    AppSettings* running = &getAppSettings();
    recovery.showPreviousStartupProblems (dialogs, true, [&running] { return running; });
    ASSERT_EQ (dialogs.shown.size(), 1u) << "the song notice says it all";
    EXPECT_EQ (dialogs.shown[0].kind, Kind::asyncQuestion);
    EXPECT_EQ (dialogs.shown[0].title, "Song Not Reopened");
    EXPECT_EQ (dialogs.shown[0].buttons, juce::StringArray ({ "Remove from Recent Files", "Keep" }));
    EXPECT_TRUE (dialogs.shown[0].message.contains ("\n\n" + song.getFullPathName() + "\n\n"));

    ASSERT_TRUE (dialogs.answerPending (true));
    EXPECT_EQ (getAppSettings().recentFiles.getAllFilenames(), juce::StringArray (other.getFullPathName()));
    EXPECT_FALSE (getAppSettings().getPropertiesFile().getValue ("RecentFiles").contains ("crashing"))
        << "the lists are saved at once";

    running = nullptr; // shutting down: a late answer changes nothing
    getAppSettings().recentFiles.addFile (song);
    recovery.showPreviousStartupProblems (dialogs, true, [&running] { return running; });
    ASSERT_TRUE (dialogs.answerPending (true));
    // The first answer left only the other song, and adding this one again made two. With no
    // settings to reach, the second answer must not remove it.
    EXPECT_EQ (getAppSettings().recentFiles.getNumFiles(), 2);
}

TEST_F (StartupMarkerTest, ThePreviousStartupProblemIsShownOnlyWhenTheLastSongWouldHaveOpened)
{
    struct Case
    {
        bool staleMarker;
        const char* staleMode;
        bool loadLastSong;
        int expectedNotices;
    };
    // The columns are whether a stale marker exists, its mode, the load-last-song setting and the
    // notices expected. Only a failed normal start with the setting on gives a notice.
    const Case cases[] = {
        { true, "normal", true, 1 },
        { true, "normal", false, 0 },
        { false, "", true, 0 },
        { true, "recovery", true, 0 }, // the reset question was asked instead
    };

    for (const auto& c : cases)
    {
        if (c.staleMarker)
        {
            // The empty file leaves the song out of the marker. With a song named, the question
            // about recent files would appear in place of the plain notice.
            ASSERT_TRUE (slotFile (4).replaceWithText (StartupRecovery::buildMarkerJson (c.staleMode, {})));
        }

        // New dialogs for each case, so that notices from an earlier one are not counted again.
        ScriptedUserDialogs shown;
        StartupRecovery recovery (prefix);
        recovery.writeStartupMarker (settingsFolder(), settingsFile(), shown, nullptr);
        recovery.showPreviousStartupProblems (shown, c.loadLastSong, [] { return nullptr; });

        const auto notices = shown.shownOfKind (Kind::notice);
        EXPECT_EQ ((int) notices.size(), c.expectedNotices) << c.staleMode << " " << c.loadLastSong;
        if (!notices.empty())
        {
            EXPECT_EQ (notices[0].title, "Previous Startup Problem");
            EXPECT_EQ (notices[0].buttons, juce::StringArray ("OK"));
        }
        EXPECT_TRUE (shown.shownOfKind (Kind::asyncQuestion).empty());
        // Clears slot 0 for the next case. A marker left there with its lock free would read as a
        // failed start and spoil the case that has no stale marker.
        recovery.removeStartupMarker();
    }
}

TEST_F (StartupMarkerTest, TheStartCompletesAfterTenQuietTicks)
{
    StartupRecovery recovery (prefix);
    EXPECT_FALSE (recovery.countIdleTick (false)) << "no watch before the first loop turn";

    recovery.startWatch();
    // Eight quiet ticks, two short of the ten needed.
    for (int tick = 1; tick < 9; ++tick)
    {
        EXPECT_FALSE (recovery.countIdleTick (false));
    }
    EXPECT_FALSE (recovery.countIdleTick (true)) << "a pending song switch starts the count again";
    // Nine more quiet ticks must still not be enough. Had the busy tick merely been ignored, the
    // second of these would have been the tenth and returned true.
    for (int tick = 1; tick < 10; ++tick)
    {
        EXPECT_FALSE (recovery.countIdleTick (false));
    }
    EXPECT_TRUE (recovery.countIdleTick (false));

    recovery.removeStartupMarker();
    EXPECT_FALSE (recovery.isWatchActive());
}

// The framework keeps lock files in one folder for the whole machine and counts a lock file that
// another user made as held. Slots are therefore locked per user and per settings folder: a lock of
// the same slot under the plain shared name, or in another settings folder, is none of ours.
TEST_F (StartupMarkerTest, AnotherUsersOrAnotherSettingsFoldersLockIsNotThisInstancesSlot)
{
    lyrevale::test::TemporaryFolder otherSettings;
    // The file name is the same as in slot 0 of this fixture and only the folder differs, which
    // must be enough to change the lock name.
    const auto otherFoldersLock =
        StartupRecovery::makeLockName (prefix, otherSettings.getFile().getChildFile ("startup-0.txt"));
    EXPECT_NE (otherFoldersLock, lockName (0));

    juce::StringArray othersLocks;
    othersLocks.add (prefix + "startup-0");
    othersLocks.add (otherFoldersLock);
    lyrevale::test::LockHolderProcess others (othersLocks);
    ASSERT_TRUE (others.isHoldingLocks());

    StartupRecovery recovery (prefix);
    write (recovery);
    // Both foreign locks are held at this point. Had either counted as slot 0, the marker would
    // have gone to slot 1.
    EXPECT_EQ (recovery.getMarkerFile(), slotFile (0));
    // The user's numeric id is part of the name, which keeps the locks of two users on one machine
    // apart.
    EXPECT_TRUE (lockName (0).contains ("u" + juce::String ((juce::int64) ::getuid()) + "-"));
    recovery.removeStartupMarker();
}
