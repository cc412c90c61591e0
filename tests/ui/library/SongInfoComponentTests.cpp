/*
 * Exercises the song info panel, the links in it that search for an article, and the preview of a
 * file selected in a browser. Track records are either made by hand or read from audio files
 * written to a temporary folder, then handed to a component whose texts, bounds or snapshot pixels
 * are checked. The drawing tests share one order: install a default look and feel, load a theme,
 * build the component, show a song, take a snapshot, and uninstall the look and feel at the end.
 * Results that arrive later, such as lyric changes, searches and artwork, are awaited by pumping
 * messages before they are checked.
 */
#include "document/Identifiers.h"
#include "document/MusicTrackInfo.h"
#include "document/TrackTagReader.h"
#include "library/LrcText.h"
#include "library/LyricDataModel.h"
#include "library/PlaylistsDataModel.h"
#include "settings/AppSettings.h"
#include "support/ApplicationModels.h"
#include "support/FakeSongOpener.h"
#include "support/ImageContrast.h"
#include "support/LocalHttpServer.h"
#include "support/TaggedAudioFiles.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/library/SongInfoComponent.h"
#include "ui/library/SongInfoPreviewComponent.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using lyrevale::test::LocalHttpServer;

namespace
{
// The path is made up from the title and no file is written there, so the record suits components
// that take finished track data. It carries no artwork until a test appends picture bytes to
// tags.artwork and calls deriveArtwork itself.
std::shared_ptr<MusicTrackInfo> makeRecord (const juce::String& title, const juce::String& album,
                                            const juce::String& artist, float duration)
{
    auto info = std::make_shared<MusicTrackInfo> ("/music/" + title + ".mp3");
    info->tags.title = title;
    info->tags.album = album;
    info->tags.artist = artist;
    info->tags.durationSeconds = duration;
    return info;
}

// Adds up the red, green and blue differences of a pixel and counts it when the sum is below the
// tolerance; alpha is ignored. With a tolerance of 12 and teal (20, 120, 130), a pixel (24, 123,
// 134) differs by 4 + 3 + 4 = 11 and counts, while a sum of exactly 12 does not.
int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 40)
{
    int count = 0;
    // JUCE answers a read outside the image with transparent black, which could pass for a dark
    // colour, so the area is clipped first. An area wholly outside the image gives 0.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                    + std::abs (p.getBlue() - colour.getBlue())
                < tolerance)
                ++count;
        }
    return count;
}
/** The application's models with a song's lyric model, empty until a test gives it lines. */
struct LyricsContext
{
    // The lyric model goes into the context's store before ApplicationModels is built from that
    // context, and gets its tree last. A test then fills it through parseLrc.
    LyricsContext()
    {
        context.store.add (lyrics);
        models = std::make_unique<lyrevale::test::ApplicationModels> (context);
        lyrics.setSongData (lyricTree, nullptr);
    }

    // Members are destroyed in reverse order, so the context, declared first, outlives the lyric
    // model in its store and the models built from it.
    lyrevale::test::TestAppContext context;
    LyricDataModel lyrics;
    std::unique_ptr<lyrevale::test::ApplicationModels> models;
    juce::ValueTree lyricTree { IDs::Lyric };
};
} // namespace

TEST (SongInfoComponent, DurationsShowMinutesAndSecondsAndHoursFromAnHour)
{
    // The edges of the format: 59.9996 rounds up and carries into the minutes, 3599 is the last
    // value without an hour part, and a negative length shows as zero. For 3.0e6 seconds, 833
    // hours take 2998800 and the remaining 1200 are 20 minutes. The last case is the largest
    // signed 32-bit number, where rounding or adding in int would overflow.
    const std::pair<double, const char*> cases[] { { 0.0, "0:00" },       { 5.0, "0:05" },    { 65.0, "1:05" },
                                                   { 59.9996, "1:00" },   { 3599.0, "59:59" }, { 3665.0, "1:01:05" },
                                                   { 36000.0, "10:00:00" }, { -3.0, "0:00" },
                                                   // a damaged header can claim a length of weeks or more
                                                   { 3.0e6, "833:20:00" },    { 2147483647.0, "596523:14:07" } };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (SongInfoComponent::formatDuration (seconds), text) << seconds;
}

