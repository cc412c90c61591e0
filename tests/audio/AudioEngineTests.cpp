/*
 * Runs the audio engine on fake hardware, whose devices can be plugged in, pulled out or made to
 * refuse opening, and checks what it opens, logs, stores and announces. A test plugs in devices,
 * creates the engine through the fixture, opens a device and then changes the hardware or the
 * settings. Change messages arrive through the message loop, so tests pump it before they look at
 * the fixture's list of announcements. The hardware's record of openings shows which channels,
 * rate and buffer size were really asked for. The last tests need no device and check export
 * quality defaults and the registered file formats.
 */
#include "audio/AudioEngine.h"
#include "audio/MP4AudioFormat.h"
#include "document/Identifiers.h"
#include "support/FakeAudioHardware.h"
#include "support/LogCapture.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using lyrevale::test::FakeDeviceShape;

namespace
{
// The longest wait for an expected announcement; a passing test goes on as soon as it arrives.
constexpr int waitMs = 5000;

// Sets one bit per channel, the form in which the manager takes and stores its sets. Channels 0, 1
// and 4 give binary 10011, which the settings hold as the hexadecimal text "13".
juce::BigInteger channelSet (std::initializer_list<int> channels)
{
    juce::BigInteger set;
    for (auto c : channels)
        set.setBit (c);
    return set;
}

// Gives a braced list a type and encloses its commas in parentheses; written bare inside
// EXPECT_EQ, the commas would split it into extra macro arguments.
std::vector<int> indices (std::initializer_list<int> values)
{
    return values;
}

// Holds just the device type and the output name; tests add a rate or buffer size where these
// matter. The caller owns the element and must keep it alive while passing the raw pointer on.
std::unique_ptr<juce::XmlElement> makeSavedState (const juce::String& deviceName)
{
    auto xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    xml->setAttribute ("deviceType", lyrevale::test::FakeAudioHardware::typeName);
    xml->setAttribute ("audioOutputDeviceName", deviceName);
    return xml;
}

// The fixture is itself the engine's listener, so the announcements of a test collect in one list,
// in order of arrival.
class AudioEngineTest : public ::testing::Test, public AudioEngine::Listener
{
protected:
    void OnAudioDeviceChanged (juce::AudioIODevice* device) override
    {
        // A null device means that none is open; it is recorded as a name of its own so that it
        // counts and compares like the others.
        announced.add (device != nullptr ? device->getName() : juce::String ("<none>"));
    }

    // Devices are plugged in before the engine exists, so it finds them at its first scan and they
    // cause no change message. With several, the tests expect the first to open as the default.
    // The fixture owns the engine; the reference is valid until the member is reset or replaced.
    AudioEngine& makeEngine (std::vector<FakeDeviceShape> devices)
    {
        for (auto& device : devices)
            hardware.plugIn (std::move (device));

        engine = std::make_unique<AudioEngine> (hardware.makeDeviceTypes());
        engine->addListener (this);
        return *engine;
    }

    // Counts all announcements since the test began, not just new ones: a test that has seen one
    // waits for 2 next. More than the count also passes, so tests that need an exact number check
    // the size afterwards.
    bool waitForAnnouncements (int count)
    {
        return lyrevale::test::pumpMessagesUntil ([&] { return announced.size() >= count; }, waitMs);
    }

    // Needs an earlier attempt to open a device, since the device manager does not exist before
    // that. It still works after a shutdown.
    juce::String currentDeviceName() const
    {
        auto* device = engine->getDeviceManager()->getCurrentAudioDevice();
        return device != nullptr ? device->getName() : juce::String ("<none>");
    }

    /** True when the lines appear in the log in this order (others may come between them). */
    bool logHasInOrder (const juce::StringArray& expected) const
    {
        const auto lines = log.getLines();
        int from = 0;
        for (const auto& line : expected)
        {
            // Matches whole lines, case included, and only from the current position on.
            from = lines.indexOf (line, false, from);
            if (from < 0)
                return false;
            // Steps past the match, so that a line expected twice must also be logged twice.
            ++from;
        }
        return true;
    }

    // Members are destroyed in reverse order: the engine goes first, while its hardware, the log
    // and the settings still exist.
    lyrevale::test::TestAppContext context;
    lyrevale::test::LogCapture log;
    lyrevale::test::FakeAudioHardware hardware;
    juce::StringArray announced;
    std::unique_ptr<AudioEngine> engine;
};
} // namespace

