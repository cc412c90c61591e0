#include "app/AudioSettingsDialog.h"
#include "audio/AudioEngine.h"
#include "document/Identifiers.h"
#include "models/PianoBarDataModel.h"
#include "support/FakeAudioHardware.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

namespace
{
using Kind = lyrevale::test::ScriptedUserDialogs::Kind;

/** An engine over two fake output devices, its default one open, installed in a test context with
    the piano bar's model and a window to centre the dialog over.
*/
struct AudioSettingsDialogTest : ::testing::Test
{
    AudioSettingsDialogTest()
    {
        // No state is handed in, and the tests rely on "Desk Speakers" being the open device
        // afterwards.
        engine.initialiseAudioDevice (nullptr);
        context.audioEngine = &engine;
        context.mainWindow = &owner;
        context.store.add (pianoBar);
    }

    /** The "AudioDeviceState" entry of the settings file as it is on disk. */
    std::unique_ptr<juce::XmlElement> savedDeviceState() const
    {
        // A new PropertiesFile loads its values from disk, so a setting that exists only in the
        // context's memory is not found here. The result is null when the file has no such entry,
        // which the shutdown test relies on.
        juce::PropertiesFile::Options options;
        juce::PropertiesFile file (context.getSettingsFile(), options);
        return file.getXmlValue (IDs::AudioDeviceState.toString());
    }

    lyrevale::test::TestAppContext context;
    lyrevale::test::FakeAudioHardware hardware { { { "Desk Speakers", 2 }, { "Stage Interface", 8 } } };
    // The initialiser calls into hardware, and members are built in declaration order, so hardware
    // has to stay above the engine.
    AudioEngine engine { hardware.makeDeviceTypes() };
    PianoBarDataModel pianoBar;
    juce::Component owner;
};
} // namespace

TEST_F (AudioSettingsDialogTest, OnDismissalThePianoFallsSilentAndTheChosenDeviceIsSavedInTheSettingsFile)
{
    ASSERT_TRUE (AudioSettingsDialog::canShow (context));
    AudioSettingsDialog::show (context, "Audio device was lost - Please reconnect");

    // Exactly one entry is required before shown[0] is read, since indexing an empty list would be
    // undefined.
    const auto shown = context.dialogs.shownOfKind (Kind::audioSettings);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Audio device was lost - Please reconnect");
    EXPECT_EQ (shown[0].message, "Desk Speakers") << "the dialog shows the engine's device manager";
    EXPECT_EQ (context.dialogs.audioSettingsOwners, std::vector<juce::Component*> { &owner });

    // The user picks the other device in the dialog while a key of the piano is held.
    auto& manager = *engine.getDeviceManager();
    // The setup is a copy of the current one with only the output name changed. The true argument
    // marks the device as the user's explicit choice; without that, JUCE's createStateXml may
    // return null and there would be nothing to save or compare. An empty string returned means
    // success.
    auto setup = manager.getAudioDeviceSetup();
    setup.outputDeviceName = "Stage Interface";
    ASSERT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());
    pianoBar.keyboardState.noteOn (1, 60, 1.0f);

    ASSERT_TRUE (context.dialogs.dismissAudioSettings());
    // No noteOff was sent by the test, so the release can only come from the dismissal.
    EXPECT_FALSE (pianoBar.keyboardState.isNoteOn (1, 60));
    const auto saved = savedDeviceState();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("audioOutputDeviceName"), "Stage Interface");
    // The whole XML text is compared, so an entry with the right device name but other content
    // missing would still fail.
    EXPECT_EQ (saved->toString(), manager.createStateXml()->toString()) << "the device manager's own state";
}

TEST_F (AudioSettingsDialogTest, NothingOpensWithoutADeviceManagerAndNothingIsStoredOnceTheApplicationShutsDown)
{
    // Without an engine there is no device manager, and show has to return without opening
    // anything, even when the caller skipped canShow.
    context.audioEngine = nullptr;
    EXPECT_FALSE (AudioSettingsDialog::canShow (context));
    AudioSettingsDialog::show (context, "Audio Settings");
    EXPECT_TRUE (context.dialogs.shownOfKind (Kind::audioSettings).empty());

    context.audioEngine = &engine;
    AudioSettingsDialog::show (context, "Audio Settings");
    pianoBar.keyboardState.noteOn (1, 64, 1.0f);
    // The flag is raised while the dialog is already open, so it is the dismissal that has to look
    // at it, not the call to show.
    context.shuttingDown = true;
    ASSERT_TRUE (context.dialogs.dismissAudioSettings());
    EXPECT_TRUE (pianoBar.keyboardState.isNoteOn (1, 64)) << "the models are being taken down";
    EXPECT_EQ (savedDeviceState(), nullptr);
}

