/*
 * Renders the metronome and checks where clicks fall, how loud they are and what is reported about
 * them. Some tests call the source directly through `renderSource`, which supplies song position
 * and speed; others run it inside the whole processor with DspTestRig, where play state, speed and
 * loops arrive as posted commands. findClicks turns the output into sample offsets with each
 * click's first sample, and `isLoud` uses that sample to tell the loud sound from the soft. Free
 * tempo keeps its own place in the bar, while grid mode follows the beats installed in the source.
 */
#include "audio/MetronomeAudioSource.h"
#include "audio/MetronomeController.h"
#include "models/BeatSamplePositions.h"
#include "support/BeatGridFixtures.h"
#include "support/ClickDetection.h"
#include "support/DspTestRig.h"
#include "support/ScopedAllocationCounter.h"
#include "support/ScopedLockCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using lyrevale::test::clickOffsets;
using lyrevale::test::DetectedClick;
using lyrevale::test::findClicks;

namespace
{
constexpr double rate = 44100.0;

// Two sounds that start at their loudest, so a click's first sample tells which one it is.
constexpr int loudClick = 13;
constexpr int softClick = 14;

/** At the centre pan and volume 1 (gain 2 x 0.707) a loud click starts above this and a soft one
    below: halfway between their first samples.
*/
float loudFirstSample()
{
    // Worked out once, from the recordings themselves, and kept. If the first samples were 0.4 and
    // 0.2, the threshold would be 1.414 x 0.3 = 0.424, between the 0.566 and 0.283 heard in the
    // output.
    static const float threshold = []
    {
        MetronomeAudioSource source;
        double recordingRate = 0.0;
        const auto first = [&] (int id)
        { return std::abs (source.getSynthesiser().getRecording (id, recordingRate)->getSample (0, 0)); };
        return 1.41421356f * 0.5f * (first (loudClick) + first (softClick));
    }();
    return threshold;
}

// This holds only at volume 1 and centre pan, so the tests that call it leave both as a new source
// has them. The sign is dropped because a recording may start downwards.
bool isLoud (const DetectedClick& click)
{
    return std::abs (click.firstSample) > loudFirstSample();
}

/** Sounds for bar starts, beats and subdivisions. */
void setSounds (MetronomeAudioSource& source, int accent, int beat, int subdivision)
{
    // The first argument is the role: 0 for bar starts, 1 for beats, 2 for subdivisions. Sound 0
    // exists in no table and makes a role silent.
    source.setClickSound (0, accent);
    source.setClickSound (1, beat);
    source.setClickSound (2, subdivision);
}

/** Renders the source on its own, block by block, as continuous playback from `position` at `speed`. */
juce::AudioBuffer<float> renderSource (MetronomeAudioSource& source, int numSamples, int blockSize,
                                       double position = 0.0, double speed = 1.0)
{
    // A new JUCE buffer holds arbitrary samples, so it is cleared before rendering.
    juce::AudioBuffer<float> output (2, numSamples);
    output.clear();
    for (int done = 0; done < numSamples; done += blockSize)
    {
        // The last block is shortened when the length is not a multiple of the block size.
        const auto n = juce::jmin (blockSize, numSamples - done);
        // Positions count song samples, not output samples: at speed 1.5 the second block of 512
        // starts at 768. A caller that breaks this line of positions is asking for a jump.
        source.render (output, done, n, position + done * speed, speed);
    }
    return output;
}

/** The beats of an exact grid as the metronome receives them. */
struct GridBeats
{
    // Builds the beat list from the grid, attaches the grid to a copy of that list, and works out
    // the beats' sample positions at 44100 Hz. The copy is filled in completely before it becomes
    // the shared pointer.
    explicit GridBeats (ExactBeatGrid::Ptr gridToUse)
        : grid (std::move (gridToUse))
    {
        auto bars = makeBeatTimingsFromGrid (grid);
        auto withGrid = std::make_shared<BeatTimings> (*bars);
        withGrid->exactGrid = grid;
        timings = withGrid;
        positions = makeBeatSamplePositions (grid->beatTimes, rate);
    }

    // The swap is given local copies, so this object keeps its own pointers whatever is left in
    // the arguments, and it can be installed again.
    void installIn (MetronomeAudioSource& source) const
    {
        auto t = timings;
        auto p = positions;
        source.swapBeats (t, p);
    }

    // A beat's place in song samples; divide by the speed to get output samples.
    double position (size_t beat) const { return (double) positions->positions[beat]; }

    ExactBeatGrid::Ptr grid;
    BeatTimings::Ptr timings;
    BeatSamplePositions::Ptr positions;
};

/** Beat times 0.5 s apart with a slow wobble, from 0.1 s, in bars of four. */
ExactBeatGrid::Ptr makeUnevenGrid (int numBars)
{
    // Four bars give 17 beats, the last being the closing bar line, so bar lines fall on beats 0,
    // 4, 8, 12 and 16. The wobble keeps neighbouring beats between about 0.489 and 0.511 s apart,
    // so code that assumes a constant beat length would miss by more than a sample.
    std::vector<double> times;
    std::vector<uint32_t> barLines;
    for (int k = 0; k <= numBars * 4; ++k)
    {
        times.push_back (0.1 + k * 0.5 + 0.013 * std::sin (k * 0.9));
        if (k % 4 == 0)
            barLines.push_back ((uint32_t) k);
    }
    return lyrevale::test::makeGrid (std::move (times), std::move (barLines));
}
} // namespace

