/*
 * Exercises the audio device selector and its channel rules by acting on boxes, lists and toggles
 * as a user would, then reading the outcome back from the device manager, the open device, the
 * recorded dialogs or a rendered image. Most tests share a fixture in which the engine, the piano
 * bar's model and the dialogs hang on one application context, while the hardware underneath is
 * scripted. Box changes reach the manager synchronously, but the panel follows the manager through
 * posted messages, so a test drains the queue before it reads a refreshed control. One test uses
 * the machine's ALSA and JACK drivers, and two draw the controls under two themes.
 */
#include "audio/AudioEngine.h"
#include "audio/LvAudioDeviceManager.h"
#include "document/AudioDeviceSelectorFactory.h"
#include "models/PianoBarDataModel.h"
#include "support/DummyJackServer.h"
#include "support/FakeAudioHardware.h"
#include "support/FakeAudioIODevice.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/controls/AudioChannelRules.h"
#include "ui/controls/myAudioDeviceSelectorComponent.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
using Kind = lyrevale::test::ScriptedUserDialogs::Kind;
using ChannelList = myAudioDeviceSettingsPanel::ChannelSelectorListBox;

// Channels count from zero, so { 4, 5 } sets bits 4 and 5 and stands for Out 5 and Out 6. An empty
// list gives the zero set.
juce::BigInteger channelsOf (std::initializer_list<int> channels)
{
    juce::BigInteger set;
    for (auto channel : channels)
        set.setBit (channel);
    return set;
}

/** The application's engine over fake hardware ("Stage Interface": 8 outputs, buffers 64, 128
    and 256; "Desk Speakers": 2 outputs; "Broken Card", which does not open), the piano bar's model
    in the store, and the selector as the application builds it.
*/
struct DeviceSelectorTest : ::testing::Test
{
    DeviceSelectorTest()
    {
        // The two shapes without explicit buffer sizes use the fake's defaults. The 128-sample
        // default set here is what the buffer box test expects to find selected.
        lyrevale::test::FakeDeviceShape stage { "Stage Interface", 8 };
        stage.bufferSizes = { 64, 128, 256 };
        stage.sampleRates = { 48000.0 };
        stage.defaultBufferSize = 128;
        lyrevale::test::FakeDeviceShape desk { "Desk Speakers", 2 };
        lyrevale::test::FakeDeviceShape broken { "Broken Card", 2 };
        broken.openError = "The card did not answer";
        // The devices have to be plugged in before the engine initialises, because that is when a
        // device gets opened. The tests count on this being Stage Interface, with the song on
        // channels 0 and 1.
        hardware.plugIn (stage);
        hardware.plugIn (desk);
        hardware.plugIn (broken);

        engine.initialiseAudioDevice (nullptr);
        // The context must be complete before a selector is built: without the piano's model in
        // the store the selector's constructor throws DataModelNotFound.
        context.audioEngine = &engine;
        context.store.add (pianoBar);
    }

    // Builds a selector without audio inputs, with up to maxOutputs outputs shown as stereo pairs,
    // with the MIDI input list and without the MIDI output box.
    std::unique_ptr<myAudioDeviceSelectorComponent> makeSelector (int maxOutputs = 256)
    {
        auto selector = std::make_unique<myAudioDeviceSelectorComponent> (manager(), 0, 0, 0, maxOutputs, true, false,
                                                                          true, false, false);
        // Setting the size runs the layout, so positions and heights of the child controls can be
        // read straight away.
        selector->setSize (500, 450);
        return selector;
    }

    LvAudioDeviceManager& manager() { return *engine.getDeviceManager(); }

    // Members are constructed in this order and destroyed in reverse. The hardware has to come
    // before the engine, whose initialiser takes its device types from it; at that point nothing
    // is plugged in yet.
    lyrevale::test::TestAppContext context;
    lyrevale::test::FakeAudioHardware hardware;
    AudioEngine engine { hardware.makeDeviceTypes() };
    PianoBarDataModel pianoBar;
};

/** A device whose driver throws when asked for a 128-sample buffer. */
class ThrowingDevice : public lyrevale::test::FakeAudioIODevice
{
public:
    // 512 has to be offered beside 128: it leaves a size at which the device opens normally before
    // the test picks the one that throws.
    juce::Array<int> getAvailableBufferSizes() override { return { 128, 512 }; }

