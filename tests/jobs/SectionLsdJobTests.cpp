// The section hierarchy job: which levels the "Hierarchy" tree keeps and how it writes them, the
// one-section fallback, stops, and a synthesised song file of four sections on the job pool.
#include "document/Identifiers.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "jobs/SectionLsdJob.h"
#include "support/SynthesisedSong.h"
#include "support/BlockingJob.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <optional>

namespace section_lsd_job_tests
{
using Status = SectionLsdDetectTask::CallbackStatus;

/** A level of segments with the given cluster numbers, starting at the given times. */
SongSections_LSD::Level makeLevel (const std::vector<int>& ids, const std::vector<float>& starts = {})
{
    // Each segment ends ten seconds after its own start, whatever the next start is. With
    // hand-picked starts such as 0, 0.00001 and 10.5 the segments overlap or leave gaps, which
    // does no harm here because the expected trees hold starts only.
    SongSections_LSD::Level level;
    for (size_t i = 0; i < ids.size(); ++i)
    {
        SongSections_LSD::Segment segment;
        segment.start = i < starts.size() ? starts[i] : 10.0f * (float) i;
        segment.end = segment.start + 10.0f;
        segment.id = ids[i];
        // The label is the bare number, so cluster 1 is labelled "1" here while the hierarchy is
        // expected to show "B" for it.
        segment.label = std::to_string (ids[i]);
        level.push_back (segment);
    }
    return level;
}

// Builds one expected child in the stored text form: starts joined by commas, letters joined by
// "|". The id is the number of different letters, not the position of the level in the tree.
juce::ValueTree level (int id, const char* times, const char* labels)
{
    return juce::ValueTree (IDs::Level, { { IDs::Id, id }, { IDs::Times, times }, { IDs::Labels, labels } });
}

class SectionLsdJobTest : public ::testing::Test
{
protected:
    // The body runs after the members are constructed, so the pool already exists when the context
    // is given its address.
    SectionLsdJobTest() { context.jobPool = &pool; }

    // Only the samples, beats and name vary between the tests. An empty name leaves the naming to
    // the job, which is then expected to be called "Section 1".
    void start (std::shared_ptr<const std::vector<double>> samples, std::shared_ptr<const std::vector<double>> beats,
                const std::string& name = {})
    {
        RunSectionLsdJob (std::move (samples), 44100, std::move (beats), 120.0f, 4, 0.0f, -1.0f, 2, 13, 440.0, 0.0f,
                          nullptr, false, {}, name, true,
                          [this] (juce::ValueTree& hierarchy, Status status)
                          {
                              // The assertion returns from this lambda only, so a second
                              // completion is reported as a failure and the first result stays. A
                              // test that starts several jobs must therefore reset the result
                              // before each start.
                              ASSERT_FALSE (result.has_value()) << "the completion ran twice";
                              result = std::make_pair (hierarchy, status);
                          });
    }

    bool waitForResult()
    {
        // The wait has to pump messages, not sleep, so that a completion posted to this thread can
        // run. It gives false if no completion came in time.
        return lyrevale::test::pumpMessagesUntil ([this] { return result.has_value(); }, 240000);
    }

    lyrevale::test::TestAppContext context;
    // One thread means one job at a time, which lets a blocking job keep a later job in the queue.
    // Being declared after the context, the pool is also destroyed before it.
    ProgressMonitoredThreadPool pool { 1 };
    std::optional<std::pair<juce::ValueTree, Status>> result;
};
} // namespace section_lsd_job_tests

using namespace section_lsd_job_tests;

// A level stays if it has more kinds than the level before it, or as many kinds but more sections.
// More sections do not make up for fewer kinds: the level with two kinds is dropped although its
// seven sections follow six.
TEST (SectionLsdJob, KeepsLevelsThatAddSectionKindsOrSectionsAndWritesThemAsText)
{
    // Kinds 1, 3, 3, 2, 4 with 5, 4, 6, 7, 8 sections: the first has one kind, the fourth fewer kinds
    // than the third.
    const std::vector<SongSections_LSD::Level> levels {
        makeLevel ({ 0, 0, 0, 0, 0 }),
        makeLevel ({ 0, 1, 2, 0 }, { 0.0f, 0.00001f, 10.5f, 83.123456f }),
        makeLevel ({ 0, 1, 2, 0, 1, 2 }),
        makeLevel ({ 0, 1, 0, 1, 0, 1, 0 }),
        makeLevel ({ 0, 1, 2, 3, 0, 1, 2, 3 }),
    };

    juce::ValueTree expected (IDs::Hierarchy);
    // Starts are written with six significant digits, so 83.123456 becomes "83.1235" and 0.00001
    // becomes "1e-05". The id is 3 for the three kinds, although there are four sections.
    expected.appendChild (level (3, "0,1e-05,10.5,83.1235", "A|B|C|A"), nullptr);
    // Still three kinds, but six sections after four, which is enough to keep the level.
    expected.appendChild (level (3, "0,10,20,30,40,50", "A|B|C|A|B|C"), nullptr);
    // Four kinds are compared with the two of the dropped level just before, not with the last
    // level that was kept.
    expected.appendChild (level (4, "0,10,20,30,40,50,60,70", "A|B|C|D|A|B|C|D"), nullptr);

    const auto hierarchy = SectionLsdJob::makeHierarchy (levels);
    EXPECT_TRUE (hierarchy.isEquivalentTo (expected)) << hierarchy.toXmlString();
    // JUCE treats a number and its text as equal, so the comparison above would also accept an id
    // stored as "3". This line pins the stored type.
    EXPECT_TRUE (hierarchy.getChild (0)[IDs::Id].isInt());
}

