/*
 * Sends strip gestures and model edits through the stem controller and checks what comes out in
 * the value-tree models, the mixer and a text log of panel calls. The first fixture puts the
 * models in the app context; its tests attach named stems or none, empty the log with take(), act,
 * then compare. The derived fixture writes short constant-level files, loads them as stems and
 * compares rendered samples with the levels the strips call for. State carries over inside a test,
 * so the expected values depend on the order of the gestures.
 */
#include "audio/AudioEngine.h"
#include "audio/AudioStemController.h"
#include "audio/MultiMixer.h"
#include "document/AudioDataModel.h"
#include "document/AudioThumbnailDataModel.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "support/RecordingSongServices.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestAudioFiles.h"
#include "support/TestEnvironment.h"
#include "support/TestStemMixers.h"

#include <gtest/gtest.h>

using lyrevale::test::makeNamedStemMixer;
using lyrevale::test::mixOneBlock;
using StemsStatus = MixPanelInterface::StemsStatus;

namespace
{
/** A mixer panel with its strips that writes down every call the controller makes, one line each. */
class RecordingMixPanel : public MixPanelInterface, public MixerStripsInterface
{
public:
    // Panel and strips are one object, so calls to either land in one log and their relative order
    // can be checked.
    MixerStripsInterface* getMixerStrips() override { return this; }

    void updateStemsStatus (StemsStatus status, bool canSave, bool stemFilesExist) override
    {
        // The status goes in as its enum number, so reordering StemsStatus changes the expected
        // texts. The two flags follow as canSave, then stemFilesExist.
        add ("status " + juce::String ((int) status) + " " + flag (canSave) + " " + flag (stemFilesExist));
    }
    void setTrackCount (int count) override { add ("count " + juce::String (count)); }
    void setStemNames (const std::vector<int>& tracks) override
    {
        juce::StringArray numbers;
        // Entries are track numbers and may have gaps: {0, 2, 3} is logged as "strips 0,2,3".
        for (auto track : tracks)
            numbers.add (juce::String (track));
        add ("strips " + numbers.joinIntoString (","));
    }
    void setTrackInfo (int track, const juce::String& name, float volume, float pan, bool muted, bool soloed) override
    {
        add ("info " + juce::String (track) + " " + name + " " + juce::String (volume) + " " + juce::String (pan) +
             " " + flag (muted) + " " + flag (soloed));
    }
    void setPanelEnabled (bool enabled) override { add ("panel " + flag (enabled)); }

    // Not logged; tests read the listener field to see who is attached.
    void setStripListener (MixerStripsInterface::Listener* newListener) override { listener = newListener; }
    void setStripsEnabled (bool enabled) override { add ("strips enabled " + flag (enabled)); }
    // Only whether a mixer was passed is recorded, not which one.
    void updateTrackControls (MultiMixer* mixer) override { add (mixer != nullptr ? "controls" : "controls none"); }
    void updateTrackControl (int track, MultiMixer*) override { add ("control " + juce::String (track)); }
    void setStripVolume (int strip, float volume, juce::NotificationType n) override
    {
        add ("volume " + juce::String (strip) + " " + juce::String (volume) + notification (n));
    }
    void setStripBalance (int strip, double balance, juce::NotificationType n) override
    {
        add ("balance " + juce::String (strip) + " " + juce::String (balance) + notification (n));
    }
    void setStripMute (int strip, bool muted, juce::NotificationType n) override
    {
        add ("mute " + juce::String (strip) + " " + flag (muted) + notification (n));
    }
    void setStripSolo (int strip, bool soloed, juce::NotificationType n) override
    {
        add ("solo " + juce::String (strip) + " " + flag (soloed) + notification (n));
    }
    void setStripLabelText (int strip, const juce::String& text) override
    {
        add ("label " + juce::String (strip) + " " + text);
    }

    /** The calls since the last take, joined with " | ". */
    juce::String take() { return std::exchange (calls, {}).joinIntoString (" | "); }

    // Borrowed pointer, null until the controller attaches itself and null again once it is
    // detached.
    MixerStripsInterface::Listener* listener = nullptr;

private:
    static juce::String flag (bool value) { return value ? "on" : "off"; }
    static juce::String notification (juce::NotificationType n)
    {
        // Everything other than the quiet and async types is logged as sync, plain
        // sendNotification included.
        return n == juce::dontSendNotification ? " quiet" : n == juce::sendNotificationAsync ? " async" : " sync";
    }
    void add (const juce::String& call) { calls.add (call); }