TEST (SongInfoComponent, PlacesLinksSeparatorAndDurationOnlyWhenTallerThan190Pixels)
{
    lyrevale::test::TestAppContext context;
    // The panel accepts null for its three model pointers; layout and link texts come from the
    // track record alone.
    SongInfoComponent panel (nullptr, nullptr, nullptr, {});
    panel.showTrackInfo (makeRecord ("Song", "Album", "Band", 200.0f));

    // The limit is exclusive: at a height of 190 the links keep empty bounds, and one pixel more
    // lays them out.
    panel.setSize (150, 190);
    EXPECT_FALSE (panel.isTallEnough());
    EXPECT_TRUE (panel.getTitleLink().getBounds().isEmpty());

    panel.setSize (150, 191);
    EXPECT_TRUE (panel.isTallEnough());
    // Without a cover the text starts 10 pixels below a square cover area.
    EXPECT_EQ (panel.getCoverArea(), juce::Rectangle<int> (2, 2, 146, 146));
    // The square is as wide as the panel, so the title's top is 150 + 10 = 160, although the cover
    // area itself is inset by 2 pixels on each side (150 - 4 = 146). The links leave 10 pixels at
    // the left and right, which gives 150 - 20 = 130.
    EXPECT_EQ (panel.getTitleLink().getBounds(), juce::Rectangle<int> (10, 160, 130, 24));
    EXPECT_EQ (panel.getAlbumLink().getBounds(), juce::Rectangle<int> (10, 184, 130, 24));
    // The artist follows 20 pixels after the album, not 24, so the bounds of these two links
    // overlap by 4 pixels.
    EXPECT_EQ (panel.getArtistLink().getBounds(), juce::Rectangle<int> (10, 204, 130, 24));
    EXPECT_TRUE (panel.showsDuration());

    // An empty text shows no link and the next one moves up; a duration of 0 is not shown.
    panel.showTrackInfo (makeRecord ("Song", "", "Band", 0.0f));
    EXPECT_FALSE (panel.getAlbumLink().isVisible());
    // The artist takes the album's former top of 184, so the layout has been redone by
    // showTrackInfo without another setSize.
    EXPECT_EQ (panel.getArtistLink().getBounds(), juce::Rectangle<int> (10, 184, 130, 24));
    EXPECT_FALSE (panel.showsDuration());

    // The primary search is the link's own text. The qualifier narrows it: the title uses the
    // artist followed by "song", the artist link the word "band".
    EXPECT_EQ (panel.getTitleLink().getPrimarySearch(), "Song");
    EXPECT_EQ (panel.getTitleLink().getQualifier(), "Band song");
    EXPECT_EQ (panel.getArtistLink().getQualifier(), "band");
}

