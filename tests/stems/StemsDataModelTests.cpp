/*
 * Checks StemsDataModel from the outside: a listener writes down its callbacks as text, so a test
 * can compare what was told, and in which order, with one string. The fixture puts the model, an
 * audio model and recording services into a test context. Tests then attach a stem mixer, restore
 * a song's value tree or change a track, and compare three things that must agree: the model's
 * tracks, the settings that reached the mixer, and the recorded lines. Reading the lines clears
 * them, so a test reads them once after its set-up to start from an empty record.
 */
#include "audio/MultiMixer.h"
#include "document/AudioDataModel.h"
#include "document/MarkerLabelSets.h"
#include "stems/StemsDataModel.h"
#include "support/RecordingSongServices.h"
#include "support/TestAppContext.h"
#include "support/TestStemMixers.h"

#include <gtest/gtest.h>

using lyrevale::test::makeNamedStemMixer;

namespace
{
/** Every callback of the stems model, as one line of text each. */
class StemsEvents : public StemsDataModel::Listener
{
public:
    // A null mixer is written as -1 tracks, which keeps it apart from a mixer that has none.
    void stemMixerChanged (std::shared_ptr<MultiMixer> mixer, bool ownAudio) override
    {
        add ("mixer " + juce::String (mixer != nullptr ? mixer->getNumTracks() : -1) + " " + flag (ownAudio));
    }
    void stemsEnabledChanged (bool available, bool enabled) override
    {
        add ("enabled " + flag (available) + " " + flag (enabled));
    }
    void stemsSavedChanged (bool saved) override { add ("saved " + flag (saved)); }
    void stemTrackNameChanged (int track, juce::String stemName, juce::String displayName) override
    {
        add ("name " + juce::String (track) + " " + stemName + " " + displayName);
    }
    // The number is written in its short form: 2.0f reads "2" and 0.25f reads "0.25" in the
    // expected strings.
    void stemTrackVolumeChanged (int track, float volume) override
    {
        add ("volume " + juce::String (track) + " " + juce::String (volume));
    }
    void stemTrackPanChanged (int track, float pan) override
    {
        add ("pan " + juce::String (track) + " " + juce::String (pan));
    }
    void stemTrackMuteChanged (int track, bool mute) override
    {
        add ("mute " + juce::String (track) + " " + flag (mute));
    }
    void stemTrackSoloChanged (int track, bool solo) override
    {
        add ("solo " + juce::String (track) + " " + flag (solo));
    }

    /** The lines since the last call, joined with " | ". */
    juce::String take() { return std::exchange (lines, {}).joinIntoString (" | "); }

private:
    static juce::String flag (bool value) { return value ? "on" : "off"; }
    void add (const juce::String& line) { lines.add (line); }

    // Kept in order of arrival, since the tests compare the order of callbacks as well as their
    // content.
    juce::StringArray lines;
};

// Each test gets a fresh model with no tracks, already listened to, so the lines of one test
// cannot reach another.
class StemsDataModelTest : public ::testing::Test
{
protected:
    StemsDataModelTest()
    {
        context.songDocumentServices = &services;
        context.store.add (audio);
        context.store.add (stems);
        stems.addListener (&events);
    }

    // events is declared after stems and is therefore destroyed before it. Unregistering here
    // keeps the model from holding a listener that no longer exists.
    ~StemsDataModelTest() override { stems.removeListener (&events); }

    /** Four stems attached as a song's generated stems. */
    std::shared_ptr<MultiMixer> attachFourStems()
    {
        // The audio model and the stems model share this one mixer. The lines of attaching are
        // dropped, so a test's first take() holds just what the test did itself. The mixer is
        // returned for tests that check which settings arrived in it.
        auto mixer = makeNamedStemMixer ({ "vocals", "drums", "bass", "other" });
        audio.stemMixer = mixer;
        stems.setStemMixer (mixer, true);
        events.take();
        return mixer;
    }

    // One character per track, in track order: "MM-M" means that only track 2 is unmuted. This
    // reads the model's own mutes, which can differ from the mixer's: a hidden stem is muted in
    // the mixer while its track here still shows "-".
    juce::String mutes() const
    {
        juce::String text;
        for (int i = 0; i < stems.getNumTracks(); ++i)
            text << (stems.getTrackMute (i) ? "M" : "-");
        return text;
    }

    // Declared first and so destroyed last: the context outlives the two models that are added to
    // its store.
    lyrevale::test::TestAppContext context;
    lyrevale::test::RecordingSongServices services;
    AudioDataModel audio;
    StemsDataModel stems;
    StemsEvents events;
};
} // namespace