    juce::StringArray calls;
};

// Members are built in declaration order, and the controller takes references to four of the
// models, so it has to stay declared after them.
class AudioStemControllerTest : public ::testing::Test
{
protected:
    AudioStemControllerTest()
    {
        // The body runs after all members are built, so the controller already exists when the
        // models enter the store. The metronome and piano bar models are not added and reach the
        // controller through its constructor alone.
        context.songDocumentServices = &services;
        context.store.add (audio);
        context.store.add (stems);
        context.store.add (dsp);
    }

    /** The song's own audio with its four generated stems beside it. */
    std::shared_ptr<MultiMixer> attachOwnStems()
    {
        audio.memorySource = lyrevale::test::makeConstantSource (2, 44100, 0.0f);
        audio.stemMixer = makeNamedStemMixer ({ "vocals", "drums", "bass", "other" });
        // The same mixer is held by the audio model and the stems model. The flag is true for a
        // song with audio of its own; the test that swaps in a set of stem files passes false.
        stems.setStemMixer (audio.stemMixer, true);
        return audio.stemMixer;
    }

    // Gives one letter per track in track order, so "---M" means only track 3 is muted. It asks
    // the mixer, not the model, and so proves that a mute got all the way through.
    juce::String mixerMutes (const MultiMixer& mixer) const
    {
        juce::String text;
        for (int i = 0; i < mixer.getNumTracks(); ++i)
            text << (mixer.isTrackMuted (i) ? "M" : "-");
        return text;
    }

    lyrevale::test::TestAppContext context;
    lyrevale::test::RecordingSongServices services;
    AudioDataModel audio;
    StemsDataModel stems;
    DspDataModel dsp;
    MetronomeDataModel metronome;
    PianoBarDataModel pianoBar;
    AudioStemController controller { stems, dsp, metronome, pianoBar };
    RecordingMixPanel panel;
};
} // namespace

TEST_F (AudioStemControllerTest, StemGesturesReachTheModelAndTheMixerWithNoPanelOpen)
{
    auto mixer = attachOwnStems();
    EXPECT_EQ (controller.getMixer(), mixer);

    // Volume is limited to 2, so 2.5 is stored and played as 2.0.
    controller.trackVolumeChanged (1, 2.5f);
    EXPECT_EQ ((double) stems.state.getChild (1)[IDs::StemVolume], 2.0);
    EXPECT_EQ (mixer->getTrackGain (1), 2.0f);

    controller.trackBalanceChanged (2, -0.5);
    EXPECT_EQ (stems.getTrackPan (2), -0.5f);
    EXPECT_EQ (mixer->getTrackPan (2), -0.5f);

    controller.trackMuteChanged (3, true);
    EXPECT_EQ (mixerMutes (*mixer), "---M");

    // A solo is the stems model's mutes: one mute event per track reaches the mixer.
    controller.trackSoloChanged (2, true);
    // Track 3 was muted by hand before the solo. Ending the solo clears every mute, so the result
    // is "----" and the earlier mute does not come back.
    EXPECT_EQ (stems.getSoloTrack(), 2);
    EXPECT_EQ (mixerMutes (*mixer), "MM-M");
    controller.trackSoloChanged (2, false);
    EXPECT_EQ (mixerMutes (*mixer), "----");

    // The song's settings are not touched by stem strips.
    EXPECT_EQ (dsp.songVolume.get(), 1.0f);
}

TEST_F (AudioStemControllerTest, TheSongStripAndTheLoneStripWithoutStemsDriveTheSong)
{
    // With no stems attached, strip 0 stands for the song as a whole.
    controller.trackVolumeChanged (0, 0.5f);
    EXPECT_EQ (dsp.songVolume.get(), 0.5f);
    controller.trackBalanceChanged (0, 0.25);
    EXPECT_EQ (dsp.isoPan.get(), 0.25f);

    // Limits apply here too: volume 3.0 becomes 2.0 and balance -4.0 becomes -1.0.
    controller.trackVolumeChanged (MixerStripsInterface::songStrip, 3.0f);
    EXPECT_EQ (dsp.songVolume.get(), 2.0f);
    controller.trackBalanceChanged (MixerStripsInterface::songStrip, -4.0);
    EXPECT_EQ (dsp.isoPan.get(), -1.0f);

    // Unlike volume and balance, a mute on strip 0 is not passed on to the song, so the property
    // stays absent.
    controller.trackMuteChanged (0, true);
    EXPECT_FALSE (dsp.state.hasProperty (IDs::songMuted));
    controller.trackMuteChanged (MixerStripsInterface::songStrip, false);
    EXPECT_TRUE (dsp.state.hasProperty (IDs::songMuted)); // written when missing, even unchanged
    controller.trackMuteChanged (MixerStripsInterface::songStrip, true);
    EXPECT_TRUE (dsp.songMuted.get());

    // Stem strips without stems, and other strips, do nothing.
    controller.trackVolumeChanged (1, 0.1f);
    controller.trackSoloChanged (0, true);
    // Still the 2.0 left by the limited song strip gesture, so the 0.1 sent to strip 1 went
    // nowhere.
    EXPECT_EQ (dsp.songVolume.get(), 2.0f);
}

