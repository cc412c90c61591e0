// Sizes and placements that the look-and-feel computes for the framework's controls.

#include "ui/controls/TempoSlider.h"
#include "ui/lookandfeel/AppLnF_DocWindowButton.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/MenuBarFit.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Tests build their controls after this constructor has run, so every control without a
// look-and-feel of its own finds this one as the default. The destructor body runs before the
// member is destroyed, so the default is cleared while the object still exists.
struct LookAndFeelFixture : ::testing::Test
{
    LookAndFeelFixture() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    ~LookAndFeelFixture() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    AppLookAndFeel lookAndFeel;
};

// A tab bar built in one step for the width test. The bar owns its tab buttons, so a button
// fetched from it is valid only as long as this object lives.
struct TabBar
{
    TabBar (const juce::String& name, int tabs, int current, int width)
    {
        bar.setName (name);
        // An insert index of -1 appends, so tab i ends up at index i. The third caption carries
        // spaces on both sides, while the expected width is worked out from the bare word.
        for (int i = 0; i < tabs; ++i)
            bar.addTab (i == 2 ? "  Chords  " : "Tab " + juce::String (i + 1), juce::Colours::black, -1);
        bar.setCurrentTabIndex (current, false);
        bar.setBounds (0, 0, width, 30);
    }

    juce::TabbedButtonBar bar { juce::TabbedButtonBar::TabsAtTop };
};

using ControlGeometry = LookAndFeelFixture;
} // namespace

TEST_F (ControlGeometry, TabWidthsFollowTheirBar)
{
    const auto chordsWidth = lookAndFeel.getCaptionFont().getStringWidth ("Chords");
    // Text plus 120, held between 48 and 130. A caption wider than 10 pixels already reaches the
    // upper limit: 40 pixels of text would ask for 160 and get 130.
    const auto textWidth = juce::jlimit (48, 130, chordsWidth + 120);

    struct Case
    {
        const char* what;
        const char* barName;
        int tabs, current, barWidth, tab, expected;
    };
    // The width goes by text in the first two rows alone: the bar has the bottom panel's name,
    // four tabs, and the third one current. Changing the current tab or the number of tabs brings
    // back the fixed 150. The other bar divides its width: 600 / 4 is 150, and 600 / 2 would be
    // 300 but stops at 200.
    const Case cases[] = {
        { "bottom panel, third of four current: by text", "BottomPanelContentTabs", 4, 2, 800, 2, textWidth },
        { "bottom panel, third of four current, other tab", "BottomPanelContentTabs", 4, 2, 800, 0,
          juce::jlimit (48, 130, lookAndFeel.getCaptionFont().getStringWidth ("Tab 1") + 120) },
        { "bottom panel, first current", "BottomPanelContentTabs", 4, 0, 800, 2, 150 },
        { "bottom panel with three tabs", "BottomPanelContentTabs", 3, 2, 800, 1, 150 },
        { "other bar shares its width", "Settings", 4, 0, 600, 1, 150 },
        { "other bar, few tabs: at most 200", "Settings", 2, 0, 600, 0, 200 },
    };

    for (const auto& c : cases)
    {
        TabBar tabs (c.barName, c.tabs, c.current, c.barWidth);
        EXPECT_EQ (lookAndFeel.getTabButtonBestWidth (*tabs.bar.getTabButton (c.tab), 30), c.expected) << c.what;
    }

    // The button knows its owner but was not added to it as a tab, so the bar has neither an index
    // nor a share of its width to give. The fixed 120 is expected instead.
    juce::TabbedButtonBar owner (juce::TabbedButtonBar::TabsAtTop);
    juce::TabBarButton loose ("Alone", owner);
    EXPECT_EQ (lookAndFeel.getTabButtonBestWidth (loose, 30), 120) << "a tab outside any bar";
}

