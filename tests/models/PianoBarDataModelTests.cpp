/*
 * Exercises the piano bar: its settings and mixer values, the chords it sends to a synthesiser,
 * and the keys it lights for the shown note groups. Chords reach the chord synthesiser's queue
 * either through playChord or by following the playhead over the chord lane's markers; the tests
 * drain that queue and compare it as text. Key colours come from a pitch source that yields the
 * notes of each group at a given time, and they are worked out again when the playhead, the shown
 * groups or the source change. Two pieces of state carry over between calls and are checked
 * throughout: the notes still sounding and the index of the last chord marker.
 */
#include "audio/DspDataModel.h"
#include "document/ConnectionIdentifiers.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/TransportModel.h"
#include "models/PianoBarDataModel.h"
#include "support/FakeAudioIODevice.h"
#include "support/PianoBarFixtures.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>

using lyrevale::test::FakeChordLane;
using lyrevale::test::FakePitchGroups;

namespace
{
// Logs each callback with its value, in order of arrival. take() empties the log, so tests also
// call it just to drop the calls they do not want to compare.
struct PianoBarRecorder : PianoBarDataModel::Listener
{
    explicit PianoBarRecorder (PianoBarDataModel& m)
        : model (m)
    {
        model.addListener (this);
    }
    ~PianoBarRecorder() override { model.removeListener (this); }

    void pianoBarShownChanged (bool s) override { calls.add ("shown " + juce::String ((int) s)); }
    void pianoBarVolumeChanged (float v) override { calls.add ("volume " + juce::String (v)); }
    void pianoBarPanChanged (float p) override { calls.add ("pan " + juce::String (p)); }
    void pianoBarMuteChanged (bool m) override { calls.add ("mute " + juce::String ((int) m)); }
    void pianoBarKeysChanged (PianoBarDataModel&) override { calls.add ("keys"); }

    juce::String take()
    {
        auto text = calls.joinIntoString (", ");
        calls.clear();
        return text;
    }

    PianoBarDataModel& model;
    juce::StringArray calls;
};

// Everything queued for a synthesiser, as "on 60/102" (note/velocity) and "off 60".
juce::String takeQueue (MidiNoteQueue& queue)
{
    juce::StringArray messages;
    MidiNoteQueue::Entry entry;

    // Entries are removed as they are read, so a second call returns just what was queued in
    // between. Messages that are neither note-on nor note-off are removed too but leave no trace
    // in the text.
    while (queue.tryDequeue (entry))
    {
        const auto message = entry.toMidiMessage();
        if (message.isNoteOn())
            messages.add ("on " + juce::String (message.getNoteNumber()) + "/" + juce::String (message.getVelocity()));
        else if (message.isNoteOff())
            messages.add ("off " + juce::String (message.getNoteNumber()));
    }

    return messages.joinIntoString (", ");
}

// The connected piano bar, with what the tests read of it.
struct PianoBarFixture : ::testing::Test, lyrevale::test::ConnectedPianoBar
{
    juce::String takeChordQueue()
    {
        return takeQueue (pianoBar.getChordSynth()->getCollector().getPlayedNotesSynthQueue());
    }

    // A transparent colour means a dark key. Lit keys come out in rising note order as
    // note=AARRGGBB, so "60=FFFF0000" is middle C in opaque red.
    juce::String litKeys() const
    {
        juce::StringArray keys;
        for (int note = 0; note < 128; ++note)
            if (!pianoBar.keyColours[(size_t) note].isTransparent())
                keys.add (juce::String (note) + "=" + pianoBar.keyColours[(size_t) note].toDisplayString (true));
        return keys.joinIntoString (" ");
    }

    // Writes the application settings tree rather than the piano bar, which reads the switch from
    // there.
    void setAutoPlayChords (bool on) { context.settings->appSettings.setProperty (IDs::AutoPlayChords, on, nullptr); }
};
} // namespace

TEST_F (PianoBarFixture, AFreshSettingsTreeGetsEverySettingButTheShownFlag)
{
    const auto& settings = context.settings->pianoBar;

    EXPECT_TRUE ((bool) settings[IDs::PB_UseExtController]);
    EXPECT_EQ ((float) settings[IDs::PB_Tone], 1.0f);
    // A missing property also reads as an empty string, so the presence of the property has to be
    // checked apart from its value.
    EXPECT_TRUE (settings.hasProperty (IDs::PB_SoundSet));
    EXPECT_EQ (settings[IDs::PB_SoundSet].toString(), "");
    EXPECT_TRUE (settings.hasProperty (ConnIDs::midiConnDeviceName));
    EXPECT_TRUE (settings.hasProperty (ConnIDs::midiConnDeviceIdentifier));
    // The shown flag is not written along with the defaults; it appears in the tree once setShown
    // or a settings editor puts it there.
    EXPECT_FALSE (settings.hasProperty (IDs::PB_Shown));
    EXPECT_FALSE (pianoBar.shown.get());
    EXPECT_FALSE (pianoBar.isAudioAttached()) << "no device to attach to";
}