TEST_F (StemsDataModelTest, AttachingAMixerMakesOneTrackPerStemAndSetsTheMixerFromThem)
{
    auto mixer = makeNamedStemMixer ({ "vocals", "drums" });
    // Set before attaching, so that the gain of 1.0 found below can only come from the model
    // writing its new track's volume into the mixer.
    mixer->setTrackGain (1, 0.25f);
    audio.stemMixer = mixer;
    stems.setStemMixer (mixer, false);

    ASSERT_EQ (stems.getNumTracks(), 2);
    EXPECT_EQ (stems.getStemNames(), (std::vector<juce::String> { "vocals", "drums" }));
    EXPECT_EQ (stems.getStemDisplayNames(), (std::vector<juce::String> { "vocals", "drums" }));
    const auto track = stems.state.getChild (1);
    EXPECT_EQ (track.getType(), IDs::StemTrack);
    EXPECT_EQ ((double) track[IDs::StemVolume], 1.0);
    // A new track's lane order is its index, and a right order of -1 means it has none.
    EXPECT_EQ ((int) track[IDs::StemOrder], 1);
    EXPECT_EQ ((int) track[IDs::StemRightOrder], -1);
    EXPECT_FALSE ((bool) track[IDs::StemIgnore]);
    EXPECT_EQ (mixer->getTrackGain (1), 1.0f); // the model's settings win over the mixer's

    EXPECT_TRUE (stems.hasStemMixer());
    EXPECT_FALSE (stems.hasOwnAudio());
    // The order of the calls is part of the check: saved, then enabled, then the mixer. The stems
    // are enabled though not available, because they were attached as external audio (ownAudio is
    // false).
    EXPECT_EQ (events.take(), "saved on | enabled off on | mixer 2 off");
}

TEST_F (StemsDataModelTest, ANewMixerTakesEachStemsSettingsAndTheSoloByName)
{
    // Bass at index 2 gets a volume, pan and display name of its own, and vocals at index 0 gets
    // the solo. In the next mixer these stems sit at 0 and 1, so settings carried over by index
    // instead of by name would show up on the wrong tracks.
    attachFourStems();
    stems.setTrackVolume (2, 0.5f);
    stems.setTrackPan (2, -0.75f);
    stems.state.getChild (2).setProperty (IDs::StemDisplayName, "Bass guitar", nullptr);
    stems.setSoloTrack (0);

    // The same stems in another order, and one new stem.
    auto reordered = makeNamedStemMixer ({ "bass", "vocals", "keys", "drums", "other" });
    stems.setStemMixer (reordered, true);

    EXPECT_EQ (stems.getNumTracks(), 5);
    EXPECT_EQ (stems.getTrackStemName (0), "bass");
    EXPECT_EQ (stems.getTrackVolume (0), 0.5f);
    EXPECT_EQ (stems.getTrackPan (0), -0.75f);
    EXPECT_EQ (stems.getStemDisplayNames()[0], "Bass guitar");
    EXPECT_EQ (stems.getTrackVolume (2), 1.0f); // the new stem starts plain
    EXPECT_EQ (stems.getSoloTrack(), 1);
    // The solo moved with "vocals" from 0 to 1. The new stem "keys" at index 2 is muted too, since
    // it joins while another track is soloed.
    EXPECT_EQ (mutes(), "M-MMM");

    // What reached the mixer is what the tracks say.
    EXPECT_EQ (reordered->getTrackGain (0), 0.5f);
    EXPECT_EQ (reordered->getTrackPan (0), -0.75f);
    EXPECT_FALSE (reordered->isTrackMuted (1));
    EXPECT_TRUE (reordered->isTrackMuted (2));
}

TEST_F (StemsDataModelTest, ASoloedStemThatIsGoneEndsItsSoloSoTheOtherStemsPlay)
{
    // Soloed, then separated again without it.
    attachFourStems();
    // This mutes drums, bass and other. If those mutes were kept once "vocals" is gone, the three
    // remaining stems would all be silent.
    stems.setSoloTrack (0);
    auto without = makeNamedStemMixer ({ "drums", "bass", "other" });
    stems.setStemMixer (without, true);
    EXPECT_EQ (stems.getSoloTrack(), -1);
    EXPECT_EQ (mutes(), "---");
    EXPECT_FALSE (without->isTrackMuted (0));

    // A song reopened with its soloed stem's file missing: the stems that load are heard.
    juce::ValueTree song (IDs::Stems);
    // Only drums is saved unmuted. No solo is stored as such; the model takes the one unmuted
    // track among muted ones as the solo, here track 1.
    for (const auto* name : { "vocals", "drums", "bass" })
    {
        juce::ValueTree track (IDs::StemTrack);
        track.setProperty (IDs::StemName, name, nullptr);
        track.setProperty (IDs::StemVolume, 1.0, nullptr);
        track.setProperty (IDs::StemMute, juce::String (name) != "drums", nullptr);
        song.appendChild (track, nullptr);
    }
    // Detaches the mixer, so the song's tracks are restored on their own first and the stems that
    // could be loaded are attached afterwards.
    stems.setStemMixer (nullptr, true);
    stems.setTracksFromValueTree (song);
    ASSERT_EQ (stems.getSoloTrack(), 1);
    auto loaded = makeNamedStemMixer ({ "vocals", "bass" });
    stems.setStemMixer (loaded, true);
    // Vocals and bass were saved as muted, but just because drums was soloed. With drums missing,
    // the solo ends and both are unmuted, in the model and in the mixer.
    EXPECT_EQ (stems.getSoloTrack(), -1);
    EXPECT_EQ (mutes(), "--");
    EXPECT_FALSE (loaded->isTrackMuted (0));
    EXPECT_FALSE (loaded->isTrackMuted (1));

    // A solo whose stem is still there keeps the others muted, as before.
    stems.setSoloTrack (1);
    // The solo is on bass, now at index 1. In this mixer bass comes first, so the solo moves to 0,
    // and the new "keys" comes in muted like "vocals".
    stems.setStemMixer (makeNamedStemMixer ({ "bass", "vocals", "keys" }), true);
    EXPECT_EQ (stems.getSoloTrack(), 0);
    EXPECT_EQ (mutes(), "-MM");
}

