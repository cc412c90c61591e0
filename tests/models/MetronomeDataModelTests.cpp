#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/TransportModel.h"
#include "models/MetronomeDataModel.h"
#include "support/BeatGridFixtures.h"
#include "support/FakeAudioIODevice.h"
#include "support/TestAppContext.h"

#include <gmock/gmock.h>

namespace
{
// Records what the listeners hear, as one short text per call.
struct MetronomeRecorder : MetronomeDataModel::Listener
{
    explicit MetronomeRecorder (MetronomeDataModel& m)
        : model (m)
    {
        model.addListener (this);
    }
    ~MetronomeRecorder() override { model.removeListener (this); }

    void metronomeStateChanged (bool on, bool freeRunning) override
    {
        add ("state " + juce::String ((int) on) + (freeRunning ? " free" : " grid"));
    }
    void metronomeTempoChanged (float bpm, float speed) override
    {
        add ("tempo " + juce::String (bpm) + " x" + juce::String (speed));
    }
    void metronomeTimeSignatureChanged (int top, int unit) override
    {
        add ("bar " + juce::String (top) + "/" + juce::String (unit));
    }
    void metronomeVolumeChanged (float v) override { add ("volume " + juce::String (v)); }
    void metronomePanChanged (double p) override { add ("pan " + juce::String (p)); }
    void metronomeEnabledChanged (bool e) override { add ("enabled " + juce::String ((int) e)); }
    void metronomeAutoOnPlayChanged (bool a) override { add ("auto " + juce::String ((int) a)); }
    void metronomeShowBpmChanged (bool s) override { add ("showBpm " + juce::String ((int) s)); }
    void metronomeCountInChanged (bool c) override { add ("countIn " + juce::String ((int) c)); }
    void metronomeSoundChanged (int i, int s) override { add ("sound " + juce::String (i) + "=" + juce::String (s)); }
    void metronomeSubdivisionsChanged (int n) override { add ("subdivisions " + juce::String (n)); }

    void add (const juce::String& text) { calls.add (text); }

    juce::String take()
    {
        auto text = calls.joinIntoString (", ");
        calls.clear();
        return text;
    }

    MetronomeDataModel& model;
    juce::StringArray calls;
};

// The metronome over a transport with a device, a 4/4 grid of 2-second bars (120 BPM) for a
// 60-second song, and the time-signature model, all registered as the application registers them.
struct MetronomeFixture : ::testing::Test
{
    MetronomeFixture()
    {
        grid.loadBarList (barTimes (0.0, 2.0, 31), 60.0, { { 0.0, 4, 4, 0, false } });
        transport.beatsModel = &grid.beats;
        context.songPlayerPrepared = true;
        transport.OnAudioDeviceChanged (&device);

        context.store.add (grid.beats);
        context.store.add (grid.timeSignatures);
        context.store.add (transport);
        context.store.add (metronome);
        metronome.connectModels();
        transport.setPlayState ((int) PlayState::stopped);
    }

    static std::vector<double> barTimes (double first, double length, int count)
    {
        std::vector<double> times;
        for (int i = 0; i < count; ++i)
            times.push_back (first + i * length);
        return times;
    }

    juce::ValueTree& settings() { return context.settings->appSettings; }

    lyrevale::test::TestAppContext context;
    lyrevale::test::FakeAudioIODevice device;
    lyrevale::test::BeatGridModels grid;
    TransportModel transport;
    MetronomeDataModel metronome;
};
} // namespace

