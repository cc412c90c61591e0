// The chord estimation job: the "Chords" tree, the tuning it works on, its recogniser handed to the
// chord model, stops and songs that went away, and a whole song file on the job pool.
#include "analysis/chords/ChordRecognizer.h"
#include "analysis/chords/vocabulary/ChordLabel.h"
#include "document/Identifiers.h"
#include "document/SongDocument.h"
#include "jobs/ChordEstimatorJob.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "support/SynthesisedSong.h"
#include "models/ChordsDataModel.h"
#include "support/BlockingJob.h"
#include "support/ScriptedAudioModel.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace chord_job_tests
{
using Status = ChordEstimatorTask::CallbackStatus;

// What the completion handed over, copied out so that the test body can check it after the message
// loop has returned.
struct Delivery
{
    juce::ValueTree chords;
    Status status {};
    bool onMessageThread = false;
};

/** A C major triad of sine tones with its bass, tuned to the given A4, at 11025 Hz. */
std::shared_ptr<const std::vector<double>> triad (double a4Hz, double seconds)
{
    // The notes fall on pitch classes 0, 4 and 7 only: 36, 48 and 60 are C, 52 and 64 are E, 55
    // and 67 are G. Moving a4Hz shifts them all by the same fraction of a semitone, so the chord
    // stays C while its tuning changes.
    std::vector<lyrevale::test::Partial> partials;
    for (const auto note : { 36, 48, 52, 55, 60, 64, 67 })
        partials.push_back ({ lyrevale::test::midiNoteToHz (note, a4Hz), 0.1 });
    return std::make_shared<const std::vector<double>> (lyrevale::test::makeTone (partials, 11025.0, seconds));
}

/** The root pitch class of a chord label (-1 for none). */
int rootOf (const juce::String& label)
{
    int root = -1, bass = -1;
    std::string quality;
    PitchClassSet tones;
    analyseChordLabel (label.toStdString(), root, quality, bass, tones);
    return root;
}

// Evenly spaced beats from 0.0 up to but not including the length: a step of 0.5 over 3.0 gives
// six beats, the last at 2.5.
std::shared_ptr<const std::vector<double>> beatsEvery (double seconds, double length)
{
    auto beats = std::make_shared<std::vector<double>>();
    for (double t = 0.0; t < length; t += seconds)
        beats->push_back (t);
    return beats;
}

// Runs chord jobs on a pool with a single worker, so a blocking job added first keeps a chord job
// waiting in the queue for as long as a test needs. Results come back in two places: the
// completion fills `delivery`, and the recogniser appears in `chordsModel`.
class ChordEstimatorJobTest : public ::testing::Test
{
protected:
    ChordEstimatorJobTest()
    {
        // Neither the pool nor the chord model is passed to RunChordEstimatorJob; the job finds
        // them through the context, so both are registered before any test starts one.
        context.jobPool = &pool;
        context.store.add (chordsModel);
    }

    // The completion writes to this fixture, so a test has to wait for the delivery before it
    // ends. A reference of 0 Hz means that the tuning is unknown and the job measures it.
    void start (std::shared_ptr<const std::vector<double>> samples, float referenceHz, float offset,
                std::shared_ptr<const std::vector<double>> beats, const std::string& name = {})
    {
        RunChordEstimatorJob (std::move (samples), 0.0, -1.0, 0, "Best", referenceHz, offset, std::move (beats), true,
                              name,
                              [this] (const juce::ValueTree& chords, Status status)
                              {
                                  // A failed assertion leaves only this lambda, so a second call
                                  // is reported and the first delivery stays as it was.
                                  ASSERT_FALSE (delivery.has_value()) << "the completion ran twice";
                                  delivery = Delivery { chords, status, juce::MessageManager::existsAndIsCurrentThread() };
                              });
    }

    bool waitForDelivery()
    {
        // The completion arrives on the message thread, which is the one waiting here; messages
        // must be pumped, as a plain blocking wait would hold up the very delivery it waits for.
        return lyrevale::test::pumpMessagesUntil ([this] { return delivery.has_value(); }, 120000);
    }

    lyrevale::test::TestAppContext context;
    ChordsDataModel chordsModel;
    ProgressMonitoredThreadPool pool { 1 };
    std::optional<Delivery> delivery;
};
} // namespace chord_job_tests