TEST_F (AudioEngineTest, OpensTheDefaultDeviceWithFourOutputsAndTheDefaultChannelSets)
{
    // Six outputs are on offer but four are opened, 0 to 3. The song takes the first two, and the
    // metronome gets no set of its own.
    auto& engine = makeEngine ({ { "Speakers", 6 } });

    ASSERT_TRUE (engine.initialiseAudioDevice (nullptr));
    ASSERT_FALSE (hardware.openings.empty());
    EXPECT_EQ (hardware.openings.back().deviceName, "Speakers");
    EXPECT_EQ (hardware.openings.back().outputChannels, channelSet ({ 0, 1, 2, 3 }));

    auto& manager = *engine.getDeviceManager();
    EXPECT_EQ (manager.getMainOutputChannels(), channelSet ({ 0, 1 }));
    EXPECT_TRUE (manager.getMetronomeOutputChannels().isZero());
    EXPECT_EQ (manager.getMainChannelIndices(), indices ({ 0, 1 }));
    EXPECT_TRUE (manager.getMetronomeChannelIndices().empty());
    EXPECT_FALSE (context.settings->audioSettings.hasProperty (IDs::mainOutChannels)); // defaults are not written

    // The opening is announced by the change message it sent.
    ASSERT_TRUE (waitForAnnouncements (1));
    EXPECT_EQ (announced, juce::StringArray ("Speakers"));
    EXPECT_FALSE (engine.isDeviceLost());
    EXPECT_TRUE (logHasInOrder ({ "Initializing audio device...", "    ...audio device initialized",
                                  "-- Audio Device change - new audio device: \"Speakers\"",
                                  "Current audio device type: Fake Audio", "Current audio device:   \"Speakers\"",
                                  "Sample rate:            48000 Hz", "Block size:             512 samples",
                                  "Output channel names:   Out 1, Out 2, Out 3, Out 4, Out 5, Out 6",
                                  "Active output channels: 0, 1, 2, 3", "" }));
}

TEST_F (AudioEngineTest, RetriesWithTwoOutputsWhenFourCannotBeOpened)
{
    FakeDeviceShape twoAtMost { "Speakers", 6 };
    // The request for four outputs fails and the one for two succeeds. The failed first try must
    // leave no error in the log.
    twoAtMost.maxOpenOutputs = 2;
    auto& engine = makeEngine ({ twoAtMost });

    EXPECT_TRUE (engine.openAudioDevice (nullptr));
    EXPECT_EQ (hardware.openings.back().outputChannels, channelSet ({ 0, 1 }));
    EXPECT_FALSE (log.contains ("Error initializing audio device"));
}

TEST_F (AudioEngineTest, ReportsADeviceThatCannotBeOpenedAndKeepsRunning)
{
    FakeDeviceShape busy { "Speakers", 2 };
    busy.openError = "Device or resource busy";
    auto& engine = makeEngine ({ busy });

    EXPECT_FALSE (engine.openAudioDevice (nullptr));
    EXPECT_TRUE (engine.isDeviceLost());
    // The "initialized" line is logged even though the opening failed, so it is no sign of
    // success; the error follows it.
    EXPECT_TRUE (logHasInOrder (
        { "    ...audio device initialized", "Error initializing audio device", "Device or resource busy" }));

    EXPECT_FALSE (engine.restoreAudioDevice());
    EXPECT_TRUE (logHasInOrder ({ "Restoring audio device...", "Error restoring audio device" }));
    EXPECT_FALSE (engine.fallBackToDefaultDevice());
    EXPECT_TRUE (
        logHasInOrder ({ "Falling back to default audio device...", "Error falling back to default audio device" }));

    // Gives late change messages time to arrive, so that they can be seen not to revive the device
    // or clear the lost state.
    lyrevale::test::pumpMessages (100);
    EXPECT_EQ (currentDeviceName(), "<none>");
    EXPECT_TRUE (engine.isDeviceLost());
}