TEST_F (AudioSettingsDialogTest, TheFrameworkDialogShowsTheDeviceSelectorCentredOverTheWindowAndEscapeClosesIt)
{
    // The colour is given explicitly so that the dialog's background can be matched against a
    // known value further down.
    juce::DocumentWindow window ("Lyrevale Pro 5", juce::Colour (0xff203040), juce::DocumentWindow::allButtons);
    window.setBounds (100, 80, 900, 700);
    window.setVisible (true);

    bool dismissed = false;
    // The SafePointer turns null when the component is deleted. That lets the end of the test
    // detect the deletion without touching a dead object.
    juce::Component::SafePointer<juce::Component> dialog (UserDialogs::getStandard().showAudioDeviceSettings (
        "Audio Settings", *engine.getDeviceManager(), &window, [&dismissed] { dismissed = true; }));
    ASSERT_NE (dialog, nullptr);
    lyrevale::test::pumpMessages (300);

    auto* dialogWindow = dynamic_cast<juce::DialogWindow*> (dialog.getComponent());
    ASSERT_NE (dialogWindow, nullptr);
    EXPECT_EQ (dialogWindow->getName(), "Audio Settings");
    EXPECT_TRUE (dialogWindow->isCurrentlyModal());
    EXPECT_FALSE (dialogWindow->isUsingNativeTitleBar());
    EXPECT_FALSE (dialogWindow->isResizable());
    EXPECT_EQ (dialogWindow->getBackgroundColour(), juce::Colour (0xff203040)) << "the main window's background";
    // Two pixels of slack cover the rounding of integer centres when a width or height is odd.
    EXPECT_LE (dialogWindow->getBounds().getCentre().getDistanceFrom (window.getBounds().getCentre()), 2);

    auto* view = dynamic_cast<juce::Viewport*> (dialogWindow->getContentComponent());
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->getWidth(), 500);
    EXPECT_EQ (view->getHeight(), 450);
    auto* selector = dynamic_cast<juce::AudioDeviceSelectorComponent*> (view->getViewedComponent());
    ASSERT_NE (selector, nullptr);
    // The visible width leaves out the vertical scroll bar, so a selector of this width needs no
    // horizontal scrolling.
    EXPECT_EQ (selector->getWidth(), view->getMaximumVisibleWidth()) << "only the height scrolls";

    // The selector lists the devices of the manager it was given.
    bool listsTheDevices = false;
    // The lambda calls itself for nested children, which it can do through the std::function
    // variable it captures by reference.
    std::function<void (juce::Component&)> findDeviceList = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            {
                juce::StringArray items;
                for (int i = 0; i < box->getNumItems(); ++i)
                    items.add (box->getItemText (i));
                // Both conditions are needed: the selected text is the open device and the other
                // device is on offer. A box that lists something else, such as sample rates,
                // matches neither.
                if (box->getText() == "Desk Speakers" && items.contains ("Stage Interface"))
                    listsTheDevices = true;
            }
            findDeviceList (*child);
        }
    };
    findDeviceList (*selector);
    EXPECT_TRUE (listsTheDevices);

    EXPECT_GT (lyrevale::test::saveSnapshot (*dialogWindow, "AudioSettingsDialog.png").getSize(), 0);

    // Escape, as the dialog receives it from its desktop window.
    EXPECT_TRUE (static_cast<juce::Component*> (dialogWindow)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // Closing is not expected to finish inside keyPressed, so the message loop runs until the
    // callback has fired. The deletion is awaited separately because it may come later than the
    // callback.
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&dismissed] { return dismissed; }, 3000));
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&dialog] { return dialog == nullptr; }, 3000))
        << "the dialog deletes itself";
}
