/*
 * Builds lyric views, karaoke windows and import dialogs on a test application context and checks
 * their layout, scrolling, stored settings, colours and drawn pixels. Text takes one of two paths:
 * a test hands strings straight to a view, or parses LRC text into the lyric model, whose tree is
 * then read back or followed by an open window. The model writes to a song's tree, so tests that
 * parse lyrics call setSongData first. Tests that load themes install a default look-and-feel
 * first and remove it after their components are gone. Where scrolling or closing takes time, the
 * message loop is run with a limit before the result is read.
 */
#include "document/Identifiers.h"
#include "document/SectionsDataModel.h"
#include "library/LrcText.h"
#include "library/LyricDataModel.h"
#include "settings/AppSettings.h"
#include "support/ApplicationModels.h"
#include "support/ComponentSearch.h"
#include "support/ImageContrast.h"
#include "support/TaggedAudioFiles.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/library/KaraokeWindow.h"
#include "ui/library/LyricComponent.h"
#include "ui/library/LyricImportDialog.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"

#include <gtest/gtest.h>

namespace
{
// Holds what a lyric view needs, with the lyric model registered in the context's store. The
// song's lyric tree stays outside the model until a test passes it to setSongData; tests that feed
// a view by hand leave that step out.
struct LyricViewRig
{
    LyricViewRig()
    {
        context.store.add (lyrics);
    }

    /** Gives the song its main sections (start, name, colour), each 5 s long. */
    void setSections (std::vector<std::tuple<float, const char*, const char*>> list)
    {
        // Builds the tree from the outside in: Sections holds SectionTimings, which holds one
        // Marker for each entry. The whole tree is replaced, so a second call drops the sections
        // of the first.
        juce::ValueTree sectionsTree (IDs::Sections), timings (IDs::SectionTimings);
        for (const auto& [start, name, colour] : list)
        {
            juce::ValueTree section (IDs::Marker);
            section.setProperty (IDs::startTime, start, nullptr);
            // The end takes no account of the next entry: with starts of 0 and 11, the first
            // section ends at 5 and a gap runs from 5 to 11.
            section.setProperty (IDs::endTime, start + 5.0f, nullptr);
            section.setProperty (IDs::markerText, name, nullptr);
            section.setProperty (IDs::markerColor, colour, nullptr);
            timings.appendChild (section, nullptr);
        }
        sectionsTree.appendChild (timings, nullptr);
        models.sections.setTree (sectionsTree, nullptr);
    }

    // Reads the lines back from the tree rather than from the model, so it gives an empty list
    // until the tree has been set as the song's data and lyrics have been parsed into it.
    juce::StringArray texts() const
    {
        juce::StringArray result;
        for (const auto& line : lyricTree)
            result.add (line.getProperty (IDs::markerText).toString());
        return result;
    }

    lyrevale::test::TestAppContext context;
    lyrevale::test::ApplicationModels models { context };
    // After the models, as in the application: it leaves the transport it listens to before that goes.
    LyricDataModel lyrics;
    juce::ValueTree lyricTree { IDs::Lyric };
};

// Counts the pixels whose red, green and blue differences from the colour add up to less than the
// tolerance; alpha is ignored. With a tolerance of 30, differences of 10, 8 and 6 count (24),
// while 10, 10 and 10 do not (30). Pixels outside the image read as transparent black, so an area
// that overshoots can add false hits for a dark colour.
int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 40)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen()) +
                    std::abs (p.getBlue() - colour.getBlue()) <
                tolerance)
                ++count;
        }
    return count;
}

} // namespace