TEST_F (AudioEngineTest, WithoutAnyDeviceNothingOpensAndNothingBreaks)
{
    // The manager must be created even with no hardware at all, because the rest of the program
    // asks it for the current device.
    auto& engine = makeEngine ({});

    EXPECT_FALSE (engine.openAudioDevice (nullptr));
    ASSERT_NE (engine.getDeviceManager(), nullptr);
    EXPECT_EQ (currentDeviceName(), "<none>");
    EXPECT_FALSE (engine.isHeadphoneDevice());
    EXPECT_FALSE (engine.hasHeadphoneDevice());

    lyrevale::test::pumpMessages (100);
    // Restoring and shutting down with nothing open must fail or do nothing quietly, without a
    // crash.
    EXPECT_FALSE (engine.restoreAudioDevice());

    engine.logDeviceInfo();
    EXPECT_TRUE (log.contains ("No audio device open"));
    engine.shutdown();
}

TEST_F (AudioEngineTest, OpensTheSavedDeviceAtItsOwnRateNotTheSavedOne)
{
    FakeDeviceShape studio { "Studio", 8 };
    studio.ownSampleRate = 44100.0;
    auto& engine = makeEngine ({ { "Speakers", 2 }, studio });

    auto saved = makeSavedState ("Studio");
    // The saved rate is to be ignored in favour of the device's 44100, whereas the saved buffer
    // size of 256 is used.
    saved->setAttribute ("audioDeviceRate", 96000);
    saved->setAttribute ("audioDeviceBufferSize", 256);

    ASSERT_TRUE (engine.openAudioDevice (saved.get()));
    EXPECT_EQ (hardware.openings.back().deviceName, "Studio");
    EXPECT_EQ (hardware.openings.back().sampleRate, 44100.0);
    EXPECT_EQ (hardware.openings.back().bufferSize, 256);
    EXPECT_TRUE (saved->hasAttribute ("audioDeviceRate")); // the caller's state is left as it was
}

TEST_F (AudioEngineTest, KeepsTheTwoChannelSetsApartAndStoresThem)
{
    auto& engine = makeEngine ({ { "Interface", 8 } });
    ASSERT_TRUE (engine.openAudioDevice (nullptr));
    auto& manager = *engine.getDeviceManager();

    manager.setMetronomeOutputChannels (channelSet ({ 4, 5 }), false);
    EXPECT_EQ (manager.getMainChannelIndices(), indices ({ 0, 1 }));
    // Indices are positions among the open channels, not channel numbers: with 0, 1, 4 and 5 open,
    // channel 4 is at index 2 and channel 5 at index 3.
    EXPECT_EQ (manager.getMetronomeChannelIndices(), indices ({ 2, 3 }));
    EXPECT_EQ (hardware.openings.back().outputChannels, channelSet ({ 0, 1, 4, 5 }));
    // Stored as hexadecimal bit masks: channels 0 and 1 are 1 + 2 = 3, and channels 4 and 5 are
    // 0x10 + 0x20 = 0x30.
    EXPECT_EQ (context.settings->audioSettings[IDs::mainOutChannels].toString(), "3");
    EXPECT_EQ (context.settings->audioSettings[IDs::metroOutChannels].toString(), "30");

    // A channel chosen for both sets stays in the main set only.
    manager.setMainOutputChannels (channelSet ({ 0, 1, 4 }), false);
    EXPECT_EQ (manager.getMetronomeOutputChannels(), channelSet ({ 5 }));
    EXPECT_EQ (context.settings->audioSettings[IDs::mainOutChannels].toString(), "13");
    EXPECT_EQ (context.settings->audioSettings[IDs::metroOutChannels].toString(), "20");
    // The same four channels stay open, but index 2 (channel 4) has moved from the metronome to
    // the song.
    EXPECT_EQ (manager.getMainChannelIndices(), indices ({ 0, 1, 2 }));
    EXPECT_EQ (manager.getMetronomeChannelIndices(), indices ({ 3 }));

    // The stored sets come back after a restart.
    context.reopenSettings();
    // A fresh manager without any device, so the sets can only come from the settings.
    LvAudioDeviceManager restarted;
    restarted.loadOutputChannelSets();
    EXPECT_EQ (restarted.getMainOutputChannels(), channelSet ({ 0, 1, 4 }));
    EXPECT_EQ (restarted.getMetronomeOutputChannels(), channelSet ({ 5 }));

    // Stored sets that share a channel (a settings file written by hand) are kept apart the same way:
    // the metronome's outputs are cleared before its clicks, and a shared one would lose the song.
    context.settings->audioSettings.setProperty (IDs::mainOutChannels, "3", nullptr);
    // Mask 6 is channels 1 and 2, and mask 3 is channels 0 and 1. The shared channel 1 stays with
    // the song, which leaves the metronome with 2.
    context.settings->audioSettings.setProperty (IDs::metroOutChannels, "6", nullptr);
    LvAudioDeviceManager sharing;
    sharing.loadOutputChannelSets();
    EXPECT_EQ (sharing.getMainOutputChannels(), channelSet ({ 0, 1 }));
    EXPECT_EQ (sharing.getMetronomeOutputChannels(), channelSet ({ 2 }));
    EXPECT_EQ (sharing.getMainChannelIndices(), indices ({ 0, 1 }));
    EXPECT_EQ (sharing.getMetronomeChannelIndices(), indices ({ 2 }));
}