TEST_F (PianoBarFixture, TheShownFlagPersistsAndActsWhenWrittenIntoTheTree)
{
    PianoBarRecorder recorder (pianoBar);

    // The second call changes nothing and must stay silent. Showing the bar also announces its
    // keys, while hiding it below announces the flag alone.
    pianoBar.setShown (true);
    pianoBar.setShown (true);
    EXPECT_TRUE ((bool) context.settings->pianoBar[IDs::PB_Shown]);
    EXPECT_EQ (recorder.take(), "shown 1, keys");

    // A settings editor that writes the tree directly is followed too, once.
    context.settings->pianoBar.setProperty (IDs::PB_Shown, false, nullptr);
    EXPECT_EQ (recorder.take(), "shown 0");

    // At the next start a shown piano bar comes back shown.
    context.settings->pianoBar.setProperty (IDs::PB_Shown, true, nullptr);
    recorder.take();
    PianoBarDataModel restarted;
    // Attached before connectModels, because the stored flag is taken over and announced while
    // connecting.
    PianoBarRecorder restartedRecorder (restarted);
    context.store.add (restarted);
    restarted.connectModels();
    EXPECT_TRUE (restarted.shown.get());
    EXPECT_EQ (restartedRecorder.take(), "shown 1, keys");
    restarted.shutdownAudio();
    // Registers the fixture's own model again, since `restarted` ends with this test while the
    // store belongs to the fixture.
    context.store.add (pianoBar);
}

TEST_F (PianoBarFixture, VolumeAndPanAreClampedByTheSettersOnlyAndTurnedIntoPanGains)
{
    PianoBarRecorder recorder (pianoBar);

    // The setter clamps to 0 to 2 and passes the clamped value on to the synthesisers. Listeners
    // hear the clamped value as well: "volume 2", not 3.
    pianoBar.setVolume (3.0f);
    EXPECT_EQ (pianoBar.volume.get(), 2.0f);
    EXPECT_EQ (pianoBar.getChordSynth()->getVolume(), 2.0f);
    EXPECT_EQ (pianoBar.getPianoSynth()->getVolume(), 2.0f);
    pianoBar.setVolume (-1.0f);
    EXPECT_EQ (pianoBar.volume.get(), 0.0f);

    pianoBar.setPan (-5.0f);
    EXPECT_EQ (pianoBar.pan.get(), -1.0f);
    // Fully left sends everything to the left gain and nothing to the right.
    EXPECT_EQ (pianoBar.panGainLeft.load(), 1.0f);
    EXPECT_EQ (pianoBar.panGainRight.load(), 0.0f);

    pianoBar.setMuted (true);
    // The mute state is kept twice, as the property and as an atomic flag, and the two have to
    // change together.
    EXPECT_TRUE (pianoBar.muteFlag.load());
    EXPECT_EQ (recorder.take(), "volume 2, volume 0, pan -1, mute 1");

    // A song's values within the faders' ranges are taken as stored.
    juce::ValueTree song (IDs::Keyboard);
    song.setProperty (IDs::PB_Volume, 1.5f, nullptr);
    song.setProperty (IDs::PB_Pan, 0.0f, nullptr);
    pianoBar.loadState (song);
    EXPECT_EQ (pianoBar.volume.get(), 1.5f);
    // The song stores no mute state, so loading it clears the mute set above instead of carrying
    // it into the new song.
    EXPECT_FALSE (pianoBar.muted.get());
    EXPECT_FALSE (pianoBar.muteFlag.load());
    // In the middle both gains are the square root of one half. Their squares add up to 1, so the
    // power stays the same as the pan moves.
    EXPECT_FLOAT_EQ (pianoBar.panGainLeft.load(), 0.70710677f);
    EXPECT_FLOAT_EQ (pianoBar.panGainRight.load(), 0.70710677f);
}