TEST_F (ControlGeometry, TempoScaleHasATickEveryTenthAndLabelsEverySecond)
{
    // One unit of tempo over 200 pixels puts a tenth every 20 pixels. Both ends count, so ten
    // steps give eleven ticks.
    const auto ticks = AppLookAndFeel::getTempoTicks (0.5, 1.5, 10.0f, 210.0f);
    ASSERT_EQ (ticks.size(), 11u);

    juce::StringArray labelled, plain;
    for (size_t i = 0; i < ticks.size(); ++i)
    {
        // Tick i sits i steps from the track's start: i = 5 is tempo 1.0 at 10 + 100 = 110. The
        // tolerance absorbs float rounding.
        EXPECT_NEAR (ticks[i].x, 10.0f + 20.0f * (float) i, 1.0e-3f);
        (ticks[i].labelled ? labelled : plain).add (juce::String (ticks[i].value, 1));
    }
    // The labels go to the even tenths and not to every second tick from the start: the scale
    // begins at 0.5, which stays plain, and the first label is 0.6.
    EXPECT_EQ (labelled.joinIntoString (" "), "0.6 0.8 1.0 1.2 1.4");
    EXPECT_EQ (plain.joinIntoString (" "), "0.5 0.7 0.9 1.1 1.3 1.5");

    struct Case
    {
        double minimum, maximum;
        size_t count;
    };
    // From 0.3 to 0.9 there are six steps and so seven ticks. A range shorter than one step gives
    // none, even where its minimum, 1.0, is a full tenth, and a range of no length must also come
    // back empty.
    for (const auto& c : { Case { 0.25, 2.0, 18 }, Case { 0.3, 0.9, 7 }, Case { 1.0, 1.05, 0 }, Case { 1.0, 1.0, 0 } })
    {
        const auto scale = AppLookAndFeel::getTempoTicks (c.minimum, c.maximum, 0.0f, 300.0f);
        EXPECT_EQ (scale.size(), c.count) << c.minimum << " to " << c.maximum;
        // Calling back() on an empty vector is undefined, so the two ranges without ticks are left
        // out here.
        if (! scale.empty())
        {
            EXPECT_NEAR (scale.back().x, 300.0f, 1.0e-3f) << "the last tick sits at the end of the track";
        }
    }
}

// Drawing has a side effect that the slider's value box depends on: the look-and-feel records the
// pointer's bounds and the track's line. The draw method is called directly here, with the thumb
// at 150, so the recorded numbers don't depend on the slider's own layout.
TEST_F (ControlGeometry, TempoSliderRemembersWhereItsPointerWasDrawn)
{
    TempoSlider slider;
    slider.setRange (0.5, 1.5);
    slider.setValue (1.0);
    juce::Image image (juce::Image::ARGB, 300, 40, true);
    juce::Graphics g (image);
    lookAndFeel.drawTempoSlider (g, 0, 0, 300, 40, 150.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);

    // The 14 by 12 shield's tip touches the thumb point (150, 20) from above.
    EXPECT_EQ (lookAndFeel.getTempoThumbBounds(), juce::Rectangle<float> (143.0f, 8.0f, 14.0f, 12.0f));
    // The track runs through the middle of the 40-pixel height. In x the 14-pixel pointer is
    // centred on 150, from 143 to 157, and in y it ends on this line, from 8 to 20.
    EXPECT_EQ (lookAndFeel.getTempoTrackLine(), 20);
}

