#include "audio/AudioEngine.h"
#include "audio/DspDataModel.h"
#include "document/ConnectionIdentifiers.h"
#include "document/Identifiers.h"
#include "document/TransportModel.h"
#include "models/PianoBarDataModel.h"
#include "support/FakeAudioHardware.h"
#include "support/FakeAudioIODevice.h"
#include "support/PianoBarFixtures.h"
#include "support/ScopedAllocationCounter.h"
#include "support/SineSampleRows.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "support/TestSignals.h"
#include "support/ToneMeasure.h"

using lyrevale::test::FakeChordLane;
using lyrevale::test::FakePitchGroups;
using lyrevale::test::measureToneAmplitude;

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

double hz (int note)
{
    return lyrevale::test::midiNoteToHz (note, 440.0);
}

// Output channels of a device block, with room to look past the channels a callback may use.
struct DeviceBlock
{
    explicit DeviceBlock (int numChannels, int numBlocks = 1)
        : buffer (numChannels, numBlocks * blockSize)
    {
        buffer.clear();
    }

    // Runs the callback over every block in turn, as a device would.
    void render (PianoBarDataModel::Callback& callback)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            // On the stack: the allocation test counts everything this thread allocates.
            float* channels[8] {};
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                channels[c] = buffer.getWritePointer (c, start);

            callback.audioDeviceIOCallbackWithContext (nullptr, 0, channels, buffer.getNumChannels(), blockSize, {});
        }
    }

    double amplitude (int channel, int note) const
    {
        return measureToneAmplitude (buffer, channel, 0, hz (note), rate);
    }

    juce::AudioBuffer<float> buffer;
};

// The connected piano bar with its callbacks started on a test device of 44.1 kHz and 512 samples.
struct SoundOutputFixture : ::testing::Test, lyrevale::test::ConnectedPianoBar
{
    lyrevale::test::TemporaryFolder samples;

    SoundOutputFixture()
    {
        // The "piano" of these tests is one zone of sine tones, so every note is a pure tone of a
        // known level (0.5 × velocity²). The piano bar's own loading of "piano" keeps it: a synth
        // does not reload an instrument it already has.
        const SynthSampleTable sines { lyrevale::test::makeSineSampleRow (
            samples.getFile(), { "sine", 60, 0, 127, 0.005f, 2.0, 2, 0.5f }) };
        loadSynthSample (*pianoBar.getPianoSynth(), "piano", sines);
        loadSynthSample (*pianoBar.getChordSynth(), "piano", sines);
        pianoBar.getKeyboardCallback().audioDeviceAboutToStart (&device);
        pianoBar.getChordCallback().audioDeviceAboutToStart (&device);
    }

    // The chords of an audio export of the song's first seconds, block by block as the export renders.
    juce::AudioBuffer<float> exportChords (double seconds)
    {
        pianoBar.prepareChordSynth (blockSize, (int) rate);
        juce::AudioBuffer<float> song (2, (int) (seconds * rate));
        song.clear();
        juce::AudioBuffer<float> block (2, blockSize);

        for (int start = 0; start + blockSize <= song.getNumSamples(); start += blockSize)
        {
            block.clear();
            pianoBar.renderChordsForExport (start, start + blockSize, 0, blockSize, block);
            for (int c = 0; c < 2; ++c)
                song.copyFrom (c, start, block, c, 0, blockSize);
        }

        pianoBar.allNotesOff();
        return song;
    }
};
} // namespace

// The chord callback, called directly, renders the notes of the played chord and no others.
TEST_F (SoundOutputFixture, ChordsRenderedThroughTheChordCallbackSoundTheirNotes)
{
    pianoBar.setPan (0.0f);
    pianoBar.playChord ("C:maj", 0, false, 0.0);

    DeviceBlock out (2, 16);
    out.render (pianoBar.getChordCallback());

    const auto gain = 0.70710677;
    const auto bassLevel = 0.5 * std::pow (81.0 / 127.0, 2.0) * gain;
    const auto toneLevel = 0.5 * std::pow (102.0 / 127.0, 2.0) * gain;

    for (int channel : { 0, 1 })
    {
        EXPECT_NEAR (out.amplitude (channel, 48), bassLevel, 0.01) << channel;
        for (int note : { 60, 64, 67 })
            EXPECT_NEAR (out.amplitude (channel, note), toneLevel, 0.01) << channel << " note " << note;
        for (int note : { 50, 53, 57, 62, 65, 72 })
            EXPECT_LT (out.amplitude (channel, note), 0.005) << channel << " note " << note;
    }

    // The next chord replaces it; a transposition moves its notes.
    pianoBar.playChord ("A:min", 2, false, 0.0);
    DeviceBlock next (2, 16);
    next.render (pianoBar.getChordCallback());
    // Skip the first block, where the release of the earlier chord fades out.
    const auto steady = measureToneAmplitude (next.buffer, 0, blockSize, hz (59), rate);
    EXPECT_NEAR (steady, toneLevel, 0.01);
    EXPECT_LT (measureToneAmplitude (next.buffer, 0, blockSize, hz (64), rate), 0.005);
    EXPECT_LT (measureToneAmplitude (next.buffer, 0, blockSize, hz (57), rate), 0.005);
}

