/*
 * Checks a sample-playing synth from its instrument name to its output: which notes sound, at what
 * pitch and level, for how long, and whether rendering allocates. The tests load a LvSynth with
 * the built-in samples or with generated sines, then either render its synthesiser directly or go
 * through the collector and getNextAudioBlock, which brings in the note queue and the two gains.
 * prepareToPlay has to come before rendering on both paths. Decoded sounds sit in a cache shared
 * by the whole process, so the cache test compares addresses and allows for entries other tests
 * left behind.
 */
#include "audio/LvSynth.h"
#include "audio/SynthFactory.h"
#include "audio/SynthSampleCache.h"
#include "audio/VrdnSamplerVoice.h"

#include "support/LogCapture.h"
#include "support/ScopedAllocationCounter.h"
#include "support/SineSampleRows.h"
#include "support/TemporaryFolder.h"
#include "support/ToneMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
// Equal temperament around note 69 at 440 Hz: note 66 lies three semitones lower, at 440 *
// 2^(-3/12), about 370 Hz.
double noteHz (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

/** Renders a note on the synth's synthesiser in blocks: a note-on at the first sample and, when
    noteOffSample is not negative, a note-off at that sample.
*/
juce::AudioBuffer<float> renderNote (LvSynth& synth, int note, double sampleRate, int numSamples,
                                     int noteOffSample = -1, int blockSize = 256)
{
    synth.prepareToPlay (blockSize, sampleRate);
    // Cuts leftover voices without a tail, so one synth can render note after note. The tests for
    // exact silence depend on this.
    synth.allNotesOff (0, false);
    juce::AudioBuffer<float> out (2, numSamples);
    out.clear();

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        // The last block may be shorter: 48000 samples in blocks of 256 leave 128 for it.
        const auto count = juce::jmin (blockSize, numSamples - start);
        midi.clear();
        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
        // Event positions count from the start of the block: a note-off at sample 4410 falls in
        // the block starting at 4352, at position 58. The default of -1 matches no block.
        if (noteOffSample >= start && noteOffSample < start + count)
            midi.addEvent (juce::MidiMessage::noteOff (1, note), noteOffSample - start);

        // The synthesiser adds to what the buffer holds, so without this each block would repeat
        // the one before.
        block.clear();
        synth.getSynthesiser().renderNextBlock (block, midi, 0, count);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, block, c, 0, count);
    }
    return out;
}

// Takes the loudest channel. The range from start over length samples must lie inside the buffer.
float peakOf (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    float peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peak = juce::jmax (peak, buffer.getMagnitude (c, start, length));
    return peak;
}

/** The first sample from which the buffer stays below the level to its end. */
int silentFrom (const juce::AudioBuffer<float>& buffer, float level)
{
    // Searches backwards on channel 0 only. If the last sample still reaches the level the result
    // is the buffer's length; if no sample does, it is 0.
    for (int i = buffer.getNumSamples(); --i >= 0;)
        if (std::abs (buffer.getSample (0, i)) >= level)
            return i + 1;
    return 0;
}

class LvSynthTest : public ::testing::Test
{
protected:
    void SetUp() override { formats.registerBasicFormats(); }

    /** A sine of the root note's pitch, written as a WAV file (a file row of a table). */
    SynthSampleRow sineRow (const juce::String& name, int root, int lowest, int highest, float release,
                            double seconds = 2.0, int channels = 2)
    {
        // The final 0.5f is the sine's peak, from which the level checks below are derived.
        return lyrevale::test::makeSineSampleRow (folder.getFile(),
                                                  { name, root, lowest, highest, release, seconds, channels, 0.5f });
    }

    /** The piano's zones, each a sine at its root. */
    SynthSampleTable sinePiano()
    {
        // The zones meet without gap or overlap from 21 to 121. The lower three have their root as
        // highest note and so are only transposed down; the top one is stretched both ways.
        return { sineRow ("F#5", 78, 67, 121, 0.08f), sineRow ("F#4", 66, 55, 66, 0.08f),
                 sineRow ("F#3", 54, 43, 54, 0.08f), sineRow ("F#2", 42, 21, 42, 0.08f) };
    }

    // Both members outlive the synths, which are locals of the test bodies and keep using the
    // format manager they were given.
    juce::AudioFormatManager formats;
    lyrevale::test::TemporaryFolder folder;
};
} // namespace