TEST_F (AudioStemControllerTest, TheMetronomeAndKeyboardStripsDriveTheirModelsBothWays)
{
    controller.setMixPanel (&panel);
    // Attaching fills the panel with its first state; dropping those calls leaves only what the
    // gestures cause.
    panel.take();

    metronome.setAutoOnPlay (true);
    // The strip's mute is the inverse of auto-on-play: muting turns the property off, unmuting
    // turns it on.
    controller.trackMuteChanged (MixerStripsInterface::metronomeStrip, true);
    EXPECT_FALSE (metronome.metronomeAutoOnPlay.get());
    controller.trackMuteChanged (MixerStripsInterface::metronomeStrip, false);
    EXPECT_TRUE (metronome.metronomeAutoOnPlay.get());
    // Three changes give three entries, the first from setAutoOnPlay above. Mutes are sent back
    // quiet, volume and balance async.
    EXPECT_EQ (panel.take(), "mute -2 off quiet | mute -2 on quiet | mute -2 off quiet");

    controller.trackVolumeChanged (MixerStripsInterface::metronomeStrip, 0.5f);
    controller.trackBalanceChanged (MixerStripsInterface::metronomeStrip, -0.25);
    EXPECT_EQ (metronome.metronomeVolume.get(), 0.5f);
    EXPECT_EQ (metronome.metronomePan.get(), -0.25);
    EXPECT_EQ (panel.take(), "volume -2 0.5 async | balance -2 -0.25 async");

    controller.trackVolumeChanged (MixerStripsInterface::keyboardStrip, 1.5f);
    controller.trackBalanceChanged (MixerStripsInterface::keyboardStrip, 0.75);
    controller.trackMuteChanged (MixerStripsInterface::keyboardStrip, true);
    EXPECT_EQ (pianoBar.volume.get(), 1.5f);
    EXPECT_EQ (pianoBar.pan.get(), 0.75f);
    EXPECT_TRUE (pianoBar.muted.get());
    EXPECT_EQ (panel.take(), "volume -3 1.5 async | balance -3 0.75 async | mute -3 on quiet");
}

TEST_F (AudioStemControllerTest, GesturesBeyondTheMixersTracksAndEventsOfIgnoredTracksChangeNothing)
{
    auto mixer = attachOwnStems();
    // A ValueTree is a handle to shared data, so a plain assignment would follow every edit and
    // the comparison below would always pass. A deep copy is needed.
    const auto before = stems.state.createCopy();

    // Four stems are numbered 0 to 3, which makes 4 the first number past the end.
    controller.trackVolumeChanged (4, 0.3f);
    controller.trackBalanceChanged (4, 0.3);
    controller.trackMuteChanged (4, true);
    controller.trackSoloChanged (7, true);
    EXPECT_TRUE (stems.state.isEquivalentTo (before));

    // Set straight on the tree, the property leaves the mixer track unmuted, whereas
    // setTrackIgnored in the next test mutes it. The edits below change the model while the mixer
    // keeps gain 1, pan 0 and no mute.
    stems.state.getChild (1).setProperty (IDs::StemIgnore, true, nullptr);
    stems.setTrackVolume (1, 0.2f);
    stems.setTrackPan (1, 1.0f);
    stems.setTrackMute (1, true, nullptr, true);
    EXPECT_EQ (mixer->getTrackGain (1), 1.0f);
    EXPECT_EQ (mixer->getTrackPan (1), 0.0f);
    EXPECT_FALSE (mixer->isTrackMuted (1));
}