TEST (MetronomeDataModel, LoadingASongWithoutMetronomeSettingsWritesTheSongDefaults)
{
    lyrevale::test::TestAppContext context;
    MetronomeDataModel metronome;
    EXPECT_EQ (metronome.metronomePan.get(), 1.0) << "no song yet";
    EXPECT_EQ (metronome.state.getNumProperties(), 0);

    MetronomeRecorder recorder (metronome);
    metronome.loadState (juce::ValueTree());

    EXPECT_FALSE (metronome.metronomeEnabled.get());
    EXPECT_FALSE (metronome.metronomeAutoOnPlay.get());
    EXPECT_EQ (metronome.metronomeVolume.get(), 1.0f);
    EXPECT_EQ (metronome.metronomePan.get(), 0.0);
    EXPECT_EQ (metronome.metronomeBpm.get(), 110.0f);

    for (const auto& property : { IDs::MetronomeEnabled, IDs::MetronomeAutoOnPlay, IDs::MetronomeVolume,
                                  IDs::MetronomePan, IDs::MetronomeBPM, IDs::MetroSubdivisions })
        EXPECT_TRUE (metronome.state.hasProperty (property)) << property.toString();

    // Written values are announced as they are written, and every loaded value once more at the end.
    EXPECT_EQ (recorder.take(), "auto 0, volume 1, pan 0, tempo 110 x1, subdivisions 1, "
                                "auto 0, volume 1, pan 0, tempo 110 x1");

    // A song's own values are taken as stored, without clamping.
    juce::ValueTree song (IDs::Metronome);
    song.setProperty (IDs::MetronomeEnabled, true, nullptr);
    song.setProperty (IDs::MetronomeVolume, 3.5f, nullptr);
    song.setProperty (IDs::MetronomeBPM, 87.5f, nullptr);
    metronome.loadState (song);
    EXPECT_TRUE (metronome.metronomeEnabled.get());
    EXPECT_EQ (metronome.metronomeVolume.get(), 3.5f);
    EXPECT_EQ (metronome.metronomeBpm.get(), 87.5f);
    EXPECT_EQ (metronome.metronomePan.get(), 0.0);
}

TEST (MetronomeDataModel, ASongValueThatIsNoNumberLoadsAsTheDefault)
{
    // A damaged or hand-edited song file: "nan" and "inf" read as numbers, and a click gain or pan
    // of NaN would turn the whole output into NaN while the metronome clicks.
    lyrevale::test::TestAppContext context;
    MetronomeDataModel metronome;

    for (const auto* text : { "nan", "inf", "-inf" })
    {
        SCOPED_TRACE (text);
        juce::ValueTree song (IDs::Metronome);
        for (const auto& property : { IDs::MetronomeVolume, IDs::MetronomePan, IDs::MetronomeBPM })
            song.setProperty (property, text, nullptr);

        metronome.loadState (song);
        EXPECT_EQ (metronome.metronomeVolume.get(), 1.0f);
        EXPECT_EQ (metronome.metronomePan.get(), 0.0);
        EXPECT_EQ (metronome.metronomeBpm.get(), 110.0f);
    }
}

TEST_F (MetronomeFixture, SubdivisionsAreHeldToOneToEightAndASongsValueBecomesTheDefault)
{
    MetronomeRecorder recorder (metronome);

    juce::ValueTree song (IDs::Metronome);
    song.setProperty (IDs::MetroSubdivisions, 12, nullptr);
    metronome.loadState (song);
    EXPECT_EQ (metronome.subdivisions, 8);
    EXPECT_EQ ((int) metronome.state[IDs::MetroSubdivisions], 8);
    EXPECT_EQ ((int) settings()[IDs::MetroSubdivisions], 8);
    EXPECT_TRUE (recorder.take().contains ("subdivisions 8"));

    settings().setProperty (IDs::MetroSubdivisions, 3, nullptr);
    metronome.loadState (juce::ValueTree (IDs::Metronome));
    EXPECT_EQ (metronome.subdivisions, 3) << "a song without subdivisions takes the application's";

    // The setter stores what it is given, and announces it every time.
    recorder.take();
    metronome.setSubdivision (3);
    metronome.setSubdivision (0);
    EXPECT_EQ (recorder.take(), "subdivisions 3, subdivisions 0");
    EXPECT_EQ ((int) settings()[IDs::MetroSubdivisions], 0);

    // Reading the settings at start-up clamps the model's value, not the stored one.
    metronome.connectModels();
    EXPECT_EQ (metronome.subdivisions, 1);
    EXPECT_EQ ((int) settings()[IDs::MetroSubdivisions], 0);
}

