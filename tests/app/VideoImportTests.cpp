/*
 * Runs the application in a temporary home folder and follows videos from opening to a song with a
 * soundtrack, to a re-extracted or replaced soundtrack, or to an error notice. Extraction finishes
 * after the call that starts it, so the tests pump messages until a state or a recorded dialog
 * appears. A request made at the start of an import is compared with the application's state when
 * its result arrives, and outdated results are dropped. The last test covers the tip shown after
 * start and its suppression across two runs.
 */
#include "app/CommandIDs.h"
#include "app/MainWindow.h"
#include "app/TheApp.h"
#include "document/AudioDataModel.h"
#include "document/SongDocument.h"
#include "settings/AppSettings.h"
#include "support/ApplicationRun.h"
#include "support/TestAudioFiles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using lyrevale::test::ApplicationRun;
using lyrevale::test::ScopedHomeFolder;
using Kind = lyrevale::test::ScriptedUserDialogs::Kind;

namespace
{
// Builds a failed result by hand, so the result handlers can be tested without decoding anything.
video::AudioMemoryExtractionResult failedExtraction (const juce::String& text, bool noAudio = false)
{
    video::AudioMemoryExtractionResult result;
    result.result = juce::Result::fail (text);
    result.noDecodableAudio = noAudio;
    return result;
}

/** A two-second stereo tone at 48 kHz as the soundtrack of a small video. */
juce::File writeToneVideo (const ScopedHomeFolder& home, const juce::String& relativePath)
{
    // 96000 samples at 48000 Hz make the two seconds that the tests later expect. The rate differs
    // from the 44100 Hz of the loaded audio, so importing has to resample.
    const auto wav = home / "tone48k.wav";
    EXPECT_TRUE (
        lyrevale::test::writeAudioFile (wav, lyrevale::test::makeChannelSines (2, 48000.0, 96000), 48000.0).wasOk());
    const auto video = home / relativePath;
    video.getParentDirectory().createDirectory();
    EXPECT_TRUE (lyrevale::test::writeVideoWithSoundtrack (wav, 0.0, video).wasOk());
    return video;
}

juce::File writeSilentFilm (const ScopedHomeFolder& home, const juce::String& relativePath)
{
    const auto video = home / relativePath;
    video.getParentDirectory().createDirectory();
    // Needs ffmpeg to be installed. The -an option leaves out any audio stream, which makes the
    // file a valid video whose extraction must fail for lack of sound, and -y overwrites an
    // existing file without asking.
    EXPECT_TRUE (lyrevale::test::runProgram ({ "ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                                               "testsrc=size=64x64:rate=10:duration=1", "-an", "-c:v", "mpeg4",
                                               video.getFullPathName() })
                     .wasOk());
    return video;
}
} // namespace

TEST (VideoImport, ResultsThatNoLongerCountAreDroppedSilently)
{
    ScopedHomeFolder home;
    const auto clip = home / "Music/clip.mp4";
    clip.getParentDirectory().createDirectory();
    // Plain text is enough here, because the extraction results are passed in by hand and the clip
    // is never decoded.
    clip.replaceWithText ("x");
    ApplicationRun run;
    auto& app = run.app;
    ASSERT_EQ (app.getShownSongDocument(), nullptr);

    struct Case
    {
        const char* name;
        std::function<TheApp::VideoImportRequest()> makeRequest;
        bool counts;
    };

    // The order of these cases matters, since they share one application and build on what earlier
    // ones left: first no song, then one loading, then one shown, and finally a closed
    // application.
    const Case cases[] = {
        { "current, no song then or now", [&] { return app.beginVideoImport (clip, nullptr); }, true },
        { "a later import started",
          [&]
          {
              // The second call supersedes the first, so the older request returned here no longer
              // belongs to the current generation.
              auto first = app.beginVideoImport (clip, nullptr);
              app.beginVideoImport (clip, nullptr);
              return first;
          },
          false },
        { "the song open then has gone",
          [&]
          {
              auto request = app.beginVideoImport (clip, nullptr);
              // Set by hand to claim that a song was open at the start. With none open now, the
              // request looks as if its song had been closed meanwhile.
              request.hadSong = true;
              return request;
          },
          false },
        { "another song is loading",
          [&]
          {
              const auto wav = home / "Music/tone.wav";
              EXPECT_TRUE (lyrevale::test::writeAudioFile (wav, lyrevale::test::makeChannelSines (2, 44100.0, 4410),
                                                           44100.0)
                               .wasOk());
              // The call returns while the song is still loading. No messages are pumped before
              // the handlers run, so the song is still pending when they look.
              EXPECT_EQ (app.openFile (wav.getFullPathName()), FileOpener::Outcome::songOpened);
              EXPECT_TRUE (app.getMainWindow()->hasPendingSong());
              return app.beginVideoImport (clip, nullptr);
          },
          false },
        { "a song is open that was not then",
          [&]
          {
              // Finishes loading the song opened by the case before. The request is then made with
              // a null song although one is shown, as if the song had appeared after the import
              // began.
              EXPECT_TRUE (run.waitForShownSong());
              return app.beginVideoImport (clip, nullptr);
          },
          false },
        { "shutting down",
          [&]
          {
              // This request names the song that is shown, so shutting down is what makes it
              // outdated. The case has to stay last because the others need a running application.
              auto request = app.beginVideoImport (clip, app.getShownSongDocument());
              run.shutdown();
              return request;
          },
          false },
    };

    for (const auto& c : cases)
    {
        const auto request = c.makeRequest();
        // Read after the request is made, since making it can itself start new generations. The
        // check after the loop then covers the two handlers alone.
        const auto generation = app.getVideoImportGeneration();

        for (const bool reextraction : { false, true })
        {
            run.dialogs.reset();
            if (reextraction)
                app.handleVideoReextractionResult (request, failedExtraction ("Audio decoding failed"));
            else
                app.handleVideoImportResult (request, failedExtraction ("Audio decoding failed"));

            const auto notices = run.dialogs.shownOfKind (Kind::notice);
            // A re-extraction needs the song it was started for; none was open in the first case.
            const auto shouldShow = c.counts && !reextraction;
            // An assertion that stops the test, because notices[0] is read below and must exist.
            ASSERT_EQ (notices.size(), shouldShow ? 1u : 0u) << c.name << (reextraction ? " (re-extraction)" : "");
            if (shouldShow)
            {
                EXPECT_EQ (notices[0].title, "Unable to Import Video");
                EXPECT_EQ (notices[0].message,
                           TheApp::describeVideoImportError (failedExtraction ("Audio decoding failed")));
            }
        }
        EXPECT_EQ (app.getVideoImportGeneration(), generation) << "a handled result starts no generation";
    }
}