TEST_F (StemsDataModelTest, TheSameMixerRenamesItsTracksAndDisplayNamesFollowTheirStems)
{
    auto mixer = attachFourStems();
    stems.state.getChild (0).setProperty (IDs::StemDisplayName, "Lead vocals", nullptr);
    // The names of tracks 0 and 1 are swapped inside the mixer that is already attached. The model
    // must take over the names and let "Lead vocals" move along with the stem "vocals" to track 1.
    mixer->setTrackName (0, "drums");
    mixer->setTrackName (1, "vocals");

    stems.setStemMixer (mixer, true);
    EXPECT_EQ (stems.getStemNames()[0], "drums");
    EXPECT_EQ (stems.getStemDisplayNames()[0], "drums");
    EXPECT_EQ (stems.getStemDisplayNames()[1], "Lead vocals");
    // Each track is told twice: first the new stem name beside the display name still in place,
    // then the display name that belongs to that stem. Track 0 thus passes through "drums Lead
    // vocals" before "drums drums". Unchanged tracks are told as well, and attaching the same
    // mixer again gives no "mixer" line.
    EXPECT_EQ (events.take(), "name 0 drums Lead vocals | name 0 drums drums | name 1 vocals drums | "
                              "name 1 vocals Lead vocals | name 2 bass bass | name 2 bass bass | name 3 other other | "
                              "name 3 other other | saved on");
}

TEST_F (StemsDataModelTest, SoloMutesEveryOtherTrackAndTellsEachTrack)
{
    attachFourStems();

    stems.setSoloTrack (2);
    EXPECT_EQ (mutes(), "MM-M");
    // The solo is told first, then the mute of each track in index order.
    EXPECT_EQ (events.take(), "solo 2 on | mute 0 on | mute 1 on | mute 2 off | mute 3 on");

    stems.setSoloTrack (1);
    EXPECT_EQ (mutes(), "M-MM");
    // The old solo is told off before the new one is told on. Mutes are told even where they stay
    // as they were: tracks 0 and 3 were already muted.
    EXPECT_EQ (events.take(), "solo 2 off | solo 1 on | mute 0 on | mute 1 off | mute 2 on | mute 3 on");

    // The current solo again, and tracks that do not exist, change nothing.
    for (auto track : { 1, 4, -2 })
        stems.setSoloTrack (track);
    // With four tracks, 4 is one past the last index. -2 is not taken as "no solo"; that is -1
    // alone.
    EXPECT_EQ (events.take(), "");

    // Ending the solo unmutes every track.
    stems.setSoloTrack (-1);
    EXPECT_EQ (mutes(), "----");
    EXPECT_EQ (stems.getSoloTrack(), -1);
    EXPECT_EQ (events.take(), "solo 1 off | mute 0 off | mute 1 off | mute 2 off | mute 3 off");

    stems.setSoloTrack (-1);
    EXPECT_EQ (events.take(), "");
}

TEST_F (StemsDataModelTest, MutingATrackEndsTheSoloAndLeavesTheOtherMutes)
{
    attachFourStems();
    stems.setSoloTrack (3);
    events.take();

    // The solo on 3 left "MMM-". Unmuting track 0 ends the solo but, unlike setSoloTrack (-1),
    // keeps the mutes it made on tracks 1 and 2, which gives "-MM-".
    stems.setTrackMute (0, false, nullptr, true);
    EXPECT_EQ (stems.getSoloTrack(), -1);
    EXPECT_EQ (mutes(), "-MM-");
    EXPECT_EQ (events.take(), "solo 3 off | mute 0 off");

    // With false as the last argument the mute changes but no listener is told. Track 7 does not
    // exist, so that call changes nothing and tells nothing, even with true.
    stems.setTrackMute (1, false, nullptr, false);
    stems.setTrackMute (7, true, nullptr, true);
    EXPECT_EQ (mutes(), "--M-");
    EXPECT_EQ (events.take(), "");
}