//==============================================================================
TEST (MetronomeAudioSource, HasFourteenBuiltInSoundsReadFromMemoryThatAllSound)
{
    MetronomeAudioSource source;
    const auto& table = MetronomeAudioSource::getClickTable();
    // The order is part of the contract: a sound's id is its place in this list plus one, which
    // makes "click" 13 and "soft click" 14, the two sounds used throughout.
    const juce::StringArray names { "clave lo", "clave hi", "snap",  "tambourine", "stick lo",
                                    "stick hi", "block",    "thud",  "blip lo",    "blip hi",
                                    "pop lo",   "pop hi",   "click", "soft click" };

    ASSERT_EQ ((int) table.size(), names.size());
    EXPECT_EQ (source.getSynthesiser().getNumSounds(), 14);

    for (int i = 0; i < names.size(); ++i)
    {
        const auto id = i + 1;
        SCOPED_TRACE (names[i]);
        EXPECT_EQ (table[(size_t) i].id, id);
        EXPECT_EQ (juce::String (table[(size_t) i].name), names[i]);
        EXPECT_EQ (source.getSynthesiser().getSoundName (id), names[i]);

        double recordingRate = 0.0;
        const auto* recording = source.getSynthesiser().getRecording (id, recordingRate);
        ASSERT_NE (recording, nullptr);
        // The sixth sound, "stick hi", is recorded at 48000 Hz and the rest at 44100, so a
        // recording's rate has to be asked for and not assumed.
        EXPECT_EQ (recordingRate, id == 6 ? 48000.0 : 44100.0);
        // As many samples as the rate is one second, the longest a click may be.
        EXPECT_LE (recording->getNumSamples(), (int) recordingRate);

        // Each sound is heard when it is the accent of a free-running metronome (started afresh).
        source.prepareToPlay (512, rate);
        source.setUseBeatGrid (true);
        source.setUseBeatGrid (false);
        // At 60 BPM a beat lasts 44100 samples, so the 22050 rendered contain just the opening
        // accent. What is heard can come from no other sound, as the other two roles are silent.
        source.setTempo (60.0f);
        setSounds (source, id, 0, 0);
        source.setEnabled (true);
        const auto output = renderSource (source, 22050, 512);
        EXPECT_GT (output.getMagnitude (0, 0, 22050), 0.1f);
    }

    // The ids just outside 1 to 14 must be unknown; 0 in particular has to stay free, as it stands
    // for silence.
    EXPECT_FALSE (source.getSynthesiser().hasSound (0));
    EXPECT_FALSE (source.getSynthesiser().hasSound (15));
}

TEST (MetronomeAudioSource, EverySoundAtTheDefaultVolumeStaysWellBelowFullScale)
{
    // The click alone must never light the output's clip mark; the song plays beside it.
    MetronomeAudioSource source;
    auto loudest = 0.0f;
    for (int id = 1; id <= 14; ++id)
    {
        source.prepareToPlay (512, rate);
        // One source serves every pass, and going to the grid and back starts the free tempo again
        // so that each sound is measured from a bar start.
        source.setUseBeatGrid (true);
        source.setUseBeatGrid (false);
        source.setTempo (120.0f);
        // All three roles get the same sound, so overlapping tails of one sound count towards the
        // peak as well.
        setSounds (source, id, id, id);
        source.setEnabled (true);
        const auto output = renderSource (source, 44100, 512);
        const auto peak = juce::jmax (output.getMagnitude (0, 0, 44100), output.getMagnitude (1, 0, 44100));
        EXPECT_LE (peak, 0.51f) << source.getSynthesiser().getSoundName (id);
        loudest = juce::jmax (loudest, peak);
    }
    // The lower bound keeps the limit honest: sounds that were simply too quiet would pass the
    // check in the loop.
    EXPECT_GT (loudest, 0.4f) << "the loudest sound is still clearly heard";

    // Turned right up (volume 2) it may reach full scale: that is the user's choice.
    source.setVolume (2.0f);
    setSounds (source, 1, 2, 0);
    // Twice the volume doubles the limit, from 0.51 to 1.02.
    EXPECT_LE (renderSource (source, 44100, 512).getMagnitude (0, 0, 44100), 1.02f);
}

TEST (MetronomeAudioSource, FreeTempoClicksOnItsOwnBeatsWithAccentsAndSubdivisions)
{
    struct Case
    {
        int beatSound, subdivisionSound;
        const char* pattern; // per click of a bar: A loud, b soft, - none
    };
    // Two clicks per beat and four beats give the eight characters of a bar. The first case mutes
    // the off-beats; the second makes beats as loud as accents, so only the subdivisions are soft.
    const Case cases[] = {
        { softClick, 0, "A-b-b-b-" },         // subdivision sound 0: the subdivisions are silent
        { loudClick, softClick, "AbAbAbAb" }, // subdivisions soft, beats and accents loud
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pattern);
        MetronomeAudioSource source;
        source.prepareToPlay (300, rate);
        source.setUseBeatGrid (false);
        source.setTempo (120.0f);
        source.setTimeSignature (4, 4);
        // A beat at 120 BPM is 22050 samples, so halves lie 11025 apart. Blocks of 300 do not
        // divide that, and the clicks fall at changing places inside the blocks.
        source.setSubdivision (2);
        setSounds (source, loudClick, c.beatSound, c.subdivisionSound);
        source.setEnabled (true);

        // Three bars in blocks that do not divide the click spacing.
        const auto output = renderSource (source, 3 * 88200, 300);
        const auto clicks = findClicks (output, 0);

        juce::String pattern;
        // `next` moves on only when a click sits exactly on its slot. One stray click therefore
        // blocks those after it, the remaining slots read as "-", and `next` ends short of the
        // number of clicks.
        size_t next = 0;
        for (int k = 0; k < 24; ++k)
        {
            if (next < clicks.size() && clicks[next].offset == k * 11025)
                pattern << (isLoud (clicks[next++]) ? "A" : "b");
            else
                pattern << "-";
        }
        EXPECT_EQ (next, clicks.size()) << "clicks off the 11025-sample spacing";
        EXPECT_EQ (pattern, juce::String (c.pattern) + c.pattern + c.pattern);
    }
}