// The notes tested are mostly zone edges, where a table that is off by one would show: 42 and 43
// sit on either side of a piano split, and 122 is just above the top.
TEST_F (LvSynthTest, BuiltInPianoAndDrumsSoundOnExactlyTheirNotes)
{
    struct Case
    {
        const char* instrument;
        int zones;
        std::vector<int> sounding;
        std::vector<int> silent;
    };
    const Case cases[] = {
        { "piano", 4, { 21, 42, 43, 54, 55, 66, 67, 90, 121 }, { 20, 122, 127 } },
        { "drums", 9, { 36, 38, 42, 46, 43, 47, 50, 49, 51 }, { 35, 37, 39, 40, 41, 44, 45, 48, 52, 60 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.instrument);
        LvSynth synth (nullptr, formats);
        loadSynthSample (synth, c.instrument);
        EXPECT_EQ (synth.getSynthesiser().getNumSounds(), c.zones);

        for (const auto note : c.sounding)
            EXPECT_GT (peakOf (renderNote (synth, note, 44100.0, 4096), 0, 4096), 0.01f) << note;
        for (const auto note : c.silent)
            EXPECT_EQ (peakOf (renderNote (synth, note, 44100.0, 4096), 0, 4096), 0.0f) << note;
    }
}

// The device rate of 48000 differs from the samples' 44100, so the rate conversion is tested along
// with the transposition. Note 90 is an octave above its root and uses up the two-second sample in
// exactly the one second rendered.
TEST_F (LvSynthTest, EachNotePlaysItsZoneTransposedToItsOwnPitch)
{
    LvSynth synth (nullptr, formats);
    loadSynthSample (synth, "piano", sinePiano());

    // 66 is F#4's own root; 67 is F#5's sample 11 semitones down; 43 is F#3's 11 down.
    for (const auto note : { 66, 67, 43, 90, 30 })
    {
        SCOPED_TRACE (note);
        const auto out = renderNote (synth, note, 48000.0, 48000);
        const auto wanted = lyrevale::test::measureToneAmplitude (out, 0, 1024, noteHz (note), 48000.0);
        const auto semitoneAbove = lyrevale::test::measureToneAmplitude (out, 0, 1024, noteHz (note + 1), 48000.0);
        const auto semitoneBelow = lyrevale::test::measureToneAmplitude (out, 0, 1024, noteHz (note - 1), 48000.0);
        // Comparing with both neighbouring semitones catches a wrong root or ratio that a level
        // check alone would let through.
        EXPECT_GT (wanted, 0.3);
        EXPECT_LT (semitoneAbove, wanted * 0.2);
        EXPECT_LT (semitoneBelow, wanted * 0.2);
    }
}

TEST_F (LvSynthTest, PitchWheelBendsByUpToTwoSemitones)
{
    LvSynth synth (nullptr, formats);
    loadSynthSample (synth, "piano", sinePiano());
    // The device runs at the samples' own rate, so the pitch ratio holds the transposition alone
    // and is 1 at the root.
    synth.prepareToPlay (256, 44100.0);

    auto& synthesiser = synth.getSynthesiser();
    juce::AudioBuffer<float> scratch (2, 256);
    const auto play = [&] (const juce::MidiMessage& message)
    {
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        synthesiser.renderNextBlock (scratch, midi, 0, 256);
    };

    play (juce::MidiMessage::noteOn (1, 66, 1.0f));
    auto* voice = dynamic_cast<VrdnSamplerVoice*> (synthesiser.getVoice (0));
    ASSERT_NE (voice, nullptr);
    EXPECT_FLOAT_EQ (voice->getPitchRatio(), 1.0f);

    play (juce::MidiMessage::pitchWheel (1, 16383));
    // The wheel's centre is 8192, so its top value of 16383 is only 8191 steps up, 1.9998
    // semitones. The bottom is a full 8192 steps down, exactly -2.
    EXPECT_NEAR (voice->getPitchRatio(), std::pow (2.0, (8191.0 / 4096.0) / 12.0), 1.0e-6);
    EXPECT_LT (voice->getPitchRatio(), std::pow (2.0, 2.0 / 12.0));

    play (juce::MidiMessage::pitchWheel (1, 0));
    EXPECT_NEAR (voice->getPitchRatio(), std::pow (2.0, -2.0 / 12.0), 1.0e-6);

    // A note started under a bent wheel starts bent.
    play (juce::MidiMessage::noteOn (1, 55, 1.0f));
    // Voice 0 still holds note 66, so the new note takes voice 1. Its ratio combines 11 semitones
    // down to the note with 2 from the wheel: 2^(-13/12), about 0.472.
    auto* second = dynamic_cast<VrdnSamplerVoice*> (synthesiser.getVoice (1));
    EXPECT_NEAR (second->getPitchRatio(), std::pow (2.0, (-2.0 + 55 - 66) / 12.0), 1.0e-6);
}

TEST_F (LvSynthTest, PianoReleaseLastsItsTimeAtEveryDeviceRate)
{
    // The envelope counts output samples, so it runs at the device rate: a release of 0.08 s must
    // take 0.08 s of output, not 0.08 s of the sample's own rate.
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        LvSynth synth (nullptr, formats);
        loadSynthSample (synth, "piano", sinePiano());

        const auto noteOff = (int) (0.1 * rate);
        const auto out = renderNote (synth, 66, rate, (int) (0.5 * rate), noteOff, 256);
        // An envelope run at the sample's rate would last 3528 samples, which is only 0.037 s on a
        // 96000 Hz device. The tolerance covers the tone dropping below the level slightly before
        // the release ends.
        const auto releaseSeconds = (silentFrom (out, 1.0e-3f) - noteOff) / rate;
        EXPECT_NEAR (releaseSeconds, 0.08, 0.003);
    }
}

