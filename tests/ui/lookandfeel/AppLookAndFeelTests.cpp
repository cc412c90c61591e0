/*
 * Checks the look and feel that turns a theme into JUCE component colours, fonts, icons and panel
 * shades, and that builds colour palettes for song artwork. A table pairs derived colour ids with
 * a function from the theme to the expected colour, so the same table is replayed against the
 * built-in theme and against random ones. Text colours pass through one more step that makes them
 * legible on their background, which the expected values repeat. The palette tests feed in known
 * marker colours or seeded random numbers, so their results are repeatable.
 */
#include "ui/lookandfeel/AppLookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>
#include <functional>

namespace
{
using T = ThemeColours;
using Colours = std::array<juce::Colour, ThemeColours::numColours>;

// Theme ids are consecutive from surface0, so the distance from it is the index. The id must be a
// theme id, because the array access is not range checked.
juce::Colour at (const Colours& colours, T::Id id)
{
    return colours[(size_t) (id - T::surface0)];
}

/** 26 distinct, partly translucent colours, different for every seed. */
Colours makeTheme (juce::uint32 seed)
{
    Colours colours;
    // The seed fixes the sequence, so a theme can be made again and a failure repeated.
    juce::Random random ((juce::int64) seed);
    for (auto& colour : colours)
        colour = juce::Colour (random.nextInt()).withAlpha ((juce::uint8) (128 + random.nextInt (128)));
    return colours;
}

/** Every derived id with what it is made of; fixed ids give the same value whatever the theme. */
struct Derived
{
    const char* what;
    int id;
    // Gives the colour straight after derivation; asShown then applies the legibility step to it
    // where the id is a text colour.
    std::function<juce::Colour (const Colours&)> expected;
};

// The expectations are functions rather than colours, because the theme they are evaluated for is
// known only to the calling test.
std::vector<Derived> derivedColours()
{
    // Both helpers return a function that holds its argument by value, so the table stays valid
    // after they are gone. The first looks the id up in whatever theme it is given; the second
    // ignores the theme.
    const auto theme = [] (T::Id id) { return [id] (const Colours& c) { return at (c, id); }; };
    const auto fixed = [] (juce::uint32 argb) { return [argb] (const Colours&) { return juce::Colour (argb); }; };
    using L = AppLookAndFeel;

    // The lane ids are the first of a small block, and the offset picks the part: 0 is the
    // background, 1 the text, 2 the marker and 3 the selected marker. Where withAlpha appears, it
    // replaces the theme colour's own alpha: an accent with alpha 200 becomes 102 at 0.4, not 80.
    return {
        { "overview waveform", L::overviewWaveformColourId, theme (T::audioWaveform) },
        { "overview lens", L::overviewLensColourId, fixed (0xff00ff00) },
        { "selection", L::selectionColourId, theme (T::audioWaveform) },
        { "inner loop", L::innerLoopColourId, fixed (0xffffd700) },
        { "outside loop", L::outsideLoopShadeColourId,
          [] (const Colours&) { return juce::Colours::black.brighter (0.4f).withAlpha (0.4f); } },
        { "loop", L::loopColourId, [] (const Colours&) { return juce::Colour (0xffffd700).darker (0.3f); } },
        { "bar line edit", L::barLineEditColourId, fixed (0xffffa500) },
        { "bar line edit alt", L::barLineEditAltColourId, fixed (0xffff4500) },
        { "section lane bg", L::sectionLaneColourIds, theme (T::surface0) },
        { "section lane marker", L::sectionLaneColourIds + 2, fixed (0xff000000) },
        { "chord lane bg", L::chordLaneColourIds, theme (T::surface0) },
        { "chord lane text", L::chordLaneColourIds + 1, fixed (0xffe1dfdf) },
        { "time signature lane bg", L::timeSignatureLaneColourIds, theme (T::surface0) },
        { "notes lane bg", L::notesLaneColourIds, theme (T::surface0) },
        { "notes lane marker", L::notesLaneColourIds + 2, fixed (0xff224863) },
        { "notes lane selected", L::notesLaneColourIds + 3, fixed (0xffe3e754) },
        { "time display", L::timeDisplayColourId, theme (T::onDisplayScreen) },
        { "window", juce::ResizableWindow::backgroundColourId, theme (T::surface0) },
        { "side panel", juce::SidePanel::backgroundColour, theme (T::surface2) },
        { "label", juce::Label::textColourId, theme (T::onSurface) },
        { "toggle text", juce::ToggleButton::textColourId, theme (T::onSurface) },
        { "hyperlink", juce::HyperlinkButton::textColourId, theme (T::controlPrimary) },
        { "editor", juce::TextEditor::backgroundColourId, theme (T::controlSurface) },
        { "editor text", juce::TextEditor::textColourId, theme (T::onControl) },
        { "editor focus", juce::TextEditor::focusedOutlineColourId, theme (T::groupTitle) },
        { "editor highlight", juce::TextEditor::highlightColourId,
          [] (const Colours& c) { return at (c, T::controlPrimary).withAlpha (0.75f); } },
        { "button", juce::TextButton::buttonColourId,
          [] (const Colours& c) { return at (c, T::controlPrimary).withAlpha (0.4f); } },
        { "button on", juce::TextButton::buttonOnColourId, theme (T::controlPrimary) },
        { "button text", juce::TextButton::textColourOffId, theme (T::onSurface) },
        { "tick", juce::ToggleButton::tickColourId, theme (T::controlPrimary) },
        { "combo", juce::ComboBox::backgroundColourId, theme (T::controlSurface) },
        { "slider background", juce::Slider::backgroundColourId,
          [] (const Colours& c) { return at (c, T::surface1).darker (0.4f); } },
        { "slider thumb", juce::Slider::thumbColourId,
          [] (const Colours& c) { return at (c, T::controlPrimary).brighter (0.2f); } },
        { "slider track", juce::Slider::trackColourId,
          [] (const Colours& c) { return at (c, T::controlPrimary).darker (0.5f); } },
        { "menu", juce::PopupMenu::backgroundColourId, theme (T::menuSurface) },
        { "menu text", juce::PopupMenu::textColourId, theme (T::onMenu) },
        { "menu highlight", juce::PopupMenu::highlightedBackgroundColourId,
          [] (const Colours& c) { return at (c, T::controlPrimary).withAlpha (0.75f); } },
        { "menu header", juce::PopupMenu::headerTextColourId,
          [] (const Colours& c) { return at (c, T::onPrimary).withAlpha (0.75f); } },
        { "group", juce::GroupComponent::outlineColourId, theme (T::groupTitle) },
        { "tooltip", juce::TooltipWindow::backgroundColourId, theme (T::tooltipSurface) },
        { "tooltip text", juce::TooltipWindow::textColourId,
          [] (const Colours& c) { return at (c, T::onTooltip).withAlpha (0.8f); } },
        { "bubble outline", juce::BubbleComponent::outlineColourId, theme (T::outline) },
        { "property label", juce::PropertyComponent::labelTextColourId, theme (T::onSurface) },
        { "tree selection", juce::TreeView::selectedItemBackgroundColourId,
          [] (const Colours& c) { return at (c, T::controlPrimary).withAlpha (0.3f); } },
        { "tree lines", juce::TreeView::linesColourId, theme (T::onPrimary) },
        { "list", juce::ListBox::backgroundColourId, theme (T::controlSurface) },
        { "table header", juce::TableHeaderComponent::backgroundColourId, theme (T::controlSurface) },
        { "table header text", juce::TableHeaderComponent::textColourId, theme (T::onSurface) },
        { "scroll thumb", juce::ScrollBar::thumbColourId, theme (T::controlPrimary) },
        { "progress", juce::ProgressBar::backgroundColourId, theme (T::surface1) },
        { "alert", juce::AlertWindow::backgroundColourId, theme (T::surface1) },
        { "alert text", juce::AlertWindow::textColourId, theme (T::controlPrimary) },
        { "path box", juce::FileBrowserComponent::currentPathBoxBackgroundColourId, theme (T::controlSurface) },
        { "file name text", juce::FileBrowserComponent::filenameBoxTextColourId, theme (T::onControl) },
        { "lasso", juce::LassoComponent<int>::lassoFillColourId,
          [] (const Colours& c) { return at (c, T::controlPrimary).withAlpha (0.3f); } },
        { "key overlay", juce::MidiKeyboardComponent::keyDownOverlayColourId, fixed (0xffbd73ef) },
    };
}
// Derived text colours are made legible on the backgrounds they are drawn on, after derivation.
juce::Colour asShown (const AppLookAndFeel& lookAndFeel, int id, juce::Colour colour)
{
    // An id that is in no pair comes back unchanged. One that is in several pairs is adjusted for
    // each in turn, starting from the result before, so the order of the pairs matters. The
    // backgrounds are read from the look and feel, so the theme must be applied before this is
    // called.
    for (const auto& pair : AppLookAndFeel::getTextColourPairs())
        if (pair.textId == id)
            colour = ThemeColours::readableOn (colour, lookAndFeel.getShownBackground (pair));
    return colour;
}
} // namespace