TEST (MetronomeAudioSource, FreeTempoPlacesEveryClickOnceWhateverTheBlockSize)
{
    // 110 BPM in triplets: clicks 8018.18... samples apart, so they fall between samples.
    const auto spacing = rate * 60.0 / 110.0 / 3.0;
    // A bar is cut to whole samples, 96218 instead of 96218.18, and the next bar starts there.
    // Within a bar the clicks are multiples of the exact spacing, each rounded down: the seventh
    // lies at 48109, while six steps of 8018 would give 48108.
    const auto barLength = (int) (4 * rate * 60.0 / 110.0);
    const auto total = 3 * barLength;

    std::vector<int> expected;
    for (int bar = 0; bar < 3; ++bar)
        for (int k = 0; k < 12; ++k)
            expected.push_back (bar * barLength + (int) std::floor (k * spacing));

    // Whatever the blocks, the output is the same to the sample: no click is lost or sounds twice
    // (a second start right after the first would restart the sound without a gap).
    juce::AudioBuffer<float> reference;
    // The blocks run from 4096, shorter than the click spacing but not a divisor of it, down to 7,
    // where most blocks hold no click at all.
    for (const auto blockSize : { 4096, 7, 300, 1024 })
    {
        SCOPED_TRACE ("blocks of " + juce::String (blockSize));
        MetronomeAudioSource source;
        source.prepareToPlay (blockSize, rate);
        source.setUseBeatGrid (false);
        source.setTempo (110.0f);
        source.setSubdivision (3);
        setSounds (source, loudClick, loudClick, loudClick);
        source.setEnabled (true);

        const auto output = renderSource (source, total, blockSize);
        EXPECT_EQ (clickOffsets (findClicks (output, 0)), expected);

        // The first block size only supplies the reference; the others are compared with it.
        if (reference.getNumSamples() == 0)
        {
            reference.makeCopyOf (output);
            continue;
        }

        // Differences are counted and checked once, so a shifted render gives one failure and not
        // hundreds of thousands.
        int differing = 0;
        for (int i = 0; i < total; ++i)
            differing += output.getSample (0, i) != reference.getSample (0, i) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }
}

TEST (MetronomeAudioSource, AFreeTempoChangeKeepsThePlaceInTheBarSoNoClickSoundsTwice)
{
    // At 120 BPM the second beat sounds at 22050; the tempo changes 950 samples after it, as the
    // speed slider moves. That place in the bar is kept at the new tempo, so the next click is the
    // third beat, one new beat after the second less what has passed of it.
    struct Case
    {
        float newTempo;
        int nextClick;
    };

    constexpr int changeAt = 23000;
    // At 100 BPM a beat is 26460 samples. The place 23000 becomes 23000 x 26460 / 22050 = 27600,
    // and the third beat at 52920 is 25320 later, at 48320. At 150 BPM the place becomes 18400 of
    // 35280, which puts the click at 39880.
    for (const auto c :
         { Case { 100.0f, changeAt + 2 * 26460 - 27600 }, Case { 150.0f, changeAt + 2 * 17640 - 18400 } })
    {
        SCOPED_TRACE (c.newTempo);
        MetronomeAudioSource source;
        source.prepareToPlay (500, rate);
        source.setUseBeatGrid (false);
        source.setTempo (120.0f);
        source.setTimeSignature (4, 4);
        source.setSubdivision (1);
        setSounds (source, loudClick, loudClick, 0);
        source.setEnabled (true);

        constexpr int total = 120000;
        juce::AudioBuffer<float> output (2, total);
        output.clear();
        for (int done = 0; done < total; done += 500)
        {
            // The change must fall on a block start or it would never be made; 23000 is 46 blocks
            // of 500.
            if (done == changeAt)
                source.setTempo (c.newTempo);
            // The song position stays at 0 for every block: in free tempo the place in the bar
            // does not come from the song.
            source.render (output, done, juce::jmin (500, total - done), 0.0, 1.0);
        }

        const auto newBeat = rate * 60.0 / c.newTempo;
        std::vector<int> expected { 0, 22050 };
        // The tiny amount added before rounding down keeps a value such as 74779.9999999, a whole
        // number spoilt by floating point, from landing one sample early.
        for (auto click = (double) c.nextClick; click < total; click += newBeat)
            expected.push_back ((int) std::floor (click + 1.0e-6));
        EXPECT_EQ (clickOffsets (findClicks (output, 0)), expected);
    }
}

TEST (MetronomeAudioSource, FreeTempoSwitchedOnAgainStartsItsBarAtOnce)
{
    // A count-in stops clicking part-way through a bar; the next one, with no grid playback in
    // between, must begin again on an accent at its first sample.
    MetronomeAudioSource source;
    source.prepareToPlay (500, rate);
    source.setTempo (120.0f);
    source.setTimeSignature (4, 4);
    source.setSubdivision (1);
    setSounds (source, loudClick, softClick, 0);

    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE ("count-in " + juce::String (pass + 1));
        // In the second pass the grid is already off, so this call changes no mode. It still has
        // to begin a new bar, as the first pass stopped on the second beat of its second bar.
        source.setUseBeatGrid (false);
        source.setEnabled (true);

        // Six beats, as from the third beat of a bar with one bar counted in.
        const auto output = renderSource (source, 5 * 22050 + 2000, 500);
        const auto clicks = findClicks (output, 0);
        ASSERT_EQ (clickOffsets (clicks), (std::vector<int> { 0, 22050, 44100, 66150, 88200, 110250 }));
        EXPECT_TRUE (isLoud (clicks[0]));
        EXPECT_FALSE (isLoud (clicks[1]));
        EXPECT_TRUE (isLoud (clicks[4])) << "the second bar begins on its accent";

        // Switching off must not keep the place in the bar, otherwise the next pass would open
        // part-way through with a soft click.
        source.setEnabled (false);
    }
}

TEST (MetronomeAudioSource, ACountInsClicksEndOnTheirOwnAfterItsLastClick)
{
    // Eighths at 120 BPM: a click every 11025 samples. The count-in asks for five clicks; its
    // callback stays installed, as it does until the message thread hears the last one.
    MetronomeAudioSource source;
    source.prepareToPlay (512, rate);
    source.setTempo (120.0f);
    source.setSubdivision (2);
    setSounds (source, loudClick, softClick, softClick);

    juce::Array<int> reported;
    // The limit of five comes with the callback and is taken up when free tempo starts, so the
    // callback has to be set before setUseBeatGrid.
    source.setBeatCallback ([&reported] (int index) { reported.add (index); }, 5);
    source.setUseBeatGrid (false);
    source.setEnabled (true);
    // Two seconds would hold eight eighths; the last three are missing because the limit was
    // reached.
    EXPECT_EQ (clickOffsets (findClicks (renderSource (source, 4 * 22050, 512), 0)),
               (std::vector<int> { 0, 11025, 22050, 33075, 44100 }));
    // Rendering only queues the reports. They reach the callback when this is called, numbered
    // from 0.
    source.deliverBeatReports();
    EXPECT_EQ (reported, juce::Array<int> ({ 0, 1, 2, 3, 4 }));

    // Free tempo started again clicks on without a limit, and so does one whose limit was withdrawn
    // with the callback before any start took it up.
    for (const auto withdrawn : { false, true })
    {
        SCOPED_TRACE (withdrawn ? "limit withdrawn" : "started again");
        if (withdrawn)
        {
            // Installed and cleared again before free tempo starts: a limit of two must not
            // survive its callback. In the other pass the callback with limit five is still
            // installed, and a new start ignores the used-up limit.
            source.setBeatCallback ([] (int) {}, 2);
            source.clearBeatCallback();
        }
        source.setUseBeatGrid (false);
        EXPECT_EQ (findClicks (renderSource (source, 4 * 22050, 512), 0).size(), 8u);
    }
    source.clearBeatCallback();
}

