/*
 * Exercises MidiTrack with a scripted note source and a synthesiser whose voice adds constants, so
 * every mixed sample can be worked out by hand. The source puts note-ons into a MIDI buffer, the
 * synthesiser turns them into sound, and the track adds that sound to the caller's buffer with
 * volume, pan and gain applied. The tests look inside through raw pointers kept when the parts
 * were handed to the track. A track must be set to playing before it renders, since the scripted
 * source emits nothing in any other mode.
 */
#include "audio/MidiTrack.h"
#include "support/ScopedAllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** A voice that adds 1.0 to the first channel and 0.25 to the second while a note sounds. */
class ConstantVoice : public juce::SynthesiserVoice
{
public:
    bool canPlaySound (juce::SynthesiserSound*) override { return true; }
    // Empty because juce::Synthesiser itself notes the playing key on the voice, which is enough
    // to make isVoiceActive() true.
    void startNote (int, float, juce::SynthesiserSound*, int) override {}
    void stopNote (float, bool) override { clearCurrentNote(); }
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}

    void renderNextBlock (juce::AudioBuffer<float>& output, int start, int count) override
    {
        // The synthesiser calls idle voices as well, so without this check a silent track would
        // still produce a signal.
        if (!isVoiceActive())
            return;
        for (int i = start; i < start + count; ++i)
        {
            // Voices share one buffer and therefore add to it. The second channel gets a different
            // level so that a mix taken from it would show: at full gain it would give 0.25 where
            // the tests expect 1.0.
            output.addSample (0, i, 1.0f);
            output.addSample (1, i, 0.25f);
        }
    }
};

// A note-on starts a voice only for a sound that accepts its note and channel, so the synthesiser
// needs this one to play at all.
struct AnySound : juce::SynthesiserSound
{
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

/** A synthesiser that records the all-notes-off calls it gets. */
class RecordingSynthesiser : public juce::Synthesiser
{
public:
    // The synthesiser owns the voice and the sound. With a single voice, a repeated note replaces
    // the earlier one and the level stays at 1.0.
    RecordingSynthesiser()
    {
        addVoice (new ConstantVoice());
        addSound (new AnySound());
    }

    void allNotesOff (int channel, bool allowTailOff) override
    {
        allNotesOffCalls.push_back ({ channel, allowTailOff });
        juce::Synthesiser::allNotesOff (channel, allowTailOff);
    }

    std::vector<std::pair<int, bool>> allNotesOffCalls;
};

class TestSynth : public TrackSynthesiser
{
public:
    void prepareToPlay (int blockSize, double rate) override
    {
        ++prepareCount;
        synthesiser.setCurrentPlaybackSampleRate (rate);
        juce::ignoreUnused (blockSize);
    }
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override { info.clearActiveBufferRegion(); }
    juce::Synthesiser& getSynthesiser() override { return synthesiser; }

    RecordingSynthesiser synthesiser;
    int prepareCount = 0;
};

/** A note part that plays scripted events: a note-on at a given offset of a given block. */
class ScriptedNotes : public TrackNoteSource
{
public:
    void setPlayMode (int mode) override { playMode = mode; }
    void setSampleRate (double rate) override { sampleRate = rate; }

    void renderMidi (juce::MidiBuffer& midi, int numSamples, float speed) override
    {
        // Counted before the mode check, so a call made while not playing also uses up a block
        // index. The first call is block 0, hence the comparison with blocks - 1 below.
        ++blocks;
        if (playMode != 1)
            return;
        for (const auto& [block, offset] : noteOns)
            if (block == blocks - 1)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), offset);
        position += juce::roundToInt (numSamples * speed);
    }

    std::vector<std::pair<int, int>> noteOns; // (block index, offset)
    int playMode = 0;
    double sampleRate = 0.0;
    int blocks = 0;
    int position = 0;
};

// Builds a prepared track around the two test parts. The track owns them, so the raw pointers,
// taken before the moves, are valid only while it lives; synth stays null when none is wanted.
struct Track
{
    explicit Track (bool withSynth = true)
    {
        auto notePart = std::make_unique<ScriptedNotes>();
        notes = notePart.get();
        track = std::make_unique<MidiTrack> (std::move (notePart));
        if (withSynth)
        {
            auto s = std::make_unique<TestSynth>();
            synth = s.get();
            track->setSynthesiser (std::move (s));
        }
        // Preparing comes last because a juce::Synthesiser needs its playback rate before it
        // renders.
        track->prepare (256, 48000.0);
    }

    std::unique_ptr<MidiTrack> track;
    ScriptedNotes* notes = nullptr;
    TestSynth* synth = nullptr;
};
} // namespace