TEST_F (ControlGeometry, TempoSliderValueBoxStaysOverThePointerWhenLaidOutAgain)
{
    // As on the Tools tab: the slider is painted, then hidden and laid out again when another
    // bottom tab is shown and this one comes back.
    juce::Component parent;
    parent.setSize (400, 60);
    TempoSlider slider;
    parent.addAndMakeVisible (slider);
    slider.setBounds (0, 0, 300, 50);
    slider.setValue (0.5);

    // The snapshot paints the slider at once, with no window on screen, and so refreshes the
    // pointer bounds kept by the look-and-feel. The box has to be read after that paint. Without a
    // box the result is an empty rectangle, which the first assertion below rejects.
    const auto paintAndFindBox = [&]
    {
        (void) slider.createComponentSnapshot (slider.getLocalBounds());
        const auto* box = slider.getValueBox();
        return box != nullptr ? box->getBounds() : juce::Rectangle<int>();
    };
    // Read anew at each use, as every paint of the slider may record other bounds.
    const auto pointer = [&] { return lookAndFeel.getTempoThumbBounds(); };

    auto box = paintAndFindBox();
    ASSERT_FALSE (box.isEmpty());
    EXPECT_NEAR (box.getCentreX(), pointer().getCentreX(), 1.5f) << "over the pointer at 0.5";
    // Guards against a box that is centred correctly by chance because it spans the slider: one of
    // the full 300 pixels would end at 300.
    EXPECT_LT (box.getRight(), 200);

    // The steps work on one slider in turn, so each starts from the state that the step before
    // left behind. Changing their order changes what they test.
    for (const auto* step : { "hidden and shown", "resized", "same size again", "theme changed" })
    {
        SCOPED_TRACE (step);
        if (juce::String (step) == "hidden and shown")
        {
            slider.setVisible (false);
            slider.setVisible (true);
        }
        if (juce::String (step) == "theme changed")
        {
            // The slider replaces its value box and lays itself out before it hears of the new box.
            const juce::Component::SafePointer<juce::Component> before (slider.getValueBox());
            slider.sendLookAndFeelChange();
            // The safe pointer turns null when its component is deleted. Comparing addresses would
            // be less certain, as a new box may be given the memory of the old one.
            EXPECT_EQ (before.getComponent(), nullptr) << "the old box is gone";
            ASSERT_NE (slider.getValueBox(), nullptr);
            (void) slider.createComponentSnapshot (slider.getLocalBounds());
        }
        // The width goes to 301 in the second step and back to 300 in the third, so setBounds sees
        // a new size in both. In the other two the size is unchanged.
        slider.setBounds (0, 0, juce::String (step) == "resized" ? 301 : 300, 50);
        // JUCE doesn't call resized() when setBounds leaves the size as it was, so the layout is
        // run by hand to cover those steps too.
        slider.resized();
        // No paint has followed the layout yet, so the pointer compared here is the one from the
        // last paint. The change of one pixel in width moves it by no more than a pixel, which the
        // tolerance of 1.5 covers.
        EXPECT_NEAR (slider.getValueBox()->getBounds().getCentreX(), pointer().getCentreX(), 1.5f)
            << "before the next paint";
        box = paintAndFindBox();
        EXPECT_NEAR (box.getCentreX(), pointer().getCentreX(), 1.5f) << "after it";
    }
}

TEST_F (ControlGeometry, TempoSliderShowsItsValueBoxWhileHoveredOrTyped)
{
    juce::Component parent;
    parent.setSize (400, 60);
    TempoSlider slider;
    parent.addAndMakeVisible (slider);
    slider.setBounds (0, 0, 300, 50);

    // The box is looked up on each call, because a change of look-and-feel replaces it and a
    // stored pointer would dangle.
    const auto box = [&] { return dynamic_cast<juce::Label*> (slider.getValueBox()); };
    const auto shown = [&] { return box() != nullptr && box()->isVisible(); };
    const auto now = juce::Time::getCurrentTime();
    // A made-up event at the middle of the 300 by 50 slider, with no clicks and no drag. Handing
    // it to the slider's handlers directly keeps the test independent of where the real mouse is.
    const juce::MouseEvent over (juce::Desktop::getInstance().getMainMouseSource(), { 150.0f, 25.0f }, {},
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider,
                                 now, { 150.0f, 25.0f }, now, 0, false);
    ASSERT_NE (box(), nullptr);

    EXPECT_FALSE (shown()) << "at the start";
    // The replacement box must start hidden as well, as the mouse isn't over the slider.
    slider.sendLookAndFeelChange();
    EXPECT_FALSE (shown()) << "the box made for a new theme";

    slider.mouseEnter (over);
    EXPECT_TRUE (shown()) << "while the mouse is over the slider";
    slider.mouseExit (over);
    EXPECT_FALSE (shown()) << "after the mouse left";

    slider.mouseEnter (over);
    // Two conditions hold the box open, the mouse and the editor. With the editor open, the exit
    // that hid the box above must leave it visible, or the user would lose the text being typed.
    box()->showEditor();
    ASSERT_TRUE (box()->isBeingEdited());
    slider.mouseExit (over);
    EXPECT_TRUE (shown()) << "while a value is typed, with the mouse gone";
    // True discards the typed text. The mouse left earlier and no second exit will come, so the
    // end of the editing itself has to hide the box.
    box()->hideEditor (true);
    EXPECT_FALSE (shown()) << "once the typing ended";
}