TEST (MetronomeAudioSource, GridClicksMatchTheBeatsWithinOneSampleInAnOfflineRender)
{
    const GridBeats beats (makeUnevenGrid (4));
    // Four bars give 17 beats; with two subdivisions in each of the 16 gaps, a render should hold
    // 49 clicks.
    const auto numBeats = beats.positions->positions.size();

    for (const auto speed : { 1.0, 0.75, 1.5 })
    {
        // Two renders: one tells accents from beats, the other beats from subdivisions.
        std::map<int, juce::String> kinds;

        for (const auto beatIsLoud : { false, true })
        {
            SCOPED_TRACE ("speed " + juce::String (speed) + (beatIsLoud ? ", loud beats" : ", soft beats"));
            lyrevale::test::DspTestRig rig;
            MetronomeAudioSource metronome;
            rig.processor->setMetronomeSource (&metronome);
            metronome.setSubdivision (3);
            setSounds (metronome, loudClick, beatIsLoud ? loudClick : softClick, softClick);
            metronome.setUseBeatGrid (true);
            metronome.setEnabled (true);

            // Twenty seconds of silence outlast the grid, whose last beat lies near 8.1 s, so the
            // song cannot end first at any of the speeds.
            juce::AudioBuffer<float> silence (2, (int) (20 * rate));
            silence.clear();
            rig.useSource (std::move (silence));
            // The commands are posted before anything is rendered, and play comes last, so the
            // first block already has its beats and its speed.
            rig.post (DspCommand::makeMetronomeBeats (beats.timings, beats.positions));
            rig.post (DspCommand::Parameter::TimeRatio, (float) speed);
            rig.post (DspCommand::Parameter::SongMuted, 1.0f);
            rig.post (DspCommand::Parameter::PlayState, 1.0f);

            // The length is counted in output samples: the last beat's position divided by the
            // speed, and a tenth of a second for its click to be found.
            const auto length = (int) (beats.position (numBeats - 1) / speed) + 4410;
            const auto clicks = findClicks (rig.render (length), 0);

            // Every beat, and two evenly spaced subdivisions after each but the last, in order.
            std::vector<std::pair<double, juce::String>> expected;
            for (size_t k = 0; k < numBeats; ++k)
            {
                // The first beat is at song sample 4410, so it is heard at 5880 at speed 0.75 and
                // at 2940 at speed 1.5.
                expected.push_back ({ beats.position (k) / speed, k % 4 == 0 ? "accent" : "beat" });
                if (k + 1 < numBeats)
                    for (int j = 1; j < 3; ++j)
                        expected.push_back (
                            { (beats.position (k) + (beats.position (k + 1) - beats.position (k)) * j / 3.0) / speed,
                              "subdivision" });
            }

            ASSERT_EQ (clicks.size(), expected.size());
            for (size_t i = 0; i < clicks.size(); ++i)
            {
                EXPECT_NEAR (clicks[i].offset, expected[i].first, 1.0) << "click " << i;
                // The map outlives the inner loop, so each click gathers one letter per render:
                // first with soft beats, then with loud ones.
                auto& kind = kinds[(int) i];
                kind << (isLoud (clicks[i]) ? "L" : "s");
            }
        }

        // Soft beats then loud beats: accents loud in both, beats soft then loud, subdivisions soft in both.
        for (const auto& [index, kind] : kinds)
        {
            // Clicks come in threes, a beat and its two subdivisions. Click 12 is beat 4, a bar
            // start, and must read "LL"; click 15 is beat 5 and must read "sL".
            const auto beat = (size_t) index / 3, sub = (size_t) index % 3;
            const auto wanted = sub != 0 ? "ss" : beat % 4 == 0 ? "LL" : "sL";
            EXPECT_EQ (kind, wanted) << "click " << index;
        }
    }
}