TEST_F (LvSynthTest, DrumHitsPlayToTheirEndWhateverTheNoteOff)
{
    SynthSampleTable kit { sineRow ("hit", 40, 40, 40, 0.0f, 0.2, 1) };

    LvSynth drums (nullptr, formats);
    loadSynthSample (drums, "DRUMS", kit);
    EXPECT_TRUE (drums.isDrumMode());
    // The hit is 8820 samples long, so the range from 4096 to 8192 is well past the note-off at
    // 512 and still inside the sound.
    const auto out = renderNote (drums, 40, 44100.0, 16384, 512);
    EXPECT_GT (peakOf (out, 4096, 4096), 0.4f);
    EXPECT_NEAR (silentFrom (out, 1.0e-3f), 0.2 * 44100.0, 300.0);

    // The same sample as a non-drum instrument with a release of 0 stops sounding at the note-off.
    LvSynth other (nullptr, formats);
    // Drum mode comes from the instrument name, not the table: the same kit under another name
    // obeys the note-off.
    loadSynthSample (other, "piano", kit);
    EXPECT_FALSE (other.isDrumMode());
    const auto cut = renderNote (other, 40, 44100.0, 16384, 512);
    // Sample 511 is the last one heard, so silence starts exactly at the note-off.
    EXPECT_EQ (silentFrom (cut, 1.0e-3f), 512);
}

TEST_F (LvSynthTest, MonoOutputGetsTheAverageOfBothChannels)
{
    SynthSampleRow row = sineRow ("mono", 60, 60, 60, 0.0f, 0.5, 2);
    LvSynth synth (nullptr, formats);
    loadSynthSample (synth, "piano", { row });
    synth.prepareToPlay (512, 44100.0);

    juce::AudioBuffer<float> stereo (2, 512), mono (1, 512);
    stereo.clear();
    mono.clear();
    auto& synthesiser = synth.getSynthesiser();
    synthesiser.noteOn (1, 60, 1.0f);
    synthesiser.renderNextBlock (stereo, juce::MidiBuffer(), 0, 512);
    // Ends the first note at once, so that the second starts from the top of the sample with
    // nothing mixed in and the two renders can be compared sample by sample.
    synthesiser.allNotesOff (0, false);
    synthesiser.noteOn (1, 60, 1.0f);
    synthesiser.renderNextBlock (mono, juce::MidiBuffer(), 0, 512);

    for (int i = 0; i < 512; i += 37)
        EXPECT_NEAR (mono.getSample (0, i), 0.5f * (stereo.getSample (0, i) + stereo.getSample (1, i)), 1.0e-6f);
}

