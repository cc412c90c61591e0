// The labelled section job and what it is made of: the beat chroma of the section analyses, the
// marker wrapper it writes through, and named sections of a synthesised song file on the job pool.
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "jobs/SectionDetectJob.h"
#include "jobs/SectionTimingVT.h"
#include "support/SynthesisedSong.h"
#include "support/BlockingJob.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace section_detect_job_tests
{
using Status = SectionDetectTask::CallbackStatus;

/** The index of the largest of the 12 values of a row. */
int strongestPitchClass (const Chromagram& band, int row)
{
    const auto* values = band.values.getRow (row);
    return (int) (std::max_element (values, values + 12) - values);
}
} // namespace section_detect_job_tests

using namespace section_detect_job_tests;

TEST (SectionTimingVT, ReadsAndWritesItsMarkerThroughTheUndoManager)
{
    juce::ValueTree marker (IDs::Marker, { { IDs::startTime, 1.5 }, { IDs::markerText, "Verse" } });
    juce::UndoManager undo;
    const SectionTimingVT::Ptr section = new SectionTimingVT (marker, &undo);

    EXPECT_EQ (section->startTime.get(), 1.5f);
    EXPECT_EQ (section->endTime.get(), 0.0f) << "missing values read as their defaults";
    EXPECT_EQ (section->markerText.get(), "Verse");
    EXPECT_EQ (section->markerColor.get(), juce::Colour());

    undo.beginNewTransaction();
    section->endTime = 9.25f;
    section->markerText = "Chorus";
    section->markerColor = juce::Colour (0xff00ff00);
    EXPECT_EQ ((float) marker[IDs::endTime], 9.25f);
    EXPECT_EQ (marker[IDs::markerText].toString(), "Chorus");
    EXPECT_EQ (marker[IDs::markerColor].toString(), "ff00ff00") << "colours are kept in their stored text form";

    undo.undo();
    EXPECT_FALSE (marker.hasProperty (IDs::endTime));
    EXPECT_EQ (marker[IDs::markerText].toString(), "Verse");
    EXPECT_FALSE (marker.hasProperty (IDs::markerColor));
}

TEST (SectionDetectJob, ChromagramBandsHoldTheBeatChromaOfTheSong)
{
    // Four beats of C major (C E G), then four of A minor (A C E), with sawtooth tones.
    const lyrevale::test::SynthesisedSong song ("AB", 11025.0);
    const auto beats = song.getBeats();

    for (const int asked : { 1, -1 })
    {
        SCOPED_TRACE (asked);
        const auto bands = computeChromagramBands (song.samples, 11025, beats, 440.0, 0.0f, asked, {});
        ASSERT_NE (bands, nullptr);
        ASSERT_EQ ((int) bands->size(), asked == -1 ? 3 : 1);

        const auto& band = bands->front();
        EXPECT_EQ (band.values.cols, 12);
        EXPECT_NEAR (band.values.rows, (int) beats->size(), 1);
        EXPECT_EQ (band.framePeriod, 0.0f) << "one row per beat";

        // Each beat merges frames whose chroma is scaled to its largest value, which belongs to the chord.
        for (int row = 1; row + 1 < band.values.rows; ++row)
        {
            const auto* values = band.values.getRow (row);
            const auto largest = *std::max_element (values, values + 12);
            EXPECT_LE (largest, 1.0f) << "beat " << row;
            EXPECT_GT (largest, 0.9f) << "beat " << row;
        }
        const auto inFirstChord = strongestPitchClass (band, 1);
        EXPECT_TRUE (inFirstChord == 0 || inFirstChord == 4 || inFirstChord == 7) << inFirstChord;
        const auto inMinorChord = strongestPitchClass (band, 17); // 8.5 s: A minor
        EXPECT_TRUE (inMinorChord == 9 || inMinorChord == 0 || inMinorChord == 4) << inMinorChord;
    }

    EXPECT_EQ (computeChromagramBands (song.samples, 11025, beats, 440.0, 0.0f, 1, [] (int) { return true; }),
               nullptr)
        << "a stop gives no chroma";
}