TEST_F (ControlGeometry, LongAlertMessagesWidenTheWindow)
{
    const auto line = [] (int length) { return juce::String::repeatedString ("x", length); };
    struct Case
    {
        juce::String message;
        int extra;
    };
    // Each character beyond 55 adds 4 pixels, up to 320: 56 gives 4, 100 gives 45 * 4 = 180, and
    // 200 would give 580 but is held at 320. With line breaks the longest line counts and not the
    // total, so lines of 20, 100 and 40 give 180 again.
    const Case cases[] = {
        { {}, 0 },
        { line (30), 0 },
        { line (55), 0 },
        { line (56), 4 },
        { line (100), 180 },
        { line (200), 320 },
        { line (20) + "\n" + line (100) + "\n" + line (40), 180 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AppLookAndFeel::getAlertExtraWidth (c.message), c.extra) << c.message.length();

    // The window itself: the framework's alert with the same content, widened by the extra width and
    // (with an icon) by what the message moved to make room for the icon.
    const auto words = [] (int count)
    {
        juce::StringArray w;
        for (int i = 0; i < count; ++i)
            w.add ("word");
        return w.joinIntoString (" ");
    };
    for (auto icon : { juce::MessageBoxIconType::NoIcon, juce::MessageBoxIconType::WarningIcon })
    {
        // These messages are 39, 99 and 199 characters long, so they stand for no extra width, 44
        // * 4 = 176, and the limit of 320.
        for (const auto& message : { words (8), words (20), words (40) })
        {
            // The qualified call bypasses the application's override and yields the framework's
            // own layout. The message is left out here and added as a text block, which gives the
            // reference a text editor to measure against.
            std::unique_ptr<juce::AlertWindow> reference (
                lookAndFeel.juce::LookAndFeel_V2::createAlertWindow ("Title", {}, "OK", {}, {}, icon, 1, nullptr));
            reference->addTextBlock (message);
            std::unique_ptr<juce::AlertWindow> alert (
                lookAndFeel.createAlertWindow ("Title", message, "OK", {}, {}, icon, 1, nullptr));

            juce::TextEditor* referenceText = nullptr;
            juce::Component* referenceButton = nullptr;
            for (auto* child : reference->getChildren())
            {
                if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
                    referenceText = editor;
                if (auto* button = dynamic_cast<juce::TextButton*> (child))
                    referenceButton = button;
            }
            ASSERT_NE (referenceText, nullptr);
            ASSERT_NE (referenceButton, nullptr);
            const int extra = AppLookAndFeel::getAlertExtraWidth (message);
            // With an icon the message starts at 120 or further right. A reference text at 80
            // would move by 40, and one already at 120 or beyond by nothing, hence the lower bound
            // of zero.
            const int shift = icon == juce::MessageBoxIconType::NoIcon ? 0 : juce::jmax (0, 120 - referenceText->getX());
            EXPECT_EQ (alert->getWidth(), reference->getWidth() + extra + shift) << message.length();
            // An odd increase can't be halved in whole pixels, so the centre may be off by one.
            EXPECT_NEAR (alert->getBounds().getCentreX(), reference->getBounds().getCentreX(), 1)
                << "widened around its centre";
            EXPECT_TRUE (alert->isAlwaysOnTop());

            for (auto* child : alert->getChildren())
            {
                if (auto* button = dynamic_cast<juce::TextButton*> (child))
                {
                    // This property is what getButtonStyle reads to give a button the dialog
                    // style, whatever its caption.
                    EXPECT_TRUE ((bool) button->getProperties()["HasFocus"]);
                    // Half of the widening keeps the button in place relative to the centre, and
                    // 20 more pixels move it to the right. With 176 extra and no shift it lands 88
                    // + 20 = 108 further right than in the reference.
                    EXPECT_EQ (button->getX(), referenceButton->getX() + 20 + (extra + shift) / 2);
                }
                else if (auto* text = dynamic_cast<juce::TextEditor*> (child))
                {
                    // The text grows by the extra width alone. The shift is used up by moving it,
                    // and adding it here too would push the right edge out of the window.
                    EXPECT_EQ (text->getWidth(), referenceText->getWidth() + extra);
                    EXPECT_EQ (text->getX(), icon == juce::MessageBoxIconType::NoIcon ? referenceText->getX() : 120);
                    EXPECT_LE (text->getRight(), alert->getWidth()) << "the message stays inside the window";
                }
            }
        }
    }
}

TEST_F (ControlGeometry, TitleBarButtonsSitAtTheEndOfTheBar)
{
    // On the right the row is built inwards from the end: 400 - 28 - 1 = 371 for close, then 343
    // and 315. On the left close comes first, then minimise, then maximise, so the last two are
    // not a mirror image. A resizable window moves the right-hand row 2 pixels in and both rows 1
    // down. A bar starting at y 4 leaves 24 - 4 = 20 pixels of height, and the buttons become 24
    // wide.
    struct Case
    {
        const char* what;
        bool resizable, onLeft;
        int titleBarY;
        juce::Rectangle<int> close, maximise, minimise;
    };
    // A 24-pixel bar at x 0, 400 wide: buttons 28 wide.
    const Case cases[] = {
        { "fixed size, right", false, false, 0, { 371, 0, 28, 24 }, { 343, 0, 28, 24 }, { 315, 0, 28, 24 } },
        { "resizable, right", true, false, 0, { 369, 1, 28, 24 }, { 341, 1, 28, 24 }, { 313, 1, 28, 24 } },
        { "fixed size, left", false, true, 0, { 1, 0, 28, 24 }, { 57, 0, 28, 24 }, { 29, 0, 28, 24 } },
        { "resizable, left", true, true, 0, { 1, 1, 28, 24 }, { 57, 1, 28, 24 }, { 29, 1, 28, 24 } },
        { "bar below the top: buttons as high as what is left", false, false, 4, { 375, 4, 24, 20 },
          { 351, 4, 24, 20 }, { 327, 4, 24, 20 } },
    };

    for (const auto& c : cases)
    {
        // No buttons are requested and the window isn't put on the desktop, so nothing but the
        // buttons made below takes part in the layout.
        juce::DocumentWindow window ("Window", juce::Colours::black, 0, false);
        window.setResizable (c.resizable, false);
        std::unique_ptr<juce::Button> close (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::closeButton));
        std::unique_ptr<juce::Button> maximise (
            lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::maximiseButton));
        std::unique_ptr<juce::Button> minimise (
            lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::minimiseButton));

        // The method gets plain pointers and the unique pointers keep the ownership. The create
        // method hands each button to its caller, who has to delete it.
        lookAndFeel.positionDocumentWindowButtons (window, 0, c.titleBarY, 400, 24, minimise.get(), maximise.get(),
                                                   close.get(), c.onLeft);
        EXPECT_EQ (close->getBounds(), c.close) << c.what;
        EXPECT_EQ (maximise->getBounds(), c.maximise) << c.what;
        EXPECT_EQ (minimise->getBounds(), c.minimise) << c.what;
    }

    // An absent button takes no place: the minimise button moves up next to the close button.
    juce::DocumentWindow window ("Window", juce::Colours::black, 0, false);
    std::unique_ptr<juce::Button> close (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    std::unique_ptr<juce::Button> minimise (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::minimiseButton));
    lookAndFeel.positionDocumentWindowButtons (window, 0, 0, 400, 24, minimise.get(), nullptr, close.get(), false);
    EXPECT_EQ (minimise->getRight(), close->getX());

    // The types are single bits, 1, 2 and 4, so 8 names no button and must give null instead of a
    // button without a meaning.
    EXPECT_EQ (lookAndFeel.createDocumentWindowButton (8), nullptr);
    for (auto [type, name] : { std::pair { 4, "close" }, std::pair { 1, "minimise" }, std::pair { 2, "maximise" } })
    {
        std::unique_ptr<juce::Button> button (lookAndFeel.createDocumentWindowButton (type));
        ASSERT_NE (dynamic_cast<AppLnF_DocWindowButton*> (button.get()), nullptr);
        EXPECT_EQ (button->getName(), name);
    }
}