TEST_F (StemsDataModelTest, VolumeIsHeldToItsRangeAndQuestionsOutsideTheTracksAnswerNothing)
{
    attachFourStems();

    // Volumes are held to 0 to 2: 2.5 becomes 2 and -1 becomes 0. Listeners and the value tree
    // both get the held value, not the one asked for. Track 9 does not exist and gives no line.
    stems.setTrackVolume (1, 2.5f);
    stems.setTrackVolume (2, -1.0f);
    stems.setTrackPan (3, 0.25f);
    stems.setTrackVolume (9, 1.5f);
    EXPECT_EQ (events.take(), "volume 1 2 | volume 2 0 | pan 3 0.25");
    EXPECT_EQ ((double) stems.state.getChild (1)[IDs::StemVolume], 2.0);

    // The variables start with values other than the expected ones, so the checks show that
    // getTrackInfo really overwrites them for a track that does not exist. Index 4 is one past the
    // last.
    juce::String name = "x";
    float volume = 1.0f, pan = 1.0f;
    bool mute = true, solo = true;
    stems.getTrackInfo (4, name, volume, pan, mute, solo);
    EXPECT_TRUE (name.isEmpty());
    EXPECT_EQ (volume, 0.0f);
    EXPECT_FALSE (mute || solo);
    EXPECT_EQ (stems.getTrackVolume (-1), 0.0f);
    EXPECT_TRUE (stems.getTrackStemName (4).isEmpty());
}

TEST_F (StemsDataModelTest, StemsAreAvailableOnlyBesideTheSongsOwnAudio)
{
    struct Case
    {
        // The situation to set up: whether there is a stem mixer, whether the song has its own
        // audio source, whether the stems are attached as own audio, and what is asked of
        // setStemsEnabled.
        bool mixer, songSource, ownAudio, enable;
        bool available, enabled;
        // The switches the recording services should have noted during the call, in order. An
        // empty list means that the player was not told anything.
        std::vector<bool> playerSwitches;
    };
    // The stems are available just where mixer, songSource and ownAudio all hold, and there
    // enabled follows the request. Where they do not, the request is overruled both ways: external
    // stems stay enabled though false is asked for, and the last two cases stay off though true is
    // asked for.
    const Case cases[] = {
        { true, true, true, true, true, true, { true } }, // the song and its stems: the user decides
        { true, true, true, false, true, false, { false } },
        { true, false, false, false, false, true, {} },        // external stems stay on, and the player is left alone
        { false, false, true, true, false, false, { false } }, // nothing to play
        { false, true, true, true, false, false, { false } },  // no stem mixer yet
    };

    for (const auto& c : cases)
    {
        audio.stemMixer = c.mixer ? makeNamedStemMixer ({ "a", "b" }) : nullptr;
        audio.memorySource = c.songSource ? lyrevale::test::makeConstantSource (2, 100, 0.0f) : nullptr;
        stems.setStemMixer (audio.stemMixer, c.ownAudio);
        // Attaching the mixer may already have switched the player. Clearing here leaves only the
        // switches that setStemsEnabled makes.
        services.playerSources.clear();

        // The result says whether stems are available, not whether they are now enabled: the
        // second case returns true while turning them off.
        EXPECT_EQ (stems.setStemsEnabled (c.enable, true, true), c.available);
        EXPECT_EQ (stems.areStemsAvailable(), c.available);
        EXPECT_EQ (stems.areStemsEnabled(), c.enabled);
        EXPECT_EQ ((bool) stems.state[IDs::StemsEnabled], c.enabled);
        EXPECT_EQ (services.playerSources, c.playerSwitches);
    }
}

TEST_F (StemsDataModelTest, UnchangedStemsEnabledSaysNothingUnlessForced)
{
    audio.stemMixer = makeNamedStemMixer ({ "a" });
    audio.memorySource = lyrevale::test::makeConstantSource (2, 100, 0.0f);
    stems.setStemMixer (audio.stemMixer, true);
    events.take();

    // The stems are already enabled after attaching, so asking for the same again is silent.
    stems.setStemsEnabled (true, false, false);
    EXPECT_EQ (events.take(), "");
    stems.setStemsEnabled (false, false, false);
    EXPECT_EQ (events.take(), "enabled on off");
    // Nothing changes here, but true as the second argument forces the callback, so the same line
    // comes again.
    stems.setStemsEnabled (false, true, false);
    EXPECT_EQ (events.take(), "enabled on off");
}

namespace
{
// Builds a track as a song would hold it. Volume 0.5 and pan -0.25 differ from the usual 1.0 and
// 0, so a restored value can be told from a default. Display name, lane orders, height scale and
// hidden flag are left out on purpose: tests add the one they need, and the model has to cope
// without the others.
juce::ValueTree makeStemTrack (const juce::String& name, bool mute)
{
    juce::ValueTree track (IDs::StemTrack);
    track.setProperty (IDs::StemName, name, nullptr);
    track.setProperty (IDs::StemVolume, 0.5, nullptr);
    track.setProperty (IDs::StemPan, -0.25, nullptr);
    track.setProperty (IDs::StemMute, mute, nullptr);
    return track;
}

// The lane order of each track, listed in track order: "3,2,0,1" puts track 0 in lane 3 and track
// 2 in lane 0.
juce::String laneOrders (const StemsDataModel& stems)
{
    juce::StringArray orders;
    for (const auto& track : stems.state)
        orders.add (track[IDs::StemOrder].toString());
    return orders.joinIntoString (",");
}
} // namespace

