/*
 * Checks how TrackHeader and SpectrogramHeader lay out, paint and react to clicks and theme
 * changes, and how WrappingLabel breaks text. The fixture supplies the application context and a
 * lane; the tests drive a header through mouse events or its buttons, then look at callbacks,
 * bounds or snapshot pixels. Menu results and triggered clicks travel through the message queue,
 * so it is pumped or drained before a result is read. The lane's enabled state decides whether a
 * click gets as far as the menu or the owner's callback.
 */
#include "TimelineRig.h"

#include "document/SongDocument.h"
#include "support/ScriptedAudioModel.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/workspace/PitchViewerHeader.h"
#include "ui/workspace/TrackHeader.h"
#include "ui/workspace/WrappingLabel.h"

#include <gtest/gtest.h>

namespace
{
using lyrevale::test::mouseEvent;

// The headers under test refer to `lane` by pointer and are local to a test body, so they are gone
// before it is destroyed; `rig` is declared first and therefore outlives both.
struct TrackHeaderTest : ::testing::Test
{
    lyrevale::test::TimelineRig rig;
    juce::Component lane;
};

TEST_F (TrackHeaderTest, TheLabelFillsTheHeaderBesideTheButtonsAndVanishesInANarrowHeader)
{
    struct Case
    {
        int width;
        juce::Rectangle<int> label;
    };

    // The label is inset by 10 pixels on both sides, so 200 leaves 180, and its width stops at 0
    // instead of turning negative. The menu button keeps its size and its distance from the right
    // edge: at width 4 its right edge is 2, which puts its left edge at -14, outside the header.
    for (const auto& c : { Case { 200, { 10, 0, 180, 40 } }, Case { 15, { 10, 0, 0, 40 } }, Case { 4, { 9, 0, 0, 40 } } })
    {
        SCOPED_TRACE (c.width);
        TrackHeader header ("Chords", &lane, true, true, "Chords");
        header.setBounds (0, 0, c.width, 40);
        EXPECT_EQ (header.getNameLabel().getBounds(), c.label);
        EXPECT_EQ (header.getNameLabel().getText(), "Chords");
        EXPECT_EQ (header.getMenuButton().getRight(), c.width - 2);
        EXPECT_EQ (header.getMenuButton().getY(), 1);
        EXPECT_EQ (header.getMenuButton().getBounds().getWidth(), 16);
        EXPECT_EQ (header.getMenuButton().getBounds().getHeight(), 12);
        ASSERT_NE (header.getSendingButton(), nullptr);
        EXPECT_EQ (header.getSendingButton()->getRight(), c.width - 2);
        EXPECT_EQ (header.getSendingButton()->getY(), header.getMenuButton().getBottom() - 4);
    }

    // With both flags false the menu button still exists but is hidden, while the sending button
    // is absent, so callers must check that pointer for null.
    TrackHeader plain ("Bars", &lane, false, false, {});
    EXPECT_EQ (plain.getSendingButton(), nullptr);
    EXPECT_FALSE (plain.getMenuButton().isVisible());
}

TEST_F (TrackHeaderTest, RightClicksOpenTheMenuOnlyOverAnEnabledLaneAndADismissedMenuReportsZero)
{
    TrackHeader header ("Notes", &lane, true, false, {});
    header.setBounds (0, 0, 120, 40);
    auto built = 0;
    std::vector<int> results;
    header.menuBuilder = [&] (juce::PopupMenu& menu)
    {
        ++built;
        menu.addItem (1, "Item");
    };
    header.menuResultHandler = [&] (int result) { results.push_back (result); };
    const auto rightClick = mouseEvent (header, { 50.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier,
                                        { 50.0f, 20.0f }, false);

    lane.setEnabled (false);
    header.mouseDown (rightClick);
    // triggerClick() only posts the click, so the queue has to be drained before a count of 0
    // proves that the disabled lane blocked it.
    header.getMenuButton().triggerClick();
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (built, 0);

    lane.setEnabled (true);
    header.mouseDown (mouseEvent (header, { 50.0f, 20.0f }, juce::ModifierKeys::leftButtonModifier, { 50.0f, 20.0f },
                                  false));
    EXPECT_EQ (built, 0);
    header.mouseDown (rightClick);
    EXPECT_EQ (built, 1);

    // A dismissal is reported later, with the 0 that PopupMenu uses for no choice, so a result
    // handler is called even when nothing was picked and must not take 0 for an item.
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return !results.empty(); }, 10000));
    EXPECT_EQ (results, std::vector<int> { 0 });
}