TEST (MetronomeDataModel, ClickSoundTextsAreReadTokenByToken)
{
    struct Case
    {
        const char* text;
        std::array<int, 4> sounds;
    };

    // Each case starts from the sounds 9, 9, 9, 9: a token that is not a whole number keeps its
    // position's sound, and the other positions read on.
    const Case cases[] = {
        { "0,1,2,5", { 0, 1, 2, 5 } },
        { "3", { 3, 9, 9, 9 } },
        { "25,-1,2,5,9", { 20, 0, 2, 5 } },
        { "0,1,7,5,", { 0, 1, 7, 5 } },
        { " 4 ,6\n7,8", { 4, 6, 7, 8 } },
        { "4,\n6", { 4, 9, 6, 9 } }, // "," then a line break: an empty token between
        { "4,x,7,1", { 4, 9, 7, 1 } },
        { "1.5,2,,3", { 9, 2, 9, 3 } },
        { "7a,+3,--2,99999999999", { 9, 3, 9, 20 } },
        { "", { 9, 9, 9, 9 } },
    };

    for (const auto& c : cases)
    {
        std::array<int, 4> sounds { 9, 9, 9, 9 };
        MetronomeDataModel::readBeatSounds (c.text, sounds);
        EXPECT_EQ (sounds, c.sounds) << '"' << c.text << '"';
    }
}

TEST_F (MetronomeFixture, ClickSoundsComeFromTheSettingsAndAreStoredWithTrailingCommas)
{
    EXPECT_EQ (metronome.beatSounds, (std::array<int, 4> { 0, 1, 2, 5 })) << "the default text";

    MetronomeRecorder recorder (metronome);
    metronome.setBeatSound (2, 7);
    EXPECT_EQ (settings()[IDs::MetroSnds].toString(), "0,1,7,5,");
    EXPECT_EQ (recorder.take(), "sound 2=7");
    EXPECT_EQ (metronome.getBeatSound (2), 7);

    // Positions outside 0..3 are neither read past the end nor written.
    metronome.setBeatSound (4, 3);
    metronome.setBeatSound (-1, 3);
    EXPECT_EQ (recorder.take(), "");
    EXPECT_EQ (settings()[IDs::MetroSnds].toString(), "0,1,7,5,");
    EXPECT_EQ (metronome.getBeatSound (4), 0);
    EXPECT_EQ (metronome.getBeatSound (-1), 0);

    // The stored text, trailing comma and all, reads back at the next start.
    settings().setProperty (IDs::MetroSnds, "3", nullptr);
    MetronomeDataModel fresh;
    context.store.add (fresh);
    fresh.connectModels();
    EXPECT_EQ (fresh.beatSounds, (std::array<int, 4> { 3, 0, 0, 0 }));
    context.store.add (metronome);
}

TEST_F (MetronomeFixture, OnAndOffFollowTheTransportWithTheirAnnouncements)
{
    MetronomeRecorder recorder (metronome);

    metronome.setEnabled (true);
    EXPECT_EQ (recorder.take(), "enabled 1, state 1 free");
    metronome.setEnabled (true);
    EXPECT_EQ (recorder.take(), "") << "no change, no announcement";

    transport.setPlayState ((int) PlayState::playing);
    EXPECT_EQ (recorder.take(), "tempo 120 x1, state 1 grid");
    EXPECT_EQ (metronome.playState, (int) PlayState::playing);

    transport.setPlayState ((int) PlayState::stopped);
    EXPECT_EQ (recorder.take(), "enabled 0, state 0 grid, state 0 grid");
    EXPECT_FALSE (metronome.metronomeEnabled.get());

    metronome.playStateChanged ((int) PlayState::stopped);
    EXPECT_EQ (recorder.take(), "state 0 grid") << "stopping while off";

    // Neither "no audio" nor "no device" changes anything but the stored state.
    metronome.playStateChanged ((int) PlayState::noDevice);
    metronome.playStateChanged ((int) PlayState::noAudio);
    EXPECT_EQ (recorder.take(), "");
    EXPECT_EQ (metronome.playState, (int) PlayState::noAudio);
}