TEST_F (PianoBarFixture, ADamagedSongsKeyboardLevelAndPanAreKeptToTheFadersRanges)
{
    struct Case
    {
        const char* volumeText;
        const char* panText;
        float volume, pan;
    };
    // Infinite values end up at the nearer end of the range, as any value beyond it does. NaN has
    // no nearer end, since every comparison with it is false, so it loads as the default: a volume
    // of 1 and a pan of 0.
    const Case cases[] = {
        { "100", "-7", 2.0f, -1.0f },
        { "-3", "4", 0.0f, 1.0f },
        { "nan", "nan", 1.0f, 0.0f },
        { "inf", "-inf", 2.0f, -1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.volumeText) + " / " + c.panText);
        juce::ValueTree song (IDs::Keyboard);
        song.setProperty (IDs::PB_Volume, c.volumeText, nullptr);
        song.setProperty (IDs::PB_Pan, c.panText, nullptr);
        pianoBar.loadState (song);
        EXPECT_EQ (pianoBar.volume.get(), c.volume);
        EXPECT_EQ (pianoBar.getPianoSynth()->getVolume(), c.volume);
        EXPECT_EQ (pianoBar.pan.get(), c.pan);
        // The gains are calculated from the pan, and a NaN in them would turn each sample they
        // multiply into NaN.
        EXPECT_TRUE (std::isfinite (pianoBar.panGainLeft.load()) && std::isfinite (pianoBar.panGainRight.load()));
    }
}

TEST_F (PianoBarFixture, PlayingAChordReleasesTheSoundingOneAndStrikesTheBassSofter)
{
    pianoBar.playChord ({}, 3, false, 0.0);
    EXPECT_EQ (pianoBar.chordTranspose, 3);
    EXPECT_EQ (takeChordQueue(), "") << "an empty label with nothing sounding only stores the transposition";

    // The bass is the root an octave below the chord, 48 under 60, and is struck at velocity 81
    // against 102 for the rest.
    pianoBar.playChord ("C:maj", 0, false, 0.0);
    EXPECT_EQ (takeChordQueue(), "on 48/81, on 60/102, on 64/102, on 67/102");
    EXPECT_EQ (pianoBar.soundingChordNotes, (std::vector<int> { 48, 60, 64, 67 }));

    // Two semitones up makes this a G major chord: 55, 59 and 62 over the bass 43. The releases
    // are queued before the new notes, so that a note shared by both chords would not be cut off
    // right after it is struck.
    pianoBar.playChord ("F:maj", 2, false, 0.0);
    EXPECT_EQ (takeChordQueue(), "off 48, off 60, off 64, off 67, on 43/81, on 55/102, on 59/102, on 62/102");

    pianoBar.playChord ({}, 0, false, 0.0);
    EXPECT_EQ (takeChordQueue(), "off 43, off 55, off 59, off 62");
    EXPECT_TRUE (pianoBar.soundingChordNotes.empty());

    // Detached, a chord that asks for an attached sound is not played.
    pianoBar.playChord ("C:maj", 0, true, 0.0);
    // The chord before was already released by the empty label, so there are no note-offs to
    // expect either.
    EXPECT_EQ (takeChordQueue(), "");

    // The display hears the same notes.
    takeQueue (pianoBar.getChordSynth()->getCollector().getPlayedNotesDisplayQueue());
    // The display queue had gathered the earlier chords of this test, as takeChordQueue drains the
    // synthesiser's queue alone. That is why it was emptied just before.
    pianoBar.playChord ("A:min", 0, false, 0.0);
    EXPECT_EQ (takeQueue (pianoBar.getChordSynth()->getCollector().getPlayedNotesDisplayQueue()),
               "on 45/81, on 57/102, on 60/102, on 64/102");
}

TEST_F (PianoBarFixture, ATranspositionBeyondTheKeyboardLeavesThoseNotesOut)
{
    // The notes 48, 60, 64 and 67 move up to 110, 122, 126 and 129. The last lies above 127, the
    // highest MIDI note, and is dropped.
    pianoBar.playChord ("C:maj", 62, false, 0.0);
    EXPECT_EQ (takeChordQueue(), "on 110/81, on 122/102, on 126/102");

    // Here the bass falls out: 43 - 50 is -7, while 55, 59, 62 and 65 become 5, 9, 12 and 15.
    pianoBar.playChord ("G:7", -50, false, 0.0);
    EXPECT_EQ (takeChordQueue(), "off 110, off 122, off 126, on 5/102, on 9/102, on 12/102, on 15/102");

    // Both transpositions push every note off the keyboard. The first call still releases the
    // chord that was sounding, and the second finds nothing left to release or strike.
    pianoBar.playChord ("C:maj", 127, false, 0.0);
    pianoBar.playChord ("C:maj", -128, false, 0.0);
    EXPECT_EQ (takeChordQueue(), "off 5, off 9, off 12, off 15");
    pianoBar.playChord ({}, 0, false, 0.0);
    EXPECT_EQ (takeChordQueue(), "");
}

