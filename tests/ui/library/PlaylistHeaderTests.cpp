/*
 * Draws PlaylistHeader cards into images and measures their footers pixel by pixel, in two themes.
 * One test squeezes a long footer into a narrow card and compares it with the same text drawn
 * alone; the other loads a fully transparent cover on a background thread and checks that the
 * footer still stands out. Both open a real playlist through the model and pass its active
 * playlist to the header. inkIn does the counting for both, with a background colour sampled from
 * the card itself.
 */
#include "library/PlaylistsDataModel.h"
#include "settings/AppSettings.h"
#include "support/FakeSongOpener.h"
#include "support/ImageContrast.h"
#include "support/TaggedAudioFiles.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/library/PlaylistHeader.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"

#include <gtest/gtest.h>

namespace
{
/** Pixels of a band that differ from the background colour, and the rightmost of them (-1 for none). */
std::pair<int, int> inkIn (const juce::Image& image, juce::Rectangle<int> band, juce::Colour background)
{
    // The comparison is exact, so the faint edge pixels of smoothed text count as ink too. The
    // right and bottom edges of the band are left out, as in JUCE rectangles.
    int count = 0, right = -1;
    for (int y = band.getY(); y < band.getBottom(); ++y)
        for (int x = band.getX(); x < band.getRight(); ++x)
            if (image.getPixelAt (x, y) != background)
            {
                ++count;
                right = juce::jmax (right, x);
            }
    return { count, right };
}
} // namespace

