// Pictures of every control family as the application's look-and-feel draws them, with pixel
// probes; the pictures are left in test-output/controls for review.

#include "ControlGallery.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppTheme.h"

#include <gtest/gtest.h>

namespace
{
using T = ThemeColours;
using lyrevale::test::ControlGallery;

/** True when the two colours differ by at most `tolerance` in every channel (anti-aliased edges,
    gradients). */
::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    // Alpha takes no part in the comparison, although the failure text prints it. With the default
    // tolerance a channel of 100 accepts 97 to 103. Translucent theme colours therefore have to be
    // blended over their background before they are passed as the expected value.
    const auto diff = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };
    if (diff (actual.getRed(), expected.getRed()) <= tolerance && diff (actual.getGreen(), expected.getGreen()) <= tolerance
        && diff (actual.getBlue(), expected.getBlue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not near "
                                         << expected.toDisplayString (true);
}

/** The most common colour within an area of a picture. */
juce::Colour dominant (const juce::Image& image, juce::Rectangle<int> area)
{
    // Counts each distinct ARGB value. The map is sorted by that value and max_element returns the
    // first maximum, so a tie goes to the numerically smallest colour. The area must not be empty,
    // because the end iterator would then be dereferenced.
    std::map<juce::uint32, int> counts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];
    return juce::Colour (std::max_element (counts.begin(), counts.end(),
                                           [] (auto& a, auto& b) { return a.second < b.second; })
                             ->first);
}

/** True when some pixel of the area is near the colour. */
bool contains (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 6)
{
    // An empty area gives false, so a negative expectation on one would pass without looking at a
    // pixel. Positions outside the image read as transparent black, which can match a dark colour
    // because near ignores alpha.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (image.getPixelAt (x, y), colour, tolerance))
                return true;
    return false;
}

/** The built-in theme, with a gallery of every control drawn in it. */
struct ControlDrawing : ::testing::Test
{
    // The default is set before the gallery is built, so controls that look up colours or fonts
    // while being constructed already find this look-and-feel.
    ControlDrawing()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        gallery = std::make_unique<ControlGallery> (lookAndFeel);
    }

    // Reverses the constructor: the controls are destroyed while the default look-and-feel is
    // still in place, then the default is cleared before the member itself goes.
    ~ControlDrawing() override
    {
        gallery.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Renders one section and writes it to disk before any probe runs, so the picture is there to
    // look at even when an expectation fails. The returned image uses the section's own
    // coordinates.
    juce::Image section (juce::Component& part, const juce::String& name)
    {
        auto image = gallery->renderSection (part);
        lyrevale::test::getOutputDir().getChildFile ("controls").createDirectory();
        lyrevale::test::savePng (image, "controls/" + name + ".png");
        return image;
    }

    juce::Colour colour (int id) const { return lookAndFeel.findColour (id); }
    juce::Colour at (const juce::Image& image, juce::Component& part, juce::Component& control, int x, int y) const
    {
        return ControlGallery::pixelOf (image, part, control, x, y);
    }
    // Converts a control's bounds into the section's coordinates, which are also the pixel
    // coordinates of the image from section. It works for controls nested deeper than one level.
    juce::Rectangle<int> areaOf (juce::Component& part, juce::Component& control) const
    {
        return part.getLocalArea (&control, control.getLocalBounds());
    }

    // Declared before the gallery, so it is constructed first and destroyed last; the gallery's
    // controls draw through it.
    AppLookAndFeel lookAndFeel;
    std::unique_ptr<ControlGallery> gallery;
};
} // namespace