// The click and the song keep the outputs chosen for them whichever way the device was opened:
// reopened by the output box with the device's default channels, or at start-up without the
// chosen channels in the saved state.
TEST_F (AudioEngineTest, ADeviceOpenedOnItsDefaultChannelsStillPlaysEachSetOnItsOwnOutputs)
{
    auto& engine = makeEngine ({ { "Interface", 8 }, { "Desk Speakers", 2 } });
    ASSERT_TRUE (engine.openAudioDevice (nullptr));
    auto& manager = *engine.getDeviceManager();
    // Channel 6 exists on the eight-output interface but not on the two-output speakers, so
    // switching between them tests a choice that cannot always be met.
    manager.setMetronomeOutputChannels (channelSet ({ 6 }), false);

    const auto chooseDevice = [&] (const juce::String& name)
    {
        // As the output box chooses a device: by name, on the device's default outputs.
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = name;
        // Makes the manager use the device's default channels instead of the list in the setup.
        // The click's channel is not among them and has to be added by the program's own manager.
        setup.useDefaultOutputChannels = true;
        EXPECT_EQ (manager.setAudioDeviceSetup (setup, true), "");
        // Lets the change message be handled before the checks, so they see the settled state.
        lyrevale::test::drainPostedMessages();
    };

    chooseDevice ("Desk Speakers");
    ASSERT_EQ (currentDeviceName(), "Desk Speakers");
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveOutputChannels(), channelSet ({ 0, 1 }))
        << "the click's output is not on this device: it goes with the song";
    EXPECT_EQ (manager.getMainChannelIndices(), indices ({ 0, 1 }));
    EXPECT_TRUE (manager.getMetronomeChannelIndices().empty());

    chooseDevice ("Interface");
    ASSERT_EQ (currentDeviceName(), "Interface");
    const auto active = manager.getCurrentAudioDevice()->getActiveOutputChannels();
    // Only the three channels needed are required; how many others the default opens is left to
    // the device.
    EXPECT_TRUE (active[0] && active[1] && active[6]) << active.toString (2);
    // Works out the expected index by counting the open channels below the given one: with 0, 1,
    // 2, 3 and 6 open, channel 6 is at index 4.
    auto position = [&] (int channel)
    {
        int below = 0;
        for (int c = 0; c < channel; ++c)
            below += active[c] ? 1 : 0;
        return below;
    };
    EXPECT_EQ (manager.getMainChannelIndices(), indices ({ position (0), position (1) }));
    EXPECT_EQ (manager.getMetronomeChannelIndices(), indices ({ position (6) }));
    EXPECT_EQ (manager.getMainOutputChannels(), channelSet ({ 0, 1 }));
    // The choice itself outlives the device that could not meet it.
    EXPECT_EQ (manager.getMetronomeOutputChannels(), channelSet ({ 6 }));

    // And every time again.
    chooseDevice ("Desk Speakers");
    // A second round trip shows that the visit to the small device did not wear the choice away.
    chooseDevice ("Interface");
    EXPECT_TRUE (manager.getCurrentAudioDevice()->getActiveOutputChannels()[6]);

    // Opened on four default outputs with the click on the fourth: its index is that output's place.
    engine.shutdown();
    engine.removeListener (this);
    // The local reference hides the member of the same name, hence this->. It dangles from here
    // on, so the rest of the test uses the new engine.
    this->engine.reset();
    // Mask 8 is channel 3 alone. It already lies within the four default outputs, so no further
    // channel is opened for it.
    context.settings->audioSettings.setProperty (IDs::metroOutChannels, "8", nullptr);
    AudioEngine restarted (hardware.makeDeviceTypes());
    ASSERT_TRUE (restarted.openAudioDevice (nullptr));
    lyrevale::test::drainPostedMessages();
    auto& again = *restarted.getDeviceManager();
    EXPECT_EQ (again.getCurrentAudioDevice()->getActiveOutputChannels(), channelSet ({ 0, 1, 2, 3 }));
    EXPECT_EQ (again.getMainChannelIndices(), indices ({ 0, 1 }));
    EXPECT_EQ (again.getMetronomeChannelIndices(), indices ({ 3 }));
    restarted.shutdown();
}