TEST (AppLookAndFeel, HoldsTheBuiltInThemeBeforeAnyThemeIsApplied)
{
    const AppLookAndFeel lookAndFeel;

    for (int id = T::surface0; id < T::surface0 + T::numColours; ++id)
        EXPECT_EQ (lookAndFeel.findColour (id), T::getBuiltInColour (id)) << T::getName (id);

    // The loop above compares with the program's own built-in table and would follow a change of
    // it. These literals pin three values down, among them a translucent one and one that is
    // computed from surface0.
    EXPECT_EQ (lookAndFeel.findColour (T::surface0), juce::Colour (0xff121212));
    EXPECT_EQ (lookAndFeel.findColour (T::groupTitle), juce::Colour (0x80ceaf5a));
    EXPECT_EQ (lookAndFeel.findColour (T::controlBarSurface), juce::Colour (0xff121212).brighter (0.04f));

    // Evaluates the table for the built-in theme, so the derived ids must be right straight from
    // the constructor, without a call to setThemeColours.
    const auto builtIn = lookAndFeel.getThemeColours();
    for (const auto& derived : derivedColours())
        EXPECT_EQ (lookAndFeel.findColour (derived.id), asShown (lookAndFeel, derived.id, derived.expected (builtIn))) << derived.what;
}