TEST_F (PianoBarFixture, AutoPlayedChordsFollowThePlayheadOnlyWhilePlaying)
{
    // Each marker has a start, an end and a label. "N" is a chord without notes, and past 6
    // seconds there is no marker at all.
    lane.markers = { { 0.0, 2.0, "C:maj" }, { 2.0, 4.0, "F:maj" }, { 4.0, 6.0, "N" } };
    lane.transposition = 1;
    groups.groups = { { "piano", juce::Colours::red, true, false,
                        [] (double t) { return std::set<int> { t < 2.0 ? 60 : 65 }; } } };
    // Type 2 is the layer type that lights keys; without this call the group would stay dark
    // although the source has notes for it.
    pianoBar.layerVisibilityChanged ("piano", 2, true);
    pianoBar.setShown (true);
    setAutoPlayChords (true);

    // Stopped: the keys follow, no chord plays.
    transport.setPlayheadTime (1.0, nullptr, false);
    EXPECT_EQ (litKeys(), "60=FFFF0000");
    EXPECT_EQ (takeChordQueue(), "");

    transport.setPlayState ((int) PlayState::playing);
    transport.setPlayheadFromAudio (1.5, nullptr);
    // C major raised by the lane's transposition of 1: 48, 60, 64 and 67 become 49, 61, 65 and 68.
    EXPECT_EQ (takeChordQueue(), "on 49/81, on 61/102, on 65/102, on 68/102");
    transport.setPlayheadFromAudio (1.9, nullptr);
    EXPECT_EQ (takeChordQueue(), "") << "the same chord is not struck again";

    transport.setPlayheadFromAudio (2.5, nullptr);
    EXPECT_EQ (takeChordQueue(), "off 49, off 61, off 65, off 68, on 42/81, on 54/102, on 58/102, on 61/102");
    EXPECT_EQ (litKeys(), "65=FFFF0000");

    // Stopping releases the chord; playing on inside it does not strike it again.
    transport.setPlayState ((int) PlayState::stopped);
    EXPECT_EQ (takeChordQueue(), "off 42, off 54, off 58, off 61");
    transport.setPlayState ((int) PlayState::playing);
    transport.setPlayheadFromAudio (3.0, nullptr);
    // 3.0 lies in the same marker as 2.5. The index of the last chord outlives the stop, so the
    // marker does not count as a new one.
    EXPECT_EQ (takeChordQueue(), "");

    // A marker without notes releases; no marker at all leaves things as they are.
    transport.setPlayheadFromAudio (4.5, nullptr);
    // Stopping had already released the F chord and it was not struck again, so there is nothing
    // for the "N" marker to release. The index still moves on to 2.
    EXPECT_EQ (takeChordQueue(), "");
    EXPECT_EQ (pianoBar.lastChordIndex, 2);
    transport.setPlayheadFromAudio (7.0, nullptr);
    EXPECT_EQ (pianoBar.lastChordIndex, -1);

    // With the setting off, playback follows no chords.
    setAutoPlayChords (false);
    // 0.5 lies inside the C major marker, which would be struck if the setting were still on.
    transport.setPlayheadFromAudio (0.5, nullptr);
    EXPECT_EQ (takeChordQueue(), "");
}

TEST_F (PianoBarFixture, ANewSongStrikesItsChordWhereTheLastSongStoppedInsideTheChordOfTheSameNumber)
{
    lane.markers = { { 0.0, 2.0, "C:maj" }, { 2.0, 4.0, "F:maj" } };
    setAutoPlayChords (true);
    transport.setPlayState ((int) PlayState::playing);
    transport.setPlayheadFromAudio (1.0, nullptr);
    ASSERT_EQ (takeChordQueue(), "on 48/81, on 60/102, on 64/102, on 67/102");
    transport.setPlayState ((int) PlayState::stopped);
    // Throws away the releases queued by the stop, so that the last expectation sees the new
    // song's notes alone.
    takeChordQueue();

    // The next song opens with its own chords; its first one is played from its start.
    lane.markers = { { 0.0, 3.0, "A:min" }, { 3.0, 5.0, "G:7" } };
    // Loading has to forget the last chord index. Both songs are inside marker 0 when the playhead
    // moves, and with the old index kept the A minor chord would pass for one already struck.
    pianoBar.loadState (juce::ValueTree (IDs::Keyboard));
    transport.setPlayState ((int) PlayState::playing);
    transport.setPlayheadFromAudio (0.1, nullptr);
    EXPECT_EQ (takeChordQueue(), "on 45/81, on 57/102, on 60/102, on 64/102");
}