TEST_F (AudioEngineTest, SwitchesToNewlyPluggedHeadphonesWithTwoOutputs)
{
    auto& engine = makeEngine ({ { "Speakers", 6 } });
    ASSERT_TRUE (engine.openAudioDevice (nullptr));
    // The first opening's announcement must be in before the headphones are plugged in, or it
    // could be taken for theirs.
    ASSERT_TRUE (waitForAnnouncements (1));

    hardware.plugIn ({ "Front HeadPhones", 4 });
    ASSERT_TRUE (waitForAnnouncements (2));

    EXPECT_EQ (announced[1], "Front HeadPhones");
    EXPECT_EQ (currentDeviceName(), "Front HeadPhones");
    // Headphones get two outputs, though this device offers four.
    EXPECT_EQ (hardware.openings.back().outputChannels, channelSet ({ 0, 1 }));
    EXPECT_TRUE (engine.isHeadphoneDevice());
    EXPECT_TRUE (engine.hasHeadphoneDevice());
}

TEST_F (AudioEngineTest, RestoresTheSavedDeviceWhenItIsPluggedInAgain)
{
    context.settings->setAudioDeviceState (makeSavedState ("Studio").get());
    auto& engine = makeEngine ({ { "Speakers", 2 } });
    EXPECT_EQ (AudioEngine::getSavedOutputDeviceName(), "Studio");

    // The saved device is missing, so the default one opens.
    auto saved = context.settings->getAudioDeviceState();
    // Opening succeeds with a substitute when the saved device is absent, so true does not mean
    // that the saved one is open.
    ASSERT_TRUE (engine.openAudioDevice (saved.get()));
    ASSERT_TRUE (waitForAnnouncements (1));
    EXPECT_EQ (currentDeviceName(), "Speakers");

    // A new device that is neither headphones nor the saved one changes nothing.
    hardware.plugIn ({ "HDMI Output", 2 });
    // Nothing is expected to happen, so there is no condition to wait for; the loop runs for a
    // fixed time and the count must stay at 1.
    lyrevale::test::pumpMessages (200);
    EXPECT_EQ (currentDeviceName(), "Speakers");
    EXPECT_EQ (announced.size(), 1);

    // The name is compared with the one in the settings, which opening the substitute must
    // therefore not have overwritten.
    hardware.plugIn ({ "Studio", 2 });
    ASSERT_TRUE (waitForAnnouncements (2));
    EXPECT_TRUE (log.contains ("Reconnected saved audio device"));
    EXPECT_EQ (currentDeviceName(), "Studio");
    EXPECT_EQ (announced[1], "Studio");
}

TEST_F (AudioEngineTest, OpensTheDefaultWhenTheCurrentDeviceDisappearsAndAnnouncesNoneWhenNothingIsLeft)
{
    auto& engine = makeEngine ({ { "Speakers", 2 }, { "Monitor", 2 } });
    ASSERT_TRUE (engine.openAudioDevice (nullptr));
    ASSERT_TRUE (waitForAnnouncements (1));
    EXPECT_EQ (announced[0], "Speakers");

    hardware.unplug ("Speakers");
    ASSERT_TRUE (waitForAnnouncements (2));
    EXPECT_EQ (announced[1], "Monitor");
    // A replacement was opened, so the device does not count as lost; that happens only after the
    // last one is pulled out below.
    EXPECT_FALSE (engine.isDeviceLost());

    hardware.unplug ("Monitor");
    ASSERT_TRUE (waitForAnnouncements (3));
    EXPECT_EQ (announced[2], "<none>");
    EXPECT_TRUE (engine.isDeviceLost());
    EXPECT_TRUE (log.contains ("-- Audio Device change - new audio device: None"));
}

