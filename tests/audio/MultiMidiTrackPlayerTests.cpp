/*
 * Runs MultiMidiTrackPlayer together with real transport, chord and DSP models, real note players
 * and synths that play a sine sample. Tests change a model or the song position, and the player
 * passes the effect on to its tracks: play state, seek, volume or transposition. Sound is then
 * pulled block by block and judged by where notes begin, how loud they are or which voices are
 * active. A track has to be added and enabled, and the transport playing, before anything is
 * heard.
 */
#include "audio/LoadNoteEventListFromMidiFile.h"
#include "audio/LvSynth.h"
#include "audio/MultiMidiTrackPlayer.h"
#include "audio/NoteEventTrackPlayer.h"
#include "audio/SynthFactory.h"

#include "support/FakeAudioIODevice.h"
#include "support/LogCapture.h"
#include "support/ScopedAllocationCounter.h"
#include "support/SineSampleRows.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** The note-track player connected as the application connects it, over a transport with a
    device, with a song position the test moves and tracks whose synths play sine tones.
*/
struct MultiPlayerFixture : ::testing::Test
{
    MultiPlayerFixture()
    {
        context.songPlayerPrepared = true;
        transport.OnAudioDeviceChanged (&device);

        formats.registerBasicFormats();
        synthFactory.setFormatManager (&formats);
        sines = { lyrevale::test::makeSineSampleRow (folder.getFile(), { "sine", 60, 0, 127, 0.005f, 4.0, 2, 0.5f }) };

        context.store.add (dsp);
        context.store.add (transport);
        context.store.add (chords);
        context.store.add (synthFactory);
        context.store.add (player);
        player.connectModels();
        // The source reads the member at each call, so a test moves the song simply by assigning
        // songPosition, in seconds.
        player.setPlaybackPositionSource ([this] { return songPosition; });
        player.prepareToPlay (blockSize, rate);
        transport.setPlayState ((int) PlayState::stopped);
    }

    // A destructor body runs before any member is destroyed, so the player lets go of the models
    // while they all still exist.
    ~MultiPlayerFixture() override { player.disconnectModels(); }

    // The shared pointer keeps a track alive after the player has dropped it, so tests can still
    // check that it fell silent. The raw pointers refer to parts the track owns.
    struct Track
    {
        MidiTrack::Ptr track;
        NoteEventTrackPlayer* notes = nullptr;
        LvSynth* synth = nullptr;

        // Asks the voices rather than the output, so a stop or a jump can be checked at once,
        // without rendering another block.
        bool isSounding() const
        {
            for (int v = 0; v < synth->getSynthesiser().getNumVoices(); ++v)
                if (synth->getSynthesiser().getVoice (v)->isVoiceActive())
                    return true;
            return false;
        }
    };

    // Every instrument name gets the same sine sample; the name matters for whether the track
    // follows transposition, which drum instruments do not.
    Track makeTrack (NoteEventList::Ptr list, const juce::String& instrument = "piano")
    {
        auto part = std::make_unique<NoteEventTrackPlayer>();
        auto* notes = part.get();
        notes->setNoteEvents (std::move (list), 0.0);

        auto synth = std::make_unique<LvSynth> (nullptr, formats);
        loadSynthSample (*synth, instrument, sines);
        auto* synthPointer = synth.get();

        auto track = std::make_shared<MidiTrack> (std::move (part));
        track->setSynthesiser (std::move (synth));
        track->setFollowsTransposition (!SynthSamples::isDrumInstrument (instrument));
        return { track, notes, synthPointer };
    }

    // Each note is given as pitch, start and end, with the times in seconds and the velocity fixed
    // at 1.
    static NoteEventList::Ptr notesAt (std::initializer_list<std::tuple<int, float, float>> notes)
    {
        auto list = std::make_shared<NoteEventList>();
        for (const auto& [pitch, start, end] : notes)
            list->addEvent (pitch, 1.0f, start, end);
        list->refreshSnapshot();
        return list;
    }