TEST_F (PianoBarFixture, ShownGroupsLightTheirNotesAndALaterNameWinsASharedKey)
{
    const auto green = juce::Colour (0xff00ff00), blue = juce::Colour (0xff0000ff);
    // Up to 1 second both groups hold note 52, with "vocals" after "bass" by name. The notes 200
    // and -3 lie outside 0 to 127 and would index past the colour table if they were not filtered
    // out.
    groups.groups = {
        { "bass", green, true, false,
          [] (double t) {
              return t < 1.0 ? std::set<int> { 40, 52 } : std::set<int> { 52 };
          } },
        { "vocals", blue, true, false,
          [] (double t) {
              return t < 1.0 ? std::set<int> { 52, 64, 200, -3 } : std::set<int> {};
          } },
        { "guitar", green, false, false, {} },
    };
    pianoBar.setShown (true);
    PianoBarRecorder recorder (pianoBar);

    pianoBar.rebuildShownGroups();
    EXPECT_EQ (pianoBar.shownGroups.size(), 2u) << "only the groups with MIDI notes";
    EXPECT_EQ (litKeys(), "40=FF00FF00 52=FF0000FF 64=FF0000FF") << "notes off the keyboard are left out";

    // The later group lets go of the shared key: the other group keeps it lit.
    transport.setPlayheadTime (1.5, nullptr, false);
    // "vocals" has no notes at 1.5, so key 52 falls back to the green of "bass" rather than going
    // dark.
    EXPECT_EQ (litKeys(), "52=FF00FF00");

    recorder.take();
    // The playhead already stands at 1.5. An unforced update for the same time is skipped, while a
    // forced one is announced even though no colour differs.
    pianoBar.updatePitchDisplay (1.5, false);
    EXPECT_EQ (recorder.take(), "") << "the same time again, not forced";
    pianoBar.updatePitchDisplay (1.5, true);
    EXPECT_EQ (recorder.take(), "keys");

    // A group the pitch model does not know is lit in aquamarine; other layers do not light keys.
    pianoBar.layerVisibilityChanged ("imported", 1, true);
    // The layer type decides, not the name: type 1 is ignored, and the same name with type 2 is
    // added.
    EXPECT_EQ (pianoBar.shownGroups.count ("imported"), 0u);
    pianoBar.layerVisibilityChanged ("imported", 2, true);
    EXPECT_EQ (pianoBar.shownGroups.count ("imported"), 1u);

    pianoBar.layerVisibilityChanged ("bass", 2, false);
    // "vocals" and "imported" are still shown but have no notes at this time, so hiding "bass"
    // darkens the last lit key.
    EXPECT_EQ (litKeys(), "");

    // The groups go (another song, another note model): the keyboards hear that their keys went
    // dark, as nothing else may tell them while the playhead stands.
    pianoBar.layerVisibilityChanged ("bass", 2, true);
    ASSERT_EQ (litKeys(), "52=FF00FF00");
    recorder.take();
    pianoBar.pitchGroupsCleared();
    EXPECT_TRUE (pianoBar.shownGroups.empty());
    EXPECT_EQ (litKeys(), "");
    EXPECT_EQ (recorder.take(), "keys");
}