// Playlist playback moves on to the next song when one ends, also while a lane's menu is open: an
// item chosen for one song's lane is not applied to the next song's.
TEST_F (TrackHeaderTest, AnItemChosenAfterTheSongChangedCountsAsDismissed)
{
    lyrevale::test::ScriptedAudioModel audio;
    SongDocument first (audio, juce::File(), SongDocument::startNothing);
    SongDocument second (audio, juce::File(), SongDocument::startNothing);
    TrackHeader header ("Notes", &lane, true, false, {});
    header.setBounds (0, 0, 120, 40);
    header.menuBuilder = [] (juce::PopupMenu& menu) { menu.addItem (1, "Item"); };
    std::vector<int> results;
    header.menuResultHandler = [&] (int result) { results.push_back (result); };

    // Opens the menu with `first` shown and chooses its item from the keyboard with `shownAtChoice` shown.
    const auto chooseItem = [&] (SongDocument& shownAtChoice)
    {
        rig.context.shownSong = &first;
        header.mouseDown (mouseEvent (header, { 50.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier,
                                      { 50.0f, 20.0f }, false));
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
            [] { return juce::Desktop::getInstance().getNumComponents() > 0; }, 10000));
        auto* menuWindow = juce::Desktop::getInstance().getComponent (juce::Desktop::getInstance().getNumComponents() - 1);
        // The song is switched while the menu is open and before the keys arrive, so the choice
        // falls under a different song from the one the menu was opened for.
        rig.context.shownSong = &shownAtChoice;
        EXPECT_TRUE (menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
        EXPECT_TRUE (menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return !results.empty(); }, 10000));
    };

    // Both passes pick item 1. The pass with `first` is the control: it shows that the same keys
    // do deliver 1 when the song is unchanged.
    for (const auto& [shownAtChoice, expected] : { std::pair { &second, 0 }, std::pair { &first, 1 } })
    {
        SCOPED_TRACE (expected == 0 ? "another song shown" : "the same song shown");
        // A result left from the previous pass would end the wait in chooseItem() at once and be
        // compared in place of the new one.
        results.clear();
        chooseItem (*shownAtChoice);
        EXPECT_EQ (results, std::vector<int> { expected });
    }
    // Both songs are locals that die with this test body, while the fixture's rig lives on, so its
    // context must not keep a pointer to them.
    rig.context.shownSong = nullptr;
}

TEST_F (TrackHeaderTest, TheSendingToggleFlipsButAsksTheOwnerOnlyForAnEnabledLane)
{
    TrackHeader header ("Ext Control", &lane, true, true, {});
    auto asked = 0;
    header.onSendingToggled = [&] { ++asked; };
    auto& button = *header.getSendingButton();

    // With the lane disabled the click still flips the button from off to on; just the callback is
    // withheld. The second click therefore goes from on to off, and `asked` counts that one alone.
    lane.setEnabled (false);
    button.triggerClick();
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (asked, 0);

    lane.setEnabled (true);
    button.triggerClick();
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (asked, 1);
}

TEST_F (TrackHeaderTest, PaintsItsGradientAndTheSendingToggleInItsState)
{
    TrackHeader header ("Ext Control", &lane, true, true, {});
    header.setBounds (0, 0, 150, 40);
    auto image = header.createComponentSnapshot (header.getLocalBounds(), true, 1.0f);
    lyrevale::test::savePng (image, "TrackHeader-ExtControl.png");

    const auto surface = ThemeColours::find (header, ThemeColours::surface2);
    // At scale 1.0 a snapshot pixel matches a component coordinate, so rows 3 and 36 sample the
    // two ends of the 40 pixel gradient, which darkens downwards.
    EXPECT_GT (image.getPixelAt (100, 3).getBrightness(), image.getPixelAt (100, 36).getBrightness());
    EXPECT_NEAR (image.getPixelAt (100, 2).getBrightness(), surface.getBrightness(), 0.05f);

    const auto centre = header.getSendingButton()->getBounds().getCentre();
    const auto green = image.getPixelAt (centre.x, centre.y);
    EXPECT_GT (green.getGreen(), green.getRed() + 60) << green.toString();

    // The earlier image is a finished picture and does not follow the new state, so a second
    // snapshot is needed.
    header.getSendingButton()->setToggleState (true, juce::dontSendNotification);
    image = header.createComponentSnapshot (header.getLocalBounds(), true, 1.0f);
    const auto red = image.getPixelAt (centre.x, centre.y);
    EXPECT_GT (red.getRed(), red.getGreen() + 60) << red.toString();
}