TEST (SectionDetectJob, ASynthesisedSongFileGetsNamedSectionsOnThePool)
{
    lyrevale::test::TestAppContext context;
    ProgressMonitoredThreadPool pool { 1 };
    context.jobPool = &pool;

    const lyrevale::test::SynthesisedSong song ("ABABAB");
    const auto signal = song.loadAsAnalysisSignal();
    ASSERT_NE (signal, nullptr);

    std::optional<std::pair<juce::ValueTree, Status>> result;
    const auto record = [&result] (juce::ValueTree& sections, Status status)
    { result = std::make_pair (sections, status); };

    RunSectionDetectJobOn ({ signal, song.getBeats(), song.getSeconds(), 440.0, 0.0f }, true, {}, record);
    ASSERT_FALSE (pool.getTasks().empty());
    EXPECT_EQ (pool.getTasks().back()->getName(), "Section 1");
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return result.has_value(); }, 240000));
    ASSERT_EQ (result->second, Status::done);

    // Named sections one after the other from the start to the song's end, changing on beats.
    const auto& sections = result->first;
    ASSERT_TRUE (sections.hasType (IDs::SectionTimings));
    ASSERT_GE (sections.getNumChildren(), 2) << sections.toXmlString();

    EXPECT_EQ ((float) sections.getChild (0)[IDs::startTime], 0.0f);
    EXPECT_FLOAT_EQ ((float) sections.getChild (sections.getNumChildren() - 1)[IDs::endTime],
                     (float) song.getSeconds());
    for (int i = 0; i < sections.getNumChildren(); ++i)
    {
        const auto marker = sections.getChild (i);
        EXPECT_TRUE (marker.hasType (IDs::Marker));
        EXPECT_TRUE (marker[IDs::markerText].toString().isNotEmpty());
        EXPECT_LT ((float) marker[IDs::startTime], (float) marker[IDs::endTime]);
        if (i > 0)
        {
            EXPECT_EQ ((float) marker[IDs::startTime], (float) sections.getChild (i - 1)[IDs::endTime]);
            const auto start = (double) marker[IDs::startTime];
            EXPECT_NEAR (start * 2.0, std::round (start * 2.0), 1.0e-3) << "a boundary at " << start << " s";
        }
    }

    // Stopped in the queue: no sections.
    result.reset();
    juce::WaitableEvent release;
    pool.addJob (new lyrevale::test::BlockingJob (release), true);
    RunSectionDetectJobOn ({ signal, song.getBeats(), song.getSeconds(), 440.0, 0.0f }, true, "Section 3", record);
    pool.getTasks().back()->requestAbort();
    release.signal();
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return result.has_value(); }, 60000));
    EXPECT_EQ (result->second, Status::aborted);
    EXPECT_EQ (result->first.getNumChildren(), 0);

    // The application's launcher reads the song's audio and beats from their models.
    EXPECT_THROW (RunSectionDetectJob (0.0, -1.0, 0, 440.0, 0.0f, true, {}, record), DataModelNotFound);
}

TEST (SectionDetectJob, BeatsOfTheGridBeforeTheSongOrPastItsEndMakeNoSections)
{
    // A song's exact grid runs sixteen beats on before 0 s and past the end: the sections found
    // are those of the song's own beats, not short ones of the empty beats at either end.
    lyrevale::test::TestAppContext context;
    ProgressMonitoredThreadPool pool { 1 };
    context.jobPool = &pool;

    const lyrevale::test::SynthesisedSong song ("ABABAB");
    const auto signal = song.loadAsAnalysisSignal();
    ASSERT_NE (signal, nullptr);
    const auto beats = song.getBeats();
    ASSERT_GE (beats->size(), 2u);

    const auto period = (*beats)[1] - (*beats)[0];
    auto extended = std::make_shared<std::vector<double>>();
    for (int k = 16; k > 0; --k)
        extended->push_back (beats->front() - k * period);
    extended->insert (extended->end(), beats->begin(), beats->end());
    for (int k = 1; k <= 16; ++k)
        extended->push_back (beats->back() + k * period);

    const auto sectionsFor = [&] (std::shared_ptr<const std::vector<double>> beatTimes)
    {
        std::optional<juce::ValueTree> result;
        RunSectionDetectJobOn ({ signal, std::move (beatTimes), song.getSeconds(), 440.0, 0.0f }, true, {},
                               [&result] (juce::ValueTree& sections, Status) { result = sections; });
        EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return result.has_value(); }, 240000));
        return result.value_or (juce::ValueTree());
    };

    const auto own = sectionsFor (beats);
    const auto onGrid = sectionsFor (extended);
    ASSERT_GE (own.getNumChildren(), 2) << own.toXmlString();
    EXPECT_TRUE (onGrid.isEquivalentTo (own)) << onGrid.toXmlString() << own.toXmlString();
}
