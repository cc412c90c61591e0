#include "document/SongDocument.h"
#include "document/SongInfoDataModel.h"

#include "support/ApplicationModels.h"
#include "support/ScriptedAudioModel.h"
#include "support/TaggedAudioFiles.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using namespace lyrevale::test;

struct CountingSongInfoListener : SongInfoDataModel::Listener
{
    void songInfoChanged (SongInfoDataModel& model) override
    {
        ++calls;
        lastInfo = model.getTrackInfo();
    }

    int calls = 0;
    std::shared_ptr<MusicTrackInfo> lastInfo;
};

struct SongInfoTest : ::testing::Test
{
    SongInfoTest()
    {
        auto& settings = context.settings->appSettings;
        settings.setProperty (IDs::SongDir, (root / "Songs").getFullPathName(), nullptr);
        settings.setProperty (IDs::AudioDir, (root / "Music").getFullPathName(), nullptr);
        model.addListener (&listener);
    }

    ~SongInfoTest() override
    {
        model.removeListener (&listener);
        context.shownSong = nullptr;
    }

    /** An MP3 file with title, artist and album tags and, when given, a cover. */
    juce::File writeTaggedSong (const juce::String& name, const juce::Image& cover = {})
    {
        auto file = root / ("Music/" + name);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (writeShortAudioFile (file).wasOk());
        EXPECT_TRUE (writeTags (file, { "Tag Title", "Tag Artist", "Tag Album" }).wasOk());
        if (cover.isValid())
        {
            EXPECT_TRUE (addId3v2Picture (file, encodePng (cover), PictureKind::frontCover).wasOk());
        }
        return file;
    }

    /** A new song for the file, shown in the main window. */
    std::unique_ptr<SongDocument> showNewSong (const juce::File& audioFile)
    {
        auto document = std::make_unique<SongDocument> (audio);
        EXPECT_TRUE (document->createNewSong (audioFile).wasOk());
        context.shownSong = document.get();
        return document;
    }

    TestAppContext context;
    TemporaryFolder root;
    ApplicationModels models { context };
    SongInfoDataModel& model = models.songInfo;
    ScriptedAudioModel audio;
    CountingSongInfoListener listener;
};
} // namespace

TEST_F (SongInfoTest, ReadsTheTagsAndCoverOfTheAnnouncedFileOnce)
{
    const auto cover = makeStripedImage (60, 40, { juce::Colour (200, 40, 40), juce::Colour (30, 30, 160) });
    const auto file = writeTaggedSong ("Tagged.mp3", cover);

    model.primaryAudioFileChanged (file.getFullPathName());
    const auto info = model.getTrackInfo();
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (listener.lastInfo, info);
    EXPECT_EQ (info->tags.title, "Tag Title");
    EXPECT_EQ (info->tags.artist, "Tag Artist");
    EXPECT_EQ (info->tags.album, "Tag Album");

    // The thumbnail is 102 pixels high, as wide as the cover's proportions make it; the inner one
    // leaves out a pixel on each side, and the scheme and the palette come from it.
    ASSERT_TRUE (info->artworkImage.isValid());
    EXPECT_EQ (info->artworkImage.getBounds(), juce::Rectangle<int> (60, 40));
    EXPECT_EQ (info->thumbnail.getBounds(), juce::Rectangle<int> (153, 102));
    EXPECT_EQ (info->thumbnailInner.getBounds(), juce::Rectangle<int> (151, 100));
    EXPECT_EQ (info->colourScheme.background.getRed() >> 3, 200 >> 3);
    EXPECT_EQ (context.markerPaletteInstalls, 1);
    EXPECT_FALSE (context.markerColourPalette.empty());
    savePng (info->thumbnail, "SongInfoThumbnail.png");

    // The same file again: nothing is read or told.
    model.primaryAudioFileChanged (file.getFullPathName());
    EXPECT_EQ (model.getTrackInfo(), info);
    EXPECT_EQ (listener.calls, 1);

    // No audio, or a file that is gone: no record, but the listeners hear of it.
    model.primaryAudioFileChanged ({});
    EXPECT_EQ (model.getTrackInfo(), nullptr);
    EXPECT_EQ (listener.calls, 2);
    model.primaryAudioFileChanged ((root / "Music/Gone.mp3").getFullPathName());
    EXPECT_EQ (listener.calls, 3);
    EXPECT_EQ (listener.lastInfo, nullptr);
}