//==============================================================================
TEST (WrappingLabel, BreaksBetweenCharactersWhereTheLineWouldNotFitAndAtEveryNewline)
{
    const juce::Font font (15.0f);
    // Rounds up because a width cut down to whole pixels could be smaller than the text it was
    // measured from, and the last character would wrap.
    const auto widthOf = [&] (const juce::String& text) { return (int) std::ceil (font.getStringWidthFloat (text)); };

    struct Case
    {
        juce::String text;
        int width;
        juce::String wrapped;
    };

    // Width alone decides where a break is added: "Lead vocals" is cut after the v, not at the
    // space. A newline in the text stays even at 1000 pixels. A character wider than the line
    // still gets a line to itself, with no empty line before the first, so "WW" at width 1 gives
    // two lines.
    const Case cases[] = {
        { "Vocals", widthOf ("Vocals"), "Vocals" },
        { "Vocals", widthOf ("Voca"), "Voca\nls" },
        { "Lead vocals", widthOf ("Lead v"), "Lead v\nocals" },
        { "Bass\nDI", 1000, "Bass\nDI" },
        { "W", 1, "W" },
        { "WW", 1, "W\nW" },
        { "", 50, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WrappingLabel::wrapText (c.text, font, c.width), c.wrapped) << c.text << " at " << c.width;
}

//==============================================================================
TEST_F (TrackHeaderTest, ThePitchViewerHeaderPutsTheKeyboardBesideAStripWithTheHelpButton)
{
    struct Case
    {
        int width;
        juce::Rectangle<int> keyboard, help;
    };

    // The strip takes 28 pixels, or the whole width if there is less, and the keyboard gets the
    // rest: 200 - 28 = 172, and 0 at width 20. The help button is centred in the strip: (28 - 16)
    // / 2 = 6, and (20 - 16) / 2 = 2.
    for (const auto& c : { Case { 200, { 28, 0, 172, 300 }, { 6, 22, 16, 16 } },
                           Case { 20, { 20, 0, 0, 300 }, { 2, 22, 16, 16 } } })
    {
        SCOPED_TRACE (c.width);
        SpectrogramHeader header (nullptr, true, false);
        header.setBounds (0, 0, c.width, 300);
        EXPECT_EQ (header.getKeyboard().getBounds(), c.keyboard);
        EXPECT_EQ (header.getHelpButton().getBounds(), c.help);
        EXPECT_TRUE (header.getNameLabel().getBounds().isEmpty());
        EXPECT_TRUE (header.getMenuButton().getBounds().isEmpty());
    }

    SpectrogramHeader header (nullptr, true, false);
    header.setBounds (0, 0, 120, 300);
    const auto image = header.createComponentSnapshot (header.getLocalBounds(), true, 1.0f);
    lyrevale::test::savePng (image, "SpectrogramHeader.png");

    // The keyboard: white keys, and black keys reaching 60 % of its width.
    const auto row = PianoVerticalPlaceholder::getNoteRow (66, 300.0f);
    // At width 120 the keyboard is 92 pixels wide, so a black key ends about 55 pixels in: 10 lies
    // on it and 80 past it. Note 67 is white at 10 too, which rules out a dark left edge.
    const auto y = (int) (0.5f * (row.getStart() + row.getEnd()));
    EXPECT_EQ (image.getPixelAt (28 + 10, y), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (28 + 80, y), juce::Colours::white);
    const auto whiteRow = PianoVerticalPlaceholder::getNoteRow (67, 300.0f);
    EXPECT_EQ (image.getPixelAt (28 + 10, (int) (0.5f * (whiteRow.getStart() + whiteRow.getEnd()))), juce::Colours::white);
}

// A theme chosen while the program runs reaches the pitch viewer header's help: its button and its
// pop-up's text take the new theme's colours, as the pop-up's background does.
TEST_F (TrackHeaderTest, ThePitchViewerHeadersHelpFollowsAThemeChosenLater)
{
    AppTheme theme (true);
    ASSERT_TRUE (theme.loadThemeFile ("Prism")) << theme.getLastError();
    juce::Component container;
    SpectrogramHeader header (nullptr, true, false);
    container.addAndMakeVisible (header);
    container.setBounds (0, 0, 120, 300);
    header.setBounds (container.getLocalBounds());

    // The header was built under Prism, so going to Lights and back makes both passes a real
    // change of theme for a header that already exists.
    for (const auto* name : { "Lights", "Prism" })
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (theme.loadThemeFile (name)) << theme.getLastError();
        container.sendLookAndFeelChange();

        const auto text = header.findColour (juce::Label::textColourId);
        const auto& help = header.getHelpText();
        ASSERT_GT (help.getNumAttributes(), 1);
        EXPECT_EQ (help.getAttribute (0).colour, text) << "the title";
        EXPECT_EQ (help.getAttribute (1).colour, ThemeColours::find (header, ThemeColours::controlPrimary).brighter (0.35f))
            << "a gesture's name";
        EXPECT_EQ (help.getAttribute (2).colour, text.withAlpha (0.92f)) << "its description";

        // The button's question mark and ring in the text colour, on the header's own shade.
        const auto image = container.createComponentSnapshot (container.getLocalBounds(), true, 1.0f);
        lyrevale::test::getOutputDir().getChildFile ("workspace").createDirectory();
        lyrevale::test::savePng (image, juce::String ("workspace/SpectrogramHeader - ") + name + ".png");
        const auto button = header.getHelpButton().getBounds();
        // Smoothed edges make a single pixel unreliable, so the loop keeps the smallest distance
        // found over the button's area.
        auto closest = 3.0f;
        for (int y = button.getY(); y < button.getBottom(); ++y)
            for (int x = button.getX(); x < button.getRight(); ++x)
                closest = juce::jmin (closest, lyrevale::test::colourDistance (image.getPixelAt (x, y), text));
        EXPECT_LT (closest, 0.3f) << "the button is drawn in the theme's text colour";
    }
}