TEST_F (SoundOutputFixture, OneOutputChannelTakesTheLeftGainAndMutingSilencesEveryChannel)
{
    pianoBar.setPan (0.5f);
    pianoBar.playChord ("C:maj", 0, false, 0.0);

    DeviceBlock mono (1, 16);
    mono.render (pianoBar.getChordCallback());
    const auto left = std::cos (1.5 * juce::MathConstants<double>::pi / 4.0);
    EXPECT_NEAR (mono.amplitude (0, 60), 0.5 * std::pow (102.0 / 127.0, 2.0) * left, 0.005);

    // Muted, the callback clears all four channels it is given, the two it rendered and the rest.
    pianoBar.setMuted (true);
    DeviceBlock four (4);
    for (int c = 0; c < 4; ++c)
        juce::FloatVectorOperations::fill (four.buffer.getWritePointer (c), 0.5f, blockSize);
    four.render (pianoBar.getChordCallback());
    EXPECT_EQ (four.buffer.getMagnitude (0, blockSize), 0.0f);

    // A missing channel pointer is skipped: the next existing channels take its place.
    pianoBar.setMuted (false);
    pianoBar.setPan (-1.0f);
    juce::AudioBuffer<float> two (2, blockSize);
    two.clear();
    float* channels[] = { nullptr, two.getWritePointer (0), two.getWritePointer (1) };
    pianoBar.getChordCallback().audioDeviceIOCallbackWithContext (nullptr, 0, channels, 3, blockSize, {});
    EXPECT_GT (two.getMagnitude (0, 0, blockSize), 0.05f);
    EXPECT_EQ (two.getMagnitude (1, 0, blockSize), 0.0f) << "the second channel is the right one, at gain 0";

    // Degenerate blocks are left alone.
    pianoBar.getChordCallback().audioDeviceIOCallbackWithContext (nullptr, 0, nullptr, 2, blockSize, {});
    pianoBar.getChordCallback().audioDeviceIOCallbackWithContext (nullptr, 0, channels, 3, 0, {});
}