// The blocks below share one source, so each starts from the state the last one left: subdivision
// 2, grid on, and clicks enabled until the last block turns them off.
TEST (MetronomeAudioSource, GridEdges)
{
    MetronomeAudioSource source;
    source.prepareToPlay (1024, rate);
    source.setSubdivision (2);
    setSounds (source, loudClick, softClick, softClick);
    source.setUseBeatGrid (true);
    source.setEnabled (true);

    {
        SCOPED_TRACE ("a beat and a bar start on one output sample sound once, as the bar start");
        // A bar of three beats whose first two lie one sample apart, played three times as fast.
        const GridBeats beats (lyrevale::test::makeGrid ({ 1.0, 1.0 + 1.0 / rate, 1.5, 2.0 }, { 0, 3 }, { 3, 4, 0 }));
        beats.installIn (source);
        // The first beat is 99 song samples ahead and the second 100. At triple speed these are 33
        // and 33.3 output samples, so both fall on sample 33, where the bar start has to win.
        const auto start = beats.position (0) - 99.0;
        const auto clicks = findClicks (renderSource (source, 1024, 1024, start, 3.0), 0);
        ASSERT_FALSE (clicks.empty());
        EXPECT_EQ (clicks[0].offset, 33);
        EXPECT_TRUE (isLoud (clicks[0]));
        // The next beat is half a second on, far outside the 3072 song samples this block covers,
        // so a second click here could only be a double.
        EXPECT_EQ (clicks.size(), 1u);
    }

    {
        SCOPED_TRACE ("a bar that begins after its downbeat is not accented");
        const GridBeats beats (lyrevale::test::makeGrid ({ 0.5, 1.0, 1.5, 2.0, 2.5 }, { 0, 1, 4 }, { 3, 4, 0 }));
        // The same beat times, but the first bar is a 4/4 bar entered after three of its beats.
        // Its single beat is thus a plain one, and the first accent belongs to the bar that starts
        // at beat 1.
        const GridBeats pickup (
            ExactBeatGrid::create (beats.grid->beatTimes, { 0, 1, 4 }, { { 4, 4, 3 }, { 3, 4, 0 } }));
        ASSERT_NE (pickup.grid, nullptr);
        pickup.installIn (source);
        source.setSubdivision (1);
        const auto clicks = findClicks (renderSource (source, (int) (2.6 * rate), 1024), 0);
        ASSERT_EQ (clicks.size(), 5u);
        EXPECT_FALSE (isLoud (clicks[0]));
        EXPECT_TRUE (isLoud (clicks[1]));
        EXPECT_FALSE (isLoud (clicks[2]));
        EXPECT_TRUE (isLoud (clicks[4])); // the closing bar line
        // Put back for the blocks that follow, which count on eighths.
        source.setSubdivision (2);
    }

    {
        SCOPED_TRACE ("after a jump the cursor starts again and nothing clicks before the new place");
        const GridBeats beats (makeUnevenGrid (4));
        beats.installIn (source);
        // The output is of no interest; the render moves the source's place in the grid forward,
        // so that the next call really is a jump.
        renderSource (source, (int) rate, 1024);

        // From halfway between beats 6 and 7, without being told of the jump.
        const auto jumpedTo = (beats.position (6) + beats.position (7)) / 2.0 + 10.0;
        const auto clicks = findClicks (renderSource (source, (int) rate, 1024, jumpedTo), 0);
        ASSERT_FALSE (clicks.empty());
        EXPECT_NEAR (clicks[0].offset, beats.position (7) - jumpedTo, 1.0);
    }

    {
        SCOPED_TRACE ("no click after the closing bar line");
        const GridBeats beats (makeUnevenGrid (2));
        beats.installIn (source);
        // Two bars end on beat 8, the last entry. Starting just after it, a second of output must
        // hold nothing, not even an eighth.
        const auto afterEnd = beats.position (8) + 10.0;
        EXPECT_TRUE (findClicks (renderSource (source, (int) rate, 1024, afterEnd), 0).empty());
    }

    {
        SCOPED_TRACE ("no grid, or switched off: silence");
        auto none = BeatTimings::Ptr();
        auto noPositions = BeatSamplePositions::Ptr();
        // Null pointers are a valid input and take the grid away.
        source.swapBeats (none, noPositions);
        EXPECT_TRUE (findClicks (renderSource (source, (int) rate, 1024), 0).empty());

        const GridBeats beats (makeUnevenGrid (2));
        beats.installIn (source);
        source.setEnabled (false);
        EXPECT_TRUE (findClicks (renderSource (source, (int) rate, 1024), 0).empty());
    }
}

TEST (MetronomeAudioSource, EveryKindOfSongGridIsClickedUpToItsEndAndNoFurther)
{
    // What should be heard, in seconds of the song, and whether it is a bar start.
    struct Click
    {
        double seconds;
        bool accent;
    };

    // The three input fields together are what makeClickGrid receives. Sample positions are given
    // for the exact grid alone, and signatures are left out for it.
    struct Case
    {
        const char* name;
        BeatTimings::Ptr timings;
        BeatSamplePositions::Ptr exactPositions;
        std::vector<TimeSignature> signatures;
        int subdivision;
        std::vector<Click> expected;
    };

    const auto listOf = [] (std::vector<BarBeat> entries)
    {
        auto timings = std::make_shared<BeatTimings>();
        timings->bars = std::move (entries);
        return BeatTimings::Ptr (timings);
    };

    std::vector<Case> cases;

    // One entry per beat, half a second apart, bars of four: the beats k from `first` to `last`
    // (beat k is beat k % 4 + 1 of bar k / 4), so a list from beat 2 opens with a pickup.
    const auto addPerBeatCase = [&] (const char* name, int first, int last, int subdivision)
    {
        // The first entry always sits at 0.25 s, whichever beat it is. Counting from beat 2, the
        // accents are beats 4 and 8, at 1.25 and 3.25 s, and the last click is beat 9 at 3.75 s.
        Case c { name, {}, {}, { { 0.0, 4, 4, 0 } }, subdivision, {} };
        std::vector<BarBeat> entries;
        for (int k = first; k <= last; ++k)
        {
            const auto time = 0.25 + 0.5 * (k - first);
            entries.push_back ({ (float) time, k / 4, k % 4 + 1 });
            c.expected.push_back ({ time, k % 4 == 0 });
            // Subdivisions need a following beat to be spaced against, so the last entry gets
            // none: in eighths, beats 2 to 9 make 8 + 7 = 15 clicks.
            for (int j = 1; j < subdivision && k < last; ++j)
                c.expected.push_back ({ time + 0.5 * j / subdivision, false });
        }
        c.timings = listOf (std::move (entries));
        cases.push_back (std::move (c));
    };

    addPerBeatCase ("one entry per beat from a pickup: the last entry is a plain beat and ends the clicks", 2, 9, 1);
    addPerBeatCase ("one entry per beat in eighths: no eighth after the last entry", 2, 9, 2);
    addPerBeatCase ("one entry per beat whose last bar holds only its downbeat ends on that accent", 0, 8, 1);
    addPerBeatCase ("one entry per beat from a pickup of one beat: that beat is a plain click", 3, 11, 1);

    // Only bar lines are given here, so the beats between them come from the signatures: four in
    // the 2 s bar and three in each 1.5 s bar, half a second apart in both. With the closing line
    // that is 4 + 3 + 3 + 1 = 11 clicks.
    cases.push_back ({ "bar lines in 4/4, then 3/4: the beats of each time signature and the closing line's accent",
                       listOf (lyrevale::test::makeBarList ({ 0.5, 2.5, 4.0, 5.5 })),
                       {},
                       { { 0.0, 4, 4, 0 }, { 2.5, 3, 4, 1 } },
                       1,
                       { { 0.5, true },
                         { 1.0, false },
                         { 1.5, false },
                         { 2.0, false },
                         { 2.5, true },
                         { 3.0, false },
                         { 3.5, false },
                         { 4.0, true },
                         { 4.5, false },
                         { 5.0, false },
                         { 5.5, true } } });

    {
        std::vector<double> times;
        std::vector<Click> expected;
        for (int k = 0; k <= 8; ++k)
        {
            times.push_back (0.25 + 0.5 * k);
            expected.push_back ({ times.back(), k % 4 == 0 });
        }
        auto exact = std::make_shared<BeatTimings>();
        // `times` is moved away here, so the positions below are made from the grid's own copy.
        exact->exactGrid = lyrevale::test::makeGrid (std::move (times), { 0, 4, 8 });
        cases.push_back ({ "an exact grid: its closing bar line is a beat of the song and is accented",
                           exact,
                           makeBeatSamplePositions (exact->exactGrid->beatTimes, rate),
                           {},
                           1,
                           std::move (expected) });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto grid = MetronomeController::makeClickGrid (c.timings, c.exactPositions, c.signatures);
        ASSERT_NE (grid.timings, nullptr);

        MetronomeAudioSource source;
        source.prepareToPlay (512, rate);
        source.setSubdivision (c.subdivision);
        setSounds (source, loudClick, softClick, softClick);
        source.setUseBeatGrid (true);
        source.setEnabled (true);
        // The result is const and the swap wants variables it can exchange, hence the copies.
        auto timings = grid.timings;
        auto positions = grid.positions;
        source.swapBeats (timings, positions);

        // A second and a half beyond the last click is room for three more beats, so a metronome
        // that ran on would be caught by the count.
        const auto length = (int) ((c.expected.back().seconds + 1.5) * rate);
        const auto clicks = findClicks (renderSource (source, length, 512), 0);

        ASSERT_EQ (clicks.size(), c.expected.size());
        for (size_t i = 0; i < clicks.size(); ++i)
        {
            EXPECT_NEAR (clicks[i].offset, c.expected[i].seconds * rate, 1.0) << "click " << i;
            EXPECT_EQ (isLoud (clicks[i]), c.expected[i].accent) << "click " << i;
        }
    }
}