TEST_F (MetronomeFixture, ASongSavedWithTheMetronomeOnOpensWithItsClicksOn)
{
    // What the song stores against what the metronome was before: a change is announced as a
    // switch is, with the bar of the song's time signature for clicks without playback.
    struct Case
    {
        bool before, inSong;
        const char* heard;
    };
    const Case cases[] = {
        { false, true, "enabled 1, bar 3/4, state 1 free" },
        { true, false, "enabled 0, bar 3/4, state 0 free" },
        { false, false, "" },
        { true, true, "" },
    };

    grid.loadBarList (barTimes (0.0, 1.5, 40), 60.0, { { 0.0, 3, 4, 0, false } });
    juce::ValueTree song (IDs::Metronome);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.before) + " then a song with " + juce::String ((int) c.inSong));
        metronome.setEnabled (c.before);
        metronome.setBeatsPerBar (4);
        song.setProperty (IDs::MetronomeEnabled, c.inSong, nullptr);

        MetronomeRecorder recorder (metronome);
        metronome.loadState (song);
        EXPECT_EQ (metronome.metronomeEnabled.get(), c.inSong);

        juce::StringArray switches;
        for (const auto& call : recorder.calls)
            if (call.startsWith ("enabled") || call.startsWith ("bar") || call.startsWith ("state"))
                switches.add (call);
        EXPECT_EQ (switches.joinIntoString (", "), juce::String (c.heard));
    }
}

TEST_F (MetronomeFixture, AutoOnPlaySwitchesTheClicksWhenPlaybackStartsAndAtOnceWhilePlaying)
{
    MetronomeRecorder recorder (metronome);

    metronome.setAutoOnPlay (true);
    EXPECT_EQ (recorder.take(), "auto 1");
    EXPECT_FALSE (metronome.metronomeEnabled.get()) << "not playing: only stored";

    // Switched on for playback, the clicks are never told to run free on the way: the audio thread
    // could place a click on their own tempo before the grid took over.
    transport.setPlayState ((int) PlayState::playing);
    EXPECT_TRUE (metronome.metronomeEnabled.get());
    EXPECT_EQ (recorder.take(), "tempo 120 x1, enabled 1, state 1 grid, state 1 grid");

    metronome.setAutoOnPlay (false);
    EXPECT_FALSE (metronome.metronomeEnabled.get());
    EXPECT_EQ (recorder.take(), "auto 0, enabled 0, state 0 grid");

    metronome.setAutoOnPlay (true);
    EXPECT_TRUE (metronome.metronomeEnabled.get());
}

TEST_F (MetronomeFixture, FreeRunningClicksTakeTheBarOfTheTimeSignatureAtThePlayhead)
{
    grid.loadBarList (barTimes (0.0, 3.0, 20), 60.0, { { 0.0, 6, 8, 0, false } });
    MetronomeRecorder recorder (metronome);

    // The new bar length is announced with the beat unit it replaces; the unit follows silently.
    metronome.setEnabled (true);
    EXPECT_EQ (recorder.take(), "enabled 1, bar 6/4, state 1 free");
    EXPECT_EQ (metronome.beatsPerBar, 6);
    EXPECT_EQ (metronome.beatUnit, 8);

    metronome.setEnabled (false);
    metronome.setEnabled (true);
    EXPECT_EQ (recorder.take(), "enabled 0, state 0 free, enabled 1, state 1 free");

    metronome.setBeatsPerBar (6);
    metronome.setBeatsPerBar (7);
    EXPECT_EQ (recorder.take(), "bar 7/8");
}

