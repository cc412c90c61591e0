/*
 * Pins down the numbers, names and menu flags of the stem mixer's commands, then performs them on
 * a four-track mixer and reads the result back from the model. A command comes with an optional
 * remote value: without one it acts as a menu click, with one it sets a state. Both tables of
 * steps run in order on a single StemsDataModel, so a row's expected state builds on the rows
 * above it, and moving or dropping a row changes what the later ones mean.
 */
#include "audio/MultiMixer.h"
#include "document/AudioDataModel.h"
#include "stems/StemsDataModel.h"
#include "support/RecordingSongServices.h"
#include "support/TestAppContext.h"
#include "support/TestStemMixers.h"

#include <gtest/gtest.h>

namespace
{
using ID = StemsDataModel::CommandIDs;

/** A song with its own audio and four generated stems, the stem mixer on. */
class StemMixerCommandsTest : public ::testing::Test
{
protected:
    StemMixerCommandsTest()
    {
        context.songDocumentServices = &services;
        context.store.add (audio);
        context.store.add (stems);
        audio.memorySource = lyrevale::test::makeConstantSource (2, 100, 0.0f);
        audio.stemMixer = lyrevale::test::makeNamedStemMixer ({ "Vocals", "Drums", "Bass", "the rest" });
        // Both models share this mixer; the true marks its tracks as stems of the song rather than
        // as the song's audio itself.
        stems.setStemMixer (audio.stemMixer, true);
    }

    // One character per track, in track order: with track 2 of four soloed the text is "M-MM".
    juce::String mutes() const
    {
        juce::String text;
        for (int i = 0; i < stems.getNumTracks(); ++i)
            text << (stems.getTrackMute (i) ? "M" : "-");
        return text;
    }

    lyrevale::test::TestAppContext context;
    lyrevale::test::RecordingSongServices services;
    AudioDataModel audio;
    StemsDataModel stems;
};
} // namespace

TEST (StemMixerCommands, AreFifteenCommandsWithTheirNamesInTheStemMixerCategory)
{
    juce::Array<juce::CommandID> ids;
    StemsDataModel::addStemMixerCommands (ids);
    // The order counts too, as arrays compare element by element. After toggle, enable and disable
    // come six solos and six mutes, each a run without gaps, so track n's solo is 0x305014 + n -
    // 1: track 6 has 0x305019.
    const juce::Array<juce::CommandID> expected { 0x305028, 0x305000, 0x305001, 0x305014, 0x305015,
                                                  0x305016, 0x305017, 0x305018, 0x305019, 0x30501d,
                                                  0x30501e, 0x30501f, 0x305020, 0x305021, 0x305022 };
    EXPECT_EQ (ids, expected);

    const std::pair<juce::CommandID, const char*> names[] {
        { 0x305028, "Toggle the Stem Mixer On/Off" }, { 0x305000, "Enable the Stem Mixer" },
        { 0x305001, "Disable the Stem Mixer" },       { 0x305014, "Change Track 1 Solo" },
        { 0x305019, "Change Track 6 Solo" },          { 0x30501d, "Change Track 1 Mute" },
        { 0x305022, "Change Track 6 Mute" },
    };
    for (const auto& [id, name] : names)
    {
        // Starts with id 0 and no texts, so the name and category checked below come from the
        // call.
        juce::ApplicationCommandInfo info (0);
        ASSERT_TRUE (StemsDataModel::getStemMixerCommandInfo (id, info, false));
        EXPECT_EQ (info.shortName, name);
        EXPECT_EQ (info.categoryName, "StemMixer");
        EXPECT_TRUE (info.description.isEmpty());
        EXPECT_EQ (info.flags, 0);
    }

    // A count-in shows all of them inactive; other numbers are not theirs.
    for (const auto id : ids)
    {
        juce::ApplicationCommandInfo info (id);
        ASSERT_TRUE (StemsDataModel::getStemMixerCommandInfo (id, info, true));
        EXPECT_NE (info.flags & juce::ApplicationCommandInfo::isDisabled, 0);
    }
    // Most of these sit right at the edge of a range: 0x305013 and 0x30501a frame the solos,
    // 0x30501c and 0x305023 the mutes, so a bound that is off by one shows.
    for (const auto other : { 0x305002, 0x305013, 0x30501a, 0x30501c, 0x305023, 0x305026 })
    {
        juce::ApplicationCommandInfo info (other);
        EXPECT_FALSE (StemsDataModel::getStemMixerCommandInfo (other, info, false));
        EXPECT_TRUE (info.shortName.isEmpty());
    }
}

TEST_F (StemMixerCommandsTest, SoloAndMuteCommandsActOnTheirTrackFromMenusAndRemotes)
{
    struct Step
    {
        juce::CommandID id;
        std::optional<bool> remote;
        juce::String mutes;
        // Zero-based index of the soloed track, -1 for none.
        int solo;
    };
    const Step steps[] {
        { ID::firstSolo + 1, {}, "M-MM", 1 },     // solo track 2 from a menu
        { ID::firstSolo + 1, {}, "----", -1 },    // the same again ends the solo
        { ID::firstMute + 2, true, "--M-", -1 },  // a remote mute of track 3 mutes it
        { ID::firstMute + 2, true, "--M-", -1 },  // ... also when it is muted already
        { ID::firstMute + 2, false, "----", -1 }, // off unmutes it
        { ID::firstMute + 2, {}, "--M-", -1 },    // from a menu it flips
        { ID::firstSolo + 3, true, "MMM-", 3 },   // a remote solo on
        { ID::firstSolo + 3, true, "MMM-", 3 },
        { ID::firstSolo, false, "----", -1 },     // a remote solo off ends any solo
        { ID::lastMute, {}, "----", -1 },         // track 6 of four does nothing
        { ID::lastSolo, true, "----", -1 },
    };

    for (const auto& step : steps)
    {
        // True means that the number is a stem mixer command, not that something changed: track 6
        // of four gives true as well.
        EXPECT_TRUE (stems.performStemMixerCommand (step.id, step.remote));
        EXPECT_EQ (mutes(), step.mutes) << juce::String::toHexString (step.id);
        EXPECT_EQ (stems.getSoloTrack(), step.solo) << juce::String::toHexString (step.id);
    }

    EXPECT_FALSE (stems.performStemMixerCommand (0x305026, {}));
}

TEST_F (StemMixerCommandsTest, SwitchingCommandsTakeTheRemoteValueAsTheirState)
{
    struct Step
    {
        juce::CommandID id;
        std::optional<bool> remote;
        bool enabled;
    };
    // Starting from on, each row flips the state, so a command that did nothing would fail its
    // row. A remote false reverses the command: disable with false switches the mixer on.
    const Step steps[] {
        { ID::toggleStemMixer, {}, false },   { ID::toggleStemMixer, {}, true },
        { ID::enableStemMixer, false, false }, { ID::enableStemMixer, {}, true },
        { ID::disableStemMixer, true, false }, { ID::disableStemMixer, false, true },
        { ID::disableStemMixer, {}, false },  { ID::enableStemMixer, true, true },
    };

    ASSERT_TRUE (stems.areStemsEnabled());
    for (const auto& step : steps)
    {
        EXPECT_TRUE (stems.performStemMixerCommand (step.id, step.remote));
        EXPECT_EQ (stems.areStemsEnabled(), step.enabled) << juce::String::toHexString (step.id);
    }
}