TEST_F (StemsDataModelTest, ASongsStemsAreRestoredWithDefaultsAndTheirSolo)
{
    juce::ValueTree song (IDs::Stems);
    song.setProperty (IDs::StemsEnabled, true, nullptr);
    song.appendChild (makeStemTrack ("vocals", true), nullptr);
    song.appendChild (makeStemTrack ("drums", false).setProperty (IDs::StemDisplayName, "Kit", nullptr), nullptr);
    song.appendChild (makeStemTrack ("bass", true).setProperty (IDs::StemHeightScale, 2.0, nullptr), nullptr);

    // No mixer is attached in this test: the tracks come from the song alone, and no "mixer" line
    // is told.
    stems.setTracksFromValueTree (song);
    EXPECT_EQ (stems.getNumTracks(), 3);
    EXPECT_EQ (stems.getStemNames(), (std::vector<juce::String> { "vocals", "drums", "bass" }));
    EXPECT_EQ (stems.getStemDisplayNames(), (std::vector<juce::String> { "vocals", "Kit", "bass" }));
    EXPECT_FLOAT_EQ (stems.getTrackVolume (0), 0.5f);
    EXPECT_FLOAT_EQ (stems.getTrackPan (2), -0.25f);
    EXPECT_EQ (stems.getSoloTrack(), 1) << "the one unmuted track among muted ones";
    EXPECT_TRUE (stems.areStemsEnabled());
    EXPECT_EQ (events.take(), "enabled on on");

    // Properties the song left out are filled in: not hidden, no right order, a height scale of
    // 1.0. The stored height scale of 2.0 is kept.
    const auto bass = stems.state.getChild (2);
    EXPECT_FALSE ((bool) bass[IDs::StemIgnore]);
    EXPECT_EQ ((int) bass[IDs::StemRightOrder], -1);
    EXPECT_DOUBLE_EQ ((double) bass[IDs::StemHeightScale], 2.0);
    EXPECT_DOUBLE_EQ ((double) stems.state.getChild (0)[IDs::StemHeightScale], 1.0);

    // Without lane orders (all 0) the tracks are ordered: no label set here, so in track order.
    EXPECT_EQ (laneOrders (stems), "0,1,2");

    // A second song replaces the tracks; two unmuted tracks are no solo.
    juce::ValueTree other (IDs::Stems);
    other.appendChild (makeStemTrack ("a", false).setProperty (IDs::StemOrder, 1, nullptr), nullptr);
    other.appendChild (makeStemTrack ("b", false).setProperty (IDs::StemOrder, 0, nullptr), nullptr);
    stems.setTracksFromValueTree (other);
    EXPECT_EQ (stems.getNumTracks(), 2);
    EXPECT_EQ (stems.getSoloTrack(), -1);
    // The second song stores no enabled flag. It opens with the stems off, and the first song's
    // setting does not carry over.
    EXPECT_FALSE (stems.areStemsEnabled());
    EXPECT_EQ (laneOrders (stems), "1,0") << "a permutation of lane orders is kept";
}

TEST_F (StemsDataModelTest, TracksWithoutAValidLaneOrderAreOrderedByTheStemLabelSet)
{
    MarkerLabelSets labelSets;
    ASSERT_TRUE (labelSets.createLabelSets (MarkerLabelSets::getBuiltInDefaults()));
    // The fixture's context has no label sets of its own. The model looks them up through this
    // pointer when it has to order lanes.
    context.markerLabelSets = &labelSets;

    juce::ValueTree song (IDs::Stems);
    // Four tracks that all claim lane 3 are no permutation, so the stored orders are thrown away
    // and the label set decides.
    for (const auto* name : { "other", "bass", "vocals", "drums" })
        song.appendChild (makeStemTrack (name, false).setProperty (IDs::StemOrder, 3, nullptr), nullptr);

    stems.setTracksFromValueTree (song);
    // The scheme lists vocals, drums, guitar, bass, piano, "the rest": "other" matches none and goes last.
    EXPECT_EQ (laneOrders (stems), "3,2,0,1");
    // labelSets is a local of this test and is gone before the fixture's context and models are,
    // so the pointer must not stay behind.
    context.markerLabelSets = nullptr;
}

TEST_F (StemsDataModelTest, AnAttachedMixerOfTheSameSizeTakesTheRestoredSettings)
{
    auto mixer = attachFourStems();
    juce::ValueTree song (IDs::Stems);
    // Four tracks for a mixer of four. Just one of them is muted, so this is a plain mute and not
    // taken for a solo.
    for (const auto* name : { "vocals", "drums", "bass", "other" })
        song.appendChild (makeStemTrack (name, juce::String (name) == "bass"), nullptr);

    stems.setTracksFromValueTree (song);
    // The mixer is the same object as before, yet it is told again after the restore.
    EXPECT_EQ (events.take(), "enabled off off | mixer 4 on");
    EXPECT_FLOAT_EQ (mixer->getTrackGain (0), 0.5f);
    EXPECT_TRUE (mixer->isTrackMuted (2));
    EXPECT_FALSE (mixer->isTrackMuted (1));
}