TEST (SpectrogramHeaderHelp, ListsTheNoteEditorsGesturesInAPopupOfFixedWidth)
{
    const auto text = SpectrogramHeader::createHelpText (juce::Colours::white, juce::Colour (0xFF3366CC));
    // One title and six pairs of gesture name and description make 13, which puts the names on odd
    // indices. The assertion also guards the indexing below.
    ASSERT_EQ (text.getNumAttributes(), 13);
    EXPECT_TRUE (text.getText().startsWith ("Scroll and Zoom the Note Editor\nGrabby Hand Pan:  Ctrl + Shift"));
    EXPECT_TRUE (text.getText().endsWith ("Select MIDI row:      Shift + click a piano key.\n"));
    EXPECT_EQ (text.getJustification(), juce::Justification::topLeft);
    EXPECT_EQ (text.getWordWrap(), juce::AttributedString::byWord);

    const auto& title = text.getAttribute (0);
    EXPECT_TRUE (title.font.isBold() && title.font.isUnderlined());
    EXPECT_EQ (title.colour, juce::Colours::white);

    for (int i = 1; i < 13; ++i)
    {
        const auto& attribute = text.getAttribute (i);
        EXPECT_EQ (attribute.font.getHeight(), 17.0f);
        EXPECT_EQ (attribute.font.isBold(), i % 2 == 1) << i;
        EXPECT_EQ (attribute.colour, i % 2 == 1 ? juce::Colour (0xFF3366CC).brighter (0.35f)
                                                : juce::Colours::white.withAlpha (0.92f))
            << i;
    }

    const auto popup = SpectrogramHeader::createHelpPopup (text);
    EXPECT_EQ (popup->getWidth(), 385);
    // A title and six gestures need at least seven lines of 17 pixels, 119 in all.
    EXPECT_GT (popup->getHeight(), 7 * 17);

    const auto narrow = SpectrogramHeader::createHelpPopup (juce::AttributedString ("Hi"));
    EXPECT_EQ (narrow->getWidth(), 385);
}
} // namespace