    /** Renders the given output time in blocks, the speed handed over before each, as the song
        player does.
    */
    juce::AudioBuffer<float> render (double seconds, double speed = 1.0)
    {
        // Rounding up to whole blocks makes the result a little longer than asked: 0.5 s is 46.875
        // blocks, so 47 are rendered, 24064 samples. The song position afterwards is later by the
        // same excess.
        const auto blocks = (int) std::ceil (seconds * rate / blockSize);
        juce::AudioBuffer<float> out (2, blocks * blockSize);
        out.clear();
        juce::AudioBuffer<float> block (2, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            block.clear();
            player.setPlaybackSpeed (speed);
            player.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * blockSize, block, c, 0, blockSize);
        }
        return out;
    }

    /** Where sound begins after each stretch of at least `gap` samples of silence. */
    static std::vector<int> onsets (const juce::AudioBuffer<float>& out, int gap = 2000)
    {
        std::vector<int> found;
        // Starting with a full gap lets a sound at sample 0 count as an onset.
        int quiet = gap;
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            // A sine also dips below this level at each zero crossing. Those dips last far less
            // than `gap`, about 42 ms by default, so they do not split one note into several.
            if (std::abs (out.getSample (0, i)) > 1.0e-3f)
            {
                if (quiet >= gap)
                    found.push_back (i);
                quiet = 0;
            }
            else
            {
                ++quiet;
            }
        }
        return found;
    }

    lyrevale::test::TestAppContext context;
    lyrevale::test::FakeAudioIODevice device;
    lyrevale::test::TemporaryFolder folder;
    juce::AudioFormatManager formats;
    SynthSampleTable sines;
    DspDataModel dsp;
    TransportModel transport;
    ChordsDataModel chords;
    SynthFactory synthFactory;
    MultiMidiTrackPlayer player;
    double songPosition = 0.0;
};
} // namespace

TEST_F (MultiPlayerFixture, AnImportedMidiFilePlaysInStepWithTheTransportAtEverySpeed)
{
    // Four notes at 120 BPM: beats 1, 2, 3.5 and 5, each an eighth note long.
    juce::MidiMessageSequence sequence;
    for (const auto beat : { 1.0, 2.0, 3.5, 5.0 })
    {
        sequence.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), beat * 960);
        sequence.addEvent (juce::MidiMessage::noteOff (1, 60), (beat + 0.5) * 960);
    }
    sequence.updateMatchedPairs();
    juce::MidiFile midi;
    // The file has no tempo event, so the MIDI default of 120 BPM applies and 960 ticks last half
    // a second. Beat 3.5 therefore falls at 1.75 s.
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (sequence);
    const auto file = folder / "tune.mid";
    {
        // The inner scope closes the stream, so the file is completely written before it is
        // loaded.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (midi.writeTo (out));
    }

    const auto list = loadNoteEventListFromMidiFile (file, true);
    ASSERT_NE (list, nullptr);
    auto track = makeTrack (list);
    player.addTrack ("tune", track.track);
    player.setTrackEnabled ("tune", true);
    EXPECT_EQ (track.track->getPlayState(), MidiTrack::stopped) << "the transport is stopped";

    for (const auto speed : { 0.5, 1.0, 2.0 })
    {
        SCOPED_TRACE (speed);
        songPosition = 0.0;
        transport.setPlayState ((int) PlayState::playing);
        ASSERT_EQ (track.track->getPlayState(), MidiTrack::playing);

        // The last note ends at 2.75 s of song, so 2.8 s covers all four. Dividing by the speed
        // turns song time into output time: at speed 2 the onset at 2.5 s is expected at sample
        // 60000, and the silence between notes is still about 6000 samples, well above the gap.
        const auto heard = onsets (render (2.8 / speed, speed));
        ASSERT_EQ (heard.size(), 4u);
        const double songTimes[] = { 0.5, 1.0, 1.75, 2.5 };
        for (size_t i = 0; i < heard.size(); ++i)
            EXPECT_NEAR (heard[i], songTimes[i] * rate / speed, 3.0) << i;

        transport.setPlayState ((int) PlayState::stopped);
        EXPECT_FALSE (track.isSounding());
    }
}

TEST_F (MultiPlayerFixture, EnabledTracksStartAtTheSongPositionPlayingOnlyWithTheTransport)
{
    auto first = makeTrack (notesAt ({ { 60, 1.0f, 2.0f } }));
    auto second = makeTrack (notesAt ({ { 64, 1.0f, 2.0f } }));
    player.addTrack ("first", first.track);
    player.addTrack ("second", second.track);
    EXPECT_FALSE (player.isTrackEnabled ("first")) << "a new track starts disabled";
    EXPECT_FALSE (player.isTrackEnabled ("unknown"));

    songPosition = 3.0;
    transport.setPlayState ((int) PlayState::playing);
    player.setTrackEnabled ("first", true);
    EXPECT_EQ (first.track->getPlayState(), MidiTrack::playing);
    // The note player counts its position in samples: 3 s is 144000.
    EXPECT_EQ (first.notes->getPlayPosition(), 3.0 * rate);

    // A second track joins where the playing ones are, not where the song position source says.
    render (0.5);
    // A false lead: the transport has not jumped, so a track that used this value would land at 99
    // s, while the playing one has reached about 3.5 s.
    songPosition = 99.0;
    player.setTrackEnabled ("second", true);
    EXPECT_NEAR (second.notes->getPlayPosition(), first.notes->getPlayPosition(), 1.0);

    transport.setPlayState ((int) PlayState::stopped);
    player.setTrackEnabled ("second", false);
    player.setTrackEnabled ("second", true);
    EXPECT_EQ (second.track->getPlayState(), MidiTrack::stopped);
}