// Repeats are judged between neighbours only. An equal level further on can be kept again, and the
// fallback appears only when no level at all was kept.
TEST (SectionLsdJob, RepeatedLevelsAreKeptOnceAndNoLevelGivesTheOneSectionFallback)
{
    struct Case
    {
        const char* description;
        std::vector<SongSections_LSD::Level> levels;
        juce::ValueTree expected;
    };

    // Of the three input levels the second has the same two kinds and three sections as the first,
    // so it adds nothing and two levels remain.
    juce::ValueTree once (IDs::Hierarchy);
    once.appendChild (level (2, "0,10,20", "A|B|A"), nullptr);
    once.appendChild (level (3, "0,10,20", "A|B|C"), nullptr);

    // The fallback start is the text "0.0", whereas a start of zero taken from a level is written
    // as "0". The comparison is on text, so the two forms are not interchangeable.
    juce::ValueTree fallback (IDs::Hierarchy);
    fallback.appendChild (level (1, "0.0", "A"), nullptr);

    const Case cases[] = {
        { "two equal neighbours", { makeLevel ({ 0, 1, 0 }), makeLevel ({ 0, 1, 0 }), makeLevel ({ 0, 1, 2 }) }, once },
        // The last level follows a skipped one-kind level, so it has more kinds than its predecessor.
        { "equal but not neighbours",
          { makeLevel ({ 0, 1, 0 }), makeLevel ({ 0, 1, 2 }), makeLevel ({ 0, 0 }), makeLevel ({ 0, 1, 0 }) },
          [] {
              // The ids run 2, 3, 2 here: kept levels need not grow finer when a level of one kind
              // stood between them.
              juce::ValueTree t (IDs::Hierarchy);
              t.appendChild (level (2, "0,10,20", "A|B|A"), nullptr);
              t.appendChild (level (3, "0,10,20", "A|B|C"), nullptr);
              t.appendChild (level (2, "0,10,20", "A|B|A"), nullptr);
              return t;
          }() },
        { "one kind everywhere", { makeLevel ({ 0, 0 }), makeLevel ({ 0 }) }, fallback },
        { "no levels", {}, fallback },
    };
    for (const auto& c : cases)
    {
        const auto hierarchy = SectionLsdJob::makeHierarchy (c.levels);
        EXPECT_TRUE (hierarchy.isEquivalentTo (c.expected)) << c.description << "\n" << hierarchy.toXmlString();
    }
    // Asking for the fallback directly must give the same tree as finding no level worth keeping,
    // since the job tests below compare with this function.
    EXPECT_TRUE (SectionLsdJob::makeFallbackHierarchy().isEquivalentTo (fallback));
}

TEST_F (SectionLsdJobTest, ASongWhoseBeatsEndBeforeTenSecondsIsOneSection)
{
    auto beats = std::make_shared<std::vector<double>>();
    // Half seconds are exact in binary, so the loop does reach 9.0 and gives 18 beats, the last
    // one short of ten seconds.
    for (double t = 0.5; t <= 9.0; t += 0.5)
        beats->push_back (t);
    const auto samples = std::make_shared<const std::vector<double>> (
        lyrevale::test::makeTone (lyrevale::test::makeHarmonicNote (220.0, 4, 0.3), 11025.0, 9.5));

    start (samples, beats);
    ASSERT_FALSE (pool.getTasks().empty());
    EXPECT_EQ (pool.getTasks().back()->getName(), "Section 1");

    ASSERT_TRUE (waitForResult());
    // A song too short to divide counts as a success with one section, not as a failure.
    EXPECT_EQ (result->second, Status::done);
    EXPECT_TRUE (result->first.isEquivalentTo (SectionLsdJob::makeFallbackHierarchy())) << result->first.toXmlString();
}

TEST_F (SectionLsdJobTest, ASongOfLessThanTenSecondsOnItsGridIsOneSection)
{
    // The song's exact grid runs sixteen beats on past the end of a 9.5 s song, beyond 10 s: the
    // song is still too short to tell sections apart.
    auto beats = std::make_shared<std::vector<double>>();
    // This gives 52 beats: 16 before zero, 20 from 0 to 9.5 s and 16 from 10 to 17.5 s. The last
    // beat alone would make the song look long enough, so beats outside the audio must not count
    // towards its length.
    for (double t = -8.0; t <= 17.5; t += 0.5)
        beats->push_back (t);
    const auto samples = std::make_shared<const std::vector<double>> (
        lyrevale::test::makeTone (lyrevale::test::makeHarmonicNote (220.0, 4, 0.3), 11025.0, 9.5));

    start (samples, beats);
    ASSERT_TRUE (waitForResult());
    EXPECT_EQ (result->second, Status::done);
    EXPECT_TRUE (result->first.isEquivalentTo (SectionLsdJob::makeFallbackHierarchy())) << result->first.toXmlString();
}