TEST (SongInfoComponent, ShowsTheCoverColoursAndFieldsOfATaggedSongInPrismAndLights)
{
    // Unlike the layout test above, this one needs a real lyric model, because lyrics are changed
    // while the panel is open.
    LyricsContext song;
    auto& lyrics = song.lyrics;

    // A song file with its tags and a cover, written and read as the program does.
    lyrevale::test::TemporaryFolder folder;
    const auto songFile = folder / "Tagged Song.mp3";
    ASSERT_TRUE (lyrevale::test::writeShortAudioFile (songFile).wasOk());
    lyrevale::test::TestTags written;
    written.title = "Morning Light";
    written.artist = "The Examples";
    written.album = "First Album";
    ASSERT_TRUE (lyrevale::test::writeTags (songFile, written).wasOk());
    const auto teal = juce::Colour (20, 120, 130), cream = juce::Colour (240, 220, 170);
    const auto cover = lyrevale::test::makeStripedImage (120, 120, { teal, cream, teal });
    ASSERT_TRUE (lyrevale::test::addId3v2Picture (songFile, lyrevale::test::encodePng (cover),
                                                  lyrevale::test::PictureKind::frontCover)
                     .wasOk());

    auto tagged = std::make_shared<MusicTrackInfo> (songFile.getFullPathName());
    ASSERT_TRUE (readTagMetadata (songFile.getFullPathName().toStdString(), tagged->tags, true, false));
    // Replaces the length read from the short test file, so that the duration row has to fit an
    // hour part: 3725 seconds are 1:02:05.
    tagged->tags.durationSeconds = 3725.0f;
    // Called directly, so the picture is decoded before a panel sees the record. The colour scheme
    // compared with the panel's colours below belongs to this same record.
    tagged->deriveArtwork (SongInfoDataModel::thumbnailHeight);
    ASSERT_TRUE (tagged->artworkImage.isValid());

    AppLookAndFeel lookAndFeel;
    // JUCE does not own the default look and feel. The inner block ends the theme and the panels
    // before the default is cleared, and lookAndFeel itself goes last.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            SCOPED_TRACE (themeName);
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();

            for (const bool withCover : { true, false })
            {
                SongInfoComponent panel (nullptr, &lyrics, nullptr, "https://wiki.example");
                panel.setSize (320, 640);
                // Removes the lines left by the previous round, so the panel is first shown for a
                // song without lyrics.
                lyrics.parseLrc ("", 30.0);
                panel.showTrackInfo (withCover ? tagged : makeRecord ("Morning Light", "First Album", "The Examples", 95.0f));
                // The lyrics arrive while the panel is already open. The messages posted by the
                // change have to be delivered before the snapshot, otherwise the panel could still
                // be drawn in its state without lyrics.
                lyrics.parseLrc ("[00:01.00]First line of the song\n[00:04.00]Second line", 30.0);
                lyrevale::test::drainPostedMessages();

                // The snapshot paints the component straight into an image, so the panel needs no
                // window.
                const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
                lyrevale::test::savePng (image, juce::String ("Song Info - ") + (withCover ? "cover" : "no cover")
                                                    + " - " + themeName + ".png");

                const auto& colours = panel.getColours();
                if (withCover)
                {
                    EXPECT_EQ (colours, tagged->colourScheme);
                    // The cover fills the width, in proportion; its left stripe is teal and its middle cream.
                    EXPECT_EQ (panel.getCoverArea(), juce::Rectangle<int> (0, 0, 320, 320));
                    // Each sample holds 40 x 40 = 1600 pixels, so 1500 allows few strays. With
                    // three equal stripes across 320 pixels, a stripe is about 107 wide: x from 20
                    // to 60 lies within the first and from 140 to 180 within the second.
                    EXPECT_GT (countPixelsNear (image, { 20, 100, 40, 40 }, teal, 12), 1500);
                    EXPECT_GT (countPixelsNear (image, { 140, 100, 40, 40 }, cream, 12), 1500);
                }
                else
                {
                    EXPECT_EQ (colours.background, ThemeColours::findCurrent (ThemeColours::controlSurface));
                    // An alpha of 204 out of 255 is 0.8, so without a cover the primary colour is
                    // a translucent black or white chosen to contrast with the theme's surface.
                    EXPECT_EQ (colours.primary, colours.background.contrasting (1.0f).withAlpha ((juce::uint8) 204));
                    // "No Cover" can be read in the middle of the empty cover area.
                    const auto middle = panel.getCoverArea().getCentre();
                    EXPECT_GT (lyrevale::test::strongestContrastAgainst (
                                   image, juce::Rectangle<int> (100, 24).withCentre (middle), colours.background),
                               2.5f);
                }
                // Below the cover: the panel's background, the title in its colour, the duration row.
                EXPECT_EQ (image.getPixelAt (3, panel.getHeight() - 3), colours.background);
                // The primary colour can be translucent, so the drawn letters have the colour that
                // results from laying it over the background. The tolerance of 60 takes in
                // softened letter edges, and 15 pixels are enough because thin glyphs cover little
                // of the link.
                const auto title = panel.getTitleLink().getBounds();
                EXPECT_GT (countPixelsNear (image, title, colours.background.overlaidWith (colours.primary), 60), 15);
                EXPECT_TRUE (panel.showsDuration());
                // The button was due when the panel opened without lyrics; it must have gone once
                // the two lines came in.
                EXPECT_FALSE (panel.getDownloadButton().isVisible());
            }
        }
    }
    // Clears the default while lookAndFeel still exists, so JUCE is not left pointing at a
    // destroyed object.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (SongInfoComponent, APanelOpenedOnASongShowsItsLyricsOrTheDownloadButtonAtOnce)
{
    // The page is built when it is first shown, often well after the song and its lyrics were loaded:
    // it shows what the song has without waiting for the lyrics to change.
    LyricsContext song;
    auto& lyrics = song.lyrics;

    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            // The song without lyrics comes second on purpose: the same model is used again, so
            // parsing an empty text also has to take away the two lines of the round before.
            const std::pair<const char*, bool> songs[] { { "[00:01.00]First line of the song\n[00:04.00]Second line", true },
                                                         { "", false } };
            for (const auto& [lrc, hasLyrics] : songs)
            {
                SCOPED_TRACE (juce::String (themeName) + (hasLyrics ? ", with lyrics" : ", without lyrics"));
                // The reverse of the order in the test above: the change is parsed and its
                // messages are delivered before the panel exists. No later notification can help
                // the panel, so it has to read the model's present state itself.
                lyrics.parseLrc (lrc, 30.0);
                lyrevale::test::drainPostedMessages();

                SongInfoComponent panel (nullptr, &lyrics, nullptr, {});
                panel.setSize (320, 640);
                panel.showTrackInfo (makeRecord ("Morning Light", "First Album", "The Examples", 95.0f));
                const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
                if (hasLyrics)
                    lyrevale::test::savePng (image, juce::String ("Song Info - opened with lyrics - ") + themeName + ".png");

                EXPECT_EQ (panel.getDownloadButton().isVisible(), !hasLyrics);
                // Below the download button's place: the lyric lines, or the bare background.
                const auto lyricArea = juce::Rectangle<int>::leftTopRightBottom (
                    10, panel.getDownloadButton().getBottom() + 20, panel.getWidth() - 10, panel.getHeight() - 10);
                const auto contrast = lyrevale::test::strongestContrastAgainst (image, lyricArea,
                                                                                panel.getColours().background);
                // The two limits lie well apart, so a contrast between 1.2 and 2.5 fails in both
                // cases instead of passing for faint lyrics or for an almost bare background.
                if (hasLyrics)
                    EXPECT_GT (contrast, 2.5f);
                else
                    EXPECT_LT (contrast, 1.2f);
            }
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (SongInfoComponent, ASongWhoseCoverGivesNoColoursHasReadableTexts)
{
    // The tag holds picture bytes that are no picture (cut short, or of a kind nobody reads), or a
    // picture without a pixel opaque enough to take colours from: the panel's album, artist and
    // duration stand out against its background all the same.
    lyrevale::test::TestAppContext context;
    auto damaged = makeRecord ("Morning Light", "First Album", "The Examples", 95.0f);
    damaged->tags.artwork.append ("\x89PNG\r\n\x1a\n cut short", 20);
    damaged->deriveArtwork (SongInfoDataModel::thumbnailHeight);
    // First way to end up without colours: the bytes do not decode, so there is no image at all.
    ASSERT_FALSE (damaged->artworkImage.isValid());
    auto clear = makeRecord ("Morning Light", "First Album", "The Examples", 95.0f);
    // The last constructor argument clears the image, so all 1600 pixels are fully transparent.
    // This is the second way: the picture decodes and is valid, yet offers no colour to build a
    // scheme from.
    const auto transparent = lyrevale::test::encodePng (juce::Image (juce::Image::ARGB, 40, 40, true));
    clear->tags.artwork.append (transparent.getData(), transparent.getSize());
    clear->deriveArtwork (SongInfoDataModel::thumbnailHeight);
    ASSERT_TRUE (clear->artworkImage.isValid());

    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            for (const auto& record : { damaged, clear })
            {
                SCOPED_TRACE (juce::String (themeName) + (record == clear ? ", clear cover" : ", damaged cover"));
                SongInfoComponent panel (nullptr, nullptr, nullptr, {});
                panel.setSize (320, 640);
                panel.showTrackInfo (record);
                const auto image = panel.createComponentSnapshot (panel.getLocalBounds());

                const auto background = panel.getColours().background;
                // The corner lies left of the texts, which start at x = 10, so it shows the bare
                // background. This ties the colour used for the contrasts below to what is really
                // painted.
                EXPECT_EQ (image.getPixelAt (3, panel.getHeight() - 3), background);
                // The links are measured one by one, because a single readable line would hide an
                // unreadable one if the whole text block were measured at once.
                for (auto* link : { &panel.getTitleLink(), &panel.getAlbumLink(), &panel.getArtistLink() })
                {
                    SCOPED_TRACE (link->getButtonText());
                    ASSERT_TRUE (link->isVisible());
                    EXPECT_GT (lyrevale::test::strongestContrastAgainst (image, link->getBounds(), background), 2.5f);
                }
                ASSERT_TRUE (panel.showsDuration());
                // The duration is painted by the panel and is no component with bounds to ask for,
                // so its row is worked out from the artist link: 13 pixels below it, with 10
                // pixels left free at either side of the 320.
                const auto duration = juce::Rectangle<int> (10, panel.getArtistLink().getBottom() + 13, 300, 30);
                EXPECT_GT (lyrevale::test::strongestContrastAgainst (image, duration, background), 2.5f);
            }
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (HyperlinkSearchButton, OpensTheFoundArticleWithoutWaitingAndDisablesWhenNothingUsableIsFound)
{
    juce::String answer;
    // The handler holds a reference to the answer, so one server can serve all the cases: each
    // round sets the text before its click, and the request that follows returns it.
    LocalHttpServer server (
        [&answer] (const LocalHttpServer::Request&)
        {
            LocalHttpServer::Response response;
            response.body = "<SearchSuggestion><Section><Item><Url>" + answer + "</Url></Item></Section></SearchSuggestion>";
            return response;
        });
    ASSERT_TRUE (server.isListening());

    const struct
    {
        juce::String link;
        // A result is usable when it lies under the address the button was built with. A link to
        // another host is treated like an empty one: nothing opens and the button is disabled.
        bool opened;
    } cases[] { { server.getBaseUrl() + "/wiki/Song", true },
                { "https://elsewhere.example/wiki/Song", false },
                { "", false } };
    for (const auto& c : cases)
    {
        answer = c.link;
        // A new button for each case, since a search without a usable result leaves the button
        // disabled and a later click would do nothing.
        HyperlinkSearchButton link (server.getBaseUrl());
        link.setSearch (juce::Colours::white, "Song", "Song", "Band song", 24.0f, juce::Font::plain);
        std::vector<juce::String> opened;
        // Collects the address instead of starting a browser. Passing true to toString keeps any
        // query parameters in the compared text.
        link.openInBrowser = [&opened] (const juce::URL& url) { opened.push_back (url.toString (true)); };
        bool finished = false;
        link.onSearchFinished = [&finished] { finished = true; };

        // JUCE delivers triggerClick as a posted message, so the click happens while the messages
        // are drained. The search then ends at some later time, which the wait of up to 20 seconds
        // covers.
        link.triggerClick();
        lyrevale::test::drainPostedMessages();
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return finished; }, 20000)) << c.link;
        EXPECT_EQ (opened, c.opened ? std::vector<juce::String> { c.link } : std::vector<juce::String> {}) << c.link;
        EXPECT_EQ (link.isEnabled(), c.opened) << c.link;
    }

    // The click returns at once while the service keeps its answer back.
    LocalHttpServer hanging (
        [] (const LocalHttpServer::Request&)
        {
            LocalHttpServer::Response response;
            response.hang = true;
            return response;
        });
    // Declared after the server, so it is destroyed first, while its request is still unanswered.
    // The end of this test therefore also takes a button down in the middle of a search.
    HyperlinkSearchButton link (hanging.getBaseUrl());
    link.setSearch (juce::Colours::white, "Song", "Song", "Band song", 24.0f, juce::Font::plain);
    link.triggerClick();
    lyrevale::test::drainPostedMessages();
    // Draining has delivered the click, yet no answer can have come, so a button still searching
    // here shows that the click did not wait. The request count then shows that the search really
    // reached the server.
    EXPECT_TRUE (link.isSearching());
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return hanging.getNumRequests() > 0; }, 20000));
}