TEST (LyricComponent, PlacesABadgeBeforeTheLineItsSectionStartsIn)
{
    LyricViewRig rig;
    rig.lyrics.setSongData (rig.lyricTree, nullptr);
    rig.lyrics.parseLrc ("[00:00.00]zero\n[00:08.00]eight\n[00:12.00]twelve", 30.0);

    for (const auto& [sectionStart, badgeLine] : { std::pair<float, int> { 11.0f, 2 }, { 10.0f, 1 } })
    {
        SCOPED_TRACE (sectionStart);
        // This view gets no sections and so has no badges; its baselines are the reference that
        // the shifted ones are measured from.
        LyricComponent plain (rig.lyrics, nullptr);
        plain.setSize (400, 300);
        plain.setLines (rig.texts(), rig.lyrics.getLineColours());

        // Main sections tile the song from its start: an "Intro" at 0 comes before every line.
        rig.setSections ({ { 0.0f, "Intro", "0xffe0a030" }, { sectionStart, "Verse", "0xff30a050" } });
        LyricComponent view (rig.lyrics, &rig.models.sections);
        view.setSize (400, 300);
        view.setLines (rig.texts(), rig.lyrics.getLineColours());

        ASSERT_EQ (view.getBadges().size(), 2u);
        const auto space = (int) (1.5f * view.getFont().getHeight());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (view.getLines()[(size_t) i].baseline,
                       plain.getLines()[(size_t) i].baseline + space + (i >= badgeLine ? space : 0))
                << "line " << i;
        // The badge has to sit between the baseline of the line before it and that of its own
        // line, so the extra space is really where the badge is drawn.
        EXPECT_LT (view.getBadges()[1].y, view.getLines()[(size_t) badgeLine].baseline);
        EXPECT_GT (view.getBadges()[1].y, view.getLines()[(size_t) badgeLine - 1].baseline);
    }
}

TEST (LyricComponent, ScrollsTheCurrentLineToTheMiddleButNeverAboveTheTop)
{
    LyricViewRig rig;
    // No song data is set here: the view lays out whatever strings it is given, so the scrolling
    // can be tested without parsing.
    LyricComponent view (rig.lyrics, nullptr);
    view.setSize (400, 200);

    juce::StringArray texts;
    for (int i = 0; i < 40; ++i)
        texts.add ("line " + juce::String (i));
    view.setLines (texts, {});

    view.setCurrentLine (1);
    EXPECT_EQ (view.getTargetOffset(), 0);

    view.setCurrentLine (20);
    const auto& line = view.getLines()[20];
    // Baselines are counted from below the margin. Taking off the ascent gives the top of the
    // line, and half its height gives its centre.
    const auto middle = LyricComponent::margin + line.baseline - (int) view.getFont().getAscent() + line.height / 2;
    // 100 is half the view's height. A line centred at 500 would need an offset of -400; offsets
    // are negative because the content moves up.
    EXPECT_EQ (view.getTargetOffset(), -(middle - 100));

    // Fewer lines than the current index: the last line becomes current.
    view.setLines (juce::StringArray ({ "a", "b", "c" }), {});
    // The view still had index 20 from before; with three lines it is cut to the last valid index,
    // 2.
    EXPECT_EQ (view.getCurrentLine(), 2);
}