    // A JUCE device reports a failed open by returning an error text. Throwing instead takes the
    // path that such a text does not cover; other sizes go on to the fake's own open().
    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int size) override
    {
        if (size == 128)
            throw std::runtime_error ("the driver crashed");
        return FakeAudioIODevice::open (inputs, outputs, rate, size);
    }
};

// A device type with one output device and no inputs, just enough for a device manager to find and
// open the throwing device.
class ThrowingDeviceType : public juce::AudioIODeviceType
{
public:
    ThrowingDeviceType()
        : juce::AudioIODeviceType ("Test")
    {
    }

    // The device list is fixed, so a scan has nothing to update.
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputs) const override
    {
        return wantInputs ? juce::StringArray() : juce::StringArray ("Test Output");
    }
    // An index of -1 tells the manager that there is no such device, which is the case for inputs.
    int getDefaultDeviceIndex (bool forInput) const override { return forInput ? -1 : 0; }
    // The type creates a single kind of device, so a non-null output device has index 0 without a
    // comparison of names.
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device != nullptr && !asInput ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // The caller takes ownership of the new device. A name other than "Test Output", the empty one
    // included, gives no device.
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String&) override
    {
        return output == "Test Output" ? new ThrowingDevice() : nullptr;
    }
};
} // namespace