// The pitch viewer's stem groups and the remote controls set a hidden stem's volume and pan too.
TEST_F (AudioStemControllerTest, AHiddenStemShownAgainPlaysWithTheSettingsItWasGivenWhileHidden)
{
    auto mixer = attachOwnStems();
    controller.setMixPanel (&panel);
    ASSERT_TRUE (stems.setTrackIgnored (1, true, nullptr, true));
    stems.setTrackVolume (1, 0.2f);
    stems.setTrackPan (1, -0.5f);
    // The model now holds 0.2 while the mixer keeps 1.0; the stem is silent because of its mute,
    // not its gain.
    EXPECT_EQ (mixer->getTrackGain (1), 1.0f) << "nothing of a hidden stem reaches the mix";
    EXPECT_TRUE (mixer->isTrackMuted (1));

    panel.take();
    ASSERT_TRUE (stems.setTrackIgnored (1, false, nullptr, true));
    EXPECT_EQ (mixer->getTrackGain (1), 0.2f);
    EXPECT_EQ (mixer->getTrackPan (1), -0.5f);
    EXPECT_FALSE (mixer->isTrackMuted (1));
    // Showing a stem makes other panel calls as well, so only the strip's own entry is looked for.
    EXPECT_TRUE (panel.take().contains ("info 1 drums 0.2 -0.5 off off")) << "its strip shows what plays";
}

TEST_F (AudioStemControllerTest, AnAttachedPanelShowsTheStemsAndFollowsTheModels)
{
    attachOwnStems();
    // Both edits come before the panel is attached, so its first fill has to read them from the
    // model.
    stems.state.getChild (1).setProperty (IDs::StemIgnore, true, nullptr);
    stems.setTrackVolume (2, 0.5f);

    controller.setMixPanel (&panel);
    EXPECT_EQ (panel.listener, &controller);
    // Hiding track 1 leaves the others with their own numbers, so the strips are 0, 2 and 3 rather
    // than 0, 1 and 2.
    EXPECT_EQ (panel.take(), "status 2 off off | strips enabled on | strips 0,2,3 | info 0 vocals 1 0 off off | "
                             "info 2 bass 0.5 0 off off | info 3 other 1 0 off off | controls");

    stems.setSoloTrack (3);
    // The solo button comes first, then the mutes in track order, with hidden track 1 left out.
    // All are quiet, so the strips do not report them back as new gestures.
    EXPECT_EQ (panel.take(), "solo 3 on quiet | mute 0 on quiet | mute 2 on quiet | mute 3 off quiet");

    stems.setTrackPan (0, 0.5f);
    dsp.setSongVolume (0.75f, nullptr);
    dsp.setIsoPan (-0.5f, nullptr);
    dsp.songMuted = true;
    // A stem's pan refreshes its strip as one "control" entry, while song settings go to strip -1
    // value by value.
    EXPECT_EQ (panel.take(), "control 0 | volume -1 0.75 async | balance -1 -0.5 async | mute -1 on quiet");

    // The song's audio becomes a set of stem files, then has no stems at all.
    auto external = makeNamedStemMixer ({ "left", "right" });
    // Both audio fields are set before the stems model is told, so whatever setStemMixer triggers
    // finds the new sources in place.
    audio.memorySource = nullptr;
    audio.stemMixer = external;
    stems.setStemMixer (external, false);
    EXPECT_EQ (controller.getMixer(), external);
    EXPECT_TRUE (panel.take().endsWith ("strips 0,1 | info 0 left 1 0 off off | info 1 right 1 0 off off | "
                                        "controls | status 3 off off"));

    audio.stemMixer = nullptr;
    stems.setStemMixer (nullptr, true);
    EXPECT_EQ (controller.getMixer(), nullptr);
    // Without stems the panel falls back to a single strip, the one that drives the song.
    EXPECT_TRUE (panel.take().endsWith ("count 1 | controls none | status 0 off off")) << "the status says so too";

    controller.setMixPanel (nullptr);
    EXPECT_EQ (panel.listener, nullptr);
    dsp.setSongVolume (0.5f, nullptr);
    // Once detached, the panel gets nothing from later model changes.
    EXPECT_EQ (panel.take(), "");
}

TEST_F (AudioStemControllerTest, PlayerSourceChangesSwitchTheStemsAndThePanel)
{
    attachOwnStems();
    controller.setMixPanel (&panel);
    panel.take();
    services.playerSources.clear();

    controller.playerSourceSwitched (audio.stemMixer, true);
    EXPECT_TRUE (stems.areStemsEnabled());
    EXPECT_EQ (panel.take(), "panel on | controls");

    controller.playerSourceSwitched (audio.memorySource, false);
    EXPECT_FALSE (stems.areStemsEnabled());
    // The list was cleared before both switches, so the single false shows that switching to the
    // stems recorded nothing.
    EXPECT_EQ (services.playerSources, (std::vector<bool> { false }));
    panel.take();

    // Changes what the panel shows but not which mixer the stems model holds, as the last check
    // confirms.
    controller.audioSourceChanged (audio.memorySource, false);
    EXPECT_EQ (panel.take(), "count 1 | panel off | status 0 off off");
    EXPECT_EQ (controller.getMixer(), audio.stemMixer); // still the stems model's mixer
}