TEST_F (ControlDrawing, ButtonsShowTheFaceTheirNameSelects)
{
    auto& g = *gallery;
    const auto image = section (g.buttons, "Buttons");
    const auto surface2 = colour (T::surface2), primary = colour (T::controlPrimary), background = colour (T::surface0);
    // The three flags are enabled, down and over, as the disabled button and the toolbar probes
    // below show. This is the face of an enabled button at rest.
    const auto tinted = AppLookAndFeel::tintedFace (surface2, primary, true, false, false);

    // A probe near the top left, clear of the caption and the rounded corner
    struct Case
    {
        // The text is printed when a row fails; the button is held by reference, so the table
        // describes the live controls of the gallery.
        const char* what;
        juce::TextButton& button;
        juce::Colour face;
    };
    // Colours that may be translucent are blended over the window background, because the probe
    // sees the blended result. The disabled grey takes the brightness of the disabled face, held
    // between 0.2 and 0.7: a face of 0.9 would give 0.7, one of 0.1 would give 0.2.
    const Case cases[] = {
        { "plain: tinted face", g.plainButton, tinted },
        { "outlined: no face until the mouse is over it", g.outlinedButton, background },
        { "text: no face until the mouse is over it", g.textButton, background },
        { "toggle on", g.toggleOn, colour (juce::TextButton::buttonOnColourId) },
        { "toggle off", g.toggleOff, background.overlaidWith (colour (juce::TextButton::buttonColourId)) },
        { "outlined toggle on", g.outlinedToggleOn, colour (juce::TextButton::buttonOnColourId) },
        { "outlined toggle off: tinted face", g.outlinedToggleOff, tinted },
        { "disabled: grey of the face's brightness", g.disabledButton,
          juce::Colour::greyLevel (juce::jlimit (
              0.2f, 0.7f, AppLookAndFeel::tintedFace (surface2, primary, false, false, false).getBrightness())) },
        { "connected, toggled on: the accent", g.middleOfGroup, primary },
        { "connected, off", g.leftOfGroup, tinted },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (near (at (image, g.buttons, c.button, 5, 3), c.face)) << c.what;

    // Captions: upper-case unless the name keeps the case; on colour for plain buttons, the off
    // colour for toggles that are off, "Surface 2" on the accent face.
    EXPECT_TRUE (contains (image, areaOf (g.buttons, g.plainButton), primary)) << "plain caption in the accent";
    // Two layers are blended in painting order: the button colour over the window, then the
    // caption colour over that face. The tolerance of 12 allows for the soft edges of the letters.
    const auto offFace = background.overlaidWith (colour (juce::TextButton::buttonColourId));
    EXPECT_TRUE (contains (image, areaOf (g.buttons, g.toggleOff), offFace.overlaidWith (colour (juce::TextButton::textColourOffId)), 12))
        << "a toggle that is off: caption in the off colour";
    EXPECT_TRUE (contains (image, areaOf (g.buttons, g.toggleOn), surface2, 10)) << "caption on the accent face";
    // The border is trimmed away so that just the caption's surroundings are searched. In a
    // negative check a wide tolerance is the stricter choice: anything within 30 of the accent
    // counts as a failure.
    EXPECT_FALSE (contains (image, areaOf (g.buttons, g.disabledButton).reduced (4), primary, 30))
        << "a disabled caption is grey";

    // Toolbar buttons: nothing when idle, a face under the mouse, pressed, and toggled with a darkened icon.
    const auto bar = colour (T::controlBarSurface), accent = colour (T::onControlBar);
    // The toolbar is addressed as one area because its buttons are reached by their spacing and
    // not as separate members.
    const auto toolbar = areaOf (g.buttons, *g.toolbarButtons);
    // Buttons follow each other every 52 pixels; index 2 is probed at 2 * 52 + 24 = 128 pixels
    // from the toolbar's left edge, 16 below its top.
    const auto probe = [&] (int index) { return image.getPixelAt (toolbar.getX() + index * 52 + 24, toolbar.getY() + 16); };
    EXPECT_TRUE (near (probe (0), bar)) << "idle";
    EXPECT_TRUE (near (probe (1), AppLookAndFeel::tintedFace (bar, accent, true, false, true))) << "over";
    EXPECT_TRUE (near (probe (2), AppLookAndFeel::tintedFace (bar, accent, true, true, false))) << "down";
    // The toggled face is the accent at 32 % over the bar, and not the tinted face used for the
    // mouse states.
    EXPECT_TRUE (near (probe (3), bar.overlaidWith (accent.withAlpha (0.32f)))) << "toggled, darkened icon";
}

TEST_F (ControlDrawing, CheckBoxesAndRadioButtonsMarkTheirState)
{
    auto& g = *gallery;
    const auto image = section (g.toggles, "Toggles");
    const auto primary = colour (T::controlPrimary);
    // An empty box or ring shows the face of an enabled plain button at rest, so the centre probes
    // compare with that.
    const auto face = AppLookAndFeel::tintedFace (colour (T::surface2), primary, true, false, false);

    // 26-pixel boxes centred in the left 26 pixels: inner square (4, 4, 18, 18), radio ring (6, 6, 14, 14).
    EXPECT_TRUE (near (at (image, g.toggles, g.checkOff, 13, 13), face)) << "empty check box";
    // The search stops at 26 pixels so that nothing in the caption can stand in for the tick.
    EXPECT_TRUE (contains (image, areaOf (g.toggles, g.checkOn).withWidth (26), primary)) << "tick";
    // (13, 13) is the centre of both shapes: 4 + 18 / 2 for the square and 6 + 14 / 2 for the
    // ring.
    EXPECT_TRUE (near (at (image, g.toggles, g.radioOn, 13, 13), primary)) << "radio dot";
    EXPECT_TRUE (near (at (image, g.toggles, g.radioOff, 13, 13), face)) << "empty radio";
    EXPECT_TRUE (contains (image, areaOf (g.toggles, g.bareCheck), primary)) << "a check box without text";
    EXPECT_FALSE (contains (image, areaOf (g.toggles, g.disabledCheck), primary, 20)) << "disabled: greyed tick";
    // Skipping 40 pixels clears the 26-pixel box and the gap after it. Thin letters seldom reach
    // the full text colour, hence the tolerance of 60.
    EXPECT_TRUE (contains (image, areaOf (g.toggles, g.checkOn).withTrimmedLeft (40),
                           colour (juce::Label::textColourId).withAlpha (1.0f), 60))
        << "caption";
}

TEST_F (ControlDrawing, LabelsFieldsAndComboBoxesDrawTheirParts)
{
    auto& g = *gallery;
    const auto image = section (g.fields, "Fields");
    const auto controlSurface = colour (T::controlSurface);

    EXPECT_TRUE (near (at (image, g.fields, g.tallEditor, 3, 10), controlSurface)) << "editor background";
    // The last pixel row holds the underline. The brightening is small but well outside the
    // default tolerance: a channel of 40 would become about 59.
    EXPECT_TRUE (near (at (image, g.fields, g.tallEditor, 90, g.tallEditor.getHeight() - 1), controlSurface.brighter (0.1f)))
        << "a tall editor's underline";
    // The expected value is the plain surface on the very row where a tall editor has its line, so
    // an underline or an outline would both fail here.
    EXPECT_TRUE (near (at (image, g.fields, g.shortEditor, 40, g.shortEditor.getHeight() - 1), controlSurface))
        << "a short editor without focus: no underline, no outline";
    EXPECT_TRUE (near (at (image, g.fields, g.readOnlyEditor, 50, g.readOnlyEditor.getHeight() - 1), controlSurface))
        << "read-only: no underline";

    // A combo box is tinted like a button but starts from its own background colour instead of
    // "Surface 2".
    const auto face = AppLookAndFeel::tintedFace (colour (juce::ComboBox::backgroundColourId), colour (T::controlPrimary),
                                                  true, false, false);
    EXPECT_TRUE (near (at (image, g.fields, g.combo, 4, 4), face)) << "combo box face";
    // Taking a strip off the right changes just the temporary rectangle, so the combo box's area
    // can be fetched afresh for other probes.
    const auto chevron = areaOf (g.fields, g.combo).removeFromRight (30);
    EXPECT_TRUE (contains (image, chevron, colour (juce::ComboBox::arrowColourId).withAlpha (0.9f).withAlpha (1.0f), 60))
        << "arrow";
    // Six rows are cut off at the top and bottom to leave the box's edges out. The dominant colour
    // is used because a few stray pixels would not change it, while an arrow filling the strip
    // would.
    const auto snapArrow = areaOf (g.fields, g.snapCombo).removeFromRight (14).reduced (0, 6);
    EXPECT_TRUE (near (dominant (image, snapArrow), face)) << "no arrow on a box without button";

    // Row 0 is the outline itself. The wide tolerance accepts a line that is partly mixed with its
    // surroundings.
    const auto tempoOutline = at (image, g.fields, g.tempoBox, 40, 0);
    EXPECT_TRUE (near (tempoOutline, colour (juce::Slider::thumbColourId), 40)) << "the tempo value box is outlined";
    EXPECT_TRUE (contains (image, areaOf (g.fields, g.caption), colour (juce::Label::textColourId).withAlpha (1.0f), 80));
}

TEST_F (ControlDrawing, TabsAndGroupsMarkTheFrontTabAndFrameTheirContent)
{
    auto& g = *gallery;
    const auto image = section (g.tabsAndGroups, "TabsAndGroups");
    const auto groupTitle = colour (T::groupTitle);
    const auto surface0 = colour (T::surface0);

    // Tab 1 is the current one in this gallery, and tab 0 stands for those behind it.
    auto* front = g.tabs.getTabButton (1);
    auto* back = g.tabs.getTabButton (0);
    const auto tabFace = AppLookAndFeel::tintedFace (colour (T::surface2), colour (T::controlPrimary), true, false, false);
    // The underline colour is blended over the tab's face, so the expectation holds for a
    // translucent title colour too.
    const auto underline = tabFace.overlaidWith (groupTitle);
    // Three lines cover the rows height - 3 to height - 1, so height - 2 is the middle one and not
    // an edge.
    EXPECT_TRUE (near (at (image, g.tabsAndGroups, *front, front->getWidth() / 2, front->getHeight() - 2), underline))
        << "the front tab is underlined, three lines deep when taller than 24";
    EXPECT_TRUE (near (at (image, g.tabsAndGroups, *back, back->getWidth() / 2, back->getHeight() - 2), tabFace))
        << "other tabs are not";
    // The low tab is probed on its last two rows: the last must be the line and the one above it
    // already the face, which pins the depth to one.
    auto* bottomFront = g.bottomTabs.getTabButton (2);
    EXPECT_TRUE (near (at (image, g.tabsAndGroups, *bottomFront, 10, bottomFront->getHeight() - 1), underline));
    EXPECT_TRUE (near (at (image, g.tabsAndGroups, *bottomFront, 10, bottomFront->getHeight() - 2), tabFace))
        << "a low tab: one line";
    EXPECT_EQ (g.bottomTabs.getTabButton (2)->getWidth(), g.bottomTabs.getTabButton (0)->getWidth())
        << "with the third of four current every bottom tab is sized by its text, all within 120 to 130";

    // A panel group: gradient from brighter at the top to darker at the bottom; a short group's
    // gradient reaches twice its height, so its bottom is lighter than a tall one's.
    const auto surface2 = colour (T::surface2);
    const auto top = at (image, g.tabsAndGroups, g.panelGroup, 130, 2);
    const auto bottom = at (image, g.tabsAndGroups, g.panelGroup, 130, g.panelGroup.getHeight() - 2);
    // Shows the direction of the gradient. The next check fixes its upper end; two rows below the
    // edge it has hardly begun to darken, so a tolerance of 4 is enough.
    EXPECT_GT (top.getBrightness(), bottom.getBrightness());
    EXPECT_TRUE (near (top, surface2.brighter (0.1f), 4));
    const auto shortBottom = at (image, g.tabsAndGroups, g.shortGroup, 130, g.shortGroup.getHeight() - 2);
    // The short group ends about halfway through its gradient while the tall one reaches the dark
    // end, so the short one must be brighter at the bottom.
    EXPECT_GT (shortBottom.getBrightness(), bottom.getBrightness());

    // A bordered group: frame in the label colour, the title set into its top edge.
    const auto frame = colour (juce::Label::textColourId);
    const auto border = areaOf (g.tabsAndGroups, g.borderGroup);
    // A strip 6 pixels wide along the left edge, starting 30 rows down so that the title in the
    // top edge cannot supply the match.
    EXPECT_TRUE (contains (image, border.withWidth (6).withTrimmedTop (30), frame, 60)) << "left edge";
    // A bordered group has no fill of its own: the window background shows through between the
    // frame lines.
    EXPECT_TRUE (near (at (image, g.tabsAndGroups, g.borderGroup, 135, 60), surface0)) << "inside stays clear";
}

TEST_F (ControlDrawing, PropertyRowsLeaveTheNameBesideTheEditor)
{
    auto& g = *gallery;
    const auto image = section (g.properties, "PropertyRows");
    // Makes sure that the panel has any content before pixels are read at fixed positions.
    auto* first = g.propertyPanel.getChildComponent (0);
    ASSERT_NE (first, nullptr);
    const auto background = colour (juce::PropertyComponent::backgroundColourId);

    // Every row: the name on the row colour at the left, the editor from 190 pixels on.
    const auto rowArea = image.getBounds().withHeight (25);
    // (3, 12) is halfway down the first 25-pixel row and left of the name, which is searched for
    // from x 10 to 180.
    EXPECT_TRUE (near (image.getPixelAt (3, 12), background)) << "row background";
    EXPECT_TRUE (contains (image, rowArea.withTrimmedLeft (10).withWidth (170), colour (juce::Label::textColourId).withAlpha (1.0f), 80))
        << "row name";
    // This is the second row: y from 25 to 50, and the first 30 pixels of the editor column at
    // 190.
    EXPECT_TRUE (contains (image, image.getBounds().withTrimmedTop (25).withHeight (25).withTrimmedLeft (190).withWidth (30),
                           colour (T::controlPrimary), 20))
        << "the boolean row's check box";
}

TEST_F (ControlDrawing, SlidersDrawTracksThumbsScaleAndKnobs)
{
    auto& g = *gallery;
    const auto image = section (g.sliders, "Sliders");
    const auto track = colour (juce::Slider::trackColourId), thumb = colour (juce::Slider::thumbColourId);
    const auto surface0 = colour (T::surface0);

    // The value lies between the two probes: x 40 is on the filled part of the track and x 180
    // beyond it. The bar below is checked at the same two places.
    EXPECT_TRUE (near (at (image, g.sliders, g.linear, 40, 12), track, 6)) << "value track";
    EXPECT_TRUE (near (at (image, g.sliders, g.linear, 180, 12), colour (juce::Slider::backgroundColourId), 6))
        << "track beyond the value";
    EXPECT_TRUE (contains (image, areaOf (g.sliders, g.linear), thumb)) << "thumb";
    EXPECT_TRUE (near (at (image, g.sliders, g.bar, 40, 10), track)) << "bar filled up to the value";
    EXPECT_TRUE (near (at (image, g.sliders, g.bar, 180, 10), surface0)) << "and no further";
    // A disabled slider keeps its track colour but at half its alpha, so the expectation is that
    // colour blended over the window background.
    EXPECT_TRUE (near (at (image, g.sliders, g.disabledLinear, 40, 12),
                       surface0.overlaidWith (track.withMultipliedAlpha (0.5f)), 6))
        << "disabled: half-transparent value track";

    // The tempo slider: pointer in the thumb colour above the thumb, labelled ticks below.
    const auto pointer = lookAndFeel.getTempoThumbBounds().toNearestInt();
    ASSERT_FALSE (pointer.isEmpty());
    // The recorded bounds are relative to the slider. The probe sits three pixels below the
    // pointer's upper edge, on its centre line.
    EXPECT_TRUE (near (at (image, g.sliders, g.tempo, pointer.getCentreX(), pointer.getY() + 3), thumb));
    // The search begins two pixels under the track line, which leaves the track and the pointer
    // out and keeps the ticks and their labels.
    EXPECT_TRUE (contains (image, areaOf (g.sliders, g.tempo).withTrimmedTop (lookAndFeel.getTempoTrackLine() + 2),
                           colour (T::onSurface).withAlpha (1.0f), 90))
        << "tick scale";
    EXPECT_EQ (g.tempo.getChildComponent (0)->getName(), "xxTempo");

    // Knobs: no value arc at 0, a full arc at 1 reaching the lower right.
    const auto fill = colour (juce::Slider::rotarySliderFillColourId);
    // Leaves just the corner that the arc reaches near the end of its travel: an arc at 0 puts no
    // fill colour there and an arc at 1 does.
    const auto lowerRight = [&] (juce::Slider& knob) { return areaOf (g.sliders, knob).withTrimmedLeft (36).withTrimmedTop (40); };
    EXPECT_FALSE (contains (image, lowerRight (g.knobLow), fill, 10));
    EXPECT_TRUE (contains (image, lowerRight (g.knobHigh), fill, 10));
    // The body has a fixed dark colour that does not come from the theme; the probe is in the
    // lower half of the knob.
    EXPECT_TRUE (near (at (image, g.sliders, g.knobMid, 30, 42), juce::Colour (0xff1a1a1a), 12)) << "dark knob body";
    EXPECT_FALSE (contains (image, areaOf (g.sliders, g.knobDisabled), fill, 10)) << "disabled: greyed arc";
}

TEST_F (ControlDrawing, BarsDrawThumbsResizersAndProgress)
{
    auto& g = *gallery;
    const auto image = section (g.bars, "Bars");
    const auto primary = colour (T::controlPrimary), surface0 = colour (T::surface0);

    // The thumb alone, half transparent without the mouse; no track.
    const auto thumbX = 30 * g.horizontalScroll.getWidth() / 100 + 10;
    EXPECT_TRUE (near (at (image, g.bars, g.horizontalScroll, thumbX, 4), surface0.overlaidWith (primary.withAlpha (0.5f))));
    // x 5 is before the thumb, where a track would show if one were drawn.
    EXPECT_TRUE (near (at (image, g.bars, g.horizontalScroll, 5, 4), surface0)) << "no track";

    // Two resizer bars stand side by side, 20 pixels apart, and are probed at the same height, the
    // first idle and the second as if the mouse were over it.
    const auto resizers = areaOf (g.bars, *g.resizers);
    EXPECT_TRUE (near (image.getPixelAt (resizers.getX() + 4, resizers.getY() + 40), colour (T::surface1))) << "idle bar";
    EXPECT_TRUE (near (image.getPixelAt (resizers.getX() + 24, resizers.getY() + 40),
                       colour (T::surface1).overlaidWith (primary.darker (0.4f).withAlpha (0.5f))))
        << "bar under the mouse";

    // The half-full bar is probed near both ends, 20 and 280, so the exact position where the
    // filling stops does not matter here.
    EXPECT_TRUE (near (at (image, g.bars, g.progressHalf, 20, 3), colour (juce::ProgressBar::foregroundColourId)));
    EXPECT_TRUE (near (at (image, g.bars, g.progressHalf, 280, 10), colour (juce::ProgressBar::backgroundColourId)));
    // At 290 the full bar is probed further right than the half-full one, to catch a gap at its
    // end.
    EXPECT_TRUE (near (at (image, g.bars, g.progressFull, 290, 10), colour (juce::ProgressBar::foregroundColourId)))
        << "a finished bar fills its whole width";
}

TEST_F (ControlDrawing, PopUpsAndAlertsKeepTheirFramesAndIcons)
{
    auto& g = *gallery;
    const auto image = section (g.popups, "PopUps");

    // The menu bar takes the top 24 rows and the menu hangs below it with its left edge at x 30.
    // So (30, 74) hits the outline, (34, 26) the surface, and (5, 2) the bar above.
    const auto menu = areaOf (g.popups, *g.menu);
    const auto menuSurface = colour (juce::PopupMenu::backgroundColourId);
    EXPECT_TRUE (near (image.getPixelAt (menu.getX() + 30, menu.getY() + 24 + 50), menuSurface.overlaidWith (colour (T::outline))))
        << "menu outline";
    EXPECT_TRUE (near (image.getPixelAt (menu.getX() + 34, menu.getY() + 24 + 2), menuSurface)) << "menu surface";
    EXPECT_TRUE (near (image.getPixelAt (menu.getX() + 5, menu.getY() + 2), colour (T::surface1).brighter (0.03f)))
        << "menu bar";

    const auto tip = areaOf (g.popups, *g.tooltip);
    EXPECT_TRUE (near (image.getPixelAt (tip.getX() + 3, tip.getY() + 3), colour (T::tooltipSurface).withAlpha (1.0f)));

    // The warning alert: its icon whole at (10, 10, 80, 80), a red frame, the message right of the icon.
    const auto& warning = g.warningAlert;
    // Column 0 at half height is the frame, away from the corners.
    EXPECT_TRUE (near (warning.getPixelAt (0, warning.getHeight() / 2), juce::Colour (0xffda5151), 10)) << "red frame";
    // The icon spans 10 to 90, so its centre line is x 50; this box covers 40 to 60 across the top
    // 12 rows. An icon pushed out of the window would leave it without red.
    EXPECT_TRUE (contains (warning, { 40, 10, 20, 12 }, juce::Colour (0xffda5151).brighter (0.3f), 40))
        << "the triangle's top is inside the window";
    // The box reaches from (10, 70) to (30, 90), where the icon's square ends.
    EXPECT_TRUE (contains (warning, { 10, 70, 20, 20 }, juce::Colour (0xffda5151), 60)) << "and its lower left corner";
    EXPECT_TRUE (contains (warning, { 44, 40, 12, 30 }, juce::Colours::white, 10)) << "the exclamation mark";

    const auto& plain = g.plainAlert;
    // The background is sampled from the alert itself, six pixels in, so the frame is judged
    // against what it is really drawn on.
    const auto alertBackground = plain.getPixelAt (6, plain.getHeight() / 2);
    EXPECT_TRUE (near (plain.getPixelAt (0, plain.getHeight() / 2), alertBackground.overlaidWith (colour (T::outline)), 12))
        << "an alert without icon: outline colour";
    // The place where the warning has its icon must hold no trace of the warning colour.
    EXPECT_FALSE (contains (plain, { 10, 10, 80, 80 }, juce::Colour (0xffda5151), 20));
}

TEST_F (ControlDrawing, TitleBarsFollowTheWindowKind)
{
    auto& g = *gallery;
    // Called just for the saved picture. The probes below read the separate window images that the
    // gallery keeps.
    section (g.windows, "Windows");
    const auto surface1 = colour (T::surface1), primary = colour (T::controlPrimary);

    EXPECT_TRUE (near (g.dialogWindow.getPixelAt (60, 6), primary.darker (0.1f))) << "a dialog's accent bar";
    EXPECT_TRUE (near (g.mainWindow.getPixelAt (60, 6), surface1)) << "the main window's dark bar";

    // Title: centred in a dialog, on the left in the main window.
    const auto textIn = [] (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour bar)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! near (picture.getPixelAt (x, y), bar, 20))
                    return true;
        return false;
    };
    EXPECT_FALSE (textIn (g.dialogWindow, { 4, 4, 60, 18 }, primary.darker (0.1f))) << "nothing at the far left";
    // The window is 420 pixels wide, so its middle is 210, inside the searched range from 150 to
    // 250.
    EXPECT_TRUE (textIn (g.dialogWindow, { 150, 4, 100, 18 }, primary.darker (0.1f))) << "title in the middle";
    EXPECT_TRUE (textIn (g.mainWindow, { 4, 4, 60, 18 }, surface1)) << "title on the left";

    // Title-bar buttons: a dark icon on the accent bar of a dialog, an accent icon in the main window.
    const auto extremes = [] (const juce::Image& picture, juce::Rectangle<int> area)
    {
        // The starting values are the wrong way round on purpose: the first pixel replaces both.
        // An empty area returns 1 and 0, which makes the comparisons below fail and not pass
        // unnoticed.
        float darkest = 1.0f, brightest = 0.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                darkest = juce::jmin (darkest, picture.getPixelAt (x, y).getPerceivedBrightness());
                brightest = juce::jmax (brightest, picture.getPixelAt (x, y).getPerceivedBrightness());
            }
        return std::pair { darkest, brightest };
    };
    auto* close = g.dialog->getCloseButton();
    ASSERT_NE (close, nullptr);
    // 420 pixels less the 4-pixel border and a 3-pixel gap puts the button's right edge at 413.
    EXPECT_EQ (close->getRight(), 420 - 4 - 3) << "at the end of the bar, inside the resizable border";
    // The dialog is judged by its darkest pixel and the main window by its brightest, since the
    // icons contrast with their bars in opposite directions. The margin of 0.25 excludes mere
    // shading of the bar.
    EXPECT_LT (extremes (g.dialogWindow, close->getBounds()).first, primary.darker (0.1f).getPerceivedBrightness() - 0.25f);
    EXPECT_GT (extremes (g.mainWindow, g.main->getCloseButton()->getBounds()).second,
               surface1.getPerceivedBrightness() + 0.25f);

    // The 1-pixel border just outside the content, the window background beyond it.
    const int borderY = g.dialogWindow.getHeight() - 4;
    // (The framework's resize frame shades that same line with 10 % black.)
    EXPECT_TRUE (near (g.dialogWindow.getPixelAt (210, borderY), primary.darker (0.4f).overlaidWith (juce::Colour (0x19000000))));
    // Two rows further out lies the area between the thin border and the window's edge, which
    // keeps the ordinary window background.
    EXPECT_TRUE (near (g.dialogWindow.getPixelAt (210, borderY + 2), colour (T::surface0)));

    // The maximise button shows a plus, and two squares with an open centre while maximised.
    const auto iconCentre = g.dialog->getMaximiseButton()->getBounds().getCentre();
    const auto barColour = primary.darker (0.1f);
    EXPECT_FALSE (near (g.dialogWindow.getPixelAt (iconCentre.x, iconCentre.y), barColour, 30)) << "plus";
    // The point was taken from the normal dialog, so both windows must have the same size and
    // button layout for it to hit the centre here too.
    EXPECT_TRUE (near (g.maximisedDialog.getPixelAt (iconCentre.x, iconCentre.y), barColour, 30)) << "squares";
    // An open centre alone would also be true of a button without an icon, so a dark pixel
    // somewhere in the button is required as well.
    EXPECT_LT (extremes (g.maximisedDialog, g.maximised->getMaximiseButton()->getBounds()).first,
               barColour.getPerceivedBrightness() - 0.25f);
}