TEST (LyricComponent, KeepsTheCurrentLineInTheMiddleWhenTheLinesAboveItMove)
{
    LyricViewRig rig;
    rig.lyrics.setSongData (rig.lyricTree, nullptr);
    juce::String lrc;
    for (int i = 0; i < 30; ++i)
        lrc << LrcText::formatTimeTag (i * 2.0) << "line " << i << "\n";
    // The tags run from 0 to 58 s in steps of two, so all 30 lines lie within the song length of
    // 60 s.
    rig.lyrics.parseLrc (lrc, 60.0);

    LyricComponent view (rig.lyrics, &rig.models.sections);
    view.setSize (400, 200);
    view.setLines (rig.texts(), {});
    view.setCurrentLine (20);

    // Fetches the line again on each call, because each new layout moves its baseline. Comparing
    // with an offset worked out earlier would miss a view that failed to follow the move.
    const auto expectCentred = [&view] (const char* after)
    {
        const auto& line = view.getLines()[20];
        const auto middle = LyricComponent::margin + line.baseline - (int) view.getFont().getAscent() + line.height / 2;
        EXPECT_EQ (view.getTargetOffset(), -(middle - 100)) << after;
    };
    expectCentred ("the first layout");

    // A line above the current one retyped so that it wraps over several rows.
    auto texts = rig.texts();
    // Changes a copy of the texts and leaves the tree as it was. The line count stays at 30, so
    // index 20 remains valid and only the wrapped height above it differs.
    texts.set (3, "a line retyped so long that it takes several rows of the view to show all of its words");
    view.setLines (texts, {});
    expectCentred ("a line above it wrapped");

    // A section badge comes in above it; the view lays itself out again when it is drawn next.
    rig.setSections ({ { 10.0f, "Verse", "0xff30a050" } });
    // The image itself is not needed; taking it forces the paint in which the view picks up the
    // new section.
    juce::ignoreUnused (view.createComponentSnapshot (view.getLocalBounds()));
    // Without this check the next one could pass on the old layout, where nothing had moved.
    ASSERT_EQ (view.getBadges().size(), 1u);
    expectCentred ("a badge above it");
}

TEST (LyricComponent, ShowsNoLyricsForAnEmptySetOrALoneGap)
{
    LyricViewRig rig;
    // A set holding just the gap marker "..." has no words to sing, so it must look the same as an
    // empty set.
    for (const auto& lines : { juce::StringArray(), juce::StringArray ({ "..." }) })
    {
        LyricComponent view (rig.lyrics, nullptr);
        view.setSize (300, 120);
        view.setLines (lines, {});
        const auto image = view.createComponentSnapshot (view.getLocalBounds());
        // "(no lyrics)" in the other-line colour, centred.
        EXPECT_GT (countPixelsNear (image, { 80, 45, 140, 30 }, view.getOtherLineColour(), 30), 20);
        // A corner pixel is far from the centred text, so it shows the plain background and proves
        // that the view filled itself.
        EXPECT_EQ (image.getPixelAt (5, 5), view.getBackgroundColour());
    }
}

TEST (KaraokeWindow, RestoresItsStoredStateAndStoresEachChoice)
{
    // One stored setting and what the window should make of it. The setting is a comma-separated
    // list of scheme, font height and lyric colours flag.
    struct Case
    {
        const char* stored;
        int scheme, font;
        bool colours;
    };
    // Missing or unusable fields fall back one by one to the defaults given to the constructor.
    // "1" keeps its scheme and takes font 36; "9,abc" has a scheme out of range and a font that is
    // no number, so it gives 2 and 36. Spaces around a number are ignored.
    const Case cases[] = { { "1", 1, 36, false }, { "", 2, 36, false }, { "3, 48 ,1", 3, 48, true },
                           { "9,abc", 2, 36, false } };

    LyricViewRig rig;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        rig.context.settings->appSettings.setProperty ("LyWin", c.stored, nullptr);
        // The arguments after the settings key are the font heights on offer, whether there is a
        // header, the default font height and the default scheme.
        KaraokeWindow window (rig.lyrics, nullptr, nullptr, "LyWin", { 10, 16, 24, 36, 48, 60, 96 }, true, 36, 2);
        EXPECT_EQ (window.getBackground(), c.scheme);
        EXPECT_EQ ((int) window.getLyricView().getFont().getHeight(), c.font);
        EXPECT_EQ (window.getLyricView().getUseLyricColours(), c.colours);
    }

    // Starts from the last case's "9,abc", which reads as scheme 2, font 36 and colours off. Item
    // 5 turns the colours on and item 60 sets the font height, which gives "2,60,1".
    KaraokeWindow window (rig.lyrics, nullptr, nullptr, "LyWin", { 10, 16, 24, 36, 48, 60, 96 }, true, 36, 2);
    window.handleMenuResult (5); // "Use Lyric Colors" on
    window.handleMenuResult (60);
    EXPECT_EQ (rig.context.settings->appSettings.getProperty ("LyWin").toString(), "2,60,1");

    // "Black" keeps the colours flag; "Cover art theme" turns it off.
    window.handleMenuResult (3);
    EXPECT_EQ (rig.context.settings->appSettings.getProperty ("LyWin").toString(), "2,60,1");
    window.handleMenuResult (1);
    EXPECT_EQ (rig.context.settings->appSettings.getProperty ("LyWin").toString(), "0,60,0");
    // A JUCE menu gives 0 when it is dismissed without a choice, so nothing stored may change.
    window.handleMenuResult (0);
    EXPECT_EQ (rig.context.settings->appSettings.getProperty ("LyWin").toString(), "0,60,0");
}

