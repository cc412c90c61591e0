#include "ui/pitchviewer/PianoBarHorizontal.h"

#include "document/Identifiers.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/pitchviewer/MidiKeyboardOptionsComponent.h"

#include <gtest/gtest.h>

namespace
{
/** The piano bar 1000 x 64 over a piano model of its own, drawn in a built-in theme. */
struct PianoBarTest : ::testing::Test
{
    PianoBarTest()
    {
        bar.setBounds (0, 0, 1000, 64);
        container.addAndMakeVisible (bar);
        container.setBounds (bar.getBounds());
    }

    juce::Image snapshot (const juce::String& name)
    {
        auto image = container.createComponentSnapshot (container.getLocalBounds(), true, 1.0f);
        lyrevale::test::getOutputDir().getChildFile ("pitchviewer").createDirectory();
        lyrevale::test::savePng (image, "pitchviewer/Piano bar - " + name + ".png");
        return image;
    }

    /** The centre of a key's area, in the bar's coordinates, a little above the key's foot. */
    juce::Point<int> keyPoint (int note, float fromBottom)
    {
        auto& keyboard = bar.getKeyboard();
        const auto area = keyboard.getRectangleForKey (note);
        return { keyboard.getX() + juce::roundToInt (area.getCentreX()),
                 keyboard.getY() + juce::roundToInt (area.getBottom() - fromBottom) };
    }

    lyrevale::test::TestAppContext context;
    PianoBarDataModel model;
    int midiSettingsShown = 0;
    PianoBarHorizontal bar { model, [this] { ++midiSettingsShown; } };
    juce::Component container;
};
} // namespace

TEST_F (PianoBarTest, EightyEightKeysCentredInTheFrameWithTheOptionsButtonBesideThem)
{
    auto& keyboard = bar.getKeyboard();
    EXPECT_EQ (keyboard.getRangeStart(), 21);
    EXPECT_EQ (keyboard.getRangeEnd(), 108);
    EXPECT_FALSE (keyboard.getWantsKeyboardFocus()) << "the keys never take the commands' keys";

    const auto width = juce::roundToInt (keyboard.getTotalKeyboardWidth());
    EXPECT_EQ (keyboard.getBounds(), juce::Rectangle<int> ((996 - width) / 2, 2, width, 60));
    EXPECT_EQ (bar.getOptionsButton().getBounds(), juce::Rectangle<int> (keyboard.getRight() + 2, 0, 20, 16));
}

TEST_F (PianoBarTest, LitKeysShowTheirColourAndAPressedKeyItsStrip)
{
    // The themes go to a look-and-feel of this test's own, so the tests after it find the usual one.
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    for (const auto* themeName : { "Prism", "Lights" })
    {
        AppTheme theme (true);
        ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
        container.sendLookAndFeelChange();

        const auto lit = juce::Colour (0xff20c040);
        model.keyColours.fill (juce::Colour());
        model.keyColours[60] = lit;  // C4, a white key
        model.keyColours[61] = lit;  // C#4, a black key
        model.keyboardState.noteOn (1, 64, 1.0f); // E4, pressed and not lit
        model.keyboardState.noteOn (1, 60, 1.0f); // C4, pressed and lit
        bar.getKeyboard().setNoteColours (model.keyColours.data());

        const auto image = snapshot (themeName);
        const auto frame = ThemeColours::find (bar, ThemeColours::surface1);
        const auto keyDown = bar.getKeyboard().findColour (juce::MidiKeyboardComponent::keyDownOverlayColourId);

        EXPECT_EQ (image.getPixelAt (0, 30), frame) << themeName << ": the frame";
        EXPECT_EQ (image.getPixelAt (5, 30), frame) << themeName << ": the margin beside the keys";

        const auto c4Body = keyPoint (60, 30.0f), c4Strip = keyPoint (60, 2.0f), black = keyPoint (61, 25.0f);
        EXPECT_EQ (image.getPixelAt (c4Body.x, c4Body.y), lit) << themeName << ": a lit, pressed key shows its colour";
        EXPECT_NE (image.getPixelAt (c4Strip.x, c4Strip.y), lit) << themeName << ": and its pressed strip";
        EXPECT_EQ (image.getPixelAt (black.x, black.y), lit) << themeName << ": a lit black key";

        // Pressed and not lit: the key-down colour over the whole key; an untouched key differs.
        const auto e4 = keyPoint (64, 30.0f), g4 = keyPoint (67, 30.0f);
        EXPECT_NE (image.getPixelAt (e4.x, e4.y), image.getPixelAt (g4.x, g4.y)) << themeName;
        EXPECT_FALSE (keyDown.isTransparent()) << themeName;

        model.keyboardState.allNotesOff (1);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    container.sendLookAndFeelChange();
}

TEST_F (PianoBarTest, TheKeysOwnColoursFollowTheModel)
{
    model.keyColours.fill (juce::Colour());
    EXPECT_FALSE (bar.getKeyboard().isHighlighted (60));

    model.keyColours[60] = juce::Colours::red;
    EXPECT_TRUE (bar.getKeyboard().isHighlighted (60)) << "the keyboard reads the model's colours";
    EXPECT_FALSE (bar.getKeyboard().isHighlighted (59));
    EXPECT_FALSE (bar.getKeyboard().isHighlighted (128)) << "no key past the MIDI range";

    bar.getKeyboard().setNoteColours (nullptr);
    EXPECT_FALSE (bar.getKeyboard().isHighlighted (60)) << "without colours no key is lit";
}

TEST_F (PianoBarTest, TheOptionsSetTheVolumeAndTheExternalKeyboardAndOpenTheMidiSettings)
{
    MidiKeyboardOptionsComponent options (model, [this] { ++midiSettingsShown; });
    int width = 0, height = 0;
    options.getIdealSize (width, height);
    EXPECT_EQ (width, 240);
    EXPECT_EQ (height, 118);

    options.getVolumeSlider().setValue (0.4);
    EXPECT_NEAR ((double) model.keyboard.getProperty (IDs::PB_Volume), 0.4, 1.0e-9);

    const auto wasOn = model.useExtController.get();
    options.getExternalKeyboardToggle().setToggleState (!wasOn, juce::sendNotificationSync);
    EXPECT_EQ ((bool) model.settings.getProperty (IDs::PB_UseExtController), !wasOn);

    for (auto* child : options.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->triggerClick();
    lyrevale::test::pumpMessagesUntil ([this] { return midiSettingsShown == 1; }, 10000);
    EXPECT_EQ (midiSettingsShown, 1);
}