TEST_F (ControlDrawing, FileRowsShowIconsNamesAndDetails)
{
    auto& g = *gallery;
    const auto image = section (g.files, "FileRows");
    const auto rows = areaOf (g.files, *g.fileRows);
    // Rows are 24 pixels high and repeat every 26, which leaves a gap of 2: row 2 starts at 52 and
    // ends at 76.
    const auto row = [&] (int index) { return rows.withHeight (24).translated (0, 26 * index); };

    // One pixel below the row's top edge is above the letters, so the highlight is read without
    // text in the way.
    EXPECT_TRUE (near (image.getPixelAt (rows.getX() + 100, row (0).getY() + 1),
                       colour (juce::DirectoryContentsDisplayComponent::highlightColourId).withAlpha (1.0f), 40))
        << "selected row";
    // The icon column is the first 32 pixels. The audio and video colours are fixed ones, the same
    // in every theme.
    EXPECT_TRUE (contains (image, row (1).withWidth (32), juce::Colour (0xffffb74d))) << "audio icon";
    EXPECT_TRUE (contains (image, row (2).withWidth (32), juce::Colour (0xff4fc3f7))) << "video icon";
    // Row 3 is neither kind of media; the wide tolerance also rejects a faint or blended audio
    // icon.
    EXPECT_FALSE (contains (image, row (3).withWidth (32), juce::Colour (0xffffb74d), 30));
    EXPECT_TRUE (contains (image, row (1).withX (rows.getX() + 364).withWidth (50), colour (T::onControl).withAlpha (1.0f), 90))
        << "a wide row shows the size";
    // 150 pixels from x 364 cover the date column as well as the size column, which the row above
    // checks with 50 pixels.
    EXPECT_FALSE (contains (image, row (4).withX (rows.getX() + 364).withWidth (150), colour (T::onControl).withAlpha (1.0f), 90))
        << "a folder shows neither size nor date";
    // The framework's own row stands 530 pixels to the right at the same height. The search covers
    // its part from 190 to 260, where the details of a wider row would begin.
    EXPECT_FALSE (contains (image, row (1).withX (rows.getX() + 530 + 190).withWidth (70), juce::Colour (0xff555555), 10))
        << "a narrow framework row shows the name only";
}