//==============================================================================
namespace
{
/** Stems written as files by the test, loaded as a song made of stems. */
class StemMixRenderTest : public AudioStemControllerTest
{
protected:
    // The base constructor has already stored the other models, so connectModels runs with the
    // thumbnails and all of them in the store.
    StemMixRenderTest()
    {
        context.audioEngine = &engine;
        context.jobPool = &pool;
        context.store.add (thumbnails);
        audio.connectModels();
    }

    /** A stereo stem file of a constant level on both sides. */
    juce::File writeConstantStem (const juce::String& name, float level)
    {
        // 22050 samples at 44100 Hz make half a second.
        juce::AudioBuffer<float> samples (2, 22050);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (samples.getWritePointer (ch), level, samples.getNumSamples());
        const auto file = folder / name;
        EXPECT_TRUE (lyrevale::test::writeAudioFile (file, samples, 44100.0).wasOk());
        return file;
    }

    /** The level of each side of one block mixed from the middle of the song. */
    std::pair<float, float> render (MultiMixer& mixer)
    {
        // Seeking before each block makes every step render the same stretch, well inside the
        // 22050 samples. As the files hold a constant level, one sample per side is enough.
        mixer.setNextReadPosition (10000);
        const auto block = mixOneBlock (mixer, 2);
        return { block.getSample (0, 100), block.getSample (1, 100) };
    }

    AudioEngine engine;
    ProgressMonitoredThreadPool pool;
    AudioThumbnailDataModel thumbnails;
    lyrevale::test::TemporaryFolder folder;
};
} // namespace

TEST_F (StemMixRenderTest, GeneratedStemsLoadNamedAfterTheirFilesAndMixAsTheStripsSay)
{
    // Any choice of 0.1, 0.2 and 0.4 has its own sum, so at unit gain the level tells which stems
    // are heard.
    const std::vector<juce::File> files { writeConstantStem ("vocals.wav", 0.1f),
                                          writeConstantStem ("drums.flac", 0.2f),
                                          writeConstantStem ("bass.wav", 0.4f) };
    const auto task = audio.LoadStems (folder.getFile().getFullPathName(), files, true, false);
    ASSERT_NE (task, nullptr);

    // The mixer exists once every stem has started; its samples are all there only when the load is done.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
        [&] { return controller.getMixer() != nullptr && task->getProgress() >= 1.0; }, 60000));
    auto mixer = controller.getMixer();
    EXPECT_EQ (mixer->getTotalLength(), 22050);

    EXPECT_EQ (stems.getStemNames(), (std::vector<juce::String> { "vocals", "drums", "bass" }));
    EXPECT_FALSE (stems.hasOwnAudio());
    EXPECT_TRUE (stems.areStemsEnabled());

    struct Step
    {
        std::function<void()> gesture;
        float left, right;
    };
    // Gestures add up from row to row. All stems give 0.1 + 0.2 + 0.4 = 0.7; doubling the drums
    // gives 0.9. Bass panned right takes 0.4 off the left and leaves the right unchanged: 0.5 and
    // 0.9. Muting the vocals removes 0.1 from both sides. Ending the solo also lifts that mute, so
    // the level returns to 0.5 and 0.9, not 0.4 and 0.8.
    const Step steps[] = {
        { [] {}, 0.7f, 0.7f },
        { [this] { controller.trackVolumeChanged (1, 2.0f); }, 0.9f, 0.9f }, // drums twice as loud
        { [this] { controller.trackBalanceChanged (2, 1.0); }, 0.5f, 0.9f }, // bass to the right only
        { [this] { controller.trackMuteChanged (0, true); }, 0.4f, 0.8f },   // vocals muted
        { [this] { controller.trackSoloChanged (2, true); }, 0.0f, 0.4f },   // bass alone
        { [this] { controller.trackSoloChanged (2, false); }, 0.5f, 0.9f },  // all back
        { [this] { controller.trackVolumeChanged (0, 0.0f); }, 0.4f, 0.8f }, // vocals silent by volume
    };

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        steps[i].gesture();
        const auto [left, right] = render (*mixer);
        // Levels pass through file encoding and float sums, so they are compared with a small
        // tolerance instead of exactly.
        EXPECT_NEAR (left, steps[i].left, 1.0e-3f) << "step " << i;
        EXPECT_NEAR (right, steps[i].right, 1.0e-3f) << "step " << i;
    }
}