TEST_F (ControlGeometry, TooltipsOpenAwayFromTheNearestCorner)
{
    const juce::Rectangle<int> screen (0, 0, 1600, 1000);
    // The size depends on the font, so it is measured once and the expected positions are
    // expressed through it. The area is large enough not to cut the tooltip.
    const auto size = lookAndFeel.getTooltipBounds ("Loop the selection", { 100, 100 }, screen);
    const int w = size.getWidth(), h = size.getHeight();

    struct Case
    {
        const char* what;
        juce::Point<int> mouse;
        juce::Point<int> expected;
    };
    // The half of the screen that holds the mouse decides each axis by itself. Going right or down
    // adds 24 or 6 pixels, and going left or up leaves 12 or 6 between tooltip and mouse.
    const Case cases[] = {
        { "top left: right of and below the mouse", { 100, 100 }, { 124, 106 } },
        { "bottom right: left of and above", { 1500, 900 }, { 1500 - w - 12, 900 - h - 6 } },
        { "top right: left of and below", { 1500, 100 }, { 1500 - w - 12, 106 } },
        { "bottom left: right of and above", { 100, 900 }, { 124, 900 - h - 6 } },
    };
    for (const auto& c : cases)
    {
        const auto bounds = lookAndFeel.getTooltipBounds ("Loop the selection", c.mouse, screen);
        EXPECT_EQ (bounds.getPosition(), c.expected) << c.what;
        EXPECT_TRUE (screen.contains (bounds)) << c.what;
    }

    // Near the edge of a smaller area it is moved back inside.
    const juce::Rectangle<int> panel (0, 0, 300, 200);
    // The panel has to be wider than the tooltip, or it would be cut and not moved. The mouse at
    // 140 is in the left half, so the tooltip would start at 164, and it is pushed back until its
    // right edge is at 300.
    ASSERT_LT (w, 280);
    EXPECT_EQ (lookAndFeel.getTooltipBounds ("Loop the selection", { 140, 20 }, panel),
               juce::Rectangle<int> (300 - w, 26, w, h));

    const juce::Rectangle<int> small (0, 0, 60, 20);
    EXPECT_EQ (lookAndFeel.getTooltipBounds ("Loop the selection", { 5, 5 }, small), small)
        << "a tooltip larger than its area is cut to it";

    // Line breaks are kept as written; a long text without any is balanced over lines at most 400 wide.
    const auto written = lookAndFeel.layoutTooltipText ("Play\nStop", juce::Colours::black);
    EXPECT_EQ (written.getNumLines(), 2);
    // Six sentences of 36 characters make 216 in one line, too long for 400 pixels and so forced
    // to wrap.
    const auto flowing = lookAndFeel.layoutTooltipText (
        juce::String::repeatedString ("Sets the loop to the selected bars. ", 6), juce::Colours::black);
    EXPECT_GT (flowing.getNumLines(), 1);
    EXPECT_LE (flowing.getWidth(), 400.0f);
    // The box adds 8 pixels to the height of the text, and the cast drops any fraction.
    EXPECT_EQ (lookAndFeel.getTooltipBounds ("Play\nStop", { 100, 100 }, screen).getHeight(),
               (int) (written.getHeight() + 8.0f));
}