TEST (MidiTrack, StartsSilentWithCentredPanAndDefaultPreparation)
{
    MidiTrack track;
    EXPECT_EQ (track.getPlayState(), MidiTrack::notStarted);
    EXPECT_EQ (track.getVolume(), 1.0f);
    EXPECT_EQ (track.getPanGainLeft(), 0.70710677f);
    EXPECT_EQ (track.getBlockSize(), 512);
    EXPECT_EQ (track.getSampleRate(), 44100.0);
    EXPECT_EQ (track.getScratchBuffer().getNumChannels(), 0);
}

// The squares of the two gains add up to 1 at each position: in the centre, 0.7071² + 0.7071² = 1.
// The tolerance is needed because a float cosine at a right angle gives about 4e-8 instead of
// zero.
TEST (MidiTrack, PanGainsFollowTheEqualPowerLaw)
{
    struct Case
    {
        float pan, left, right;
    };
    MidiTrack track;
    for (const auto& c :
         { Case { -1.0f, 1.0f, 0.0f }, Case { 0.0f, 0.70710677f, 0.70710677f }, Case { 1.0f, 0.0f, 1.0f } })
    {
        track.setPan (c.pan);
        EXPECT_NEAR (track.getPanGainLeft(), c.left, 1.0e-7f) << c.pan;
        EXPECT_NEAR (track.getPanGainRight(), c.right, 1.0e-7f) << c.pan;
    }
}

// Only the change to stopped sends all-notes-off; notStarted sends none. The calls run over
// channels 0 to 15 without tail-off, and since JUCE takes channel 0 to mean all channels, the
// first call already reaches every voice.
TEST (MidiTrack, StoppingSilencesEveryChannelAtOnce)
{
    Track t;
    t.synth->synthesiser.allNotesOffCalls.clear(); // setting the playback rate silences the voices too
    t.track->setPlayState (MidiTrack::playing);
    t.track->setPlayState (MidiTrack::notStarted);
    EXPECT_TRUE (t.synth->synthesiser.allNotesOffCalls.empty());

    t.track->setPlayState (MidiTrack::stopped);
    ASSERT_EQ (t.synth->synthesiser.allNotesOffCalls.size(), 16u);
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ (t.synth->synthesiser.allNotesOffCalls[(size_t) channel], std::make_pair (channel, false));
    EXPECT_EQ (t.track->getPlayState(), MidiTrack::stopped);
    EXPECT_EQ (t.notes->playMode, MidiTrack::stopped);

    Track withoutSynth (false);
    withoutSynth.track->setPlayState (MidiTrack::stopped);
    EXPECT_EQ (withoutSynth.track->getPlayState(), MidiTrack::stopped);
}

TEST (MidiTrack, PrepareReallocatesOnlyWhenTheShapeChanges)
{
    Track t;
    EXPECT_EQ (t.notes->sampleRate, 48000.0);
    // An unchanged address after the next prepare() shows that a new rate alone keeps the buffer,
    // while the synthesiser and the notes are still told about it.
    const auto* storage = t.track->getScratchBuffer().getReadPointer (0);
    const auto preparedBefore = t.synth->prepareCount;

    t.track->prepare (256, 44100.0);
    EXPECT_EQ (t.track->getScratchBuffer().getReadPointer (0), storage);
    EXPECT_EQ (t.synth->prepareCount, preparedBefore + 1);
    EXPECT_EQ (t.notes->sampleRate, 44100.0);

    t.track->prepare (1024, 44100.0);
    EXPECT_EQ (t.track->getScratchBuffer().getNumChannels(), 2);
    EXPECT_EQ (t.track->getScratchBuffer().getNumSamples(), 1024);
}

TEST (MidiTrack, MixesTheFirstSynthChannelWithVolumePanAndGain)
{
    // The mono case shows that pan is ignored with one output channel: hard right would otherwise
    // leave 0 there, not 0.4. With two or more channels a centred pan gives 0.4 × 0.7071 = 0.283
    // on each of the first two.
    struct Case
    {
        int outputChannels;
        float pan;
        float expectedLeft, expectedRight;
    };
    // volume 0.5 × gain 0.8 = 0.4 of the synthesiser's first channel (1.0)
    for (const auto& c : { Case { 1, 1.0f, 0.4f, 0.0f }, Case { 2, 0.0f, 0.4f * 0.70710677f, 0.4f * 0.70710677f },
                           Case { 2, -1.0f, 0.4f, 0.0f }, Case { 4, 0.0f, 0.4f * 0.70710677f, 0.4f * 0.70710677f } })
    {
        Track t;
        t.track->setVolume (0.5f);
        t.track->setPan (c.pan);
        t.notes->noteOns = { { 0, 0 } };
        t.track->setPlayState (MidiTrack::playing);

        juce::AudioBuffer<float> out (c.outputChannels, 256);
        for (int ch = 0; ch < c.outputChannels; ++ch)
            juce::FloatVectorOperations::fill (out.getWritePointer (ch), 7.0f, 256);
        // The track adds to its first two channels, so these start at zero, while the 7.0 in the
        // others reveals any stray write.
        for (int ch = 0; ch < juce::jmin (2, c.outputChannels); ++ch)
            juce::FloatVectorOperations::clear (out.getWritePointer (ch), 256);

        t.track->renderBlock (juce::AudioSourceChannelInfo (out), 0.8f, 1.0);

        SCOPED_TRACE (juce::String (c.outputChannels) + " channels, pan " + juce::String (c.pan));
        EXPECT_NEAR (out.getSample (0, 100), c.expectedLeft, 1.0e-6f);
        if (c.outputChannels > 1)
        {
            EXPECT_NEAR (out.getSample (1, 100), c.expectedRight, 1.0e-6f);
        }
        for (int ch = 2; ch < c.outputChannels; ++ch)
            EXPECT_EQ (out.getSample (ch, 100), 7.0f); // beyond two channels nothing is written
    }
}