TEST_F (MultiPlayerFixture, JumpsReleaseEverySoundingNoteBeforeTheTracksSeek)
{
    // Two long notes are sounding at the jump and span its target; the third starts half a second
    // after the target and is the only onset expected afterwards.
    auto track = makeTrack (notesAt ({ { 60, 0.0f, 5.0f }, { 67, 0.0f, 5.0f }, { 72, 2.5f, 2.6f } }));
    player.addTrack ("t", track.track);
    player.setTrackEnabled ("t", true);
    transport.setPlayState ((int) PlayState::playing);
    render (1.0);
    ASSERT_TRUE (track.isSounding());

    transport.setPlayheadTime (2.0, nullptr, false);
    EXPECT_FALSE (track.isSounding()) << "released at the jump, not retriggered after it";
    EXPECT_EQ (track.notes->getPlayPosition(), 2.0 * rate);
    EXPECT_EQ (player.getSamplesPlayed(), 2.0 * rate);

    // The notes that span the new place are not struck again; the next one is.
    const auto heard = onsets (render (1.0));
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_NEAR (heard[0], 0.5 * rate, 3.0);
}

TEST_F (MultiPlayerFixture, TheMasterVolumeScalesEveryTrackFromTheNextBlock)
{
    auto track = makeTrack (notesAt ({ { 69, 0.0f, 3.0f } }));
    player.addTrack ("t", track.track);
    player.setTrackEnabled ("t", true);
    transport.setPlayState ((int) PlayState::playing);

    const auto loud = render (0.5);
    dsp.masterVolume = 0.5f;
    const auto quiet = render (0.5);
    // The loud window skips the first 8192 samples and with them the note's attack. The quiet
    // window begins at sample 0, so a volume change that arrived a block late would raise its peak
    // and spoil the ratio.
    EXPECT_NEAR (quiet.getMagnitude (0, 0, 8192) / loud.getMagnitude (0, 8192, 8192), 0.5f, 0.01f);
}

TEST_F (MultiPlayerFixture, TranspositionReachesEveryTrackButThoseThatDoNotFollowIt)
{
    auto piano = makeTrack (notesAt ({ { 60, 0.0f, 1.0f } }));
    auto drums = makeTrack (notesAt ({ { 36, 0.0f, 1.0f } }), "drums");
    player.addTrack ("piano", piano.track);
    player.addTrack ("drums", drums.track);
    player.setTrackEnabled ("piano", true);

    // Without "PitchChangesTranspose" only the playback pitch counts.
    chords.setPitchChangesTranspose (false, nullptr);
    chords.setUserTranspose (3, nullptr);
    chords.setPitchTranspose (2, nullptr);
    EXPECT_EQ (player.getTransposeTotal(), 2);
    EXPECT_EQ (piano.notes->getTranspose(), 2);
    EXPECT_EQ (drums.notes->getTranspose(), 0);
    // The track remembers the value but does not pass it to its notes, which is why the two
    // getters differ for drums.
    EXPECT_EQ (drums.track->getTransposition(), 2) << "recorded on the disabled track too";

    chords.setOctaveTranspose (1, nullptr);
    chords.setPitchChangesTranspose (true, nullptr);
    // With the switch on, the playback pitch of 2, the user's 3 semitones and one octave of 12 add
    // up to 17.
    EXPECT_EQ (player.getTransposeTotal(), 2 + 3 + 12);
    EXPECT_EQ (piano.notes->getTranspose(), 17);
    EXPECT_EQ (drums.notes->getTranspose(), 0);

    // A track added later takes the current transposition.
    auto late = makeTrack (notesAt ({}));
    player.addTrack ("late", late.track);
    EXPECT_EQ (late.notes->getTranspose(), 17);
}