TEST_F (LvSynthTest, InstrumentNamesChooseTheSamplesAndTheSameNameDoesNotReload)
{
    SynthFactory factory;
    // Without a format manager the factory has nothing to decode samples with and returns null.
    EXPECT_EQ (factory.createSynth ("piano"), nullptr);
    factory.setFormatManager (&formats);

    struct Case
    {
        const char* name;
        int sounds;
        bool drums;
    };
    // Names other than drums, in any case, get the four piano zones, unknown ones such as guitar
    // included.
    for (const auto& c : { Case { "piano", 4, false }, Case { "vocals", 4, false }, Case { "", 4, false },
                           Case { "guitar", 4, false }, Case { "drums", 9, true }, Case { "Drums", 9, true } })
    {
        SCOPED_TRACE (c.name);
        const auto synth = factory.createSynth (c.name);
        ASSERT_NE (synth, nullptr);
        EXPECT_EQ (synth->getSynthesiser().getNumSounds(), c.sounds);
        EXPECT_EQ (synth->isDrumMode(), c.drums);
    }

    LvSynth synth (nullptr, formats);
    loadSynthSample (synth, "piano");
    const auto* first = synth.getSynthesiser().getSound (0).get();

    // Asked again under the same name (even with another table) nothing is reloaded.
    EXPECT_TRUE (loadSynthSample (synth, "piano", SynthSamples::getDrumTable()));
    EXPECT_EQ (synth.getSynthesiser().getNumSounds(), 4);
    EXPECT_EQ (synth.getSynthesiser().getSound (0).get(), first);

    // Only the drum mode follows the name's case-free spelling.
    auto* voice = dynamic_cast<VrdnSamplerVoice*> (synth.getSynthesiser().getVoice (5));
    // The voice fetched before this load is used after it, so loading must keep the voices. The
    // sounds are replaced, not added to: 9 at the end, not 4 + 9.
    loadSynthSample (synth, "DRUMS");
    EXPECT_TRUE (voice->isDrumMode());
    loadSynthSample (synth, "drums");
    EXPECT_TRUE (voice->isDrumMode());
    EXPECT_EQ (synth.getSynthesiser().getNumSounds(), 9);
}

TEST_F (LvSynthTest, UnreadableSamplesAreLeftOutAndLogged)
{
    const char garbage[] = "not audio at all, just some text";
    SynthSampleRow embedded;
    embedded.name = "broken";
    embedded.data = garbage;
    embedded.dataSize = sizeof (garbage);

    SynthSampleRow missing;
    missing.name = "missing";
    missing.filePath = (folder / "no such file.wav").getFullPathName();

    // Must exist before the load, or the messages would be missed.
    lyrevale::test::LogCapture log;
    LvSynth synth (nullptr, formats);
    // The readable row stands between two bad ones, so a failure must neither end the load nor
    // discard what was loaded.
    loadSynthSample (synth, "piano", { embedded, sineRow ("F#4", 66, 55, 66, 0.08f), missing });

    EXPECT_EQ (synth.getSynthesiser().getNumSounds(), 1);
    // An embedded row has no path to report, so it is logged under a fixed name.
    EXPECT_TRUE (log.contains ("ERROR: Failed to load audio sample: bin_resource"));
    EXPECT_TRUE (log.contains ("ERROR: Failed to load audio sample: " + missing.filePath));
}

TEST_F (LvSynthTest, SamplesAreDecodedOncePerProcessAndPurgedWhenNoSynthHoldsThem)
{
    const auto row = sineRow ("shared", 60, 60, 60, 0.0f, 0.3);
    const SynthSampleTable table { row };
    {
        LvSynth first (nullptr, formats), second (nullptr, formats);
        loadSynthSample (first, "a", table);
        loadSynthSample (second, "a", table);
        EXPECT_EQ (first.getSynthesiser().getSound (0).get(), second.getSynthesiser().getSound (0).get());

        SynthSampleCache::purge();
        EXPECT_NE (SynthSampleCache::getSound (row, formats), nullptr);
        // Had the purge dropped a sound still in use, getSound would have decoded a second copy at
        // another address.
        EXPECT_EQ (first.getSynthesiser().getSound (0).get(), SynthSampleCache::getSound (row, formats).get());
    }

    // Both synths are gone here, leaving the cache as the sound's only holder. Only a decrease is
    // checked, as the count covers the whole process.
    const auto before = SynthSampleCache::getNumCachedSounds();
    SynthSampleCache::purge();
    EXPECT_LT (SynthSampleCache::getNumCachedSounds(), before);
}

TEST_F (LvSynthTest, SamplesKeepAtMostTenSeconds)
{
    const auto row = sineRow ("long", 60, 60, 60, 0.0f, 12.0, 1);
    const auto sound = SynthSampleCache::getSound (row, formats);
    ASSERT_NE (sound, nullptr);
    // Ten seconds at 44100 Hz. The buffer holds four samples more, which the length does not
    // count.
    EXPECT_EQ (sound->getLength(), 441000);
    EXPECT_EQ (sound->getAudioData().getNumSamples(), 441004);
}