TEST_F (SongInfoTest, TheAudioModelsFileNameReachesTheModel)
{
    const auto file = writeTaggedSong ("Loaded.mp3");
    auto audioBuffer = std::make_shared<juce::AudioBuffer<float>> (2, 4410);
    audioBuffer->clear();
    ASSERT_TRUE (models.audio.setExtractedVideoAudio (file.getFullPathName(), audioBuffer, 44100.0).wasOk());
    ASSERT_NE (model.getTrackInfo(), nullptr);
    EXPECT_EQ (model.getTrackInfo()->tags.title, "Tag Title");

    // The audio model has to be registered first.
    TestAppContext withoutModels;
    EXPECT_THROW (SongInfoDataModel().connectModels(), DataModelNotFound);
}

TEST_F (SongInfoTest, TheShownSongsOwnTextsOverrideTheTags)
{
    struct Case
    {
        juce::String storedName, storedAlbum, storedArtist;
        juce::String title, album, artist;
    };

    // The song's file is "Tagged.song": a stored name equal to it is no title of its own.
    for (const auto& c : { Case { "", "", "", "Tag Title", "Tag Album", "Tag Artist" },
                           Case { "Tagged", "", "", "Tag Title", "Tag Album", "Tag Artist" },
                           Case { "My Title", "", "My Artist", "My Title", "Tag Album", "My Artist" },
                           Case { "", "My Album", "", "Tag Title", "My Album", "Tag Artist" } })
    {
        SCOPED_TRACE (c.storedName + "/" + c.storedAlbum + "/" + c.storedArtist);
        const auto file = writeTaggedSong ("Tagged.mp3");
        auto document = showNewSong (file);
        document->setSongName (c.storedName, false);
        document->setAlbumName (c.storedAlbum, false);
        document->setArtistName (c.storedArtist, false);

        model.primaryAudioFileChanged (file.getFullPathName());
        const auto info = model.getTrackInfo();
        ASSERT_NE (info, nullptr);
        EXPECT_EQ (info->tags.title, c.title);
        EXPECT_EQ (info->tags.album, c.album);
        EXPECT_EQ (info->tags.artist, c.artist);

        // The song takes from the tags what it lacks.
        const auto& song = document->getSongTree();
        EXPECT_EQ (song[IDs::albumNameMeta].toString(), c.album);
        EXPECT_EQ (song[IDs::artistNameMeta].toString(), c.artist);

        model.primaryAudioFileChanged ({});
        context.shownSong = nullptr;
    }
}

TEST_F (SongInfoTest, ThePaletteBrightensDarkAndDarkensWhiteColours)
{
    const auto white = juce::Colour (255, 255, 255);
    const auto darkBlue = juce::Colour (0, 0, 128);
    const auto midGrey = juce::Colour (128, 128, 128);
    const auto palette =
        SongInfoDataModel::makeArtworkPalette (makeStripedImage (30, 10, { white, darkBlue, midGrey }));

    // The quantizer gives the centres of the colour cells.
    const auto centre = [] (juce::Colour c)
    {
        const auto v = [] (juce::uint8 x) { return (juce::uint8) ((x >> 3) * 8 + 4); };
        return juce::Colour (v (c.getRed()), v (c.getGreen()), v (c.getBlue()));
    };
    const auto contains = [&palette] (juce::Colour c)
    { return std::find (palette.begin(), palette.end(), c) != palette.end(); };

    EXPECT_EQ (palette.size(), 3u);
    EXPECT_TRUE (contains (centre (white).darker (0.4f)));
    EXPECT_TRUE (contains (centre (darkBlue).brighter (0.4f)));
    EXPECT_TRUE (contains (centre (midGrey)));

    EXPECT_TRUE (SongInfoDataModel::makeArtworkPalette ({}).empty());
}

TEST_F (SongInfoTest, ACoverWithoutOpaquePixelsGivesNoColoursInsteadOfFailing)
{
    juce::Image clear (juce::Image::ARGB, 20, 20, true);
    const auto file = writeTaggedSong ("Clear.mp3", clear);

    model.primaryAudioFileChanged (file.getFullPathName());
    ASSERT_NE (model.getTrackInfo(), nullptr);
    EXPECT_TRUE (model.getTrackInfo()->artworkImage.isValid());
    EXPECT_EQ (model.getTrackInfo()->colourScheme, ColourScheme {});
    EXPECT_EQ (context.markerPaletteInstalls, 1);
    EXPECT_TRUE (context.markerColourPalette.empty());
}