TEST_F (PianoBarFixture, AGroupSourceArrivingLateLightsTheShownGroupsAndPlaysTheEditedGroupsSound)
{
    // The keyboard of the pitch viewer brings the groups only when it is first made: a song's
    // groups shown before that must light their keys at once, and the keyboard must play the
    // edited group's sound.
    pianoBar.setPitchSource (nullptr);
    pianoBar.setShown (true);
    // Without a source there is no edited group to ask about, and the piano is the fallback.
    EXPECT_EQ (pianoBar.getInstrumentSynth(), pianoBar.getPianoSynth());

    FakePitchGroups late;
    late.groups = {
        { "bass", juce::Colour (0xff00ff00), true, false, [] (double) { return std::set<int> { 40 }; } },
        { "Drums", juce::Colour (0xff0000ff), true, true, [] (double) { return std::set<int> { 36 }; } },
        { "guitar", juce::Colour (0xffff0000), false, false, [] (double) { return std::set<int> { 60 }; } },
    };
    late.editingInstrument = "Drums";
    PianoBarRecorder recorder (pianoBar);

    // Handing over the source is all that happens here: the playhead does not move and no layer
    // changes, so the groups and the sound have to be taken up by this call itself. "guitar" has a
    // note but does not show it, so key 60 stays dark.
    pianoBar.setPitchSource (&late);
    EXPECT_EQ (litKeys(), "36=FF0000FF 40=FF00FF00") << "the groups that show their MIDI notes";
    EXPECT_TRUE (recorder.take().contains ("keys"));
    EXPECT_EQ (pianoBar.getInstrumentSynth(), pianoBar.getDrumSynth());

    pianoBar.setPitchSource (nullptr);
    pianoBar.setPitchSource (&groups);
    // The fixture's own source lists no groups, so anything still lit would be left over from the
    // source before.
    EXPECT_EQ (litKeys(), "") << "the keys of a source that went do not stay lit";
    EXPECT_EQ (pianoBar.getInstrumentSynth(), pianoBar.getPianoSynth());
}

TEST_F (PianoBarFixture, AnUnknownGroupIsLitInAquamarine)
{
    groups.groups.clear();
    FakePitchGroups imported;
    imported.groups = { { "midi file", juce::Colours::red, true, false,
                          [] (double) { return std::set<int> { 70 }; } } };

    // The notes come from the group, the colour from the pitch model, which does not list it.
    struct OnlyNotes : FakePitchGroups
    {
        FakePitchGroups* source = nullptr;
        // -1 reports the group as unknown, which leaves the piano bar without a colour for it
        // although collectGroupNotes still delivers note 70.
        int findGroupIndex (const juce::String&) const override { return -1; }
        void collectGroupNotes (const juce::String& name, double time, std::set<int>& notes) override
        {
            source->collectGroupNotes (name, time, notes);
        }
    } pitch;
    pitch.source = &imported;
    pianoBar.setPitchSource (&pitch);

    pianoBar.layerVisibilityChanged ("midi file", 2, true);
    EXPECT_EQ (litKeys(), "70=FF7FFFD4");
}

TEST_F (PianoBarFixture, TuningChangesReleaseTheChordAndTheMasterVolumeReachesEverySynthesiser)
{
    // Written once on the DSP model; the piano bar passes it on to all three synthesisers.
    dsp.masterVolume = 0.25f;
    EXPECT_EQ (pianoBar.getPianoSynth()->getMasterVolume(), 0.25f);
    EXPECT_EQ (pianoBar.getDrumSynth()->getMasterVolume(), 0.25f);
    EXPECT_EQ (pianoBar.getChordSynth()->getMasterVolume(), 0.25f);

    pianoBar.playChord ("C:maj", 0, false, 0.0);
    // Drops the note-ons so that the next expectation shows just what the pitch change causes.
    takeChordQueue();
    dsp.setPitch (0, 2, 0);
    EXPECT_EQ (takeChordQueue(), "off 48, off 60, off 64, off 67");

    pianoBar.playChord ("C:maj", 0, false, 0.0);
    takeChordQueue();
    dsp.speed = 0.5f;
    EXPECT_EQ (takeChordQueue(), "") << "a speed change leaves the chord sounding";

    PianoBarRecorder recorder (pianoBar);
    // Called twice to show that releasing with nothing left to release does no harm. Neither call
    // is announced, as sounding chord notes are not among the lit keys.
    pianoBar.allNotesOff();
    pianoBar.allNotesOff();
    EXPECT_TRUE (pianoBar.soundingChordNotes.empty());
    EXPECT_EQ (recorder.take(), "");
}

TEST (PianoBarDataModel, MissingModelsRaiseTheStoresError)
{
    lyrevale::test::TestAppContext context;
    TransportModel transport;
    PianoBarDataModel pianoBar;
    // The transport is registered and the DSP model is not, so the error arises from that lookup
    // and its text can be compared with the store's own message.
    context.store.add (transport);

    EXPECT_THAT ([&] { pianoBar.connectModels(); },
                 testing::ThrowsMessage<DataModelNotFound> (testing::StrEq (DataModelStore::notFoundMessage)))
        << "connected without the DSP model";
}