TEST (HyperlinkSearchButton, HandsTheArticleToTheProgramsBrowserOpenerAsItIs)
{
    // An article whose address holds "$" (an artist such as "Ke$ha") or a quote: opened through the
    // desktop opener the program uses everywhere, which takes the address as it is, never through
    // a shell command line that would read "$ha" as a variable.
    lyrevale::test::TestAppContext context;
    // No openInBrowser function is set in this test, so the button falls back on its normal
    // opener, whose calls the context's dialogs record.
    juce::String answer;
    LocalHttpServer server (
        [&answer] (const LocalHttpServer::Request&)
        {
            LocalHttpServer::Response response;
            response.body = "<SearchSuggestion><Section><Item><Url>" + answer + "</Url></Item></Section></SearchSuggestion>";
            return response;
        });
    ASSERT_TRUE (server.isListening());

    for (const juce::String article : { "/wiki/Ke$ha", "/wiki/Rock_'n'_Roll_(song)" })
    {
        answer = server.getBaseUrl() + article;
        // Forgets the address recorded in the round before, so that the count of exactly one below
        // belongs to this click.
        context.dialogs.reset();
        HyperlinkSearchButton link (server.getBaseUrl());
        link.setSearch (juce::Colours::white, "Song", "Song", "Band song", 24.0f, juce::Font::plain);
        bool finished = false;
        link.onSearchFinished = [&finished] { finished = true; };

        link.triggerClick();
        lyrevale::test::drainPostedMessages();
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return finished; }, 20000)) << article;
        const auto opened = context.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::browser);
        ASSERT_EQ (opened.size(), 1u) << article;
        // The whole address is compared, so a changed, escaped or dropped "$" or quote would show.
        EXPECT_EQ (opened.front().message, answer);
    }
}