TEST (VideoImport, AVideoBecomesANewSongWhoseAudioIsItsSoundtrack)
{
    ScopedHomeFolder home;
    const auto first = writeToneVideo (home, "Music/Clips/First.mp4");
    const auto second = writeToneVideo (home, "Music/Clips/SECOND.MOV");
    const auto silent = writeSilentFilm (home, "Music/Clips/Silent.mp4");

    ApplicationRun run;
    auto& app = run.app;
    auto& audio = app.getDataModelStore().get<AudioDataModel>();

    // A second import before the first has finished: only the second makes a song.
    EXPECT_EQ (app.openFile (first.getFullPathName()), FileOpener::Outcome::songOpened);
    // Opened without pumping messages in between, so the first import cannot have delivered its
    // result yet.
    EXPECT_EQ (app.openFile (second.getFullPathName()), FileOpener::Outcome::songOpened);
    ASSERT_TRUE (run.waitForShownSong());
    auto* song = app.getShownSongDocument();
    EXPECT_TRUE (song->isVideoSong());
    EXPECT_EQ (song->getSourceVideoFile (true), second.getFullPathName());
    // The song is shown before its audio has necessarily arrived, hence the second wait. The 1.9
    // threshold merely ends the wait; the next check sets the real tolerance.
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return audio.getAudioLength() > 1.9; }, 20000));
    // Resampling turns 96000 samples into about 88200, which at 44100 Hz is still 2.0 seconds.
    // Relabelling the rate without resampling would give 96000 / 44100, about 2.18, and fail.
    EXPECT_NEAR (audio.getAudioLength(), 2.0, 0.05) << "two seconds of 48 kHz sound, at 44.1 kHz";
    ASSERT_NE (audio.getInMemoryAudio(), nullptr);
    EXPECT_EQ (audio.getInMemoryAudio()->getNumChannels(), 2);
    EXPECT_EQ (audio.getInMemoryAudio()->sampleRate, 44100.0);

    // The condition is never true, so this pumps for the full time and gives a late result of the
    // first import the chance to show up.
    lyrevale::test::pumpMessagesUntil ([] { return false; }, 1000);
    EXPECT_EQ (app.getShownSongDocument(), song) << "the first import's result came to nothing";
    for (const auto& notice : run.dialogs.shownOfKind (Kind::notice))
        EXPECT_NE (notice.title, "Unable to Import Video") << notice.message;

    // The soundtrack made again replaces the song's audio.
    const auto loads = audio.loadGeneration;
    // The old and new soundtracks are equally long, so length cannot reveal the replacement. The
    // load generation noted before the call can.
    ASSERT_TRUE (app.ReextractVideoAudio (*song));
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return audio.loadGeneration != loads; }, 20000));
    EXPECT_NEAR (audio.getAudioLength(), 2.0, 0.05);
    EXPECT_EQ (app.getShownSongDocument(), song);

    // A video without sound is no song, and the user hears why.
    run.dialogs.reset();
    // The outcome is songOpened even for a silent film, because it is returned before the
    // extraction has failed. The failure arrives later as a notice.
    EXPECT_EQ (app.openFile (silent.getFullPathName()), FileOpener::Outcome::songOpened);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
        [&] { return !run.dialogs.shownOfKind (Kind::notice).empty(); }, 20000));
    const auto notice = run.dialogs.shownOfKind (Kind::notice).front();
    EXPECT_EQ (notice.title, "Unable to Import Video");
    EXPECT_TRUE (notice.message.startsWith ("This video does not contain an audio track that Lyrevale can decode."))
        << notice.message;
    EXPECT_EQ (app.getShownSongDocument(), song) << "the open song stays";
}