//==============================================================================
TEST_F (LvSynthTest, BlocksRenderWithinTheirSpanWithBothGains)
{
    LvSynth synth (nullptr, formats);
    loadSynthSample (synth, "piano", sinePiano());
    synth.prepareToPlay (512, 44100.0);
    synth.setVolume (0.5f);
    synth.setMasterVolume (0.5f);

    // The 0.25 marks untouched samples. It also shows that the block is overwritten: mixing into
    // it would peak near 0.375 instead of 0.125.
    juce::AudioBuffer<float> buffer (2, 1024);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.25f, 1024);

    // The note lands in the first block (at its end: it was stamped after that block's time base),
    // and sounds through the second, which is rendered into the second half of the buffer.
    synth.getCollector().playMessage (juce::MidiMessage::noteOn (1, 66, (juce::uint8) 127));
    juce::AudioBuffer<float> first (2, 512);
    synth.getNextAudioBlock (juce::AudioSourceChannelInfo (&first, 0, 512));
    synth.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 512, 512));

    // Outside the block nothing changed.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (buffer.getSample (0, i), 0.25f) << i;

    // Inside it: the sample (peak 0.5) at velocity 1 and gain 0.25.
    EXPECT_NEAR (buffer.getMagnitude (0, 512, 512), 0.125f, 0.01f);
}

TEST_F (LvSynthTest, ABusySynthesiserGivesASilentBlockAndKeepsItsNotes)
{
    LvSynth synth (nullptr, formats);
    loadSynthSample (synth, "piano", sinePiano());
    synth.prepareToPlay (512, 44100.0);
    synth.getCollector().playMessage (juce::MidiMessage::noteOn (1, 66, (juce::uint8) 127));

    juce::AudioBuffer<float> buffer (2, 512);
    std::atomic<bool> holding { false }, release { false };
    // The lock has to be held by another thread, because a juce::CriticalSection lets its owner
    // enter again and the render would not find it busy.
    std::thread holder (
        [&]
        {
            const juce::ScopedLock lock (
                dynamic_cast<NonBlockingRenderSynthesiser&> (synth.getSynthesiser()).getLock());
            holding = true;
            while (!release)
                std::this_thread::yield();
        });
    // Rendering before the lock is really held would let the note start and defeat the test.
    while (!holding)
        std::this_thread::yield();

    buffer.applyGain (0.0f);
    // A leftover sample that the skipped block must clear, not merely leave alone.
    buffer.setSample (0, 100, 1.0f);
    synth.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 512));
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);

    // Must come before the join, which would otherwise wait forever. The check above is an EXPECT
    // for a like reason: returning early would destroy a running std::thread and end the program.
    release = true;
    holder.join();

    // The note waited in its queue; it starts in the next block and sounds through the one after.
    synth.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 512));
    synth.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 512));
    EXPECT_GT (buffer.getMagnitude (0, 512), 0.1f);
}

TEST_F (LvSynthTest, RenderingAllocatesNothing)
{
    if (!lyrevale::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";

    // Declared before the synth, which is given its address, and so destroyed after it.
    juce::MidiKeyboardState keyboard;
    LvSynth synth (&keyboard, formats);
    loadSynthSample (synth, "piano");
    synth.prepareToPlay (512, 48000.0);
    synth.getCollector().setKeyboardLink (true);

    juce::AudioBuffer<float> buffer (2, 512);
    for (int note = 40; note < 70; ++note)
        synth.getCollector().playMessage (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
    keyboard.noteOn (1, 80, 0.7f);

    // Starts only after loading, preparing and queueing, which may allocate. The queued notes are
    // then taken up inside the counted blocks.
    lyrevale::test::ScopedAllocationCounter counter;
    for (int block = 0; block < 20; ++block)
        synth.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 512));
    EXPECT_EQ (counter.getAllocations(), 0);
    EXPECT_EQ (counter.getDeallocations(), 0);
}

TEST (SynthBase, SineVoicesPlayEveryNoteAtItsPitch)
{
    SynthBase synth (nullptr, true);
    synth.prepareToPlay (512, 44100.0);
    EXPECT_EQ (synth.getSynthesiser().getNumVoices(), 16);

    juce::AudioBuffer<float> out (1, 8192);
    out.clear();
    synth.getSynthesiser().noteOn (1, 69, 1.0f);
    synth.getSynthesiser().renderNextBlock (out, juce::MidiBuffer(), 0, 8192);

    EXPECT_NEAR (lyrevale::test::measureToneAmplitude (out, 0, 0, 440.0, 44100.0), 0.15, 0.01);

    // A note-off with a tail fades the tone out within a few hundred samples.
    synth.getSynthesiser().noteOff (1, 69, 0.0f, true);
    // Rendering adds to the buffer, so the first tone would otherwise remain and look like a note
    // that never fades.
    out.clear();
    synth.getSynthesiser().renderNextBlock (out, juce::MidiBuffer(), 0, 8192);
    EXPECT_LT (silentFrom (out, 1.0e-6f), 1000);
    // A voice that fell silent but stayed active would be lost to later notes, and there are only
    // 16.
    EXPECT_FALSE (synth.getSynthesiser().getVoice (0)->isVoiceActive());
}