TEST (SongInfoPreviewComponent, TheDetailLineNamesGenreAndYearsFrom1900)
{
    // Genre and year are joined to the duration with " - ", and the "Duration: " prefix appears
    // when neither is shown. A year counts from 1900 on, so "1899" and "0" are left out. A
    // duration of 0 leaves nothing after the prefix.
    const struct
    {
        float duration;
        const char* genre;
        const char* year;
        const char* line;
    } cases[] {
        { 0.0f, "", "0", "Duration: " },        { 65.0f, "", "1899", "Duration: 1:05" },
        { 65.0f, "", "1900", "1:05 - 1900" },  { 65.0f, "Rock", "0", "1:05 - Rock" },
        { 3665.0f, "Rock", "1999", "1:01:05 - Rock - 1999" },
    };
    for (const auto& c : cases)
    {
        TrackTags tags;
        tags.durationSeconds = c.duration;
        tags.genre = c.genre;
        tags.year = c.year;
        EXPECT_EQ (SongInfoPreviewComponent::makeDetailLine (tags), c.line) << c.line;
    }
}

TEST (SongInfoPreviewComponent, AFolderStandsForItsFirstSongOrAudioFileThatIsARegularFile)
{
    // Reading a pipe named like a song would wait for a writer, and hold up the browser with it.
    lyrevale::test::TemporaryFolder folder;
    // One pipe bears the folder's own name with the song extension and the other an audio
    // extension, so both kinds of candidate are there by name but neither is a regular file.
    const auto pipes = folder.makeFolder ("Pipes");
    for (const auto* name : { "Pipes.song", "take.mp3" })
        ASSERT_EQ (::mkfifo ((pipes.getFullPathName() + "/" + name).toRawUTF8(), 0600), 0) << name;
    // With no usable file the folder itself comes back, not an empty File.
    EXPECT_EQ (SongInfoPreviewComponent::findSongInFolder (pipes).getFullPathName(), pipes.getFullPathName());

    // The real song is picked although a pipe that matches the folder's name sits beside it.
    const auto song = folder.write ("Pipes/Real.song", "<SongData/>");
    EXPECT_EQ (SongInfoPreviewComponent::findSongInFolder (pipes).getFullPathName(), song.getFullPathName());
}