TEST_F (ControlGeometry, FileIconsFollowTheExtension)
{
    enum class Icon
    {
        song,
        audio,
        video,
        none
    };
    struct Case
    {
        const char* name;
        bool directory;
        Icon icon;
    };
    // Case doesn't matter and the last extension decides, so "archive.mp4.zip" is no video. A
    // folder may carry the song icon, but a folder named like a video gets none.
    const Case cases[] = {
        { "Take Five.song", false, Icon::song },     { "Take Five.SONG", false, Icon::song },
        { "Take Five.lvsong", false, Icon::song },   { "Song folder.song", true, Icon::song },
        { "clip.mp4", false, Icon::video },          { "clip.MKV", false, Icon::video },
        { "clip.mpeg", false, Icon::video },         { "Concert.mp4", true, Icon::none },
        { "take.wav", false, Icon::audio },          { "take.AIFF", false, Icon::audio },
        { "take.m4a", false, Icon::audio },          { "notes.txt", false, Icon::none },
        { "no extension", false, Icon::none },       { "archive.mp4.zip", false, Icon::none },
    };

    // Nothing is created on disk: the names are only turned into paths, and whether one is a
    // folder is passed as an argument.
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory);
    for (const auto& c : cases)
    {
        const auto icon = lookAndFeel.getFileIcon (root.getChildFile (c.name), c.directory);
        const auto expected = c.icon == Icon::song    ? lookAndFeel.getSongIcon()
                              : c.icon == Icon::audio ? lookAndFeel.getAudioIcon()
                              : c.icon == Icon::video ? lookAndFeel.getVideoIcon()
                                                      : juce::Image();
        // Two juce::Image objects are equal when they share the same pixel data, so an icon drawn
        // anew for each file would fail here. Two null images are equal too, which covers the
        // files without an icon.
        EXPECT_EQ (icon, expected) << c.name;
    }
}