namespace
{
/** A silent song of any length that holds no samples. */
class SilentSong : public juce::PositionableAudioSource
{
public:
    // The length is just a number, so a song of fifteen minutes costs no memory.
    explicit SilentSong (juce::int64 lengthInSamples)
        : length (lengthInSamples)
    {
    }

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    // Every block is silent, but the position still moves on, as it would for a source that is
    // really read.
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        info.clearActiveBufferRegion();
        position += info.numSamples;
    }
    void setNextReadPosition (juce::int64 newPosition) override { position = newPosition; }
    juce::int64 getNextReadPosition() const override { return position; }
    juce::int64 getTotalLength() const override { return length; }
    bool isLooping() const override { return false; }
    void setLooping (bool) override {}

private:
    juce::int64 length = 0;
    juce::int64 position = 0;
};

/** The first time from `near` on whose beat sample lies `late` samples before the sample that the
    processor makes of the same time held in single precision, as the transport holds loop and
    playhead times.
*/
double findTimeLandingLate (double near, int late)
{
    // Goes forward in steps of 10 microseconds, less than half a sample, until the shift fits.
    // Single precision values between 512 and 1024 s lie 1/16384 s apart, about 2.7 samples, so a
    // time there can move by up to 1.35 samples. The loop has no other end, so `late` must be a
    // shift that rounding can produce from `near` on.
    for (auto t = near;; t += 0.00001)
    {
        const auto beat = std::llround (rate * t);
        const auto single = (double) (float) t;
        // Two ways of rounding to a sample are required to agree, because the test below uses one
        // for the loop's ends and the other for the start of playback.
        if (juce::roundToInt (single * rate) == beat + late && (int) (single * rate + 0.5) == beat + late)
            return t;
    }
}
} // namespace