TEST_F (MultiPlayerFixture, RemovingOrReplacingATrackSilencesIt)
{
    auto held = makeTrack (notesAt ({ { 60, 0.0f, 5.0f } }));
    player.addTrack ("layer", held.track);
    player.setTrackEnabled ("layer", true);
    transport.setPlayState ((int) PlayState::playing);
    render (0.2);
    ASSERT_TRUE (held.isSounding());

    player.removeTrack ("layer");
    EXPECT_FALSE (held.isSounding());
    EXPECT_EQ (player.getTrack ("layer"), nullptr);
    // Removing a name that is no longer there must do no harm.
    player.removeTrack ("layer");

    // A new track under a playing track's name: the old one stops instead of sounding on unnamed.
    player.addTrack ("layer", held.track);
    player.setTrackEnabled ("layer", true);
    render (0.2);
    auto replacement = makeTrack (notesAt ({}));
    player.addTrack ("layer", replacement.track);
    EXPECT_FALSE (held.isSounding());
    EXPECT_EQ (held.track->getPlayState(), MidiTrack::stopped);
    EXPECT_EQ (player.getTrack ("layer"), replacement.track);
    EXPECT_TRUE (onsets (render (0.5)).empty());

    player.dropAllTracks();
    EXPECT_EQ (player.getTrack ("layer"), nullptr);
}

TEST_F (MultiPlayerFixture, TheStatisticsLineReportsSkippedBlocksAtMostOncePerSecond)
{
    const auto list = notesAt ({ { 60, 0.0f, 5.0f } });
    auto track = makeTrack (list);
    player.addTrack ("t", track.track);
    player.setTrackEnabled ("t", true);
    transport.setPlayState ((int) PlayState::playing);

    // Holding the list's lock makes the note player skip the block. Rendering happens on the
    // thread that holds the lock, so the player may only try it: waiting would hang the test.
    const auto skipOneBlock = [&]
    {
        list->lock.enter();
        render ((double) blockSize / rate);
        list->lock.exit();
    };

    lyrevale::test::LogCapture log;
    skipOneBlock();
    player.logStats (100000);
    // The counters are static and may include skips from other tests, so the first line is matched
    // without its number. It also sets the starting point for the exact +1 further down.
    ASSERT_EQ (log.count ("NoteEventTrackPlayer: skipped blocks +"), 1);
    log.clear();

    skipOneBlock();

    const auto skipped = NoteEventTrackPlayer::getSkippedBlockCount();
    const auto failures = NoteEventTrackPlayer::getExceptionCount();
    player.logStats (100500);
    // The held-back skip is not lost: it appears in the line at 101000, exactly 1000 ms after the
    // first one.
    EXPECT_TRUE (log.getLines().isEmpty()) << "less than a second after the last line";

    player.logStats (101000);
    EXPECT_TRUE (log.contains ("NoteEventTrackPlayer: skipped blocks +1 (total " + juce::String (skipped) +
                               "), exceptions +0 (total " + juce::String (failures) + ")"))
        << log.getLines().joinIntoString ("\n");

    log.clear();
    player.logStats (105000);
    EXPECT_TRUE (log.getLines().isEmpty()) << "nothing changed";
}

TEST_F (MultiPlayerFixture, RenderingAllocatesNothing)
{
    if (!lyrevale::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";

    std::vector<Track> tracks;
    for (int t = 0; t < 4; ++t)
    {
        auto list = std::make_shared<NoteEventList>();
        // Notes start every 10 ms and last 300 ms, so about 30 overlap in each track. Steps of 7
        // modulo 50 repeat a pitch only after 50 notes, or 0.5 s, so a pitch never overlaps itself
        // within a track.
        for (int i = 0; i < 200; ++i)
            list->addEvent (40 + (i * 7 + t) % 50, 0.8f, (float) i * 0.01f, (float) i * 0.01f + 0.3f);
        list->refreshSnapshot();
        tracks.push_back (makeTrack (list));
        player.addTrack (juce::String (t), tracks.back().track);
        player.setTrackEnabled (juce::String (t), true);
    }
    transport.setPlayState ((int) PlayState::playing);
    // Rendered before counting starts, so one-time allocations in the first blocks are left out.
    render (0.1);

    juce::AudioBuffer<float> block (2, blockSize);
    lyrevale::test::ScopedAllocationCounter counter;
    // At speed 1.25 these 51200 samples cover about 1.33 s of song, all within the stretch where
    // notes keep starting and ending.
    for (int b = 0; b < 100; ++b)
    {
        player.setPlaybackSpeed (1.25);
        player.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    }
    EXPECT_EQ (counter.getAllocations(), 0);
    EXPECT_EQ (counter.getDeallocations(), 0);
}