TEST_F (StemsDataModelTest, AStemVolumeOrPanOutOfRangeOrNoNumberInASongIsRestoredWithinTheStripsRange)
{
    struct Case
    {
        const char* volume;
        const char* pan;
        float expectedVolume;
        float expectedPan;
    };
    // Volume is held to 0 to 2 and pan to -1 to 1. An infinity goes to the nearer end of the
    // range. "nan" has no nearer end, so it becomes the usual value, 1 for volume and 0 for pan.
    const Case cases[] = {
        { "1.5", "-0.25", 1.5f, -0.25f }, // in range: kept as it is
        { "100", "7", 2.0f, 1.0f },
        { "-3", "-7", 0.0f, -1.0f },
        { "nan", "nan", 1.0f, 0.0f },
        { "inf", "-inf", 2.0f, -1.0f },
    };

    auto mixer = attachFourStems();
    for (const auto& c : cases)
    {
        juce::ValueTree song (IDs::Stems);
        for (const auto* name : { "vocals", "drums", "bass", "other" })
            song.appendChild (makeStemTrack (name, false), nullptr);
        // getChild returns a handle to the same tree data, so this changes the song itself. The
        // values are set as text to check that the model converts them before it judges the range.
        song.getChild (1).setProperty (IDs::StemVolume, c.volume, nullptr);
        song.getChild (1).setProperty (IDs::StemPan, c.pan, nullptr);

        stems.setTracksFromValueTree (song);
        EXPECT_FLOAT_EQ (stems.getTrackVolume (1), c.expectedVolume) << c.volume;
        EXPECT_FLOAT_EQ (stems.getTrackPan (1), c.expectedPan) << c.pan;
        EXPECT_FLOAT_EQ (mixer->getTrackGain (1), c.expectedVolume) << c.volume;
        EXPECT_FLOAT_EQ (mixer->getTrackPan (1), c.expectedPan) << c.pan;
        EXPECT_FLOAT_EQ (mixer->getTrackGain (0), 0.5f) << "the other stems keep their own";
    }

    // A value within its range stays as the song wrote it, so saving the song again writes the same text.
    juce::ValueTree written (IDs::Stems);
    written.appendChild (makeStemTrack ("vocals", false).setProperty (IDs::StemVolume, "0.1", nullptr), nullptr);
    stems.setTracksFromValueTree (written);
    EXPECT_EQ (stems.state.getChild (0)[IDs::StemVolume], juce::var ("0.1"));
    // A juce::var can compare equal across types, so a number 0.1 could pass the check above. This
    // one makes sure that the stored text was not turned into a number.
    EXPECT_TRUE (stems.state.getChild (0)[IDs::StemVolume].isString());

    // A track saved without a volume or pan reads them as empty, as before.
    juce::ValueTree bare (IDs::Stems);
    bare.appendChild (juce::ValueTree (IDs::StemTrack).setProperty (IDs::StemName, "vocals", nullptr), nullptr);
    stems.setTracksFromValueTree (bare);
    // A void value means the property is not there: the restore does not write a default for a
    // missing volume or pan, as it does for a missing height scale.
    EXPECT_TRUE (stems.state.getChild (0)[IDs::StemVolume].isVoid());
    EXPECT_TRUE (stems.state.getChild (0)[IDs::StemPan].isVoid());
}

TEST_F (StemsDataModelTest, AStemLaneHeightThatIsNoNumberOrNoHeightInASongIsRestoredAsTheUsualHeight)
{
    // The lane header sizes each stem lane by its height scale: none of these leaves the lane a height.
    const std::pair<const char*, double> cases[] = {
        { "1.5", 1.5 }, // a lane made taller is kept as it is
        { "0.25", 0.25 }, { "nan", 1.0 }, { "inf", 1.0 }, { "-inf", 1.0 }, { "-2", 1.0 }, { "0", 1.0 }, { "tall", 1.0 },
    };

    for (const auto& [stored, expected] : cases)
    {
        juce::ValueTree song (IDs::Stems);
        song.appendChild (makeStemTrack ("vocals", false), nullptr);
        song.appendChild (makeStemTrack ("drums", false).setProperty (IDs::StemHeightScale, stored, nullptr), nullptr);

        stems.setTracksFromValueTree (song);
        // No case expects 0.0, so a result that merely handed back the second argument would fail.
        EXPECT_DOUBLE_EQ (stems.getTrackHeightScale (1, 0.0), expected) << stored;
        EXPECT_DOUBLE_EQ (stems.getTrackHeightScale (0, 0.0), 1.0) << "a lane saved without a height";
    }
}