TEST (PlaylistHeader, TheFooterFitsTheNarrowSidePanelInPrismAndLights)
{
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        lyrevale::test::TestAppContext context;
        lyrevale::test::TemporaryFolder folder;
        context.settings->appSettings.setProperty (IDs::SongDir, (folder / "Songs").getFullPathName(), nullptr);
        // None of the twelve song files is written, so the footer's count has to come from the
        // rows and its time from the Duration line.
        juce::String text ("# Lyrevale Playlist v1.00\r\n# Name=Friday Set\r\n# Duration=47 mins 5 secs\r\n");
        for (int i = 0; i < 12; ++i)
            text << "Song " << i << ".song\r\n";
        const auto file = folder.write ("Set.lvpl", text);
        lyrevale::test::FakeSongOpener opener;
        PlaylistsDataModel model;
        model.initialise (&opener, nullptr);
        ASSERT_TRUE (model.openPlaylist (file));

        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();

            // Heights of the panel's card and of a compact one, at the width of a narrow side panel.
            for (const int height : { 86, 60 })
            {
                // A new header is made for each theme and height, so no font size or colour
                // carries over from the previous round.
                PlaylistHeader header (true);
                header.setPlaylist (model.getActivePlaylist());
                header.setSize (230, height);
                const auto image = header.createComponentSnapshot (header.getLocalBounds());
                lyrevale::test::savePng (image, "Playlist Header - " + juce::String (themeName) + " " +
                                                    juce::String (height) + ".png");

                const auto footer = header.getFooterText();
                EXPECT_EQ (footer, "12 songs - 47 mins 5 secs");
                const auto bounds = header.getFooterBounds();
                const auto& font = header.getFooterFont();
                ASSERT_FALSE (bounds.isEmpty());
                // Guards the test itself: if the text already fitted at the normal size, the
                // checks below would pass without any shrinking.
                EXPECT_GT (
                    juce::Font (height < PlaylistHeader::compactHeight ? 16.0f : 18.0f).getStringWidthFloat (footer),
                    (float) bounds.getWidth())
                    << "the panel's own font would not fit";
                // The two limits work together: the font must shrink until the text fits, but not
                // below the readable minimum.
                EXPECT_LE (font.getStringWidthFloat (footer), (float) bounds.getWidth());
                EXPECT_GE (font.getHeight(), PlaylistHeader::minimumFooterHeight);

                // The whole text is drawn: as much ink as the text drawn alone, none beyond its place.
                const auto background = image.getPixelAt (1, height - 2);
                // Four extra pixels on the right catch text that runs past its place. The band is
                // then clipped to the image, because getPixelAt gives a transparent colour outside
                // it, which would count as ink.
                const auto band = bounds.withRight (bounds.getRight() + 4).getIntersection (image.getBounds());
                // At 600 pixels wide the reference has room for the whole text, which is drawn
                // from x 0. Its band takes the height of the clipped one, so that both counts
                // cover equally many rows.
                juce::Image alone (juce::Image::ARGB, 600, bounds.getHeight(), true);
                const auto aloneBand = alone.getBounds().withHeight (band.getHeight());
                {
                    juce::Graphics g (alone);
                    g.fillAll (background);
                    // The header's own text colour is not needed here, since inkIn counts pixels
                    // that differ from the background, whatever their colour.
                    g.setColour (background.contrasting (1.0f));
                    g.setFont (font);
                    g.drawText (footer, juce::Rectangle<int> (0, 0, 600, bounds.getHeight()),
                                juce::Justification::centredLeft, false);
                }
                const auto [drawn, right] = inkIn (image, band, background);
                const auto [expected, expectedRight] = inkIn (alone, aloneBand, background);
                // The tolerance is a tenth, in whole pixels: with 655 expected, 65 more or fewer
                // are accepted. This absorbs differences in the smoothed edges.
                EXPECT_NEAR (drawn, expected, expected / 10) << themeName << " " << height;
                EXPECT_LE (right, bounds.getRight()) << themeName << " " << height;
                // The card's position is made relative to the footer's left edge before comparing.
                // With a footer at x 10 and its last ink at 209, the reference should end near
                // 199. An ellipsis or a cut word would shift this end.
                EXPECT_NEAR (right - bounds.getX(), expectedRight, 2) << themeName << " " << height;
            }
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (PlaylistHeader, AFirstSongWhoseCoverGivesNoColoursLeavesTheFooterReadable)
{
    // The first song's cover has no pixel opaque enough to take colours from: the card keeps its own
    // colours, and its footer stands out against its background.
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        lyrevale::test::TestAppContext context;
        lyrevale::test::TemporaryFolder folder;
        context.settings->appSettings.setProperty (IDs::SongDir, (folder / "Songs").getFullPathName(), nullptr);
        const auto audio = folder / "Music/Clear.mp3";
        audio.getParentDirectory().createDirectory();
        // The audio file has to exist before the picture tag can be added to it.
        ASSERT_TRUE (lyrevale::test::writeShortAudioFile (audio).wasOk());
        ASSERT_TRUE (lyrevale::test::addId3v2Picture (
                         audio, lyrevale::test::encodePng (juce::Image (juce::Image::ARGB, 90, 90, true)),
                         lyrevale::test::PictureKind::frontCover)
                         .wasOk());
        folder.write ("Songs/Clear.song",
                      "<SongData audioFilename=\"" + audio.getFullPathName() + "\" songName=\"Clear\"/>");
        const auto file = folder.write (
            "Set.lvpl", "# Lyrevale Playlist v1.00\r\n# Name=Friday Set\r\n# Duration=3 mins 0 secs\r\nClear.song\r\n");

        // The thread is declared before the model, so it outlives the model that is given it.
        juce::TimeSliceThread thread ("tslice");
        thread.startThread();
        lyrevale::test::FakeSongOpener opener;
        PlaylistsDataModel model;
        model.initialise (&opener, &thread);
        ASSERT_TRUE (model.openPlaylist (file));
        const auto playlist = model.getActivePlaylist();
        // The artwork is read in the background, so the song's info may be null or not yet ready
        // at first. The wait ends after 30 seconds at the latest.
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
            [&]
            {
                const auto info = playlist->getSongInfo (0);
                return info != nullptr && info->artworkReady;
            },
            30000));
        // Shows that the cover really was loaded. Without this, the test could pass merely because
        // there was no cover at all.
        ASSERT_TRUE (playlist->getSongInfo (0)->thumbnailInner.isValid());

        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            SCOPED_TRACE (themeName);
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            PlaylistHeader header (true);
            header.setPlaylist (playlist);
            header.setSize (400, 86);
            const auto image = header.createComponentSnapshot (header.getLocalBounds());
            // Row 85 is the last of the 86, at the left edge and away from the text.
            const auto background = image.getPixelAt (1, 85);
            const auto [ink, right] = inkIn (image, header.getFooterBounds(), background);
            // Both checks are needed: many pixels that barely differ from the background would
            // satisfy the ink count but not the contrast.
            EXPECT_GT (ink, 20) << "the footer";
            EXPECT_GT (lyrevale::test::strongestContrastAgainst (image, header.getFooterBounds(), background), 2.5f)
                << "the footer";
        }
        // The model is shut down while the thread still runs, and only then is the thread stopped,
        // with up to five seconds to finish.
        model.shutdown();
        thread.stopThread (5000);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