TEST (AppLookAndFeel, ApplyingAThemeReDerivesEveryIdAndLeavesNoneStale)
{
    // Two unrelated themes are applied one after the other. An id that was skipped the second time
    // would still hold a colour made from the first and differ from the expected one.
    const auto first = makeTheme (1);
    const auto second = makeTheme (2);

    AppLookAndFeel lookAndFeel;
    lookAndFeel.setThemeColours (first.data());
    lookAndFeel.setThemeColours (second.data());

    EXPECT_EQ (lookAndFeel.getThemeColours(), second);
    for (const auto& derived : derivedColours())
        EXPECT_EQ (lookAndFeel.findColour (derived.id), asShown (lookAndFeel, derived.id, derived.expected (second))) << derived.what;

    // A change of the accent alone reaches every id made from it in the same call.
    auto accentOnly = second;
    // The ids are changed through a copy of the second theme, in which the accent is the single
    // new entry.
    accentOnly[(size_t) (T::controlPrimary - T::surface0)] = juce::Colours::hotpink;
    lookAndFeel.setThemeColours (accentOnly.data());
    // The ids come from different enums, so they are cast to int to form one list. The comparison
    // is with a newly made object, which holds the built-in colours.
    for (const int id : { (int) juce::TextButton::buttonColourId, (int) juce::Slider::thumbColourId,
                          (int) juce::ScrollBar::thumbColourId, (int) juce::PopupMenu::highlightedBackgroundColourId,
                          (int) juce::TreeView::selectedItemBackgroundColourId,
                          (int) juce::LassoComponent<int>::lassoFillColourId })
        EXPECT_NE (lookAndFeel.findColour (id), AppLookAndFeel().findColour (id)) << juce::String::toHexString (id);
    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::thumbColourId), juce::Colours::hotpink.brighter (0.2f));

    // nullptr goes back to the built-in theme.
    lookAndFeel.setThemeColours (nullptr);
    // The built-in accent appears here as a literal, so the expected value does not depend on the
    // look and feel under test.
    EXPECT_EQ (lookAndFeel.findColour (juce::TextButton::buttonColourId),
               juce::Colour (0xffceaf5a).withAlpha (0.4f));
}