TEST_F (StemsDataModelTest, ASongWithEveryStemHiddenOpensWithThemShownSinceAHiddenStemIsShownFromALaneInView)
{
    auto mixer = attachFourStems();
    // Restores one track per flag. At most four flags may be passed, since the name pointer walks
    // along the four names without checking for their end.
    const auto restore = [this] (std::initializer_list<bool> hidden)
    {
        juce::ValueTree song (IDs::Stems);
        const char* names[] = { "vocals", "drums", "bass", "other" };
        auto* name = names;
        for (const auto hide : hidden)
            song.appendChild (makeStemTrack (*name++, false).setProperty (IDs::StemIgnore, hide, nullptr), nullptr);
        stems.setTracksFromValueTree (song);
    };

    restore ({ true, true, true, true });
    for (int i = 0; i < 4; ++i)
    {
        // All four were saved hidden. Left so, there would be no lane from which to show one
        // again, and each would be muted in the mixer.
        EXPECT_FALSE (stems.getTrackIgnored (i)) << i;
        EXPECT_FALSE (mixer->isTrackMuted (i)) << i;
    }

    // Stems hidden beside one in view stay hidden.
    restore ({ true, false, true, true });
    EXPECT_TRUE (stems.getTrackIgnored (0));
    EXPECT_FALSE (stems.getTrackIgnored (1));
    EXPECT_TRUE (stems.getTrackIgnored (3));
    // Saved without a mute of its own: it is muted in the mixer only because it is hidden.
    EXPECT_TRUE (mixer->isTrackMuted (0));
    EXPECT_FALSE (mixer->isTrackMuted (1));
}

TEST_F (StemsDataModelTest, NewStemsWithoutTheOnlyStemInViewAreShownSinceAHiddenStemIsShownFromALaneInView)
{
    attachFourStems();
    // Leaves "vocals" as the one stem in view, the one the next mixer lacks.
    for (int i = 1; i < 4; ++i)
        ASSERT_TRUE (stems.setTrackIgnored (i, true, nullptr, true));
    ASSERT_FALSE (stems.getTrackIgnored (0));

    // The stems come again without "vocals" (its file gone on reopening): none is left in view.
    auto without = makeNamedStemMixer ({ "drums", "bass", "other" });
    audio.stemMixer = without;
    stems.setStemMixer (without, true);
    ASSERT_EQ (stems.getNumTracks(), 3);
    for (int i = 0; i < 3; ++i)
    {
        // The hidden flags are carried over by name like the other settings, which would leave all
        // three stems hidden. As none is in view, they are all shown and heard.
        EXPECT_FALSE (stems.getTrackIgnored (i)) << i;
        EXPECT_FALSE (without->isTrackMuted (i)) << i;
    }

    // With a stem in view the hidden ones stay hidden.
    ASSERT_TRUE (stems.setTrackIgnored (2, true, nullptr, true));
    auto again = makeNamedStemMixer ({ "drums", "bass", "other", "piano" });
    audio.stemMixer = again;
    stems.setStemMixer (again, true);
    EXPECT_TRUE (stems.getTrackIgnored (2));
    EXPECT_TRUE (again->isTrackMuted (2));
    EXPECT_FALSE (stems.getTrackIgnored (0));
}

TEST_F (StemsDataModelTest, OnlyARealPermutationOfLaneOrdersIsKept)
{
    struct Case
    {
        std::vector<int> orders, rightOrders; // right orders: -1 for none
        juce::String restored;
    };

    // Thirteen tracks, without right orders and with lane orders 12 down to 0. The last two cases
    // use them.
    std::vector<int> thirteen, reversed;
    juce::StringArray reversedText, sortedText;
    for (int i = 0; i < 13; ++i)
    {
        thirteen.push_back (-1);
        reversed.push_back (12 - i);
        reversedText.add (juce::String (12 - i));
        sortedText.add (juce::String (i));
    }

    // Lane orders and right orders are judged together: they must use each lane from 0 up exactly
    // once. Orders 1 and 2 are kept when the first track's right order fills lane 0, and replaced
    // when nothing does. Adding one to each order and multiplying cannot decide this: 0, 0, 5
    // gives the same 6 as 0, 1, 2, and for thirteen tracks the product is 13! = 6227020800, beyond
    // 32 bits.
    const Case cases[] {
        { { 2, 0, 1 }, { -1, -1, -1 }, "2,0,1" },
        { { 0, 0, 2 }, { -1, -1, -1 }, "0,1,2" },
        // 1 * 1 * 6 = 3!, yet no permutation.
        { { 0, 0, 5 }, { -1, -1, -1 }, "0,1,2" },
        { { 1, 2 }, { 0, -1 }, "1,2" },
        { { 1, 2 }, { -1, -1 }, "0,1" },
        { { -1, 1 }, { -1, -1 }, "0,1" },
        // A product of thirteen factors no longer fits a 32-bit number.
        { reversed, thirteen, reversedText.joinIntoString (",") },
        { std::vector<int> (13, 12), thirteen, sortedText.joinIntoString (",") },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree song (IDs::Stems);
        for (size_t i = 0; i < c.orders.size(); ++i)
        {
            auto track = makeStemTrack ("t" + juce::String ((int) i), false);
            track.setProperty (IDs::StemOrder, c.orders[i], nullptr);
            // Read with the same index as the orders, so a case must give both lists the same
            // length.
            track.setProperty (IDs::StemRightOrder, c.rightOrders[i], nullptr);
            song.appendChild (track, nullptr);
        }

        stems.setTracksFromValueTree (song);
        EXPECT_EQ (laneOrders (stems), c.restored) << "stored " << juce::String (c.orders.front());
    }
}