TEST (SongInfoPreviewComponent, ASongWhoseCoverGivesNoColoursHasReadableTexts)
{
    // A cover without a pixel opaque enough to take colours from: the album and artist stand out
    // against the preview's background all the same.
    lyrevale::test::TestAppContext context;
    lyrevale::test::TemporaryFolder folder;
    const auto audio = folder / "Music/Clear.mp3";
    audio.getParentDirectory().createDirectory();
    ASSERT_TRUE (lyrevale::test::writeShortAudioFile (audio).wasOk());
    lyrevale::test::TestTags written;
    written.title = "Morning Light";
    written.artist = "The Examples";
    written.album = "Clear Sleeve";
    ASSERT_TRUE (lyrevale::test::writeTags (audio, written).wasOk());
    ASSERT_TRUE (lyrevale::test::addId3v2Picture (
                     audio, lyrevale::test::encodePng (juce::Image (juce::Image::ARGB, 90, 90, true)),
                     lyrevale::test::PictureKind::frontCover)
                     .wasOk());

    // The thread is running before the playlists model receives it. At the end the order is
    // reversed: the model is shut down first, then the thread gets up to 5 seconds to stop.
    juce::TimeSliceThread thread ("tslice");
    thread.startThread();
    lyrevale::test::FakeSongOpener opener;
    PlaylistsDataModel playlists;
    playlists.initialise (&opener, &thread);

    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            SCOPED_TRACE (themeName);
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            SongInfoPreviewComponent preview (playlists);
            preview.setSize (420, 120);
            // Called directly, the way a JUCE file browser reports a selection to its preview. The
            // track information is there on return, but the artwork follows later, hence the wait
            // for artworkReady.
            preview.selectedFileChanged (audio);
            ASSERT_NE (preview.getTrackInfo(), nullptr);
            ASSERT_TRUE (
                lyrevale::test::pumpMessagesUntil ([&] { return preview.getTrackInfo()->artworkReady; }, 30000));
            // A valid thumbnail shows that the transparent cover was found and decoded, so this is
            // not the case of a song without a cover.
            ASSERT_TRUE (preview.getTrackInfo()->thumbnailInner.isValid());

            const auto image = preview.createComponentSnapshot (preview.getLocalBounds());
            // The texts begin at x = 10, so this pixel is bare background.
            const auto background = image.getPixelAt (3, 3);
            // The album strip covers y from 39 to 51 and the artist strip y from 57 to 69. They do
            // not touch, so neither line can pass on the strength of the other.
            EXPECT_GT (lyrevale::test::strongestContrastAgainst (image, { 10, 39, 200, 13 }, background), 2.5f)
                << "the album";
            EXPECT_GT (lyrevale::test::strongestContrastAgainst (image, { 10, 57, 200, 13 }, background), 2.5f)
                << "the artist";
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    playlists.shutdown();
    thread.stopThread (5000);
}