TEST_F (ControlGeometry, PropertyRowsAndFileBrowsersShareTheirSpace)
{
    struct Row
    {
        int width;
        juce::Rectangle<int> content;
    };
    // The label takes half of the row but at most 190 pixels: 300 gives 150, 500 would give 250
    // and gets 190. The content has the rest, one pixel lower than the row.
    for (const auto& r : { Row { 300, { 150, 0, 150, 24 } }, Row { 500, { 190, 0, 310, 24 } }, Row { 100, { 50, 0, 50, 24 } } })
    {
        juce::Value name;
        juce::TextPropertyComponent row (name, "Name", 100, false);
        row.setSize (r.width, 25);
        EXPECT_EQ (lookAndFeel.getPropertyComponentContentPosition (row), r.content) << r.width;
    }

    // The searchable browser: list below the path box, preview and file name box below the list.
    juce::Component browser, list, preview, pathBox, nameBox, goUp;
    browser.setSize (400, 300);
    struct Layout
    {
        const char* what;
        bool withPreview, withNameBox;
        juce::Rectangle<int> list, preview, nameBox;
    };
    // The list starts at 26 and is shortened by what lies below it: 30 for the name box, 100 for
    // the preview, 130 for both. With both, 26 + 140 = 166, the preview follows at 170 and the
    // name box at 274, each after a gap of 4.
    const Layout layouts[] = {
        { "list only", false, false, { 0, 26, 400, 270 }, {}, {} },
        { "with file name box", false, true, { 0, 26, 400, 240 }, {}, { 50, 270, 350, 22 } },
        { "with preview", true, false, { 0, 26, 400, 170 }, { 0, 200, 400, 100 }, {} },
        { "with both", true, true, { 0, 26, 400, 140 }, { 0, 170, 400, 100 }, { 50, 274, 350, 22 } },
    };
    for (const auto& l : layouts)
    {
        // The name box is always passed and counts by its visibility, while the preview counts by
        // its pointer.
        nameBox.setVisible (l.withNameBox);
        // The components are reused, so bounds left from the layout before would hide that a part
        // was not placed.
        preview.setBounds ({});
        nameBox.setBounds ({});
        lookAndFeel.layoutFileBrowserComponents (browser, &list, l.withPreview ? &preview : nullptr, &pathBox,
                                                 &nameBox, &goUp);
        EXPECT_EQ (pathBox.getBounds(), juce::Rectangle<int> (0, 0, 371, 22)) << l.what;
        EXPECT_EQ (goUp.getBounds(), juce::Rectangle<int> (373, 0, 25, 22)) << l.what;
        EXPECT_EQ (list.getBounds(), l.list) << l.what;
        EXPECT_EQ (preview.getBounds(), l.preview) << l.what;
        EXPECT_EQ (nameBox.getBounds(), l.nameBox) << l.what;
    }
}