TEST (MidiTrack, SilenceLeavesTheOutputUntouchedAndASecondTrackAdds)
{
    Track quiet, first, second;
    for (auto* t : { &quiet, &first, &second })
        t->track->setPlayState (MidiTrack::playing);
    first.notes->noteOns = { { 0, 0 } };
    // Starting halfway through the block separates the two tracks: sample 10 holds the first
    // alone, sample 200 holds both, 2 × 0.7071 = 1.414.
    second.notes->noteOns = { { 0, 128 } };

    juce::AudioBuffer<float> out (2, 256);
    out.clear();
    // An AudioBuffer drops its cleared flag as soon as a write pointer is taken, so this also
    // rules out adding zeros.
    quiet.track->renderBlock (juce::AudioSourceChannelInfo (out), 1.0f, 1.0);
    EXPECT_TRUE (out.hasBeenCleared());

    first.track->renderBlock (juce::AudioSourceChannelInfo (out), 1.0f, 1.0);
    EXPECT_FALSE (out.hasBeenCleared());
    second.track->renderBlock (juce::AudioSourceChannelInfo (out), 1.0f, 1.0);

    EXPECT_NEAR (out.getSample (0, 10), 0.70710677f, 1.0e-6f);
    EXPECT_NEAR (out.getSample (0, 200), 2.0f * 0.70710677f, 1.0e-6f);
}

TEST (MidiTrack, WithoutASynthesiserTheNotesAdvanceAndNothingIsWritten)
{
    Track t (false);
    t.track->setPlayState (MidiTrack::playing);
    t.notes->noteOns = { { 0, 0 }, { 1, 0 } };

    juce::AudioBuffer<float> out (2, 256);
    out.clear();
    t.track->renderBlock (juce::AudioSourceChannelInfo (out), 1.0f, 1.5);
    t.track->renderBlock (juce::AudioSourceChannelInfo (out), 1.0f, 1.5);

    EXPECT_EQ (t.notes->blocks, 2);
    // Two blocks of 256 samples at speed 1.5 move the source by 384 each.
    EXPECT_EQ (t.notes->position, 768);
    EXPECT_TRUE (out.hasBeenCleared());
}

TEST (MidiTrack, ABlockLongerThanThePreparedSizeIsRenderedInSlices)
{
    Track t; // prepared for blocks of 256
    t.track->setPlayState (MidiTrack::playing);
    // The offset counts from the start of the whole block, so the source must be asked once for
    // all 1000 samples. The slices start at 0, 256, 512 and 768, which puts the note 88 samples
    // into the third.
    t.notes->noteOns = { { 0, 600 } };
    t.track->setPan (-1.0f);

    juce::AudioBuffer<float> out (2, 1000);
    out.clear();
    t.track->renderBlock (juce::AudioSourceChannelInfo (out), 1.0f, 1.0);

    // The note starts in the third slice, at its own place in the block.
    EXPECT_EQ (out.getMagnitude (0, 0, 600), 0.0f);
    EXPECT_FLOAT_EQ (out.getSample (0, 600), 1.0f);
    EXPECT_FLOAT_EQ (out.getSample (0, 999), 1.0f);
    EXPECT_EQ (t.track->getScratchBuffer().getNumSamples(), 256);
}

TEST (MidiTrack, RendersWithoutTouchingTheHeap)
{
    if (!lyrevale::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are not counted in sanitizer builds";

    Track t;
    t.track->setPlayState (MidiTrack::playing);
    // The script is filled in before counting begins, because push_back allocates. No block is
    // rendered beforehand, so even the first one must manage with the memory set up by prepare().
    for (int block = 0; block < 10; ++block)
        t.notes->noteOns.push_back ({ block, 17 * block });

    juce::AudioBuffer<float> out (2, 700); // longer than prepared: slices
    lyrevale::test::ScopedAllocationCounter counter;
    for (int block = 0; block < 10; ++block)
    {
        out.clear();
        t.track->renderBlock (juce::AudioSourceChannelInfo (out), 0.9f, 1.0);
    }
    EXPECT_EQ (counter.getAllocations(), 0);
    EXPECT_EQ (counter.getDeallocations(), 0);
}