TEST (SongInfoPreviewComponent, ShowsTheSelectedSongsCoverAndTextsInPrismAndLights)
{
    lyrevale::test::TestAppContext context;
    lyrevale::test::TemporaryFolder folder;
    const auto audio = folder / "Music/Tagged.mp3";
    audio.getParentDirectory().createDirectory();
    ASSERT_TRUE (lyrevale::test::writeShortAudioFile (audio).wasOk());
    lyrevale::test::TestTags written;
    written.title = "Morning Light";
    written.artist = "The Examples";
    written.album = "First Album";
    written.genre = "Folk";
    written.year = 2004;
    ASSERT_TRUE (lyrevale::test::writeTags (audio, written).wasOk());
    // A second song with texts but no picture, shown after the first in the same preview, so
    // leftovers of the first cover would appear in its snapshot.
    const auto plain = folder / "Music/Plain.mp3";
    ASSERT_TRUE (lyrevale::test::writeShortAudioFile (plain).wasOk());
    lyrevale::test::TestTags plainTags;
    plainTags.title = "Evening Shade";
    plainTags.artist = "Nobody Known";
    plainTags.album = "Bare Sleeve";
    ASSERT_TRUE (lyrevale::test::writeTags (plain, plainTags).wasOk());
    const auto teal = juce::Colour (20, 120, 130), cream = juce::Colour (240, 220, 170);
    ASSERT_TRUE (lyrevale::test::addId3v2Picture (
                     audio, lyrevale::test::encodePng (lyrevale::test::makeStripedImage (90, 90, { teal, cream, teal })),
                     lyrevale::test::PictureKind::frontCover)
                     .wasOk());
    const auto songFolder = folder / "Songs/Tagged.lvsong";
    songFolder.createDirectory();
    // The song names its audio by full path, outside the song folder, so the preview has to read
    // the song to find the file.
    folder.write ("Songs/Tagged.lvsong/Tagged.song",
                  "<SongData audioFilename=\"" + audio.getFullPathName() + "\" songName=\"Morning Light\"/>");
    const auto playlist = folder.write ("Set.lvpl", "# Lyrevale Playlist v1.00\r\n");

    juce::TimeSliceThread thread ("tslice");
    thread.startThread();
    lyrevale::test::FakeSongOpener opener;
    PlaylistsDataModel playlists;
    playlists.initialise (&opener, &thread);

    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            SCOPED_TRACE (themeName);
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            SongInfoPreviewComponent preview (playlists);
            preview.setSize (420, 120);

            // Nothing selected and a playlist: the theme's surface alone.
            preview.selectedFileChanged (playlist);
            EXPECT_EQ (preview.getTrackInfo(), nullptr);
            EXPECT_EQ (preview.createComponentSnapshot (preview.getLocalBounds()).getPixelAt (5, 5),
                       ThemeColours::findCurrent (ThemeColours::controlSurface));

            preview.selectedFileChanged (audio);
            ASSERT_NE (preview.getTrackInfo(), nullptr);
            ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return preview.getTrackInfo()->artworkReady; }, 30000));
            const auto info = preview.getTrackInfo();
            EXPECT_EQ (info->tags.album, "First Album");
            ASSERT_TRUE (info->thumbnailInner.isValid());

            const auto image = preview.createComponentSnapshot (preview.getLocalBounds());
            lyrevale::test::savePng (image, juce::String ("Song Info Preview - ") + themeName + ".png");
            EXPECT_EQ (image.getPixelAt (3, 3), info->colourScheme.background);
            // The thumbnail, unscaled at the right edge: teal, cream, teal from left to right.
            const auto thumbLeft = 420 - info->thumbnailInner.getWidth();
            EXPECT_GT (countPixelsNear (image, { thumbLeft + 5, 40, 20, 40 }, teal, 20), 700);
            EXPECT_GT (countPixelsNear (image, { thumbLeft + info->thumbnailInner.getWidth() / 2 - 10, 40, 20, 40 },
                                        cream, 20),
                       700);
            // The title in the scheme's primary colour, at the top left.
            EXPECT_GT (countPixelsNear (image, { 10, 10, 200, 30 }, info->colourScheme.primary.withAlpha (1.0f), 120), 20);

            // A song without a cover: the theme's surface, the album and artist readable on it.
            preview.selectedFileChanged (plain);
            ASSERT_NE (preview.getTrackInfo(), nullptr);
            ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return preview.getTrackInfo()->artworkReady; }, 30000));
            const auto plainImage = preview.createComponentSnapshot (preview.getLocalBounds());
            lyrevale::test::savePng (plainImage, juce::String ("Song Info Preview without cover - ") + themeName + ".png");
            const auto surface = ThemeColours::findCurrent (ThemeColours::controlSurface);
            EXPECT_EQ (plainImage.getPixelAt (3, 3), surface);
            // The texts are translucent, so the expected colours are the ink laid over the
            // surface. withAlpha replaces the alpha, so the artist is drawn at 0.6, not at 0.8
            // times 0.6, and is fainter than the album.
            const auto ink = surface.contrasting (1.0f).withAlpha (0.8f);
            EXPECT_GT (countPixelsNear (plainImage, { 10, 28, 200, 24 }, surface.overlaidWith (ink), 120), 20)
                << "the album";
            EXPECT_GT (countPixelsNear (plainImage, { 10, 46, 200, 24 }, surface.overlaidWith (ink.withAlpha (0.6f)), 120), 20)
                << "the artist";
            // The box's centre is 50 pixels from the right edge and at half the height of 120, so
            // the strip runs from x = 330 to 410.
            EXPECT_GT (lyrevale::test::strongestContrastAgainst (
                           plainImage, juce::Rectangle<int> (80, 24).withCentre ({ 420 - 50, 60 }), surface),
                       2.5f)
                << "\"No Cover\" in the box at the right";

            // A song folder stands for its song, whose audio it shows.
            preview.selectedFileChanged (songFolder);
            // The preview remembers that a folder was chosen, while its track information points
            // to the audio file named inside the song.
            EXPECT_TRUE (preview.isFolderSelected());
            ASSERT_NE (preview.getTrackInfo(), nullptr);
            EXPECT_EQ (preview.getTrackInfo()->path, audio.getFullPathName());
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    playlists.shutdown();
    thread.stopThread (5000);
}