TEST_F (SectionLsdJobTest, ASongWithoutAudioIsAFailureNotOneSection)
{
    // Beats enough for the analysis, but no analysis signal to find sections in: the job fails and
    // hands over no level, so the song's sections are kept and the user is told.
    auto beats = std::make_shared<std::vector<double>>();
    for (double t = 0.0; t <= 60.0; t += 0.5)
        beats->push_back (t);

    // A null pointer and an empty vector are both ways of having no audio, and both must end
    // alike.
    for (const auto& samples : { std::shared_ptr<const std::vector<double>>(),
                                 std::make_shared<const std::vector<double>>() })
    {
        // The second round needs an empty result, or the completion would report a double run and
        // the wait would end at once.
        result.reset();
        start (samples, beats);
        ASSERT_TRUE (waitForResult());
        // A failure shares its status with a stopped job. What sets it apart from a song that is
        // too short is the status together with the missing level.
        EXPECT_EQ (result->second, Status::aborted);
        EXPECT_EQ (result->first.getNumChildren(), 0) << result->first.toXmlString();
    }
}

TEST_F (SectionLsdJobTest, AStoppedJobHandsOverNoLevelAtAll)
{
    const lyrevale::test::SynthesisedSong song ("AB", 11025.0);
    const auto samples = std::make_shared<const std::vector<double>> (song.samples);

    juce::WaitableEvent release;
    // The blocker takes the only thread, so the section job waits behind it as task 1. The abort
    // must come before the release, otherwise the job could start, or even finish, before it is
    // stopped.
    pool.addJob (new lyrevale::test::BlockingJob (release), true);
    start (samples, song.getBeats(), "Section 2");
    EXPECT_EQ (pool.getTasks()[1]->getName(), "Section 2");
    pool.getTasks()[1]->requestAbort();
    release.signal();

    ASSERT_TRUE (waitForResult());
    EXPECT_EQ (result->second, Status::aborted);
    // The tree keeps its type even when empty, so a completion can tell it apart from an invalid
    // tree.
    EXPECT_TRUE (result->first.hasType (IDs::Hierarchy));
    EXPECT_EQ (result->first.getNumChildren(), 0);
}

TEST_F (SectionLsdJobTest, ASynthesisedSongFileOfFourSectionsGetsItsSectionsOnThePool)
{
    const lyrevale::test::SynthesisedSong song ("ABAB");
    const auto signal = song.loadAsAnalysisSignal();
    ASSERT_NE (signal, nullptr);

    start (signal, song.getBeats());
    ASSERT_TRUE (waitForResult());
    ASSERT_EQ (result->second, Status::done);
    const auto& hierarchy = result->first;
    ASSERT_GT (hierarchy.getNumChildren(), 0);

    // Every level starts at 0 with one letter per start, and the levels grow finer. One of them
    // tells the two kinds of section apart at their boundaries.
    bool foundTheSections = false;
    int previousKinds = 0;
    for (const auto& level : hierarchy)
    {
        // The third argument names the quote characters. Passing none makes the separators the
        // only thing that splits the text.
        const auto times = juce::StringArray::fromTokens (level[IDs::Times].toString(), ",", {});
        const auto labels = juce::StringArray::fromTokens (level[IDs::Labels].toString(), "|", {});
        ASSERT_EQ (times.size(), labels.size()) << level.toXmlString();
        EXPECT_EQ (times[0].getDoubleValue(), 0.0);
        // Equal ids are allowed, because a level with as many kinds but more sections is kept too.
        EXPECT_GE ((int) level[IDs::Id], previousKinds);
        previousKinds = level[IDs::Id];

        // Finds the letter in force at a time by walking to the last start not after it. With
        // starts 0, 8, 16 and 24, the time 20 stops at index 2, the third section.
        const auto labelAt = [&] (double t)
        {
            int index = 0;
            while (index + 1 < times.size() && times[index + 1].getDoubleValue() <= t)
                ++index;
            return labels[index];
        };
        // A start within one second counts, which is two beats if the song has a beat every half
        // second.
        const auto hasStartNear = [&] (double t)
        {
            for (const auto& s : times)
                if (std::abs (s.getDoubleValue() - t) < 1.0)
                    return true;
            return false;
        };
        // The sections are 8 s long, so 4, 12, 20 and 28 s are their middles, well away from any
        // boundary that is slightly off. Only equal and different letters matter, not which letter
        // a section got.
        if (hasStartNear (8.0) && hasStartNear (16.0) && hasStartNear (24.0) && labelAt (4.0) == labelAt (20.0) &&
            labelAt (12.0) == labelAt (28.0) && labelAt (4.0) != labelAt (12.0))
            foundTheSections = true;
    }
    EXPECT_TRUE (foundTheSections) << hierarchy.toXmlString();
}