TEST_F (ControlGeometry, ButtonNamesSelectTheirStyle)
{
    struct Case
    {
        const char* name;
        bool outlined, text, toggle, dialog, keepCase, plain;
    };
    // "Outlined" and "Text" must be the whole name, in that case, after an optional leading x that
    // makes a toggle. "-noUp" works anywhere in the name, and "Text-noUp-" is therefore no text
    // button. Plain means neither outlined nor text, so a toggle or dialog button can be plain.
    const Case cases[] = {
        { "", false, false, false, false, false, true },
        { "Outlined", true, false, false, false, false, false },
        { "xOutlined", true, false, true, false, false, false },
        { "Text", false, true, false, false, false, false },
        { "xText", false, true, true, false, false, false },
        { "x", false, false, true, false, false, true },
        { "OnDlg", false, false, false, true, false, true },
        { "outlined", false, false, false, false, false, true },
        { "save-noUp-button", false, false, false, false, true, true },
        { "Text-noUp-", false, false, false, false, true, true },
    };
    for (const auto& c : cases)
    {
        juce::TextButton button (c.name);
        const auto style = AppLookAndFeel::getButtonStyle (button);
        EXPECT_EQ (style.outlined, c.outlined) << c.name;
        EXPECT_EQ (style.text, c.text) << c.name;
        EXPECT_EQ (style.toggle, c.toggle) << c.name;
        EXPECT_EQ (style.dialog, c.dialog) << c.name;
        EXPECT_EQ (style.keepCase, c.keepCase) << c.name;
        EXPECT_EQ (style.isPlain(), c.plain) << c.name;
    }

    juce::TextButton alertButton ("Retry");
    // The property gives the dialog style to a button whose caption has to stay readable and so
    // can't carry the style's name.
    alertButton.getProperties().set ("HasFocus", true);
    EXPECT_TRUE (AppLookAndFeel::getButtonStyle (alertButton).dialog);
}

TEST (MenuBarFit, TitlesKeepTheirMarginWhileTheyFitThenCloseUpAndGatherTheRest)
{
    // Titles of 24, 26, 30 and 40 pixels: 120 in all; a full margin of 30, at least 12.
    const juce::Array<int> titles { 24, 26, 30, 40 };

    struct Case
    {
        const char* what;
        int barWidth, margin, shown;
    };
    // Each title brings one margin. At 240, (240 - 120) / 4 is the full 30, at 239 the 29.75 is
    // cut to 29, and at 168 it is the least, 12. At 167 the gathering item takes 36 + 12 = 48, and
    // 36 + 38 + 42 = 116 more make 164, so three titles fit and the fourth doesn't.
    const Case cases[] = {
        { "a bar not laid out yet: as on a wide window", 0, 30, 4 },
        { "wide: the full margin", 1000, 30, 4 },
        { "just wide enough for the full margin", 240, 30, 4 },
        { "a pixel less: the margins close up", 239, 29, 4 },
        { "the margins share what the titles leave", 200, 20, 4 },
        { "just wide enough for the least margin", 168, 12, 4 },
        { "a pixel less: the last title goes under the gathering item", 167, 12, 3 },
        { "room for one title and the gathering item", 100, 12, 1 },
        { "no room even for that: the first title stays", 10, 12, 1 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (MenuBarFit::marginFor (titles, 30, 12, c.barWidth), c.margin) << c.what;
        EXPECT_EQ (MenuBarFit::titlesInBar (titles, 36, 12, c.barWidth), c.shown) << c.what;

        // What the bar shows, the gathering item included, fits it at the least margin.
        if (c.barWidth >= 100 && c.shown < titles.size())
        {
            int used = 36 + 12;
            for (int i = 0; i < c.shown; ++i)
                used += titles[i] + 12;
            EXPECT_LE (used, c.barWidth) << c.what;
            // Together with the check above this pins the count from both sides: what is shown
            // fits, and one title more would not.
            EXPECT_GT (used + titles[c.shown] + 12, c.barWidth) << c.what << ": one more title would have fitted";
        }
    }

    // Without titles there is no count to divide by, and the full margin must come back.
    EXPECT_EQ (MenuBarFit::marginFor ({}, 30, 12, 500), 30) << "a bar without titles";
}
