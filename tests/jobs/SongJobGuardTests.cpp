// Results of analysis jobs reach only the song they were started for.
#include "document/Identifiers.h"
#include "document/SongDocument.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "jobs/SectionDetectJob.h"
#include "jobs/SectionLsdJob.h"
#include "jobs/SongJobGuard.h"
#include "support/BlockingJob.h"
#include "support/ScriptedAudioModel.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <optional>

// A guard remembers the song shown when it was constructed. The cases then change what is shown
// and ask both guards again, so neither may cache its first answer.
TEST (SongJobGuard, TheSongShownAtTheStartMustStillBeShown)
{
    lyrevale::test::TestAppContext context;
    lyrevale::test::ScriptedAudioModel audio;
    // Held by pointer so that it can be destroyed midway while its guard lives on.
    auto first = std::make_unique<SongDocument> (audio, juce::File(), SongDocument::startNothing);
    SongDocument second (audio, juce::File(), SongDocument::startNothing);

    context.shownSong = first.get();
    const SongJobGuard forFirst;
    context.shownSong = nullptr;
    // Having no song is a state of its own: this guard agrees only while nothing is shown, so
    // opening any song makes it false.
    const SongJobGuard forNone;

    struct Case
    {
        const char* description;
        SongDocument* shown;
        bool firstStillShown, noneStillShown;
    };
    const Case cases[] = {
        { "unchanged", first.get(), true, false },
        { "another song", &second, false, false },
        { "no song", nullptr, false, true },
    };
    for (const auto& c : cases)
    {
        context.shownSong = c.shown;
        EXPECT_EQ (forFirst.isSongStillShown(), c.firstStillShown) << c.description;
        EXPECT_EQ (forNone.isSongStillShown(), c.noneStillShown) << c.description;
    }

    // Closed: whatever is shown now, even a new document at the same address, is another song.
    first.reset();
    context.shownSong = nullptr;
    EXPECT_FALSE (forFirst.isSongStillShown());
    // The allocator may hand out the address just freed. A guard that compared bare addresses
    // could then take this document for the closed one.
    const auto reopened = std::make_unique<SongDocument> (audio, juce::File(), SongDocument::startNothing);
    context.shownSong = reopened.get();
    EXPECT_FALSE (forFirst.isSongStillShown());
    // The document is destroyed before the context, so the pointer is cleared first and the
    // context never refers to a dead document.
    context.shownSong = nullptr;
}

TEST (SongJobGuard, SectionResultsForASongThatWasReplacedAreDropped)
{
    lyrevale::test::TestAppContext context;
    ProgressMonitoredThreadPool pool { 1 };
    context.jobPool = &pool;
    lyrevale::test::ScriptedAudioModel audio;
    SongDocument first (audio, juce::File(), SongDocument::startNothing);
    SongDocument second (audio, juce::File(), SongDocument::startNothing);

    // Twelve seconds lie above the ten-second limit below which the hierarchy job falls back to
    // one section. The beats run from 0 to 11.5 s, 24 in all.
    const auto samples = std::make_shared<const std::vector<double>> (
        lyrevale::test::makeTone (lyrevale::test::makeHarmonicNote (220.0, 4, 0.3), 11025.0, 12.0));
    auto beats = std::make_shared<std::vector<double>>();
    for (double t = 0.0; t < 12.0; t += 0.5)
        beats->push_back (t);

    using Status = SectionLsdDetectTask::CallbackStatus;
    using Start = std::function<void (SectionLsdCompletion)>;
    // Both jobs take the same completion type, so one loop can put them through the same two
    // rounds.
    const std::pair<const char*, Start> launchers[] = {
        { "hierarchy",
          [&] (SectionLsdCompletion done)
          {
              RunSectionLsdJob (samples, 11025, beats, 120.0f, 4, 0.0f, -1.0f, 2, 13, 440.0, 0.0f, nullptr, false, {},
                                {}, true, std::move (done));
          } },
        { "labelled",
          [&] (SectionLsdCompletion done)
          { RunSectionDetectJobOn ({ samples, beats, 12.0, 440.0, 0.0f }, true, {}, std::move (done)); } },
    };

    for (const auto& [name, launch] : launchers)
    {
        for (const bool replaced : { false, true })
        {
            SCOPED_TRACE (juce::String (name) + (replaced ? " replaced" : " kept"));
            // The song must be set before the launch, because the result is tied to the song shown
            // when the job is started.
            context.shownSong = &first;
            std::optional<std::pair<juce::ValueTree, Status>> result;

            juce::WaitableEvent release;
            // The blocker keeps the job queued until the song has been switched, so the
            // replacement happens before any analysis and does not depend on timing.
            pool.addJob (new lyrevale::test::BlockingJob (release), true);
            launch ([&result] (juce::ValueTree& tree, Status status) { result = std::make_pair (tree, status); });
            if (replaced)
                context.shownSong = &second;
            release.signal();

            // The completion writes to a local of this round, so the round must not end before it
            // has run. It is called even when the song was replaced.
            ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return result.has_value(); }, 120000));
            // A dropped result reaches the caller as an abort with an empty tree, just like a job
            // that was stopped.
            EXPECT_EQ (result->second, replaced ? Status::aborted : Status::done);
            if (replaced)
            {
                EXPECT_EQ (result->first.getNumChildren(), 0);
            }
            else if (juce::String (name) == "hierarchy")
            {
                // Only the hierarchy is certain to have a level, as it has a fallback. For the
                // labelled job the status alone is checked.
                EXPECT_GT (result->first.getNumChildren(), 0);
            }
        }
    }
    context.shownSong = nullptr;
}