TEST_F (SoundOutputFixture, TheCallbacksNeitherAllocateNorFreeOnTheAudioThread)
{
    if (!lyrevale::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are not counted in sanitizer builds";

    pianoBar.playChord ("G:7", 0, false, 0.0);
    pianoBar.keyboardState.noteOn (1, 62, 1.0f);
    DeviceBlock out (2, 4);

    {
        lyrevale::test::ScopedAllocationCounter counter;
        out.render (pianoBar.getChordCallback());
        out.render (pianoBar.getKeyboardCallback());
        EXPECT_EQ (counter.getAllocations(), 0);
        EXPECT_EQ (counter.getDeallocations(), 0);
    }

    EXPECT_GT (out.amplitude (0, 62), 0.05) << "the keyboard's note was rendered";
}

TEST_F (SoundOutputFixture, ExportRendersTheChordsOfTheSongAtTheirMarkers)
{
    lane.markers = { { 0.0, 1.0, "C:maj" }, { 1.0, 2.0, "F:maj" } };
    pianoBar.setPan (-1.0f);
    pianoBar.setMuted (true); // the export follows the chord lane, not the mixer's mute
    const auto song = exportChords (2.0);

    const auto change = (int) rate; // F starts at 1 s
    const auto before = [&] (int note)
    { return measureToneAmplitude (song.getReadPointer (0, change - 8192), 8092, hz (note), rate); };
    const auto after = [&] (int note)
    { return measureToneAmplitude (song.getReadPointer (0, change + 100), 8192, hz (note), rate); };

    EXPECT_GT (before (64), 0.05);
    EXPECT_LT (before (57), 0.005) << "the F chord does not start early";
    EXPECT_GT (after (57), 0.05);
    EXPECT_LT (after (64), 0.005);
    EXPECT_EQ (song.getMagnitude (1, 0, song.getNumSamples()), 0.0f) << "panned hard left";
}

TEST_F (SoundOutputFixture, AnExportAfterPlaybackStillRendersTheChordWherePlaybackStopped)
{
    // The song played into its first chord and stopped there; the export starts inside that chord.
    lane.markers = { { 0.0, 1.0, "C:maj" }, { 1.0, 2.0, "F:maj" } };
    context.settings->appSettings.setProperty (IDs::AutoPlayChords, true, nullptr);
    transport.setPlayState ((int) PlayState::playing);
    transport.setPlayheadFromAudio (0.5, nullptr);
    ASSERT_EQ (lyrevale::test::takeChordNotesOn (pianoBar), "48 60 64 67");
    transport.setPlayState ((int) PlayState::stopped);

    for (int pass = 0; pass < 2; ++pass)
    {
        const auto song = exportChords (1.0);
        EXPECT_GT (measureToneAmplitude (song.getReadPointer (0, 8192), 8192, hz (64), rate), 0.05)
            << "the song's first chord is in export " << pass + 1;
    }
}

TEST_F (SoundOutputFixture, ExportedChordsKeepTheirLevelWhateverTheMasterVolume)
{
    // The export writes the song before the master volume, which only sets how loud the user
    // listens; the chords beside it likewise.
    lane.markers = { { 0.0, 1.0, "C:maj" } };
    pianoBar.setPan (-1.0f);
    const auto toneLevel = 0.5 * std::pow (102.0 / 127.0, 2.0);

    for (const auto master : { 1.0f, 0.25f, 0.0f })
    {
        dsp.masterVolume = master;
        const auto song = exportChords (1.0);
        EXPECT_NEAR (measureToneAmplitude (song.getReadPointer (0, 8192), 8192, hz (64), rate), toneLevel, 0.01)
            << "master volume " << master;
    }

    // A master volume moved while the export runs leaves it alone; the keyboard follows it at once,
    // the chords once the sound is attached again.
    pianoBar.prepareChordSynth (blockSize, (int) rate);
    dsp.masterVolume = 0.5f;
    EXPECT_EQ (pianoBar.getChordSynth()->getMasterVolume(), 1.0f);
    EXPECT_EQ (pianoBar.getPianoSynth()->getMasterVolume(), 0.5f);
    pianoBar.resumeAudio();
    EXPECT_EQ (pianoBar.getChordSynth()->getMasterVolume(), 0.5f);
    dsp.masterVolume = 0.75f;
    EXPECT_EQ (pianoBar.getChordSynth()->getMasterVolume(), 0.75f);
}

TEST (PianoBarSoundOutput, AttachesWhileShownOrPlayedFromTheExternalKeyboard)
{
    lyrevale::test::TestAppContext context;
    lyrevale::test::FakeAudioHardware hardware ({ { "Speakers", 2 } });
    AudioEngine engine (hardware.makeDeviceTypes());
    ASSERT_TRUE (engine.openAudioDevice (nullptr));

    DspDataModel dsp;
    TransportModel transport;
    FakeChordLane lane;
    SynthFactory synthFactory;
    synthFactory.setFormatManager (&engine.getFormatManager());
    PianoBarDataModel pianoBar;
    context.store.add (synthFactory);
    context.store.add (dsp);
    context.store.add (transport);
    pianoBar.connectModels();
    pianoBar.setChordSource (&lane);

    // The external keyboard option is on by default, so the sound attaches with the synthesisers.
    pianoBar.setDeviceManager (*engine.getDeviceManager());
    EXPECT_TRUE (pianoBar.isAudioAttached());
    EXPECT_EQ (pianoBar.sampleRate, 48000.0);
    EXPECT_EQ (pianoBar.getInstrumentSynth(), pianoBar.getPianoSynth());

    // Through the running device, beside whatever else it plays.
    pianoBar.setPan (0.0f);
    pianoBar.playChord ("C:maj", 0, true, 0.0);
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE (hardware.renderBlock (blockSize));
    EXPECT_GT (hardware.getLastOutput().getMagnitude (0, 0, blockSize), 0.05f);

    pianoBar.setShown (true);
    pianoBar.setShown (false);
    EXPECT_TRUE (pianoBar.isAudioAttached()) << "hidden, but the external keyboard still plays it";

    context.settings->pianoBar.setProperty (IDs::PB_UseExtController, false, nullptr);
    EXPECT_FALSE (pianoBar.isAudioAttached());
    EXPECT_TRUE (pianoBar.soundingChordNotes.empty());
    ASSERT_TRUE (hardware.renderBlock (blockSize));
    EXPECT_EQ (hardware.getLastOutput().getMagnitude (0, blockSize), 0.0f);

    pianoBar.setShown (true);
    EXPECT_TRUE (pianoBar.isAudioAttached());
    context.settings->pianoBar.setProperty (IDs::PB_UseExtController, true, nullptr);
    context.settings->pianoBar.setProperty (IDs::PB_UseExtController, false, nullptr);
    EXPECT_TRUE (pianoBar.isAudioAttached()) << "shown";

    // Choosing an external device that is not plugged in leaves the sound as it is.
    context.settings->pianoBar.setProperty (IDs::PB_UseExtController, true, nullptr);
    pianoBar.setMidiInputDevice ("Keys", "no-such-device");
    EXPECT_EQ (pianoBar.midiDeviceName.get(), "Keys");
    EXPECT_TRUE (pianoBar.isAudioAttached());

    pianoBar.shutdownAudio();
    EXPECT_FALSE (pianoBar.isAudioAttached());
    EXPECT_EQ (pianoBar.getChordSynth(), nullptr);
    EXPECT_EQ (pianoBar.getInstrumentSynth(), nullptr);
    ASSERT_TRUE (hardware.renderBlock (blockSize));
    EXPECT_EQ (hardware.getLastOutput().getMagnitude (0, blockSize), 0.0f);

    engine.shutdown();
}

TEST (PianoBarSoundOutput, AttachesOnceADeviceOpensAfterStartingWithoutOne)
{
    lyrevale::test::TestAppContext context;
    lyrevale::test::FakeAudioHardware hardware;
    AudioEngine engine (hardware.makeDeviceTypes());
    ASSERT_FALSE (engine.openAudioDevice (nullptr)) << "no output is plugged in";

    DspDataModel dsp;
    TransportModel transport;
    FakeChordLane lane;
    SynthFactory synthFactory;
    synthFactory.setFormatManager (&engine.getFormatManager());
    PianoBarDataModel pianoBar;
    context.store.add (synthFactory);
    context.store.add (dsp);
    context.store.add (transport);
    pianoBar.connectModels();
    pianoBar.setChordSource (&lane);
    pianoBar.setDeviceManager (*engine.getDeviceManager());
    EXPECT_FALSE (pianoBar.isAudioAttached());

    // Whatever the device manager announces has been delivered once a message posted now has run.
    const auto deliverAnnouncements = []
    {
        bool delivered = false;
        juce::MessageManager::callAsync ([&delivered] { delivered = true; });
        return lyrevale::test::pumpMessagesUntil ([&delivered] { return delivered; }, 5000);
    };

    // The device the user plugs in and picks: the keys sound through it.
    hardware.plugIn ({ "Speakers", 2 });
    ASSERT_TRUE (engine.openAudioDevice (nullptr));
    lyrevale::test::pumpMessagesUntil ([&] { return pianoBar.isAudioAttached(); }, 5000);
    ASSERT_TRUE (pianoBar.isAudioAttached()) << "the external keyboard option is on by default";
    EXPECT_EQ (pianoBar.sampleRate, 48000.0);
    pianoBar.setPan (0.0f);
    pianoBar.playChord ("C:maj", 0, true, 0.0);
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE (hardware.renderBlock (blockSize));
    EXPECT_GT (hardware.getLastOutput().getMagnitude (0, 0, blockSize), 0.05f);

    // Waiting for a device when an audio export detaches it: a device opening during the export
    // leaves it to the export to attach it again.
    pianoBar.releaseSynths();
    hardware.unplug ("Speakers");
    ASSERT_TRUE (deliverAnnouncements());
    pianoBar.setDeviceManager (*engine.getDeviceManager());
    ASSERT_FALSE (pianoBar.isAudioAttached());
    pianoBar.stopAudio();
    hardware.plugIn ({ "Speakers", 2 });
    ASSERT_TRUE (engine.openAudioDevice (nullptr));
    ASSERT_TRUE (deliverAnnouncements());
    EXPECT_FALSE (pianoBar.isAudioAttached());
    pianoBar.resumeAudio();
    EXPECT_TRUE (pianoBar.isAudioAttached());

    pianoBar.shutdownAudio();
    engine.shutdown();
}

TEST_F (SoundOutputFixture, TheEditedGroupChoosesBetweenThePianoAndTheDrumSound)
{
    groups.groups = { { "drums", juce::Colours::red, true, true, {} },
                      { "vocals", juce::Colours::blue, true, false, {} } };
    auto* piano = pianoBar.getPianoSynth();
    auto* drums = pianoBar.getDrumSynth();
    ASSERT_EQ (pianoBar.getInstrumentSynth(), piano);
    EXPECT_TRUE (piano->getCollector().isKeyboardLinked());

    // The same synthesiser again: its sound is loaded again when asked, a held note keeps sounding.
    pianoBar.keyboardState.noteOn (1, 60, 1.0f);
    DeviceBlock held (2, 8);
    held.render (pianoBar.getKeyboardCallback());
    loadSynthSample (*piano, "something else");
    pianoBar.selectInstrument ("vocals", true);
    EXPECT_EQ (piano->getInstrumentName(), "piano");
    EXPECT_EQ (pianoBar.getInstrumentSynth(), piano);
    DeviceBlock after (2, 8);
    after.render (pianoBar.getKeyboardCallback());
    EXPECT_GT (after.amplitude (0, 60), 0.05);

    // A drum group switches the keyboard to the drum synthesiser, prepared for the running device.
    pianoBar.editingInstrumentChanged ("drums");
    EXPECT_EQ (pianoBar.getInstrumentSynth(), drums);
    EXPECT_EQ (pianoBar.getKeyboardCallback().getSource(), drums);
    EXPECT_TRUE (drums->getCollector().isKeyboardLinked());
    EXPECT_FALSE (piano->getCollector().isKeyboardLinked());
    EXPECT_EQ (drums->getSampleRate(), rate);
    EXPECT_TRUE (drums->getInstrumentName().isEmpty()) << "detached: the sound is loaded when the sound attaches";

    // Results for another group change nothing; for the edited one they select its sound again.
    groups.editingInstrument = "drums";
    pianoBar.groupResultsReady ("vocals", true, true);
    EXPECT_EQ (pianoBar.getInstrumentSynth(), drums);
    pianoBar.editingInstrumentChanged ("vocals");
    EXPECT_EQ (pianoBar.getInstrumentSynth(), piano);
    pianoBar.groupResultsReady ("drums", true, false);
    EXPECT_EQ (pianoBar.getInstrumentSynth(), drums);
}

// The system numbers MIDI ports as devices come: a keyboard chosen before may come back under
// another identifier, and is then found by its name.
TEST (PianoBarSoundOutput, TheExternalKeyboardIsFoundByItsNameWhenItsIdentifierChanged)
{
    lyrevale::test::TestAppContext context;
    lyrevale::test::FakeAudioHardware hardware ({ { "Speakers", 2 } });
    AudioEngine engine (hardware.makeDeviceTypes());
    ASSERT_TRUE (engine.openAudioDevice (nullptr));

    DspDataModel dsp;
    TransportModel transport;
    SynthFactory synthFactory;
    synthFactory.setFormatManager (&engine.getFormatManager());
    PianoBarDataModel pianoBar;
    context.store.add (synthFactory);
    context.store.add (dsp);
    context.store.add (transport);
    pianoBar.connectModels();

    const struct
    {
        const char* storedIdentifier;
        juce::Array<juce::MidiDeviceInfo> plugged;
        const char* identifierAfter;
    } cases[] = {
        { "20-0", { juce::MidiDeviceInfo ("Pads", "20-0"), juce::MidiDeviceInfo ("Keystation", "24-0") }, "24-0" }, // its old number went to another device
        { "20-0", { juce::MidiDeviceInfo ("Keystation", "28-0") }, "28-0" },                    // its old number is gone
        { "24-0", { juce::MidiDeviceInfo ("Keystation", "24-0") }, "24-0" },                    // where it was
        { "20-0", { juce::MidiDeviceInfo ("Pads", "24-0") }, "20-0" },                          // not plugged in: kept for later
    };

    // At start-up, when the sound attaches.
    pianoBar.setMidiInputDevice ("Keystation", "20-0");
    pianoBar.listMidiInputs = [] { return juce::Array<juce::MidiDeviceInfo> { juce::MidiDeviceInfo ("Keystation", "32-0") }; };
    pianoBar.setDeviceManager (*engine.getDeviceManager());
    ASSERT_TRUE (pianoBar.isAudioAttached());
    EXPECT_EQ (pianoBar.midiDeviceIdentifier.get(), juce::String ("32-0"));

    // When it is chosen again.
    for (const auto& c : cases)
    {
        pianoBar.listMidiInputs = [plugged = c.plugged] { return plugged; };
        pianoBar.setMidiInputDevice ("Keystation", c.storedIdentifier);
        EXPECT_EQ (pianoBar.midiDeviceIdentifier.get(), juce::String (c.identifierAfter)) << c.storedIdentifier;
        EXPECT_EQ (context.settings->pianoBar[ConnIDs::midiConnDeviceIdentifier].toString(),
                   juce::String (c.identifierAfter));
        EXPECT_EQ (pianoBar.midiDeviceName.get(), juce::String ("Keystation"));
    }

    pianoBar.shutdownAudio();
    engine.shutdown();
}