using namespace chord_job_tests;

TEST (ChordEstimatorJob, TuningOffsetsWithinAFiftiethOfASemitoneCountAsNone)
{
    // The limit belongs to the snapped range: 0.05 becomes 0 in both directions, while 0.06 comes
    // back unchanged instead of being reduced by the limit.
    const std::pair<float, float> cases[] = {
        { 0.0f, 0.0f },   { 0.04f, 0.0f },   { -0.04f, 0.0f }, { 0.05f, 0.0f },
        { -0.05f, 0.0f }, { 0.06f, 0.06f }, { -0.06f, -0.06f }, { 0.5f, 0.5f },
    };
    for (const auto& [given, used] : cases)
        EXPECT_EQ (ChordEstimatorJob::snapTuningOffset (given), used) << given;
}

TEST (ChordEstimatorJob, TheChordsTreeHasOneMarkerPerSegmentWithTimesAsTextThatReadsBackExactly)
{
    // The shared border 1.3931972789115646 needs 17 significant digits, so a time written with
    // fewer would read back as a different double and fail the exact comparison below.
    const std::vector<ChordClassifier::LabeledSegment> segments { { 0.0, 1.3931972789115646, "C" },
                                                                  { 1.3931972789115646, 1234.5678901234, "A:m7" } };
    const auto tree = ChordEstimatorJob::makeChordsTree (segments);
    ASSERT_TRUE (tree.hasType (IDs::Chords));
    EXPECT_EQ (tree.getNumProperties(), 0);
    ASSERT_EQ (tree.getNumChildren(), 2);

    for (int i = 0; i < 2; ++i)
    {
        const auto marker = tree.getChild (i);
        EXPECT_TRUE (marker.hasType (IDs::Marker));
        // The order of the three properties is checked as well as their names.
        ASSERT_EQ (marker.getNumProperties(), 3);
        EXPECT_EQ (marker.getPropertyName (0), IDs::startTime);
        EXPECT_EQ (marker.getPropertyName (1), IDs::markerText);
        EXPECT_EQ (marker.getPropertyName (2), IDs::endTime);
        EXPECT_TRUE (marker[IDs::startTime].isString());
        EXPECT_TRUE (marker[IDs::endTime].isString());
        EXPECT_EQ (marker[IDs::startTime].toString().getDoubleValue(), segments[(size_t) i].start);
        EXPECT_EQ (marker[IDs::endTime].toString().getDoubleValue(), segments[(size_t) i].end);
        EXPECT_EQ (marker[IDs::markerText].toString(), juce::String (segments[(size_t) i].label));
    }

    EXPECT_EQ (ChordEstimatorJob::makeChordsTree ({}).getNumChildren(), 0);
}

TEST_F (ChordEstimatorJobTest, TheRecogniserWorksOnTheGivenTuningOrMeasuresItWhenThereIsNone)
{
    struct Case
    {
        // The tuning that the audio really has, which may differ from the one the job is told.
        double songA4;
        float givenHz, givenOffset;
        float expectedOffset, tolerance;
    };
    // Turns an offset in semitones into the matching A4: 0.3 gives 440 * 2^(0.3 / 12), about
    // 447.69 Hz.
    const auto hzFor = [] (float offset) { return (float) (440.0 * std::exp2 (offset / 12.0)); };
    // In the second case the audio is at 440 Hz but the job is told 0.3; measuring would give
    // about 0, so only using the given value passes. A tolerance of 0 demands equality.
    const Case cases[] = {
        { 440.0 * std::exp2 (0.3 / 12.0), 0.0f, 0.0f, 0.3f, 0.03f }, // measured by the job
        { 440.0, hzFor (0.3f), 0.3f, 0.3f, 0.0f },                   // given: not measured again
        { 440.0, hzFor (0.04f), 0.04f, 0.0f, 0.0f },                 // within the snap
        { 440.0, hzFor (0.06f), 0.06f, 0.06f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.givenOffset);
        // Both are cleared for each case: an old delivery would end the wait at once and an old
        // recogniser would pass the null check.
        delivery.reset();
        chordsModel.recognizer.reset();
        start (triad (c.songA4, 3.0), c.givenHz, c.givenOffset, beatsEvery (0.5, 3.0));
        ASSERT_TRUE (waitForDelivery());
        EXPECT_TRUE (delivery->onMessageThread);
        ASSERT_EQ (delivery->status, Status::found);
        ASSERT_GT (delivery->chords.getNumChildren(), 0);
        EXPECT_EQ (rootOf (delivery->chords.getChild (0)[IDs::markerText].toString()), 0)
            << delivery->chords.toXmlString();

        ASSERT_NE (chordsModel.recognizer, nullptr) << "the job's recogniser goes to the chord model";
        EXPECT_NEAR (chordsModel.recognizer->tuningOffset, c.expectedOffset, c.tolerance);
        EXPECT_NE (chordsModel.recognizer->classifier, nullptr);

        // What only the computation read is not kept with it.
        EXPECT_EQ (chordsModel.recognizer->spectrogram, nullptr);
        EXPECT_TRUE (chordsModel.recognizer->classifier->getComposite().isEmpty());
        EXPECT_TRUE (chordsModel.recognizer->frameChroma.front()->values.isEmpty());
    }
}