TEST_F (AudioEngineTest, RestoringTheDeviceThatIsOpenAnnouncesNothing)
{
    auto& engine = makeEngine ({ { "Speakers", 2 } });
    ASSERT_TRUE (engine.openAudioDevice (nullptr));
    ASSERT_TRUE (waitForAnnouncements (1));

    // The saved state names the device already open, so restoring succeeds but gives listeners
    // nothing new to act on.
    context.settings->setAudioDeviceState (makeSavedState ("Speakers").get());
    EXPECT_TRUE (engine.restoreAudioDevice());
    EXPECT_TRUE (log.contains ("    ...audio device restored"));

    lyrevale::test::pumpMessages (200);
    EXPECT_EQ (announced.size(), 1);
    EXPECT_EQ (currentDeviceName(), "Speakers");
}

TEST_F (AudioEngineTest, ALostDeviceIsForgottenAndAnnouncedAsNone)
{
    auto& engine = makeEngine ({ { "Speakers", 2 } });
    ASSERT_TRUE (engine.openAudioDevice (nullptr));
    ASSERT_TRUE (waitForAnnouncements (1));

    engine.handleDeviceLost();
    // Read without running the message loop: handleDeviceLost() has to tell its listeners before
    // it returns.
    EXPECT_EQ (announced[1], "<none>");
    EXPECT_TRUE (engine.isDeviceLost());

    // The next change message finds the device still there and announces it again.
    EXPECT_TRUE (engine.fallBackToDefaultDevice());
    // The fallback also announces within the call. An exact count shows that the same device is
    // announced once again, and only once, after being forgotten.
    EXPECT_EQ (announced.size(), 3);
    EXPECT_EQ (announced[2], "Speakers");
    EXPECT_FALSE (engine.isDeviceLost());
}

TEST_F (AudioEngineTest, ShutdownClosesTheDevice)
{
    auto& engine = makeEngine ({ { "Speakers", 2 } });
    ASSERT_TRUE (engine.openAudioDevice (nullptr));
    EXPECT_NE (hardware.getRunningDevice(), nullptr);

    // The device closes but the manager remains, which is why the current device can still be
    // asked for afterwards.
    engine.shutdown();
    EXPECT_EQ (hardware.getRunningDevice(), nullptr);
    EXPECT_EQ (currentDeviceName(), "<none>");
}

TEST (AudioEngine, DefaultQualityIndexOfExportFormats)
{
    struct Case
    {
        const char* extension;
        int expected;
    };
    // Case is ignored and one leading dot is optional. Formats without a default of their own give
    // 0, as does "..flac", where a second dot remains after the first.
    for (const auto& c : { Case { ".MP3", 0 }, Case { ".flac", 5 }, Case { "ogg", 9 }, Case { ".OGG", 9 },
                           Case { "wav", 0 }, Case { "", 0 }, Case { "..flac", 0 } })
        EXPECT_EQ (AudioEngine::getDefaultQualityIndex (c.extension), c.expected) << c.extension;
}

TEST (AudioEngine, ReadsEveryFormatTheProgramOpens)
{
    // No device is ever opened here: the formats are registered by the constructor alone.
    AudioEngine engine;
    auto& formats = engine.getFormatManager();
    for (const auto* extension : { ".wav", ".aiff", ".aif", ".flac", ".ogg", ".mp3", ".m4a", ".wma" })
        EXPECT_NE (formats.findFormatForFileExtension (extension), nullptr) << extension;

    // M4A and WMA come from the compressed-audio format; the extensions it shares with the
    // framework's formats registered before it stay theirs, and the fast MP3 format is the
    // loader's own, not the manager's.
    for (const auto* extension : { ".m4a", ".WMA" })
        EXPECT_NE (dynamic_cast<MP4AudioFormat*> (formats.findFormatForFileExtension (extension)), nullptr)
            << extension;
    // Both formats claim these extensions. The lookup returns the first one registered, so
    // changing the order of registration would hand AIFF files to the other reader.
    for (const auto* extension : { ".aif", ".aiff" })
        EXPECT_NE (dynamic_cast<juce::AiffAudioFormat*> (formats.findFormatForFileExtension (extension)), nullptr)
            << extension;
    EXPECT_NE (dynamic_cast<juce::MP3AudioFormat*> (formats.findFormatForFileExtension (".mp3")), nullptr);
    EXPECT_EQ (engine.getDeviceManager(), nullptr); // made by the first opening
}