TEST_F (SongInfoTest, TheSongInformationDialogReplacesAllThreeOnlyWhenConfirmed)
{
    const auto file = writeTaggedSong ("Dialog.mp3");
    auto document = showNewSong (file);
    document->fillSongInfo ("Old Title", "Old Album", "Old Artist", false);
    model.primaryAudioFileChanged (file.getFullPathName());

    std::vector<juce::StringArray> completions;
    const auto remember = [&completions] (int result, const juce::String& title, const juce::String& album,
                                          const juce::String& artist) {
        completions.push_back ({ juce::String (result), title, album, artist });
    };

    // Cancelled: nothing changes, the completion still hears the texts.
    context.dialogs.songInfoAnswers.push_back ({ 0, "New Title", "New Album", "" });
    SongInfoDataModel::ShowSongInfoDialog (remember);
    const auto shown = context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::songInfo);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Song Information");
    EXPECT_EQ (shown[0].buttons, juce::StringArray ("Old Title", "Old Album", "Old Artist"));
    EXPECT_EQ (document->getSongName(), "Old Title");
    ASSERT_EQ (completions.size(), 1u);
    EXPECT_EQ (completions[0], juce::StringArray ("0", "New Title", "New Album", ""));

    // Confirmed: all three are replaced, an empty one too, and the record follows.
    context.dialogs.songInfoAnswers.push_back ({ 1, "New Title", "New Album", "" });
    SongInfoDataModel::ShowSongInfoDialog (remember);
    EXPECT_EQ (document->getSongName(), "New Title");
    EXPECT_EQ (document->getSongTree()[IDs::albumNameMeta].toString(), "New Album");
    EXPECT_EQ (document->getSongTree()[IDs::artistNameMeta].toString(), "");
    EXPECT_EQ (model.getTrackInfo()->tags.title, "New Title");
    EXPECT_EQ (model.getTrackInfo()->tags.artist, "");
    EXPECT_EQ (completions.size(), 2u);

    // Without a shown song there is nothing to edit.
    context.shownSong = nullptr;
    SongInfoDataModel::ShowSongInfoDialog (remember);
    EXPECT_EQ (context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::songInfo).size(), 2u);
}

// Playlist playback moves on to the next song when one ends, also while the dialog is open: what the
// user typed for one song is never written into another.
TEST_F (SongInfoTest, TextsConfirmedAfterTheSongChangedAreNotGivenToTheNewSong)
{
    const auto first = writeTaggedSong ("First.mp3");
    const auto second = writeTaggedSong ("Second.mp3");
    auto edited = showNewSong (first);
    edited->fillSongInfo ("First Title", "First Album", "First Artist", false);
    auto next = std::make_unique<SongDocument> (audio);
    ASSERT_TRUE (next->createNewSong (second).wasOk());
    next->fillSongInfo ("Second Title", "Second Album", "Second Artist", false);
    const auto nextBefore = next->getSongTree().createCopy();

    std::optional<int> completed;
    context.dialogs.songInfoAnswers.push_back ({ 1, "Typed Title", "Typed Album", "Typed Artist" });
    context.dialogs.whileDialogOpen = [&] { context.shownSong = next.get(); };
    SongInfoDataModel::ShowSongInfoDialog ([&] (int result, const juce::String&, const juce::String&,
                                                const juce::String&) { completed = result; });

    EXPECT_TRUE (next->getSongTree().isEquivalentTo (nextBefore)) << "the song now shown keeps its texts";
    EXPECT_EQ (edited->getSongName(), "First Title");
    EXPECT_EQ (completed, 1);
    const auto notices = context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 1u) << "the user hears that the texts were not stored";
    EXPECT_EQ (notices[0].title, "Song Information");

    // Confirmed for the song still shown, the texts are stored as before.
    context.dialogs.songInfoAnswers.push_back ({ 1, "Typed Title", "Typed Album", "Typed Artist" });
    SongInfoDataModel::ShowSongInfoDialog (nullptr);
    EXPECT_EQ (next->getSongName(), "Typed Title");
    EXPECT_EQ (context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice).size(), 1u);
}

// A double click that opens a song holds its second press while the song is shown, which counts as a
// drag under way. The tags the song takes while it is being shown are no edit of the user's, as the
// rest of what showing it writes: the song stays unchanged, with nothing to undo.
TEST_F (SongInfoTest, TagsTakenWhileASongIsShownWithTheMouseHeldAreNoEdit)
{
    const auto file = writeTaggedSong ("Opened.mp3");
    SongDocument document (models.audio);
    ASSERT_TRUE (document.createNewSong (file).wasOk());
    context.shownSong = &document;

    const auto& song = document.getSongTree();
    context.userDragging = true;
    document.Activate();
    EXPECT_EQ (song[IDs::songName].toString(), "Tag Title");
    EXPECT_EQ (song[IDs::artistNameMeta].toString(), "Tag Artist");

    context.userDragging = false;
    ASSERT_TRUE (pumpMessagesUntil ([&song] { return song[IDs::songName].toString().isNotEmpty(); }, 5000));
    auto settled = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([settled] { *settled = true; });
    ASSERT_TRUE (pumpMessagesUntil ([settled] { return *settled; }, 5000));
    EXPECT_FALSE (document.getUndoManager().canUndo());

    document.detachFromDataModels();
    context.shownSong = nullptr;
}