TEST_F (ChordEstimatorJobTest, AStoppedJobReportsFailureWithNoChordsAndInstallsNothing)
{
    // Put in place first, so that comparing pointers later shows that a stopped job neither
    // replaces nor clears the model's recogniser.
    auto earlier = std::make_shared<ChordRecognizer> (ChordFeatureParams(), 440.0, 0.0f);
    chordsModel.recognizer = earlier;

    // Stopped while it waits in the queue, then while it works.
    juce::WaitableEvent release;
    // Holds the only worker, which leaves the chord job second in the list and not yet started
    // when its abort is requested.
    pool.addJob (new lyrevale::test::BlockingJob (release), true);
    start (triad (440.0, 3.0), 440.0f, 0.0f, beatsEvery (0.5, 3.0), "Chord 2");
    ASSERT_EQ (pool.getTasks().size(), 2u);
    EXPECT_EQ (pool.getTasks()[1]->getName(), "Chord 2");
    pool.getTasks()[1]->requestAbort();
    release.signal();

    ASSERT_TRUE (waitForDelivery());
    // This job has no separate status for a stop: it reports failure, with an empty tree that
    // still has the Chords type.
    EXPECT_EQ (delivery->status, Status::failed);
    EXPECT_TRUE (delivery->chords.hasType (IDs::Chords));
    EXPECT_EQ (delivery->chords.getNumChildren(), 0);
    EXPECT_EQ (chordsModel.recognizer, earlier);

    delivery.reset();
    // A minute of audio leaves time to abort after progress has first moved and before the job is
    // done.
    start (triad (440.0, 60.0), 440.0f, 0.0f, beatsEvery (0.5, 60.0));
    const auto task = pool.getTasks().back();
    EXPECT_EQ (task->getName(), "Chord 1");
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&task] { return task->getProgress() > 0.0; }, 60000));
    task->requestAbort();

    ASSERT_TRUE (waitForDelivery());
    EXPECT_EQ (delivery->status, Status::failed);
    EXPECT_EQ (delivery->chords.getNumChildren(), 0);
    EXPECT_EQ (chordsModel.recognizer, earlier);
    // Progress ends at 1.0 for a stopped job too.
    EXPECT_EQ (task->getProgress(), 1.0);
}