TEST_F (StemsDataModelTest, AHiddenStemLeavesTheMixAndComesBackWithItsOwnMute)
{
    using lyrevale::test::mixOneBlock;
    auto mixer = attachFourStems();
    // The first sample of a freshly mixed block stands for what is heard. It shows whether a stem
    // is really in the mix, which the mute flags alone do not.
    const auto level = [&mixer] { return mixOneBlock (*mixer, 2).getSample (0, 0); };

    const auto everyStem = level();
    // The level without drums is measured by muting the mixer's track directly, with the model
    // left out, and the mute is then taken back.
    mixer->setTrackMuted (1, true);
    const auto withoutDrums = level();
    mixer->setTrackMuted (1, false);
    // If muting drums did not lower the level, the comparisons below would hold whether or not a
    // hidden stem is heard.
    ASSERT_LT (withoutDrums, everyStem);

    EXPECT_TRUE (stems.setTrackIgnored (1, true, nullptr, true));
    EXPECT_FLOAT_EQ (level(), withoutDrums) << "a hidden stem is not heard";
    // The track's own mute is off, so copying that alone into the mixer would make the hidden stem
    // heard again. The hidden flag has to count here too.
    stems.applyTrackSettingsToMixer();
    EXPECT_FLOAT_EQ (level(), withoutDrums) << "nor after the model's settings are copied into the mixer again";

    EXPECT_TRUE (stems.setTrackIgnored (1, false, nullptr, true));
    EXPECT_FLOAT_EQ (level(), everyStem) << "shown again, it plays as before";

    stems.setTrackMute (1, true, nullptr, true);
    // Sets the mixer's mute to match the model's, so both agree before the stem is hidden and
    // shown again.
    mixer->setTrackMuted (1, true);
    stems.setTrackIgnored (1, true, nullptr, true);
    stems.setTrackIgnored (1, false, nullptr, true);
    EXPECT_TRUE (mixer->isTrackMuted (1)) << "a muted stem that was hidden comes back muted";
    // Clears the mute left by the step above, so the solo below starts from tracks that are all
    // unmuted.
    stems.setTrackMute (1, false, nullptr, true);
    events.take();

    // Hiding the soloed stem ends the solo, so the stems left in view are heard.
    stems.setSoloTrack (2);
    ASSERT_EQ (mutes(), "MM-M");
    events.take();
    EXPECT_TRUE (stems.setTrackIgnored (2, true, nullptr, true));
    EXPECT_EQ (stems.getSoloTrack(), -1);
    // The track's own mute is off like the others', while the mixer still mutes it because it is
    // hidden. Hiding is kept apart from the mute, which is how a stem can come back with the mute
    // it had.
    EXPECT_EQ (mutes(), "----");
    EXPECT_TRUE (events.take().startsWith ("solo 2 off"));
    EXPECT_TRUE (mixer->isTrackMuted (2));
}

TEST_F (StemsDataModelTest, AHiddenStemCannotBeSoloedSoTheStemsInViewKeepPlaying)
{
    attachFourStems();
    ASSERT_TRUE (stems.setTrackIgnored (1, true, nullptr, true));
    events.take();

    // Were this solo accepted, the stems in view would be muted in favour of one that is not
    // heard, and nothing would play. The request is dropped without a callback.
    stems.setSoloTrack (1);
    EXPECT_EQ (stems.getSoloTrack(), -1);
    EXPECT_EQ (mutes(), "----");
    EXPECT_EQ (events.take(), "");

    // A solo already running stays as it is when a hidden stem is asked for.
    stems.setSoloTrack (2);
    events.take();
    // The refusal comes before the running solo is touched: track 2 stays soloed and the mutes
    // stay "MM-M".
    stems.setSoloTrack (1);
    EXPECT_EQ (stems.getSoloTrack(), 2);
    EXPECT_EQ (mutes(), "MM-M");
    EXPECT_EQ (events.take(), "");

    // Shown again, it can be soloed as before.
    stems.setSoloTrack (-1);
    ASSERT_TRUE (stems.setTrackIgnored (1, false, nullptr, true));
    // The refusal depends on the hidden flag at the time of the call, so the same request works
    // once the stem is in view again.
    stems.setSoloTrack (1);
    EXPECT_EQ (stems.getSoloTrack(), 1);
    EXPECT_EQ (mutes(), "M-MM");
}