TEST_F (MetronomeFixture, TheTempoFollowsThePlayheadAndACountInSetsItsOwn)
{
    MetronomeRecorder recorder (metronome);

    transport.setPlayheadTime (10.0, nullptr, false);
    EXPECT_EQ (metronome.metronomeBpm.get(), 120.0f);
    transport.setPlayheadTime (11.0, nullptr, false);
    EXPECT_EQ (recorder.take(), "tempo 120 x1") << "an unchanged tempo is not written again";

    metronome.setSpeed (0.5f);
    EXPECT_EQ (recorder.take(), "tempo 120 x0.5");

    metronome.startCountIn (90.0f, 3);
    EXPECT_EQ (recorder.take(), "bar 3/4, tempo 90 x0.5, enabled 1, state 1 free");
    EXPECT_TRUE (metronome.countInActive);
    metronome.followBeatGrid();
    EXPECT_EQ (metronome.metronomeBpm.get(), 90.0f) << "a new grid leaves a running count-in's tempo";

    transport.setPlayState ((int) PlayState::playing);
    EXPECT_FALSE (metronome.countInActive);
    EXPECT_EQ (metronome.metronomeBpm.get(), 120.0f);

    // Past the last bar line there is no tempo: 0 is stored as it is.
    transport.setPlayheadTime (100.0, nullptr, false);
    EXPECT_EQ (metronome.metronomeBpm.get(), 0.0f);

    // A new grid (2.5-second bars, 96 BPM) under a playhead that stands still.
    transport.setPlayheadTime (10.0, nullptr, false);
    grid.loadBarList (barTimes (0.0, 2.5, 25), 60.0, { { 0.0, 4, 4, 0, false } });
    EXPECT_EQ (metronome.metronomeBpm.get(), 120.0f);
    metronome.followBeatGrid();
    EXPECT_EQ (metronome.metronomeBpm.get(), 96.0f);
}

TEST_F (MetronomeFixture, ACountInAtAChangeOfTimeSignatureClicksTheBarsOfTheNewOne)
{
    // Ten bars of 4/4, then 3/4 from 20 s. A count-in towards the first 3/4 bar puts the playhead
    // just before it, still in the last 4/4 bar; the clicks count in threes all the same.
    auto times = barTimes (0.0, 2.0, 11);
    for (int i = 1; i < 20; ++i)
        times.push_back (20.0 + i * 1.5);
    grid.loadBarList (times, 60.0, { { 0.0, 4, 4, 0, false }, { 20.0, 3, 4, 10, false } });
    transport.setPlayheadTime (19.995, nullptr, false);

    MetronomeRecorder recorder (metronome);
    metronome.startCountIn (100.0f, 3);
    EXPECT_EQ (metronome.beatsPerBar, 3);
    EXPECT_EQ (recorder.take(), "bar 3/4, tempo 100 x1, enabled 1, state 1 free");

    // Switched on by hand there, it clicks the bar under the playhead.
    metronome.setEnabled (false);
    metronome.setCountInActive (false);
    metronome.setEnabled (true);
    EXPECT_EQ (metronome.beatsPerBar, 4);
}

TEST_F (MetronomeFixture, SettingsOfTheCountInVolumePanAndDisplay)
{
    MetronomeRecorder recorder (metronome);

    metronome.setCountInEnabled (true);
    metronome.setCountInNumBars (2);
    metronome.setShowBpm (false);
    metronome.setVolume (0.5f);
    metronome.setVolume (0.5f);
    metronome.setPan (-0.25);
    EXPECT_EQ (recorder.take(), "countIn 1, showBpm 0, volume 0.5, pan -0.25");
    EXPECT_TRUE ((bool) settings()[IDs::CountIn]);
    EXPECT_EQ ((int) settings()[IDs::CountInNumBars], 2);

    MetronomeDataModel restarted;
    context.store.add (restarted);
    restarted.connectModels();
    EXPECT_TRUE (restarted.countInEnabled);
    EXPECT_EQ (restarted.countInNumBars, 2);
    context.store.add (metronome);
}

TEST (MetronomeDataModel, MissingModelsRaiseTheStoresError)
{
    lyrevale::test::TestAppContext context;
    MetronomeDataModel metronome;

    EXPECT_THAT ([&] { metronome.connectModels(); },
                 testing::ThrowsMessage<DataModelNotFound> (testing::StrEq (DataModelStore::notFoundMessage)))
        << "connected without the beats model";

    EXPECT_THROW (metronome.setEnabled (true), DataModelNotFound) << "no time-signature model";
}