TEST_F (ChordEstimatorJobTest, AResultForASongThatWasClosedOrReplacedIsDropped)
{
    lyrevale::test::ScriptedAudioModel audio;
    // Held by pointer so that it can be destroyed while its job is queued; `second` lives through
    // the whole test.
    auto first = std::make_unique<SongDocument> (audio, juce::File(), SongDocument::startNothing);
    SongDocument second (audio, juce::File(), SongDocument::startNothing);

    enum class Change { replaced, closed, none };
    for (const auto change : { Change::replaced, Change::closed, Change::none })
    {
        SCOPED_TRACE ((int) change);
        // The closed case destroyed the song, so the case after it needs a new one.
        if (first == nullptr)
            first = std::make_unique<SongDocument> (audio, juce::File(), SongDocument::startNothing);
        // Set before the job starts, because the result is kept only if the song shown at that
        // point is still the one shown later.
        context.shownSong = first.get();
        chordsModel.recognizer.reset();
        delivery.reset();

        juce::WaitableEvent release;
        // Keeps the job queued until the song has been changed; without it the job could deliver
        // first. The worker is done with the blocker before it reaches the chord job, so `release`
        // may go out of scope after the delivery.
        pool.addJob (new lyrevale::test::BlockingJob (release), true);
        start (triad (440.0, 3.0), 440.0f, 0.0f, beatsEvery (0.5, 3.0));

        if (change == Change::replaced)
            context.shownSong = &second;
        else if (change == Change::closed)
        {
            // Cleared before the song is destroyed, so the context never points to a deleted
            // document.
            context.shownSong = nullptr;
            first.reset();
        }
        release.signal();

        ASSERT_TRUE (waitForDelivery());
        // The control case: with the same set-up and no change of song, the result does arrive.
        if (change == Change::none)
        {
            EXPECT_EQ (delivery->status, Status::found);
            EXPECT_GT (delivery->chords.getNumChildren(), 0);
            EXPECT_NE (chordsModel.recognizer, nullptr);
        }
        else
        {
            EXPECT_EQ (delivery->status, Status::failed);
            EXPECT_EQ (delivery->chords.getNumChildren(), 0);
            EXPECT_EQ (chordsModel.recognizer, nullptr) << "nothing reaches the other song's model";
        }
    }
    // The songs are locals and go before the fixture's context does, which must not keep a pointer
    // to one.
    context.shownSong = nullptr;
}

TEST_F (ChordEstimatorJobTest, ASynthesisedSongFileGetsItsChordsOnThePool)
{
    const lyrevale::test::SynthesisedSong song ("AB");
    const auto signal = song.loadAsAnalysisSignal();
    ASSERT_NE (signal, nullptr);

    start (signal, 0.0f, 0.0f, song.getBeats());
    ASSERT_TRUE (waitForDelivery());
    ASSERT_EQ (delivery->status, Status::found);

    // The chord sounding in the middle of each bar has the bar's root and third.
    const auto& chords = delivery->chords;
    for (const auto& expected : song.chords)
    {
        // The middle of the bar is compared because a detected chord change may lie slightly off
        // the bar line.
        const double middle = 0.5 * (expected.start + expected.end);
        juce::ValueTree found;
        // The start is included and the end is not, so a time on the border of two chords belongs
        // to the later one.
        for (const auto& marker : chords)
            if (marker[IDs::startTime].toString().getDoubleValue() <= middle &&
                middle < marker[IDs::endTime].toString().getDoubleValue())
                found = marker;
        ASSERT_TRUE (found.isValid()) << "no chord at " << middle;

        int root = -1, bass = -1;
        std::string quality;
        PitchClassSet tones;
        analyseChordLabel (found[IDs::markerText].toString().toStdString(), root, quality, bass, tones);
        EXPECT_EQ (root, expected.root) << found[IDs::markerText].toString() << " at " << middle;
        // Three semitones above the root is the minor third: for root 9 that is (9 + 3) % 12 = 0,
        // which must be present in a minor chord and absent in a major one. Added tones such as a
        // seventh do not matter.
        EXPECT_EQ (tones[(size_t) ((expected.root + 3) % 12)], expected.minor)
            << found[IDs::markerText].toString() << " at " << middle;
    }

    // In time order, the first from the start of the song.
    ASSERT_GT (chords.getNumChildren(), 0);
    EXPECT_EQ (chords.getChild (0)[IDs::startTime].toString().getDoubleValue(), 0.0);
    // Compared as text, so each chord starts exactly where the one before it ends, with no gap or
    // overlap.
    for (int i = 1; i < chords.getNumChildren(); ++i)
        EXPECT_EQ (chords.getChild (i)[IDs::startTime].toString(), chords.getChild (i - 1)[IDs::endTime].toString());
}