TEST (VideoImport, AReplacementVideoWhoseSoundCannotBeExtractedLeavesTheSongOnItsOwnVideo)
{
    ScopedHomeFolder home;
    const auto clip = writeToneVideo (home, "Music/Clips/Clip.mp4");
    const auto silent = writeSilentFilm (home, "Music/Clips/Silent.mp4");

    ApplicationRun run;
    auto& app = run.app;
    auto& audio = app.getDataModelStore().get<AudioDataModel>();
    EXPECT_EQ (app.openFile (clip.getFullPathName()), FileOpener::Outcome::songOpened);
    ASSERT_TRUE (run.waitForShownSong());
    auto* song = app.getShownSongDocument();
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return audio.getAudioLength() > 1.9; }, 20000));

    // "Replace Audio/Video..." with a video without sound: the user hears why, and the song still
    // names the video its soundtrack came from.
    run.dialogs.reset();
    // The scripted dialogs hand this file back when the command asks for a replacement.
    run.dialogs.files = { silent };
    // Passing false runs the command before the call returns, but the extraction it starts still
    // ends later, so the notice has to be waited for.
    ASSERT_TRUE (app.getCommandManager()->invokeDirectly (CommandIDs::replaceAudio, false));
    // Searches by title, as a failed re-extraction is reported under a different title than a
    // failed import and other notices may be recorded too.
    const auto recreateFailure = [&run]
    {
        for (const auto& notice : run.dialogs.shownOfKind (Kind::notice))
            if (notice.title == "Unable to Recreate Video Audio")
                return true;
        return false;
    };
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (recreateFailure, 20000));
    EXPECT_EQ (app.getShownSongDocument(), song);
    // The song must not adopt the silent film's path on failure, or its source would no longer
    // match the audio it holds.
    EXPECT_EQ (song->getSourceVideoFile (true), clip.getFullPathName());
    EXPECT_FALSE (song->hasSourceVideoChanged());
    EXPECT_NEAR (audio.getAudioLength(), 2.0, 0.05) << "the song keeps its soundtrack";
}

TEST (ProjectFilesTip, IsShownOnceAfterStartUntilTheUserSuppressesIt)
{
    ScopedHomeFolder home;

    {
        ApplicationRun run;
        // Nothing in the test asks for the tip here; it has to come from the application's own
        // start.
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
            [&] { return !run.dialogs.shownOfKind (Kind::tip).empty(); }, 10000));
        ASSERT_EQ (run.dialogs.tips.size(), 1u);
        const auto& tip = run.dialogs.tips[0];
        EXPECT_EQ (tip.key, "project_files_intro");
        EXPECT_EQ (tip.windowTitle, "What's New");
        EXPECT_EQ (tip.caption, "What's New");
        EXPECT_EQ (tip.title, "Project Files");
        EXPECT_EQ (tip.text, "Lyrevale can keep song data and related audio together in one folder so everything "
                             "stays self-contained.");
        EXPECT_EQ (tip.detailsHeading, "Enable options in Settings to:");
        EXPECT_EQ (tip.details, juce::StringArray ({ "Store stem audio in the project folder",
                                                     "Store a copy of the main audio in the project folder" }));
        EXPECT_EQ (tip.actionButtonText, "Open Settings...");
        EXPECT_EQ (tip.closeButtonText, "Got it");
        EXPECT_TRUE (tip.showDontShowAgain);
        EXPECT_TRUE (run.app.getAppSettings()->shouldShowTip ("project_files_intro")) << "closed without the tick";

        // Not over another modal window.
        juce::Component modal;
        modal.setSize (10, 10);
        modal.addToDesktop (0);
        modal.enterModalState (false);
        // The count stays at one while the modal component is up. It must leave its modal state
        // before the next request, which is expected to show the tip.
        run.app.showProjectFilesTip();
        EXPECT_EQ (run.dialogs.tips.size(), 1u);
        modal.exitModalState (0);

        // The tip is still shown this second time, since the suppression comes from the answer
        // given to it.
        run.dialogs.tipAnswers.push_back ({ true, true });
        run.app.showProjectFilesTip();
        EXPECT_EQ (run.dialogs.tips.size(), 2u);
        EXPECT_FALSE (run.app.getAppSettings()->shouldShowTip ("project_files_intro"));
        EXPECT_TRUE ((bool) run.app.getAppSettings()->uiState.getProperty ("Tip.project_files_intro.Suppressed"));
    }

    {
        // A second run in the same home folder reads the settings left by the first, which ended
        // with its scope.
        ApplicationRun run;
        // An absent tip can only be shown by waiting, so this pumps messages for a fixed time.
        lyrevale::test::pumpMessagesUntil ([] { return false; }, 1500);
        EXPECT_TRUE (run.dialogs.tips.empty()) << "suppressed in the settings file";
    }
}