TEST (ControlGalleryReview, DrawsEveryFamilyInADarkAndALightTheme)
{
    // The themes folder of settings of its own, not the user's.
    lyrevale::test::TestAppContext context;
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    // The theme is not handed the look-and-feel, yet the theme's colours are read from it below,
    // so the default has to be set before a theme is loaded.
    AppTheme theme (false);

    std::vector<juce::Image> pictures;
    for (const auto* name : { "Prism", "Lights" })
    {
        ASSERT_TRUE (theme.loadThemeFile (name)) << theme.getLastError();
        // A new gallery is built after each theme is loaded, so no control keeps colours it picked
        // up under the theme before.
        ControlGallery gallery (lookAndFeel);
        pictures.push_back (gallery.createComponentSnapshot (gallery.getLocalBounds(), true, 1.0f));

        // Captions of the front tab and the plain button stand out from their faces in either theme.
        const auto face = AppLookAndFeel::tintedFace (lookAndFeel.findColour (T::surface2),
                                                      lookAndFeel.findColour (T::controlPrimary), true, false, false);
        // The absolute difference lets the accent be darker or lighter than the face: 0.2 against
        // 0.5 passes, and so does 0.8 against 0.5.
        EXPECT_GT (std::abs (face.getPerceivedBrightness()
                             - lookAndFeel.findColour (juce::TextButton::buttonOnColourId).getPerceivedBrightness()),
                   0.2f)
            << name;
    }

    // Wide enough for both pictures side by side and as high as the taller one; an area below the
    // shorter picture stays black. The loop above must have stored two pictures.
    juce::Image review (juce::Image::RGB, pictures[0].getWidth() + pictures[1].getWidth(),
                        juce::jmax (pictures[0].getHeight(), pictures[1].getHeight()), true);
    {
        // The inner block ends the drawing context before the image is saved, so that pending
        // drawing has reached the pixels.
        juce::Graphics g (review);
        g.drawImageAt (pictures[0], 0, 0);
        g.drawImageAt (pictures[1], pictures[0].getWidth(), 0);
    }
    lyrevale::test::getOutputDir().getChildFile ("controls").createDirectory();
    EXPECT_TRUE (lyrevale::test::savePng (review, "controls/Gallery - Prism and Lights.png").existsAsFile());

    // The two halves are the two themes: the window backgrounds differ as the themes say.
    EXPECT_LT (review.getPixelAt (4, 4).getPerceivedBrightness(), 0.2f);
    // Four pixels into the right half, counted from the width of the first picture.
    EXPECT_GT (review.getPixelAt (pictures[0].getWidth() + 4, 4).getPerceivedBrightness(), 0.6f);

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (ControlGalleryReview, DrawsEveryFamilyInEveryBuiltInTheme)
{
    // The themes folder of settings of its own, not the user's.
    lyrevale::test::TestAppContext context;
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    AppTheme theme (false);
    // Called for its effect on the theme object, as the result is dropped; the names are read
    // afterwards, so the order matters.
    theme.getAvailableThemes();
    const auto names = theme.getThemeNames();
    // The number is fixed, so adding or removing a built-in theme means changing it here. Themes
    // in the user's own folder do not count, thanks to the separate settings.
    EXPECT_EQ (names.size(), 14);
    lyrevale::test::getOutputDir().getChildFile ("controls").createDirectory();

    for (const auto& name : names)
    {
        ASSERT_TRUE (theme.loadThemeFile (name)) << theme.getLastError();
        ControlGallery gallery (lookAndFeel);
        const auto picture = gallery.createComponentSnapshot (gallery.getLocalBounds(), true, 1.0f);
        lyrevale::test::savePng (picture, "controls/Gallery - " + name + ".png");

        // Drawn in this theme: the window background, and the plain button's tinted "Surface 2" face.
        EXPECT_EQ (picture.getPixelAt (2, 2), lookAndFeel.findColour (T::surface0)) << name;
        // The section is rendered again by itself because pixelOf expects an image in the
        // section's coordinates, while the picture above shows the whole gallery.
        const auto buttons = gallery.renderSection (gallery.buttons);
        const auto face = AppLookAndFeel::tintedFace (lookAndFeel.findColour (T::surface2),
                                                      lookAndFeel.findColour (T::controlPrimary), true, false, false);
        // The face is blended over the window background, so a theme with a translucent "Surface
        // 2" is judged by what is visible.
        EXPECT_TRUE (near (ControlGallery::pixelOf (buttons, gallery.buttons, gallery.plainButton, 5, 3),
                           lookAndFeel.findColour (T::surface0).overlaidWith (face)))
            << name;
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (ControlGalleryReview, TableHeadersAreDrawnInTheThemesColours)
{
    lyrevale::test::TestAppContext context;
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        // Lives in a block of its own, so the theme is destroyed before the default look-and-feel
        // is cleared.
        AppTheme theme (false);
        for (const auto* name : { "Prism", "Lights" })
        {
            // Adds the theme's name to each failure in this round of the loop.
            SCOPED_TRACE (name);
            ASSERT_TRUE (theme.loadThemeFile (name)) << theme.getLastError();
            juce::TableHeaderComponent header;
            header.addColumn ("Status", 1, 80);
            header.addColumn ("Device Name", 2, 160);
            // The width is the sum of the two columns, 80 + 160, so no empty stretch is left
            // beside them.
            header.setSize (240, 24);
            const auto picture = header.createComponentSnapshot (header.getLocalBounds(), true, 1.0f);
            lyrevale::test::getOutputDir().getChildFile ("controls").createDirectory();
            lyrevale::test::savePng (picture, "controls/Table Header - " + juce::String (name) + ".png");

            // On a dialog's surface: as dark or as light as the theme's surfaces, its titles readable on it.
            const auto ground = lookAndFeel.findColour (T::surface2).overlaidWith (dominant (picture, picture.getBounds()));
            // The most common colour of the header is its background, since the titles cover far
            // fewer pixels. It is blended over "Surface 2" first, because a translucent header has
            // no meaningful brightness of its own.
            EXPECT_LT (std::abs (ground.getPerceivedBrightness()
                                 - lookAndFeel.findColour (T::surface1).getPerceivedBrightness()),
                       0.3f)
                << ground.toDisplayString (true);
            // Contrast is measured against the blended ground and not the header's raw colour, as
            // that is what the titles are read on.
            EXPECT_GE (ThemeColours::getContrastRatio (lookAndFeel.findColour (juce::TableHeaderComponent::textColourId),
                                                       ground),
                       ThemeColours::minimumTextContrast);
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