TEST (AppLookAndFeel, FontSizesFollowTheirRules)
{
    const AppLookAndFeel lookAndFeel;

    struct Case
    {
        const char* what;
        juce::Font font;
        float height;
    };
    // The scaled default font is 0.9 of the size asked for, kept between 12 and 100: 20 gives 18,
    // 10 would give 9 and is raised to 12, 200 would give 180 and is cut to 100. The handwriting
    // font shows the same two limits. The large condensed font adds 3, and the plain condensed,
    // medium and chord fonts keep the size.
    const Case cases[] = {
        { "scaled default 10", lookAndFeel.getScaledDefaultFont (10), 12.0f },
        { "scaled default 20", lookAndFeel.getScaledDefaultFont (20), 18.0f },
        { "scaled default 15", lookAndFeel.getScaledDefaultFont (15), 13.5f },
        { "scaled default 200", lookAndFeel.getScaledDefaultFont (200), 100.0f },
        { "handwriting 8", lookAndFeel.getHandwritingFont (8), 12.0f },
        { "handwriting 30", lookAndFeel.getHandwritingFont (30), 40.0f },
        { "handwriting 100", lookAndFeel.getHandwritingFont (100), 100.0f },
        { "condensed large 13", lookAndFeel.getCondensedFontLarge (13), 16.0f },
        { "condensed large 10", lookAndFeel.getCondensedFontLarge (10), 13.0f },
        { "condensed 11", lookAndFeel.getCondensedFont (11), 11.0f },
        { "medium 14", lookAndFeel.getMediumFont (14), 14.0f },
        { "chord 22", lookAndFeel.getChordSymbolFont (22), 22.0f },
        { "caption", lookAndFeel.getCaptionFont(), 16.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height) << c.what;

    // The typefaces are compared by identity, not by name, so the fonts must use the look and
    // feel's own loaded typeface instead of a second one of the same name.
    EXPECT_EQ (lookAndFeel.getMediumFont (14).getTypefacePtr(), lookAndFeel.getMediumTypeface());
    EXPECT_EQ (lookAndFeel.getCondensedFont (14).getTypefacePtr(), lookAndFeel.getCondensedTypeface());
    EXPECT_EQ (lookAndFeel.getDefaultTypeface(), lookAndFeel.getMediumTypeface());
    EXPECT_EQ (lookAndFeel.getChordSymbolTypeface()->getName(), "Lyrevale Chords");
    EXPECT_EQ (lookAndFeel.getHandwritingTypeface()->getName(), "Humor Sans");
    EXPECT_TRUE (lookAndFeel.getCondensedTypeface()->getName().startsWith ("Roboto"));
}

TEST (AppLookAndFeel, FontsThatNameNoFamilyAreDrawnInRobotoMedium)
{
    AppLookAndFeel lookAndFeel;
    // JUCE asks the default look and feel for the typeface of a font that names none, so it has to
    // be installed before such a font is resolved.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    const juce::Font plain (17.0f);
    EXPECT_EQ (plain.getTypefacePtr()->getName(), lookAndFeel.getDefaultTypeface()->getName());
    EXPECT_FLOAT_EQ (plain.getStringWidthFloat ("Lyrevale practises"),
                     lookAndFeel.getMediumFont (17).getStringWidthFloat ("Lyrevale practises"));
    EXPECT_EQ (lookAndFeel.getCaptionFont().getTypefacePtr()->getName(), lookAndFeel.getDefaultTypeface()->getName());

    // Drawn text: the same pixels as with the typeface itself.
    const auto render = [] (const juce::Font& font)
    {
        juce::Image image (juce::Image::RGB, 160, 30, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText ("Roboto Rg", image.getBounds(), juce::Justification::centred);
        return image;
    };
    const auto viaDefault = render (plain);
    const auto viaTypeface = render (lookAndFeel.getMediumFont (17));
    // Two blank images would also be equal, so the lit pixels are counted to show that text was
    // really drawn.
    int lit = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 160; ++x)
        {
            // An assertion, so the first differing pixel ends the test instead of reporting up to
            // 160 x 30 = 4800 of them.
            ASSERT_EQ (viaDefault.getPixelAt (x, y), viaTypeface.getPixelAt (x, y)) << x << "," << y;
            lit += viaDefault.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        }
    EXPECT_GT (lit, 50);

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (AppLookAndFeel, DrawsItsFileIconsAndTempoPointer)
{
    const AppLookAndFeel lookAndFeel;

    struct Pixel
    {
        const char* what;
        const juce::Image& image;
        int x, y;
        juce::uint32 argb;
    };
    // The colours are compared exactly, so the points have to lie well inside a filled shape, away
    // from softened edges. An expected value of 0 means fully transparent: the icons have no
    // backdrop in their corners.
    const Pixel pixels[] = {
        { "loudspeaker box", lookAndFeel.getAudioIcon(), 5, 16, 0xffffb74d },
        { "loudspeaker cone", lookAndFeel.getAudioIcon(), 14, 16, 0xffffb74d },
        { "audio corner", lookAndFeel.getAudioIcon(), 1, 1, 0x00000000 },
        { "camera body", lookAndFeel.getVideoIcon(), 4, 10, 0xff4fc3f7 },
        { "camera lens", lookAndFeel.getVideoIcon(), 28, 16, 0xff4fc3f7 },
        { "play sign", lookAndFeel.getVideoIcon(), 11, 16, 0xffffffff },
        { "song page", lookAndFeel.getSongIcon(), 24, 28, 0xffceaf5a },
        { "song corner", lookAndFeel.getSongIcon(), 2, 2, 0x00000000 },
    };
    for (const auto& p : pixels)
    {
        EXPECT_EQ (p.image.getWidth(), 32) << p.what;
        EXPECT_EQ (p.image.getPixelAt (p.x, p.y).getARGB(), p.argb) << p.what;
    }

    EXPECT_EQ (lookAndFeel.getTempoPointer().getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 14.0f, 12.0f));
    // The pointer narrows towards the bottom: at y = 10 the middle of its 14 pixel width is inside
    // the shape, while a point near the left edge is already outside.
    EXPECT_TRUE (lookAndFeel.getTempoPointer().contains (7.0f, 10.0f));
    EXPECT_FALSE (lookAndFeel.getTempoPointer().contains (1.0f, 10.0f));
    // Nothing has been drawn with this object yet, and the thumb bounds are empty in that state.
    EXPECT_TRUE (lookAndFeel.getTempoThumbBounds().isEmpty());
}

TEST (AppLookAndFeel, StylesPanelsAndDrawsTheirShades)
{
    AppLookAndFeel lookAndFeel;

    juce::Slider slider;
    juce::Label caption;
    // Sets attachment, font, justification and editability in one call; the checks below go
    // through them in turn.
    lookAndFeel.styleSliderLabel (caption, &slider, true);
    EXPECT_EQ (caption.getAttachedComponent(), &slider);
    EXPECT_TRUE (caption.isAttachedOnLeft());
    EXPECT_FLOAT_EQ (caption.getFont().getHeight(), 16.0f);
    EXPECT_EQ (caption.getJustificationType(), juce::Justification::centredLeft);
    EXPECT_FALSE (caption.isEditable());

    juce::GroupComponent group;
    AppLookAndFeel::styleGroupComponent (group);
    EXPECT_EQ (group.getTextLabelPosition(), juce::Justification::centred);

    // Works on a copy of the present theme, because setThemeColours takes a whole set of colours.
    // Two entries get distinct opaque values, one for each of the two drawing methods below.
    auto theme = lookAndFeel.getThemeColours();
    theme[(size_t) (T::controlBarSurface - T::surface0)] = juce::Colour (0xff304050);
    theme[(size_t) (T::surface2 - T::surface0)] = juce::Colour (0xff605040);
    lookAndFeel.setThemeColours (theme.data());

    juce::Image image (juce::Image::RGB, 40, 100, true);
    {
        // The Graphics object ends with the block, before pixels are read, so that whatever it
        // still had to draw has reached the image.
        juce::Graphics g (image);
        lookAndFeel.drawPanelShade (g, 40, 100);
    }
    const auto top = image.getPixelAt (20, 0);
    const auto expectedTop = juce::Colour (0xff304050).brighter (0.4f);
    // A gradient's first row need not be exactly its start colour, hence the margin of 2 per
    // channel. The shade starts lighter than controlBarSurface and ends darker than it.
    EXPECT_NEAR (top.getRed(), expectedTop.getRed(), 2);
    EXPECT_NEAR (top.getBlue(), expectedTop.getBlue(), 2);
    EXPECT_LT (image.getPixelAt (20, 99).getBrightness(), juce::Colour (0xff304050).getBrightness());

    {
        juce::Graphics g (image);
        lookAndFeel.drawPanelGradient (g, image.getBounds().toFloat(), 1.0f);
    }
    // This gradient is measured against surface2, not controlBarSurface: the first row has to be
    // lighter than it and the last row darker.
    EXPECT_GT (image.getPixelAt (20, 0).getBrightness(), juce::Colour (0xff605040).getBrightness());
    EXPECT_LT (image.getPixelAt (20, 99).getBrightness(), juce::Colour (0xff605040).getBrightness());

    AppLookAndFeel::setMarkerTracksScale (1.5f);
    EXPECT_FLOAT_EQ (AppLookAndFeel::getMarkerTracksScale(), 1.5f);
    // The scale is static and outlives this object, so it is set to 1 again for whatever runs
    // afterwards in the same process.
    AppLookAndFeel::setMarkerTracksScale (1.0f);
}

//==============================================================================
TEST (ArtworkPalette, BrightensAndLightensOnlyDesaturatedColours)
{
    const auto white = juce::Colours::white.withAlpha (0.4f);
    const auto grey = juce::Colour (0xff404040);
    const auto paleBlue = juce::Colour::fromHSV (0.6f, 0.3f, 0.5f, 1.0f);
    const auto red = juce::Colour (0xffd01010);
    // Repeats the expected adjustment for colours of low saturation. For the grey 0x40, which is
    // 64, the saturation stays 0, the brightness becomes 64 x 1.5 = 96, and white at 0.4 lifts it
    // to 96 x 0.6 + 102, about 160. Lightening lays the same white over it once more, which gives
    // about 198.
    const auto brightened = [&] (juce::Colour c)
    { return c.withMultipliedSaturation (1.4f).withMultipliedBrightness (1.5f).overlaidWith (white); };

    struct Case
    {
        const char* what;
        bool lighten;
        juce::Colour in, out;
    };
    // The pale blue has a saturation of 0.3 and is adjusted. The red has (208 - 16) / 208, about
    // 0.92, and stays as it is, even when lightening is asked for.
    const Case cases[] = {
        { "grey", false, grey, brightened (grey) },
        { "grey lightened", true, grey, brightened (grey).overlaidWith (white) },
        { "pale blue", false, paleBlue, brightened (paleBlue) },
        { "saturated red", false, red, red },
        { "saturated red lightened", true, red, red },
    };

    for (const auto& c : cases)
    {
        // A new object for each case, so that no palette state carries over from the one before.
        AppLookAndFeel lookAndFeel;
        lookAndFeel.setMarkerColourPalette ({ c.in });
        std::vector<juce::Colour> colours;
        // Five colours are asked for but the palette holds one, and one comes back: the number is
        // an upper limit, and colours are not repeated to reach it.
        lookAndFeel.adjustColoursForTheme (c.lighten, colours, 5);
        ASSERT_EQ (colours.size(), 1u) << c.what;
        EXPECT_EQ (colours[0], c.out) << c.what;
    }

    // Grey stays grey: brighter, never tinted.
    AppLookAndFeel lookAndFeel;
    lookAndFeel.setMarkerColourPalette ({ grey });
    std::vector<juce::Colour> colours;
    lookAndFeel.adjustColoursForTheme (false, colours, 1);
    EXPECT_EQ (colours[0].getRed(), colours[0].getGreen());
    EXPECT_EQ (colours[0].getGreen(), colours[0].getBlue());
    // The result is about 160 against 64, well above the factor of 1.5, so the white overlay must
    // have been applied as well as the brightening.
    EXPECT_GT (colours[0].getBrightness(), grey.getBrightness() * 1.5f);
}

TEST (ArtworkPalette, WithoutArtworkHandsOutTheWorkingPaletteInTurn)
{
    AppLookAndFeel lookAndFeel;
    // Before a palette has been made there is nothing to hand out, and the answer is a default
    // colour, which is transparent black.
    EXPECT_EQ (lookAndFeel.nextPaletteColour(), juce::Colour());

    // The list starts with a colour of its own to show that it is replaced and not added to:
    // exactly four colours must be in it afterwards.
    std::vector<juce::Colour> colours { juce::Colours::red };
    lookAndFeel.adjustColoursForTheme (false, colours, 4);

    const auto& working = lookAndFeel.getWorkingPalette();
    ASSERT_EQ (working.size(), 16u);
    ASSERT_EQ (colours.size(), 4u);
    // Without marker colours the list is the beginning of the 16 working colours, in the same
    // order.
    for (size_t i = 0; i < colours.size(); ++i)
        EXPECT_EQ (colours[i], working[i]);

    // The first call must give entry 0, so filling the list above has not moved the position. The
    // second round shows that the 17th call starts over at entry 0.
    for (size_t round = 0; round < 2; ++round)
        for (size_t i = 0; i < working.size(); ++i)
            EXPECT_EQ (lookAndFeel.nextPaletteColour(), working[i]) << round << ":" << i;

    // The working palette is made once for the run.
    lookAndFeel.adjustColoursForTheme (true, colours, 0);
    EXPECT_TRUE (colours.empty());
    EXPECT_EQ (lookAndFeel.getWorkingPalette(), working);
}

TEST (ArtworkPalette, DistinctColoursStayInRangeAndApartAndAlwaysEnd)
{
    const juce::Colour base (0xff406080);
    struct Case
    {
        int n;
        float spread;
    };
    // The cases press on the search for colours that lie apart. With 200 colours the room gets
    // tight, and with a spread of 0 there is practically none, so a fixed minimum distance could
    // never be met; the full number must come back all the same. Asking for 0 gives an empty
    // result.
    for (const auto c : { Case { 16, 0.5f }, Case { 200, 0.5f }, Case { 40, 0.0f }, Case { 0, 0.5f } })
    {
        // A fixed seed makes each case draw the same numbers in every run.
        juce::Random random (7);
        const auto colours = AppLookAndFeel::generateDistinctColours (c.n, base, c.spread, random);
        ASSERT_EQ ((int) colours.size(), c.n);

        for (const auto& colour : colours)
        {
            EXPECT_TRUE (colour.isOpaque());
            for (const auto& [channel, baseChannel] : { std::pair { colour.getRed(), base.getRed() },
                                                       std::pair { colour.getGreen(), base.getGreen() },
                                                       std::pair { colour.getBlue(), base.getBlue() } })
            {
                // The range is lopsided: one spread downwards but three upwards, with 1 added for
                // rounding. For a spread of 0 the base red of 64 may become 63 to 65. For 0.5 the
                // limits reach beyond the channel on both sides and are cut to 0 and 255.
                EXPECT_GE ((int) channel, juce::jmax (0, (int) baseChannel - (int) (c.spread * 256) - 1));
                EXPECT_LE ((int) channel, juce::jmin (255, (int) baseChannel + (int) (3 * c.spread * 256) + 1));
            }
        }
    }

    // A few colours from a wide range keep the starting distance.
    juce::Random random (11);
    const auto few = AppLookAndFeel::generateDistinctColours (6, base, 0.5f, random);
    // Starting j after i compares each pair once and never a colour with itself, whose distance
    // would be 0.
    for (size_t i = 0; i < few.size(); ++i)
        for (size_t j = i + 1; j < few.size(); ++j)
        {
            const auto dr = (double) few[i].getRed() - few[j].getRed();
            const auto dg = (double) few[i].getGreen() - few[j].getGreen();
            const auto db = (double) few[i].getBlue() - few[j].getBlue();
            // Dividing by 65536, which is 256 squared, puts the distance on a scale where a full
            // channel is about 1. A distance of 0.2 is then 51.2 channel steps: two colours that
            // differ in red alone pass with 52 steps (0.203) and fail with 51 (0.199).
            EXPECT_GE (std::sqrt ((dr * dr + dg * dg + db * db) / 65536.0), 0.2);
        }
}