TEST (KaraokeWindow, ShowsItsHeaderOnlyAboveThreeHeaderHeights)
{
    LyricViewRig rig;
    KaraokeWindow window (rig.lyrics, nullptr, nullptr, "LyWin", { 36 }, true, 36, 2);
    // The header is 80 pixels high, so three of them make 240. At exactly 240 the header stays
    // hidden and the lyrics take the whole window; one pixel more brings it in.
    window.setSize (400, 240);
    EXPECT_FALSE (window.isHeaderVisible());
    EXPECT_EQ (window.getLyricView().getBounds(), window.getLocalBounds());
    window.setSize (400, 241);
    EXPECT_TRUE (window.isHeaderVisible());
    EXPECT_EQ (window.getLyricView().getY(), 80);

    // With the header switched off in the constructor, a height of 600 does not bring it back.
    KaraokeWindow noHeader (rig.lyrics, nullptr, nullptr, "LyTab", { 24 }, false, 24, 0);
    noHeader.setSize (400, 600);
    EXPECT_FALSE (noHeader.isHeaderVisible());
}

TEST (KaraokeWindow, ReportsWhetherTheSongHasLyrics)
{
    LyricViewRig rig;
    rig.lyrics.setSongData (rig.lyricTree, nullptr);
    KaraokeWindow window (rig.lyrics, nullptr, nullptr, "LyTab", { 24 }, false, 24, 0);
    std::vector<bool> reports;
    // Set after the window is built, so the list holds just what the two parses below report. A
    // lone gap counts as no lyrics, and exactly one report is expected from each parse.
    window.onLyricsAvailabilityChanged = [&reports] (bool available) { reports.push_back (available); };

    rig.lyrics.parseLrc ("[00:00.00]...", 30.0);
    rig.lyrics.parseLrc ("[00:00.00]...\n[00:05.00]words", 30.0);
    EXPECT_EQ (reports, (std::vector<bool> { false, true }));
}