// The second name loses the beginning it shares with the first, cut back to the last space. "Input
// 11" and "Input 12" share "Input 1", but only "Input " is dropped, which leaves "12" and not "2".
// Outer spaces are trimmed, and names with nothing in common are joined whole.
TEST (AudioChannelRules, NamesStereoPairsByWhatTheSecondChannelAdds)
{
    const struct
    {
        const char *first, *second, *pair;
    } cases[] = {
        { "Out 1", "Out 2", "Out 1 + 2" },
        { "Input 11", "Input 12", "Input 11 + 12" }, // split only at a space
        { "Main Left", "main Right", "Main Left + Right" }, // the beginning is compared without case
        { " Line L ", " Line R ", "Line L + R" },
        { "Left", "Right", "Left + Right" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AudioChannelRules::getPairName (c.first, c.second), c.pair) << c.first << " / " << c.second;
}

// The time is size / rate * 1000, rounded to one decimal that is kept even when it is zero: 256 /
// 44100 gives 5.80 and reads 5.8, while 480 / 48000 reads 10.0. A rate of 0 must not be divided
// by, hence the fallback in the first case.
TEST (AudioChannelRules, BufferSizesReadInSamplesAndMilliseconds)
{
    const struct
    {
        int size;
        double rate;
        const char* text;
    } cases[] = {
        { 64, 0.0, "64 samples (1.3 ms)" }, // a device that reports no rate counts as 48 kHz
        { 128, 48000.0, "128 samples (2.7 ms)" },
        { 256, 44100.0, "256 samples (5.8 ms)" },
        { 480, 48000.0, "480 samples (10.0 ms)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AudioChannelRules::getBufferSizeText (c.size, c.rate), c.text);
}

// togglePair() takes the index of a pair and returns a new set, so pair 1 means channels 2 and 3.
// toggleWithLimits() takes a single channel and changes the set it is given, so the later steps
// build on one another. In both, the last two arguments are the minimum and the maximum.
TEST (AudioChannelRules, APairClickLeavesOnlyTheNewPairOnWhateverTheMaximum)
{
    // Pairs 0 and 2 on, a click on pair 1: only pair 1 stays, also with room for many pairs.
    for (const auto maximum : { 2, 4, 256 })
        EXPECT_EQ (AudioChannelRules::togglePair (channelsOf ({ 0, 1, 4, 5 }), 1, 0, maximum), channelsOf ({ 2, 3 }))
            << maximum;

    // Single channels: the limits hold; the lowest active channel below the new one makes room.
    auto channels = channelsOf ({ 2, 3 });
    // With { 2, 3 } on and a maximum of 2, switching on 5 pushes out 2, the lowest active channel.
    AudioChannelRules::toggleWithLimits (channels, 5, 0, 2);
    EXPECT_EQ (channels, channelsOf ({ 3, 5 }));
    // Nothing in { 3, 5 } lies below 0, so 5 has to go instead.
    AudioChannelRules::toggleWithLimits (channels, 0, 0, 2);
    EXPECT_EQ (channels, channelsOf ({ 0, 3 })) << "no active channel below: the highest goes";
    // Channel 3 is already on, so this is a request to switch it off. Two channels are active and
    // the minimum is 2, so the set stays unchanged.
    AudioChannelRules::toggleWithLimits (channels, 3, 2, 4);
    EXPECT_EQ (channels, channelsOf ({ 0, 3 })) << "not below the minimum";
}

TEST_F (DeviceSelectorTest, TheSongOutputIsOneStereoPairThatCannotBeSwitchedOff)
{
    auto selector = makeSelector();
    auto* panel = selector->getSettingsPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getOutputDeviceBox(), nullptr);
    EXPECT_EQ (panel->getOutputDeviceBox()->getText(), "Stage Interface");

    auto* outputs = panel->getOutputChannelList();
    ASSERT_NE (outputs, nullptr);
    EXPECT_EQ (outputs->getRowTexts(), juce::StringArray ({ "Out 1 + 2", "Out 3 + 4", "Out 5 + 6", "Out 7 + 8" }));
    // A pair's row maps to its first channel. toggleChannel() and isRowOn() take the row and not
    // the channel: row 2 is the pair on channels 4 and 5.
    EXPECT_EQ (outputs->getChannelOfRow(), (std::vector<int> { 0, 2, 4, 6 }));
    EXPECT_TRUE (outputs->isRowOn (0));

    // The only pair stays on.
    outputs->toggleChannel (0);
    EXPECT_EQ (manager().getMainOutputChannels(), channelsOf ({ 0, 1 }));

    // Another pair takes the song alone, and the device plays on it.
    outputs->toggleChannel (2);
    EXPECT_EQ (manager().getMainOutputChannels(), channelsOf ({ 4, 5 }));
    EXPECT_FALSE (outputs->isRowOn (0));
    EXPECT_TRUE (outputs->isRowOn (2));
    ASSERT_NE (manager().getCurrentAudioDevice(), nullptr);
    // No click outputs are chosen here, so the device's active outputs are exactly the song's
    // pair.
    EXPECT_EQ (manager().getCurrentAudioDevice()->getActiveOutputChannels(), channelsOf ({ 4, 5 }));

    outputs->toggleChannel (2);
    EXPECT_EQ (manager().getMainOutputChannels(), channelsOf ({ 4, 5 })) << "the last pair again";
    // 7 would be a valid channel of this device, but the list has just rows 0 to 3, so the call
    // must change nothing.
    outputs->toggleChannel (7);
    EXPECT_EQ (manager().getMainOutputChannels(), channelsOf ({ 4, 5 })) << "a row that does not exist";
}

TEST_F (DeviceSelectorTest, TheMetronomeGetsOutputsOutsideTheSongsAndLosesThemWhenTheToggleIsCleared)
{
    auto selector = makeSelector();
    auto* panel = selector->getSettingsPanel();
    auto* toggle = panel->getMetronomeToggle();
    ASSERT_NE (toggle, nullptr);
    EXPECT_TRUE (toggle->isEnabled()) << "8 outputs";
    EXPECT_FALSE (toggle->getToggleState());
    EXPECT_EQ (panel->getMetronomeChannelList(), nullptr);

    // The state is set silently and the handler called by hand, so it runs once and at once. The
    // state has to come first, since the same handler both shows the list and removes it.
    toggle->setToggleState (true, juce::dontSendNotification);
    toggle->onClick();
    auto* clicks = panel->getMetronomeChannelList();
    ASSERT_NE (clicks, nullptr);
    EXPECT_EQ (clicks->getRowTexts(), juce::StringArray ({ "Out 3", "Out 4", "Out 5", "Out 6", "Out 7", "Out 8" }))
        << "single channels, the song's left out";
    // Channels 0 and 1 belong to the song, so rows and channels are shifted by two: row 0 is
    // channel 2.
    EXPECT_EQ (clicks->getChannelOfRow(), (std::vector<int> { 2, 3, 4, 5, 6, 7 }));
    EXPECT_TRUE (manager().getMetronomeOutputChannels().isZero()) << "the list may stay empty";

    clicks = panel->getMetronomeChannelList();
    // Rows 1 and 3 are channels 3 and 5. The device then has to run the song's and the click's
    // outputs together, which gives { 0, 1, 3, 5 }.
    clicks->toggleChannel (1);
    clicks->toggleChannel (3);
    EXPECT_EQ (manager().getMetronomeOutputChannels(), channelsOf ({ 3, 5 })) << "several channels";
    EXPECT_EQ (manager().getCurrentAudioDevice()->getActiveOutputChannels(), channelsOf ({ 0, 1, 3, 5 }));

    // Moving the song onto the click's outputs takes them from the click list.
    panel->getOutputChannelList()->toggleChannel (1);
    // Row 1 was switched on just before, so handling a click on the same row must leave the song
    // on channels 2 and 3.
    panel->getOutputChannelList()->onRowClicked (ChannelList::outputBox, 1);
    EXPECT_EQ (manager().getMainOutputChannels(), channelsOf ({ 2, 3 }));
    // Channel 3 is now the song's and drops out of the click's { 3, 5 }; channel 5 is not affected
    // and stays.
    EXPECT_EQ (manager().getMetronomeOutputChannels(), channelsOf ({ 5 }));
    lyrevale::test::drainPostedMessages(); // the panel follows the manager's change message
    EXPECT_FALSE (panel->getMetronomeChannelList()->getRowTexts().contains ("Out 3"));

    // Clearing the toggle also has to release channel 5, which was still chosen. Otherwise the
    // click would keep an output that no list shows.
    toggle->setToggleState (false, juce::dontSendNotification);
    toggle->onClick();
    EXPECT_TRUE (manager().getMetronomeOutputChannels().isZero());
    EXPECT_EQ (panel->getMetronomeChannelList(), nullptr);
}

TEST_F (DeviceSelectorTest, TheBufferBoxListsTheDevicesSizesAndAStereoDeviceHasNoSeparateClickOutput)
{
    auto selector = makeSelector();
    auto* panel = selector->getSettingsPanel();
    auto* buffers = panel->getBufferSizeBox();
    ASSERT_NE (buffers, nullptr);
    ASSERT_EQ (buffers->getNumItems(), 3);
    EXPECT_EQ (buffers->getItemText (0), "64 samples (1.3 ms)");
    EXPECT_EQ (buffers->getItemText (1), "128 samples (2.7 ms)");
    EXPECT_EQ (buffers->getItemText (2), "256 samples (5.3 ms)");
    // The item ids are the buffer sizes themselves, so the selected id can be compared with the
    // size directly.
    EXPECT_EQ (buffers->getSelectedId(), 128);
    EXPECT_TRUE (buffers->isVisible());

    // The synchronous notification runs the box's handler before the call returns, so the device
    // can be checked without draining messages.
    buffers->setSelectedId (256, juce::sendNotificationSync);
    EXPECT_EQ (manager().getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);
    // The recorded opening shows that the hardware was really reopened at the new size, not just
    // that the manager reports it.
    EXPECT_EQ (hardware.openings.back().bufferSize, 256);

    // The device box picks the stereo device; the panel follows the manager's change.
    auto* devices = panel->getOutputDeviceBox();
    devices->setText ("Desk Speakers", juce::sendNotificationSync);
    EXPECT_EQ (manager().getCurrentAudioDevice()->getName(), "Desk Speakers");
    lyrevale::test::drainPostedMessages();
    ASSERT_NE (panel->getMetronomeToggle(), nullptr);
    // The song's pair takes both outputs of this device, which leaves none for a separate click.
    EXPECT_FALSE (panel->getMetronomeToggle()->isEnabled()) << "2 outputs";
    EXPECT_EQ (panel->getOutputChannelList()->getRowTexts(), juce::StringArray ({ "Out 1 + 2" }));
    EXPECT_TRUE (context.dialogs.shownOfKind (Kind::notice).empty());
}

TEST_F (DeviceSelectorTest, DeviceErrorsAreShownUnderTheirFixedTitles)
{
    auto selector = makeSelector();
    auto* panel = selector->getSettingsPanel();

    panel->getOutputDeviceBox()->setText ("Broken Card", juce::sendNotificationSync);
    auto notices = context.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Error when trying to open audio device!");
    EXPECT_EQ (notices[0].message, "The card did not answer");
    EXPECT_EQ (notices[0].buttons, juce::StringArray ("OK"));

    // The interface played on; then every device is unplugged, and there is no engine to find another.
    ASSERT_NE (manager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager().getCurrentAudioDevice()->getName(), "Stage Interface");
    for (const auto* name : { "Stage Interface", "Desk Speakers", "Broken Card" })
        hardware.unplug (name);
    context.audioEngine = nullptr;
    // The panel has no device to reopen and no engine to fall back on, so the failure comes back
    // as text. The caller decides whether to show it.
    EXPECT_EQ (panel->restartAudioDevice(),
               "Lyrevale couldn't restart the audio device. Please reconnect it or select another device.");

    // With the engine, a restart that fails falls back to the default device.
    hardware.plugIn ({ "Desk Speakers", 2 });
    context.audioEngine = &engine;
    // Desk Speakers is the one device plugged in now, as Stage Interface is still gone. An empty
    // text means that the restart succeeded.
    EXPECT_EQ (panel->restartAudioDevice(), "");
    ASSERT_NE (manager().getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (manager().getCurrentAudioDevice()->isOpen());

    panel->showErrorMessage ("Error when trying to restart audio device!", "");
    // The one notice is still that of Broken Card, so neither restart raised a dialog of its own.
    EXPECT_EQ (context.dialogs.shownOfKind (Kind::notice).size(), 1u) << "an empty message shows nothing";
}

TEST_F (DeviceSelectorTest, ADriverThatThrowsIsReportedWithTheExceptionsMessage)
{
    // This test needs its own manager to get the throwing type in; the array takes ownership of
    // the type. Dialogs still go to the fixture's context.
    LvAudioDeviceManager throwing ([] (juce::OwnedArray<juce::AudioIODeviceType>& types)
                                   { types.add (new ThrowingDeviceType()); });
    // The arguments ask for no inputs and two outputs, without a saved state, and allow the
    // default device. An empty result means that it opened, so it did not start at 128 samples.
    ASSERT_TRUE (throwing.initialise (0, 2, nullptr, true).isEmpty());
    ASSERT_NE (throwing.getCurrentAudioDevice(), nullptr);

    myAudioDeviceSelectorComponent selector (throwing, 0, 0, 0, 256, false, false, true, false, false);
    selector.setSize (500, 450);
    auto* buffers = selector.getSettingsPanel()->getBufferSizeBox();
    ASSERT_NE (buffers, nullptr);
    // The device is reopened inside this call, so an exception that nobody caught would come out
    // here and fail the test instead of turning into a notice.
    buffers->setSelectedId (128, juce::sendNotificationSync);

    const auto notices = context.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Error when trying to open audio device!");
    EXPECT_EQ (notices[0].message, "Exception when applying audio device settings: the driver crashed");
}

TEST_F (DeviceSelectorTest, OneDeviceTypeGivesNoTypeBoxAndThePianosMidiInputIsChosenAndClearedByItsName)
{
    pianoBar.setMidiInputDevice ("Keystation", "hw:2");
    auto selector = makeSelector();
    EXPECT_EQ (selector->getDeviceTypeBox(), nullptr);
    ASSERT_NE (selector->getSettingsPanel(), nullptr);
    // Without a type box above it, the settings panel starts near the top of the selector.
    EXPECT_EQ (selector->getSettingsPanel()->getY(), 15);
    EXPECT_EQ (selector->getMidiOutputBox(), nullptr);

    auto* midi = selector->getMidiInputList();
    ASSERT_NE (midi, nullptr);
    EXPECT_EQ (midi->getSelectedDeviceName(), "Keystation");

    // Keystation comes back under another identifier, hw:3 instead of the stored hw:2, so the
    // checks below go by name.
    midi->setDevices ({ juce::MidiDeviceInfo ("Keystation", "hw:3"), juce::MidiDeviceInfo ("Pads", "hw:4") });
    midi->selectDevice (1);
    EXPECT_EQ (pianoBar.getMidiInputDeviceName(), "Pads");
    // A second click on the chosen device clears the choice, which the model holds as an empty
    // name.
    midi->selectDevice (1);
    EXPECT_EQ (pianoBar.getMidiInputDeviceName(), "") << "the chosen device clicked again";
    midi->selectDevice (0);
    EXPECT_EQ (pianoBar.getMidiInputDeviceName(), "Keystation");

    // Without the piano's model there is no selector.
    context.store.UnregisterDataModel (PianoBarDataModel::storeName);
    EXPECT_THROW (makeSelector(), DataModelNotFound);
}

TEST_F (DeviceSelectorTest, TheAudioSettingsDialogShowsTheInstalledSelector)
{
    AudioDeviceSelectorFactory::install (&myAudioDeviceSelectorComponent::createForApplication);
    auto selector = AudioDeviceSelectorFactory::create (manager(), 4);
    // The installed function outlives the test, so it is taken out again right after its use and
    // before the first ASSERT, which could leave the test early.
    AudioDeviceSelectorFactory::install (nullptr);
    auto* own = dynamic_cast<myAudioDeviceSelectorComponent*> (selector.get());
    ASSERT_NE (own, nullptr);
    own->setSize (400, 400);
    // Every pair is offered; the limit of four outputs bounds what is on.
    EXPECT_EQ (own->getSettingsPanel()->getOutputChannelList()->getRowTexts().size(), 4);

    juce::AudioDeviceManager plain;
    EXPECT_NE (dynamic_cast<juce::AudioDeviceSelectorComponent*> (AudioDeviceSelectorFactory::create (plain, 4).get()),
               nullptr)
        << "a manager other than the application's keeps the framework's selector";
}

TEST (AudioDeviceSelectorOnThisMachine, ListsTheAlsaAndJackDevices)
{
    lyrevale::test::TestAppContext context;
    PianoBarDataModel pianoBar;
    context.store.add (pianoBar);

    // The server is declared before the manager, so it is started before the manager looks for
    // devices and stopped after the manager is gone.
    lyrevale::test::DummyJackServer jack;
    LvAudioDeviceManager manager;
    myAudioDeviceSelectorComponent selector (manager, 0, 0, 0, 256, true, false, true, false, false);
    selector.setSize (500, 450);

    auto* types = selector.getDeviceTypeBox();
    ASSERT_NE (types, nullptr) << "ALSA and JACK";
    juce::StringArray typeNames;
    for (int i = 0; i < types->getNumItems(); ++i)
        typeNames.add (types->getItemText (i));
    EXPECT_TRUE (typeNames.contains ("ALSA"));
    EXPECT_TRUE (typeNames.contains ("JACK"));

    // Switches the type through its box and collects the output devices then on offer. The panel
    // is asked for after the switch, since its boxes depend on the type. Entries with an id of
    // zero or below are not counted as devices.
    const auto devicesOfType = [&] (const juce::String& typeName)
    {
        types->setText (typeName, juce::sendNotificationSync);
        juce::StringArray names;
        if (auto* box = selector.getSettingsPanel()->getOutputDeviceBox())
            for (int i = 0; i < box->getNumItems(); ++i)
                if (box->getItemId (i) > 0)
                    names.add (box->getItemText (i));
        return names;
    };

    const auto alsaDevices = devicesOfType ("ALSA");
    // A second, independent ALSA scan supplies the expected names, so the test holds on a machine
    // with any set of cards. JUCE requires the scan before the names are read.
    std::unique_ptr<juce::AudioIODeviceType> alsa (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
    alsa->scanForDevices();
    EXPECT_EQ (alsaDevices, alsa->getDeviceNames (false)) << "what ALSA offers here";
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "ALSA");

    // The skip comes after the ALSA checks, so those still count on a machine where the server
    // cannot run.
    if (!jack.isUsable())
        GTEST_SKIP() << "no JACK server (jackd from the jackd2 package) can run here";
    const auto jackDevices = devicesOfType ("JACK");
    EXPECT_FALSE (jackDevices.isEmpty()) << "the dummy driver's playback ports";
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "JACK");
}

TEST_F (DeviceSelectorTest, TheSelectorIsDrawnInTheThemesColours)
{
    AppLookAndFeel lookAndFeel;
    // The default look-and-feel is global to the process. The inner block ends the theme and the
    // components before the default is reset, and the reset comes before lookAndFeel itself is
    // destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        AppTheme theme (false);
        // The click's output is set before the selector is built, so the panel shows the metronome
        // list from the start and no toggle has to be clicked.
        manager().setMetronomeOutputChannels (channelsOf ({ 6 }), false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            auto selector = makeSelector();
            const auto background = ThemeColours::findCurrent (ThemeColours::surface1);
            // Paints a known colour behind the selector, so the corner pixel checked below does
            // not depend on what an empty snapshot contains.
            struct Backdrop : juce::Component
            {
                juce::Colour colour;
                void paint (juce::Graphics& g) override { g.fillAll (colour); }
            } backdrop;
            backdrop.colour = background;
            backdrop.setSize (500, selector->getHeight());
            backdrop.addAndMakeVisible (*selector);
            // Pending updates have to arrive before the snapshot, or the image could show an
            // earlier state of the controls.
            lyrevale::test::drainPostedMessages();

            auto* outputs = selector->getSettingsPanel()->getOutputChannelList();
            ASSERT_NE (outputs, nullptr);
            ASSERT_NE (selector->getSettingsPanel()->getMetronomeChannelList(), nullptr) << "the click has its output";

            const auto image = backdrop.createComponentSnapshot (backdrop.getLocalBounds());
            lyrevale::test::savePng (image, "Audio Device Selector - " + juce::String (themeName) + ".png");

            EXPECT_EQ (image.getPixelAt (3, 3), background);
            // The ticked first pair draws its text brighter than the unticked second.
            const auto listTop = outputs->getBounds().translated (0, selector->getSettingsPanel()->getY());
            const auto rowHeight = outputs->getRowHeight();
            // Returns the largest brightness difference from the list's background in a strip of
            // the row's text. The strip starts past a square of one row height at the left, and
            // two pixels are cut at top and bottom to keep neighbouring rows out. With a row
            // height of 20, row 1 would be scanned at x 25 to 79 and y 22 to 37 from the list's
            // corner.
            const auto rowText = [&] (int row)
            {
                float strongest = 0.0f;
                const auto listBackground = outputs->findColour (juce::ListBox::backgroundColourId);
                for (int x = listTop.getX() + rowHeight + 5; x < listTop.getX() + rowHeight + 60; ++x)
                    for (int y = listTop.getY() + row * rowHeight + 2; y < listTop.getY() + (row + 1) * rowHeight - 2; ++y)
                    {
                        const auto pixel = image.getPixelAt (x, y);
                        strongest = juce::jmax (strongest, std::abs (pixel.getPerceivedBrightness()
                                                                     - listBackground.getPerceivedBrightness()));
                    }
                return strongest;
            };
            // The fixed threshold makes sure that there is visible text at all; the comparison
            // alone would also pass on two nearly blank rows.
            EXPECT_GT (rowText (0), 0.2f) << themeName;
            EXPECT_GT (rowText (0), rowText (1)) << themeName;
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (DeviceSelectorTest, AMachineWithoutMidiInputsIsToldSoInTheList)
{
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            auto selector = makeSelector();
            auto* midi = selector->getMidiInputList();
            ASSERT_NE (midi, nullptr);
            // An empty list replaces whatever MIDI inputs this machine has, so the result does not
            // depend on it.
            midi->setDevices ({});
            ASSERT_GT (midi->getHeight(), 20);

            const auto image = midi->createComponentSnapshot (midi->getLocalBounds());
            lyrevale::test::savePng (image, "controls/MIDI Inputs Without Devices - " + juce::String (themeName) + ".png");

            // Grey letters in the upper half, on the list's own background.
            const auto background = midi->findColour (juce::ListBox::backgroundColourId);
            // Counts pixels that differ clearly from the background. The absolute difference works
            // for light text on dark and dark text on light, and the margin of two pixels keeps
            // the list's edge out of the count.
            int textPixels = 0;
            for (int y = 2; y < image.getHeight() / 2; ++y)
                for (int x = 2; x < image.getWidth() - 2; ++x)
                    if (std::abs (image.getPixelAt (x, y).getPerceivedBrightness() - background.getPerceivedBrightness())
                        > 0.15f)
                        ++textPixels;
            EXPECT_GT (textPixels, 30) << themeName;
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (DeviceSelectorTest, ADeviceWithoutTheSongsChosenOutputsShowsTheOutputsItPlaysOn)
{
    auto selector = makeSelector();
    manager().setMainOutputChannels (channelsOf ({ 4, 5 }), false);

    // Out 5 + 6 of the interface do not exist on the stereo speakers: the song plays on their pair.
    auto* panel = selector->getSettingsPanel();
    panel->getOutputDeviceBox()->setText ("Desk Speakers", juce::sendNotificationSync);
    lyrevale::test::drainPostedMessages();
    ASSERT_EQ (manager().getCurrentAudioDevice()->getName(), "Desk Speakers");
    // The indices are the channels the song really plays on, while getMainOutputChannels() keeps
    // the chosen ones. Here they differ: { 0, 1 } against { 4, 5 }.
    EXPECT_EQ (manager().getMainChannelIndices(), (std::vector<int> { 0, 1 }));

    auto* outputs = panel->getOutputChannelList();
    ASSERT_NE (outputs, nullptr);
    ASSERT_EQ (outputs->getRowTexts(), juce::StringArray ({ "Out 1 + 2" }));
    EXPECT_TRUE (outputs->isRowOn (0));
    // The click must not write { 0, 1 } over the stored choice, or the song could not return to
    // Out 5 + 6 on the interface.
    outputs->toggleChannel (0);
    EXPECT_EQ (manager().getMainOutputChannels(), channelsOf ({ 4, 5 })) << "the one pair it plays on stays";

    // Back on the interface, the song has its own outputs again.
    panel->getOutputDeviceBox()->setText ("Stage Interface", juce::sendNotificationSync);
    lyrevale::test::drainPostedMessages();
    outputs = panel->getOutputChannelList();
    EXPECT_FALSE (outputs->isRowOn (0));
    EXPECT_TRUE (outputs->isRowOn (2));
    // The index reads a single bit of the set: channel 4 is the first of the song's own pair.
    EXPECT_TRUE (manager().getCurrentAudioDevice()->getActiveOutputChannels()[4]);
}

TEST_F (DeviceSelectorTest, ASettingTheDeviceRefusesKeepsTheDeviceAsItWas)
{
    lyrevale::test::FakeDeviceShape monitors { "Monitors", 2 };
    // 2048 has to be in both lists: offered, so that the box has an item for it, and refused, so
    // that opening at that size fails.
    monitors.bufferSizes = { 256, 512, 2048 };
    monitors.refusedBufferSizes = { 2048 };
    hardware.plugIn (monitors);

    auto selector = makeSelector();
    auto* panel = selector->getSettingsPanel();
    panel->getOutputDeviceBox()->setText ("Monitors", juce::sendNotificationSync);
    lyrevale::test::drainPostedMessages();
    ASSERT_EQ (manager().getCurrentAudioDevice()->getName(), "Monitors");
    // The interface ran at 128 samples, which Monitors does not offer. 512 is the size that has to
    // be restored after the refusal below.
    ASSERT_EQ (manager().getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 512);

    // A buffer size it offers but cannot run at: the error is shown, and the device plays on as before.
    panel->getBufferSizeBox()->setSelectedId (2048, juce::sendNotificationSync);
    lyrevale::test::drainPostedMessages();
    auto notices = context.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Error when trying to open audio device!");
    EXPECT_EQ (notices[0].message, "The buffer size is not supported");
    ASSERT_NE (manager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager().getCurrentAudioDevice()->getName(), "Monitors") << "not the system's default device";
    EXPECT_TRUE (manager().getCurrentAudioDevice()->isOpen());
    EXPECT_EQ (manager().getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 512);
    EXPECT_EQ (panel->getBufferSizeBox()->getSelectedId(), 512) << "the box shows the size in force";

    // A device that does not open: the one playing stays.
    panel->getOutputDeviceBox()->setText ("Broken Card", juce::sendNotificationSync);
    lyrevale::test::drainPostedMessages();
    // One notice is left from the refused buffer size, and Broken Card adds the second.
    EXPECT_EQ (context.dialogs.shownOfKind (Kind::notice).size(), 2u);
    ASSERT_NE (manager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager().getCurrentAudioDevice()->getName(), "Monitors");
    // The box had been set to Broken Card, so it has to be put back to the device that is actually
    // playing.
    EXPECT_EQ (panel->getOutputDeviceBox()->getText(), "Monitors");
}