TEST (MetronomeAudioSource, ALoopFromADownbeatClicksItOnEveryPass)
{
    struct Case
    {
        const char* name;
        double near;
        int late;
    };
    // The coarser the single precision at a time, the later the loop can start: the cases go from
    // no shift to two samples.
    const Case cases[] = {
        { "two minutes in, landing on the beat", 120.0, 0 },
        { "two minutes in, a sample late", 120.0, 1 },
        { "ten minutes in, a sample late", 600.0, 1 },
        { "fifteen minutes in, two samples late", 900.0, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto barStart = findTimeLandingLate (c.near, c.late);

        // Bars of four beats half a second apart from the loop's downbeat; the loop ends before
        // the fourth beat, so each pass clicks an accent and three beats.
        std::vector<double> times;
        // Thirteen beats make three bars and a closing line, more than the loop reaches.
        for (int k = 0; k <= 12; ++k)
            times.push_back (barStart + 0.5 * k);
        const GridBeats beats (lyrevale::test::makeGrid (std::move (times), { 0, 4, 8, 12 }));
        ASSERT_NE (beats.grid, nullptr);

        lyrevale::test::DspTestRig rig;
        MetronomeAudioSource metronome;
        rig.processor->setMetronomeSource (&metronome);
        metronome.setSubdivision (1);
        setSounds (metronome, loudClick, softClick, softClick);
        metronome.setUseBeatGrid (true);
        metronome.setEnabled (true);

        // Playback starts a quarter of a second before the loop and runs into it.
        const auto loopStart = (float) barStart;
        const auto loopEnd = (float) (barStart + 1.75);
        const auto playFrom = (float) (barStart - 0.25);
        // The song runs ten seconds past the bar start, well beyond the loop, so its end plays no
        // part.
        rig.post (DspCommand::makeSwapSource (std::make_shared<SilentSong> ((juce::int64) ((barStart + 10.0) * rate))));
        rig.post (DspCommand::makeMetronomeBeats (beats.timings, beats.positions));
        rig.post (DspCommand::Parameter::LoopRange, loopStart, loopEnd);
        rig.post (DspCommand::Parameter::InnerLoopRange, loopStart, loopEnd);
        rig.post (DspCommand::Parameter::Looping, 1.0f);
        rig.post (DspCommand::Parameter::Position, playFrom);
        rig.post (DspCommand::Parameter::PlayState, 1.0f);

        const auto loopStartSample = juce::roundToInt (loopStart * rate);
        // Makes sure the case is the intended one: the loop must begin exactly `late` samples
        // after its downbeat, or the test would prove nothing.
        ASSERT_EQ (loopStartSample, beats.position (0) + c.late);
        const auto preRoll = loopStartSample - (int) (playFrom * rate + 0.5);
        // A pass is about 1.75 x 44100 = 77175 samples, taken from the rounded ends because those
        // are what the loop runs between.
        const auto passLength = juce::roundToInt (loopEnd * rate) - loopStartSample;
        const auto clicks = findClicks (rig.render (preRoll + 3 * passLength), 0);

        ASSERT_EQ (clicks.size(), 12u);
        for (size_t i = 0; i < clicks.size(); ++i)
        {
            const auto pass = (int) i / 4, beat = (int) i % 4;
            // For a late case the downbeat lies before the loop, say at -1. The first pass plays
            // through that sample and clicks there; later passes start after it, and the click is
            // expected at 0 instead of being lost.
            auto intoPass = beats.position ((size_t) beat) - loopStartSample;
            if (pass > 0)
                intoPass = juce::jmax (0.0, intoPass); // the wrap lands on the sample after a late beat
            EXPECT_NEAR (clicks[i].offset, preRoll + pass * passLength + intoPass, 1.0) << "click " << i;
            EXPECT_EQ (isLoud (clicks[i]), beat == 0) << "click " << i;
        }
    }
}

TEST (MetronomeAudioSource, APausedSongClicksNoBeatAndHearsItWhenItPlaysOn)
{
    // Beats every half second from half a second on. Paused after 128 blocks: the block that fades
    // out ends at 66048, so the beat at 66150 lies just after where the song stands.
    std::vector<double> times;
    // Nine beats from 0.5 to 4.5 s; the first four, at 22050, 44100, 66150 and 88200, are the ones
    // this test reaches.
    for (int k = 1; k <= 9; ++k)
        times.push_back (0.5 * k);
    const GridBeats beats (lyrevale::test::makeGrid (std::move (times), { 0, 4, 8 }));

    lyrevale::test::DspTestRig rig;
    MetronomeAudioSource metronome;
    rig.processor->setMetronomeSource (&metronome);
    metronome.setSubdivision (1);
    setSounds (metronome, loudClick, loudClick, 0);
    metronome.setUseBeatGrid (true);
    metronome.setEnabled (true);

    rig.post (DspCommand::makeSwapSource (std::make_shared<SilentSong> ((juce::int64) (10 * rate))));
    rig.post (DspCommand::makeMetronomeBeats (beats.timings, beats.positions));
    rig.post (DspCommand::Parameter::PlayState, 1.0f);

    const auto block = rig.blockSize;
    juce::AudioBuffer<float> output (2, 200 * block);
    output.clear();
    const auto renderBlocks = [&] (int from, int count)
    {
        // `part` points into `output` and owns no samples, so pieces rendered one after another
        // form a single timeline.
        juce::AudioBuffer<float> part (output.getArrayOfWritePointers(), 2, from * block, count * block);
        rig.renderInto (part);
    };

    renderBlocks (0, 128);
    rig.post (DspCommand::Parameter::PlayState, 2.0f);
    renderBlocks (128, 20);
    const auto pausedAt = rig.processor->getReadPosition();
    // The pause is posted after block 128, and one more block is played while it fades; the other
    // 19 leave the position alone.
    ASSERT_EQ (pausedAt, 129.0 * block);

    rig.post (DspCommand::Parameter::PlayState, 1.0f);
    renderBlocks (148, 52);

    // Output goes on while the song stands still, so later beats shift by the difference: the beat
    // at 66150 is expected 102 samples after the restart, at 75776 + 102 = 75878.
    const auto resumedAt = 148 * block;
    const std::vector<double> expected { 22050.0, 44100.0, resumedAt + 66150.0 - pausedAt,
                                         resumedAt + 88200.0 - pausedAt };
    const auto clicks = clickOffsets (findClicks (output, 0));
    ASSERT_EQ (clicks.size(), expected.size());
    for (size_t i = 0; i < clicks.size(); ++i)
        EXPECT_NEAR (clicks[i], expected[i], 1.0) << "click " << i;
}

TEST (MetronomeAudioSource, PanIsConstantPowerAndVolumeStaysInRange)
{
    struct Case
    {
        float pan, left, right;
    };
    // The squares of the two gains add up to 1 at each position, as in 0.7071 squared twice. A pan
    // of -3 is held at -1.
    for (const auto c : { Case { -1.0f, 1.0f, 0.0f }, Case { 0.0f, 0.70710678f, 0.70710678f },
                          Case { 1.0f, 0.0f, 1.0f }, Case { -3.0f, 1.0f, 0.0f } })
    {
        MetronomeAudioSource source;
        source.setPan (c.pan);
        EXPECT_NEAR (source.getLeftGain(), c.left, 1.0e-6f) << c.pan;
        EXPECT_NEAR (source.getRightGain(), c.right, 1.0e-6f) << c.pan;
    }

    MetronomeAudioSource source;
    // Volumes are held between 0 and 2. The last pair leaves the volume at 0.5, which the
    // rendering below depends on.
    for (const auto& [set, stored] : { std::pair { 3.0f, 2.0f }, { -1.0f, 0.0f }, { 0.5f, 0.5f } })
    {
        source.setVolume (set);
        EXPECT_EQ (source.getVolume(), stored);
    }

    // Hard left at volume 0.5: the left channel gets the click at 0.5 × 2 × 1, the right nothing.
    source.prepareToPlay (512, rate);
    source.setPan (-1.0f);
    source.setUseBeatGrid (false);
    setSounds (source, loudClick, loudClick, loudClick);
    source.setEnabled (true);
    const auto output = renderSource (source, 512, 512);
    double recordingRate = 0.0;
    const auto* recording = source.getSynthesiser().getRecording (loudClick, recordingRate);
    // The gains multiply to 1, so the first output sample must equal the recording's first sample.
    EXPECT_FLOAT_EQ (output.getSample (0, 0), recording->getSample (0, 0));
    EXPECT_EQ (output.getMagnitude (1, 0, 512), 0.0f);
}

TEST (MetronomeAudioSource, ReportsFreeTempoClicksOnlyToTheCallbackTheyWereMeantFor)
{
    MetronomeAudioSource source;
    source.prepareToPlay (1024, rate);
    source.setUseBeatGrid (false);
    source.setTempo (120.0f);
    source.setSubdivision (1);
    source.setEnabled (true);

    juce::Array<int> first, second;
    source.setBeatCallback ([&first] (int index) { first.add (index); });
    // The extra sample takes in the click at 88200, the fifth; without it the callback would hear
    // four.
    renderSource (source, 88200 + 1, 1024);
    source.deliverBeatReports();
    EXPECT_EQ (first, juce::Array<int> ({ 0, 1, 2, 3, 4 }));

    // Reports made for the first callback and not yet delivered never reach the second.
    renderSource (source, 44100, 1024);
    source.setBeatCallback ([&second] (int index) { second.add (index); });
    source.deliverBeatReports();
    EXPECT_TRUE (second.isEmpty());
    EXPECT_EQ (first.size(), 5);

    // Just one click, at 154350, falls in this stretch, which is why `second` still has a size of
    // 1 at the end.
    renderSource (source, 22050, 1024);
    source.deliverBeatReports();
    EXPECT_FALSE (second.isEmpty());

    source.clearBeatCallback();
    renderSource (source, 44100, 1024);
    source.deliverBeatReports();
    EXPECT_EQ (second.size(), 1);
}

TEST (MetronomeAudioSource, RenderingNeitherAllocatesNorLocks)
{
    if (!lyrevale::test::ScopedAllocationCounter::isAvailable() || !lyrevale::test::ScopedLockCounter::isAvailable())
        GTEST_SKIP() << "counting is not available in sanitizer builds";

    MetronomeAudioSource source;
    source.prepareToPlay (512, rate);
    source.setSubdivision (4);
    setSounds (source, loudClick, softClick, softClick);
    // With a callback in place, the free-tempo pass also makes reports, so queueing them is
    // measured too.
    source.setBeatCallback ([] (int) {}, 1000);
    source.setEnabled (true);

    const GridBeats beats (makeUnevenGrid (4));
    beats.installIn (source);

    juce::AudioBuffer<float> output (2, 512);
    for (const auto freeTempo : { false, true })
    {
        source.setUseBeatGrid (!freeTempo);
        long long allocations = 0, locks = 0;
        {
            // The counters live in a scope of their own, so the setup before it and the checks
            // after it are not counted. The totals are copied out before the scope closes.
            lyrevale::test::ScopedAllocationCounter allocationCounter;
            lyrevale::test::ScopedLockCounter lockCounter;
            for (int block = 0; block < 200; ++block)
                source.render (output, 0, 512, block * 512.0, 1.0);
            // Freeing memory counts as well, as it can hold up the audio thread just like
            // allocating.
            allocations = allocationCounter.getAllocations() + allocationCounter.getDeallocations();
            locks = lockCounter.getLocks();
        }
        EXPECT_EQ (allocations, 0) << (freeTempo ? "free tempo" : "grid");
        EXPECT_EQ (locks, 0) << (freeTempo ? "free tempo" : "grid");
    }

    source.clearBeatCallback();
}

TEST (MetronomeAudioSource, ASpeedChangeDuringPlaybackClicksEveryBeatOnceWhereTheNewSpeedPutsIt)
{
    // Beats every half second in bars of four; the speed changes every 60 blocks.
    std::vector<double> times;
    std::vector<uint32_t> barLines;
    // The 81 beats last until 40.3 s, while the seven pieces together play only about 5 s of the
    // song.
    for (int k = 0; k <= 80; ++k)
    {
        times.push_back (0.3 + 0.5 * k);
        if (k % 4 == 0)
            barLines.push_back ((uint32_t) k);
    }
    const GridBeats beats (lyrevale::test::makeGrid (std::move (times), std::move (barLines)));

    lyrevale::test::DspTestRig rig;
    MetronomeAudioSource metronome;
    rig.processor->setMetronomeSource (&metronome);
    metronome.setSubdivision (1);
    setSounds (metronome, loudClick, softClick, softClick);
    metronome.setUseBeatGrid (true);
    metronome.setEnabled (true);
    rig.post (DspCommand::makeSwapSource (std::make_shared<SilentSong> ((juce::int64) (60 * rate))));
    rig.post (DspCommand::makeMetronomeBeats (beats.timings, beats.positions));
    rig.post (DspCommand::Parameter::PlayState, 1.0f);

    const float speeds[] = { 1.0f, 0.8f, 1.3f, 0.55f, 1.0f, 1.7f, 0.9f };
    // The speeds change at block borders, since a piece is a whole number of blocks.
    const auto pieceLength = 60 * rig.blockSize;
    juce::AudioBuffer<float> output (2, (int) std::size (speeds) * pieceLength);
    output.clear();

    // Where each beat is heard: the piece that plays its position, at that piece's speed.
    std::vector<std::pair<double, bool>> expected;
    for (size_t p = 0; p < std::size (speeds); ++p)
    {
        // Posted before the piece is rendered, so the new speed holds from its first sample.
        rig.post (DspCommand::Parameter::TimeRatio, speeds[p]);
        juce::AudioBuffer<float> part (output.getArrayOfWritePointers(), 2, (int) p * pieceLength, pieceLength);
        const auto from = rig.processor->getReadPosition();
        rig.renderInto (part);
        const auto to = rig.processor->getReadPosition();
        // The song must advance by the piece's length times its speed, for instance 30720 x 0.8 =
        // 24576 samples with blocks of 512; the expected offsets are built on this.
        ASSERT_NEAR (to - from, pieceLength * speeds[p], 1.0);

        // The range includes `from` and leaves out `to`, so a beat exactly on a border belongs to
        // the later piece and is expected once. In the second piece, from 30720 at speed 0.8, the
        // beat at 35280 is heard at 30720 + 4560 / 0.8 = 36420.
        for (size_t k = 0; k < beats.positions->positions.size(); ++k)
            if (beats.position (k) >= from && beats.position (k) < to)
                expected.push_back ({ (double) p * pieceLength + (beats.position (k) - from) / speeds[p], k % 4 == 0 });
    }

    const auto clicks = findClicks (output, 0);
    // Checking the count first catches a beat that was lost or doubled at a speed change, and
    // keeps the loop below inside both lists.
    ASSERT_EQ (clicks.size(), expected.size());
    for (size_t i = 0; i < clicks.size(); ++i)
    {
        EXPECT_NEAR (clicks[i].offset, expected[i].first, 1.0) << "click " << i;
        EXPECT_EQ (isLoud (clicks[i]), expected[i].second) << "click " << i;
    }
}