TEST (KaraokeWindow, FollowsTheCurrentLineAndDrawsItInEveryTheme)
{
    AppLookAndFeel lookAndFeel;
    // JUCE keeps a plain pointer to the default look-and-feel. The inner block destroys the
    // components that use it first, then the default is reset, and the object itself goes last;
    // the other tests that load themes keep the same order.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        LyricViewRig rig;
        rig.lyrics.setSongData (rig.lyricTree, nullptr);
        rig.setSections ({ { 0.0f, "Intro", "0xffe0a030" }, { 9.0f, "Chorus", "0xff3070e0" } });
        juce::String lrc;
        for (int i = 0; i < 12; ++i)
            lrc << LrcText::formatTimeTag (i * 2.0) << "Line number " << i << " of the song\n";
        rig.lyrics.parseLrc (lrc, 30.0);

        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            SCOPED_TRACE (themeName);
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            // Stored before the window is built, as the window reads it in its constructor. It
            // overrides the defaults of font 36 and scheme 2 with font 24 and scheme 1, whose
            // background is the theme's surface2.
            rig.context.settings->appSettings.setProperty ("LyWin", "1,24,0", nullptr);

            KaraokeWindow window (rig.lyrics, nullptr, &rig.models.sections, "LyWin", { 10, 24, 36 }, true, 36, 2);
            window.setSize (500, 420);
            rig.lyrics.updateCurrentLine (12.5);
            ASSERT_EQ (window.getLyricView().getCurrentLine(), 6);
            // Let the scroll animation end.
            for (int i = 0; i < 40 && window.getLyricView().getScrollOffset() != window.getLyricView().getTargetOffset();
                 ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            // The wait above gives up after 40 turns of 20 ms. The scroll must have arrived by
            // then, because the positions worked out below depend on the final offset.
            EXPECT_EQ (window.getLyricView().getScrollOffset(), window.getLyricView().getTargetOffset());

            const auto image = window.createComponentSnapshot (window.getLocalBounds());
            lyrevale::test::savePng (image, "Karaoke Window - " + juce::String (themeName) + ".png");

            EXPECT_EQ (image.getPixelAt (2, 2), ThemeColours::findCurrent (ThemeColours::surface1));
            const auto background = ThemeColours::findCurrent (ThemeColours::surface2);
            EXPECT_EQ (image.getPixelAt (2, 200), background);

            // The current line, in the "On Surface" colour, lies around the middle of the view.
            const auto& view = window.getLyricView();
            const auto& current = view.getLines()[6];
            // Turns the line's place into window coordinates: 80 for the header, then the margin
            // and baseline, moved by the scroll offset and raised by the ascent.
            const auto top = 80 + LyricComponent::margin + current.baseline + view.getScrollOffset() -
                             (int) view.getFont().getAscent();
            // Below the header 340 of the 420 pixels remain, so the middle of the view is at 80 +
            // 170 = 250.
            EXPECT_NEAR (top + current.height / 2, 80 + 170, 30);
            EXPECT_GT (countPixelsNear (image, { 0, top, 500, current.height }, view.getCurrentLineColour(), 30), 50);
            EXPECT_GT (countPixelsNear (image, { 0, 80, 500, 340 }, juce::Colour (0xff3070e0), 10), 200)
                << "the Chorus badge";
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (KaraokeWindow, ASongWithoutCoverHasReadableLinesInLightAndDarkThemes)
{
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        LyricViewRig rig;
        rig.lyrics.setSongData (rig.lyricTree, nullptr);
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            SCOPED_TRACE (themeName);
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            KaraokeWindow window (rig.lyrics, nullptr, nullptr, "LyTab", { 24 }, false, 24, KaraokeWindow::coverArtScheme);
            const auto& view = window.getLyricView();
            const auto background = view.getBackgroundColour().getPerceivedBrightness();
            EXPECT_EQ (view.getBackgroundColour(), ThemeColours::findCurrent (ThemeColours::controlSurface));
            // Compares distances in brightness, on a scale from 0 to 1, so one check serves light
            // text on dark and dark text on light. The other lines may be fainter than the current
            // one and need less distance.
            EXPECT_GT (std::abs (view.getCurrentLineColour().getPerceivedBrightness() - background), 0.45f);
            EXPECT_GT (std::abs (view.getOtherLineColour().getPerceivedBrightness() - background), 0.2f);
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (KaraokeWindow, ASongWhoseCoverGivesNoColoursHasAReadableHeaderAndLines)
{
    // The cover is shown but has no pixel opaque enough to take colours from: the header's texts and
    // the lines in the cover-art scheme take the colours of a song without a cover.
    lyrevale::test::TemporaryFolder folder;
    const auto song = folder / "Clear Cover.mp3";
    ASSERT_TRUE (lyrevale::test::writeShortAudioFile (song).wasOk());
    ASSERT_TRUE (lyrevale::test::writeTags (song, { "Morning Light", "The Examples", "First Album" }).wasOk());
    // The last argument clears the image, so each of its 40 by 40 pixels is fully transparent.
    const auto clear = lyrevale::test::encodePng (juce::Image (juce::Image::ARGB, 40, 40, true));
    ASSERT_TRUE (lyrevale::test::addId3v2Picture (song, clear, lyrevale::test::PictureKind::frontCover).wasOk());

    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        LyricViewRig rig;
        rig.lyrics.setSongData (rig.lyricTree, nullptr);
        rig.lyrics.parseLrc ("[00:00.00]Words of the song\n[00:10.00]More words", 30.0);
        rig.models.songInfo.primaryAudioFileChanged (song.getFullPathName());
        ASSERT_NE (rig.models.songInfo.getTrackInfo(), nullptr);
        // The picture must have been read from the file; otherwise the test would quietly turn
        // into the one for a song without a cover.
        ASSERT_TRUE (rig.models.songInfo.getTrackInfo()->artworkImage.isValid());

        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            SCOPED_TRACE (themeName);
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            KaraokeWindow window (rig.lyrics, &rig.models.songInfo, nullptr, "LyTab", { 24 }, true, 24,
                                  KaraokeWindow::coverArtScheme);
            window.setSize (400, 300);
            const auto image = window.createComponentSnapshot (window.getLocalBounds());
            lyrevale::test::savePng (image, "Karaoke Window - clear cover - " + juce::String (themeName) + ".png");

            // The title, album and artist stand out from the header strip, right of the cover.
            const auto header = ThemeColours::findCurrent (ThemeColours::surface1);
            // The three rows end at 34, 54 and 74, inside the 80 pixel header, and span 115 to 370
            // across. Each is checked by itself, so one readable text cannot hide a faint one.
            for (const auto& row : { juce::Rectangle<int> (115, 10, 255, 24), juce::Rectangle<int> (115, 36, 255, 18),
                                     juce::Rectangle<int> (115, 56, 255, 18) })
                EXPECT_GT (lyrevale::test::strongestContrastAgainst (image, row, header), 2.5f) << row.toString();

            // The lines stand on the theme's surface, the current one readable on it.
            const auto background = ThemeColours::findCurrent (ThemeColours::controlSurface);
            EXPECT_EQ (window.getLyricView().getBackgroundColour(), background);
            EXPECT_EQ (image.getPixelAt (2, 290), background);
            // The strip starts right under the header, where the first line stands while nothing
            // has scrolled.
            EXPECT_GT (lyrevale::test::strongestContrastAgainst (image, { 0, 80, 400, 50 }, background), 2.5f);
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (KaraokeWindow, TakesTheColoursOfANewThemeInItsHeaderAndCoverArtScheme)
{
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        LyricViewRig rig;
        rig.lyrics.setSongData (rig.lyricTree, nullptr);
        rig.lyrics.parseLrc ("[00:00.00]Words of the song", 30.0);
        AppTheme theme (false);

        // From dark to light and back: a window open across the change looks as one opened after it.
        for (const auto& [from, to] : { std::pair { "Prism", "Lights" }, std::pair { "Lights", "Prism" } })
        {
            SCOPED_TRACE (juce::String (from) + " to " + to);
            ASSERT_TRUE (theme.loadThemeFile (from)) << theme.getLastError();
            // Has to be built between the two theme loads, so that it starts out with the colours
            // of the old theme.
            KaraokeWindow window (rig.lyrics, nullptr, nullptr, "LyTab", { 24 }, true, 24,
                                  KaraokeWindow::coverArtScheme);
            window.setSize (400, 300);

            ASSERT_TRUE (theme.loadThemeFile (to)) << theme.getLastError();
            // Loading a theme changes the colours that are looked up; this call tells the open
            // window to take them over. The second window is built afterwards and serves as the
            // reference.
            window.sendLookAndFeelChange();
            KaraokeWindow fresh (rig.lyrics, nullptr, nullptr, "LyTab", { 24 }, true, 24,
                                 KaraokeWindow::coverArtScheme);

            EXPECT_EQ (window.getTitleColour(), fresh.getTitleColour());
            const auto& view = window.getLyricView();
            EXPECT_EQ (view.getBackgroundColour(), ThemeColours::findCurrent (ThemeColours::controlSurface));
            EXPECT_EQ (view.getCurrentLineColour(), fresh.getLyricView().getCurrentLineColour());
            EXPECT_EQ (view.getOtherLineColour(), fresh.getLyricView().getOtherLineColour());

            // Draws the window that lived through the change, to show that the new colours reach
            // the screen as well as the getters.
            const auto image = window.createComponentSnapshot (window.getLocalBounds());
            EXPECT_EQ (image.getPixelAt (2, 2), ThemeColours::findCurrent (ThemeColours::surface1));
            EXPECT_EQ (image.getPixelAt (2, 290), ThemeColours::findCurrent (ThemeColours::controlSurface));
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (KaraokeWindow, AfterAnImportHighlightsTheLineAtThePlayhead)
{
    LyricViewRig rig;
    juce::ValueTree lengthTree ("L");
    lengthTree.setProperty ("length", 60.0, nullptr);
    juce::CachedValue<double> length (lengthTree, "length", nullptr);
    rig.models.transport.setSongLengthSource (&length);
    // The current line is moved through the transport's playhead in this test, so the model is
    // initialised first; the tests above set the line or the time directly.
    rig.lyrics.initialise();
    rig.lyrics.setSongData (rig.lyricTree, nullptr);
    rig.lyrics.parseLrc ("[00:00.00]Old one\n[00:10.00]Old two\n[00:20.00]Old three", 60.0);

    KaraokeWindow window (rig.lyrics, nullptr, nullptr, "LyTab", { 24 }, false, 24, KaraokeWindow::blackScheme);
    window.setSize (400, 300);
    auto& view = window.getLyricView();

    // The playhead stands in the second line, before and after lyrics of the same timing arrive,
    // and then in the third line of lyrics timed otherwise.
    rig.models.transport.setPlayheadTime (12.0, nullptr, false);
    // 12 s lies between the tags at 10 and 20 s, which makes the second line, index 1, current.
    ASSERT_EQ (view.getCurrentLine(), 1);

    struct Step
    {
        const char* lrc;
        int line;
    };
    // The playhead stays at 12 s. In the first step the index remains 1 while the texts are
    // replaced, so the highlight must survive without a change of index. In the second, 12 falls
    // between 8 and 16 s, which gives index 2.
    const Step steps[] = {
        { "[00:00.00]New one\n[00:10.00]New two\n[00:20.00]New three", 1 },
        { "[00:00.00]A\n[00:04.00]B\n[00:08.00]C\n[00:16.00]D", 2 },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.lrc);
        ASSERT_TRUE (rig.lyrics.parseLrc (step.lrc, 60.0));
        // Model and view are checked apart, since the model can be right while the view still
        // shows an older line.
        EXPECT_EQ (rig.lyrics.getCurrentLineIndex(), step.line);
        EXPECT_EQ (view.getCurrentLine(), step.line);

        // The line at the playhead is the one drawn in the current line's colour.
        for (int i = 0; i < 100 && view.getScrollOffset() != view.getTargetOffset(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        ASSERT_EQ (view.getScrollOffset(), view.getTargetOffset());
        const auto image = view.createComponentSnapshot (view.getLocalBounds());
        for (int i = 0; i < (int) view.getLines().size(); ++i)
        {
            const auto& line = view.getLines()[(size_t) i];
            const auto top =
                LyricComponent::margin + line.baseline + view.getTargetOffset() - (int) view.getFont().getAscent();
            const auto lit = countPixelsNear (image, { 0, top, 400, line.height }, view.getCurrentLineColour(), 30);
            // Rows cut off by the edge of the view are passed over, as too few of their pixels may
            // be left to judge the colour.
            if (top >= 0 && top + line.height <= view.getHeight())
            {
                // Works both ways: the line at the playhead must have more than 20 pixels in the
                // current colour, and the other visible lines must not.
                EXPECT_EQ (lit > 20, i == step.line) << "line " << i;
            }
        }
    }
}

TEST (LyricImportDialog, KnowsTheUntouchedPlaceholderIsNoLyricsAndLoadsFilesByTheirBytes)
{
    EXPECT_FALSE (LyricImportDialog::holdsLyrics ("<type or paste lyrics here>"));
    EXPECT_FALSE (LyricImportDialog::holdsLyrics ("  \n"));
    EXPECT_TRUE (LyricImportDialog::holdsLyrics ("[00:01.00]x"));

    LyricViewRig rig;
    LyricImportDialog dialog (rig.lyrics, "LRC", "*.lrc");
    EXPECT_EQ (dialog.getLoadButton().getButtonText(), "Import Lyrics from LRC File...");
    EXPECT_EQ (dialog.getEditor().getText(), "<type or paste lyrics here>");

    const auto file = rig.context.getFolder().getChildFile ("latin.lrc");
    // The last byte is é in Latin-1 and is not valid UTF-8 by itself, so the loader has to tell
    // the encoding from the bytes. The array has no terminating zero, and its size is exactly the
    // 14 bytes written.
    const char bytes[] = { '[', '0', '0', ':', '0', '1', '.', '0', '0', ']', 'C', 'a', 'f', (char) 0xe9 };
    file.replaceWithData (bytes, sizeof (bytes));
    EXPECT_TRUE (dialog.loadFile (file));
    EXPECT_EQ (dialog.getEditor().getText(), juce::String (juce::CharPointer_UTF8 ("[00:01.00]Caf\xc3\xa9")));

    // A load that fails returns false, leaves the text already in the editor alone and shows a
    // notice. The count of one also shows that the successful load gave none.
    EXPECT_FALSE (dialog.loadFile (rig.context.getFolder().getChildFile ("missing.lrc")));
    EXPECT_EQ (dialog.getEditor().getText(), juce::String (juce::CharPointer_UTF8 ("[00:01.00]Caf\xc3\xa9")));
    EXPECT_EQ (rig.context.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::notice).size(), 1u);
}

TEST (LyricImportDialog, ReopensWhereItWasLeftAtItsOwnSize)
{
    LyricViewRig rig;
    // Searches the desktop by title from the topmost window down and gives null when there is
    // none. Looking it up afresh each time lets the test see the window disappear without touching
    // a pointer to a deleted one.
    const auto findImportWindow = []
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* window = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
                if (window->getName() == "Import LRC/Synchronized Lyric")
                    return window;
        return static_cast<juce::DialogWindow*> (nullptr);
    };

    auto& windowPos = rig.context.getAppSettings()->windowPos;
    // The value holds x, y, width and height. The place is restored, while the 900 by 900 size
    // must be ignored in favour of the dialog's own.
    windowPos.setProperty ("ImpLyLRC", "100 200 900 900", nullptr);

    // Filled by the callback when the dialog closes; ShowDialog returns while the dialog is still
    // open. An optional keeps "not closed yet" apart from the result 0 that Cancel gives.
    std::optional<int> result;
    LyricImportDialog::ShowDialog (rig.lyrics, "Import LRC/Synchronized Lyric", "LRC", "*.lrc",
                                   [&result] (int r, const juce::String&) { result = r; });
    auto* window = findImportWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getPosition(), juce::Point<int> (100, 200));
    EXPECT_LT (window->getWidth(), 900);
    EXPECT_LT (window->getHeight(), 900);

    // Closing keeps the place (with the size it had) under the kind's key.
    lyrevale::test::findTextButton (*window, "Cancel")->triggerClick();
    // The triggered click is delivered as a message, so the loop has to run before the callback
    // can come.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return result.has_value(); }, 5000));
    EXPECT_EQ (*result, 0);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return findImportWindow() == nullptr; }, 5000));
    // Read after the window has gone. Just the position is compared, because the size stored with
    // it is the dialog's own.
    EXPECT_TRUE (windowPos.getProperty ("ImpLyLRC").toString().startsWith ("100 200 "));
}
