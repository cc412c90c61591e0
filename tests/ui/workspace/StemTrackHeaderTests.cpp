#include "WaveformViewRig.h"

#include "app/CommandIDs.h"
#include "app/WorkAreaCommands.h"
#include "document/Identifiers.h"
#include "document/SongDocument.h"
#include "support/ScriptedAudioModel.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/workspace/WaveformWorkArea.h"

#include <gtest/gtest.h>

namespace
{
using lyrevale::test::mouseEvent;
using lyrevale::test::WaveformViewRig;

constexpr auto left = juce::ModifierKeys::leftButtonModifier;

struct NameChanges : StemsDataModel::Listener
{
    void stemTrackNameChanged (int track, juce::String, juce::String displayName) override
    {
        changes.push_back ({ track, displayName });
    }

    std::vector<std::pair<int, juce::String>> changes;
};

/** Four stereo stems playing through the stem mixer, their rows in a 400-pixel header: 92, 92, 92
    and 95 pixels from y = 16 (46 pixels a channel).
*/
struct StemTrackHeaderTest : ::testing::Test, WaveformViewRig
{
    StemTrackHeaderTest()
    {
        loadStems ({ "Vocals", "Bass", "Drums", "Other" }, 8.0);
        build();
        switchPlayer (true);
    }

    stemTrackHeader& row (size_t position) const { return *header->getStemTrackHeaders()[position]; }

    std::vector<int> rowHeights() const
    {
        std::vector<int> heights;
        for (const auto& r : header->getStemTrackHeaders())
            heights.push_back (r->getHeight());
        return heights;
    }

    std::vector<int> rowStems() const
    {
        std::vector<int> stems;
        for (const auto& r : header->getStemTrackHeaders())
            stems.push_back (r->getStemIndex());
        return stems;
    }

    std::vector<int> storedOrders() const
    {
        std::vector<int> orders;
        for (int k = 0; k < models.stems.getNumTracks(); ++k)
            orders.push_back (models.stems.getTrackOrder (k));
        return orders;
    }

    /** A point in the header that gives a drop index: the upper half of that row, or below the last. */
    juce::Point<int> dropPoint (int index) const
    {
        const auto& rows = header->getStemTrackHeaders();
        if (index < (int) rows.size())
            return { 20, rows[(size_t) index]->getY() + 2 };
        return { 20, rows.back()->getBottom() - 2 };
    }
};

//==============================================================================
TEST_F (StemTrackHeaderTest, RowsListTheVisibleStemsInTheirOrderBesideChannelsOfTheStemDisplay)
{
    EXPECT_EQ (rowStems(), (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ (rowHeights(), (std::vector<int> { 92, 92, 92, 95 }));
    EXPECT_EQ (row (0).getY(), 16);
    EXPECT_EQ (row (3).getBottom(), 387);
    EXPECT_EQ (header->getTotalChannels(), 8);

    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (row (k).getFirstChannel(), 2 * (int) k);
        EXPECT_EQ (row (k).getNumChannels(), 2);
        EXPECT_EQ (row (k).getNameLabel().getText(), juce::StringArray ({ "Vocals", "Bass", "Drums", "Other" })[(int) k]);
    }

    // Lane order from the model, a hidden stem left out (its channels still counted before the next).
    models.stems.setTrackOrder (0, 3);
    models.stems.setTrackOrder (3, 0);
    models.stems.setTrackIgnored (1, true, nullptr, true);
    EXPECT_EQ (rowStems(), (std::vector<int> { 3, 2, 0 }));
    EXPECT_EQ (row (0).getFirstChannel(), 6);
    EXPECT_EQ (header->getTotalChannels(), 6);

    // Stems the model does not hold (a mixer with more tracks than the song's list) get the normal
    // height, not a giant one.
    juce::ValueTree known (IDs::Stems);
    for (const auto* name : { "Vocals", "Bass" })
        known.appendChild (juce::ValueTree (IDs::StemTrack).setProperty (IDs::StemName, name, nullptr), nullptr);
    models.stems.setTracksFromValueTree (known);
    switchPlayer (true);
    ASSERT_EQ (rowStems().size(), 4u);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ (row (k).getHeightScale(), 1.0) << k;
    EXPECT_EQ (rowHeights(), (std::vector<int> { 92, 92, 92, 95 }));

    // The song's own audio: no rows.
    switchPlayer (false);
    EXPECT_TRUE (header->getStemTrackHeaders().empty());
    EXPECT_FALSE (header->hasStemsToShow());
}

// Another song opened: the player is left without a source (for good when that song's audio cannot
// be found) and switches to nothing, so it announces only that the audio went.
TEST_F (StemTrackHeaderTest, StemsGoneWithTheSongsAudioLeaveNoRowsBehind)
{
    ASSERT_EQ (header->getStemTrackHeaders().size(), 4u);

    models.audio.clearAudio();
    header->audioSourceChanged (nullptr, false);

    EXPECT_TRUE (header->getStemTrackHeaders().empty());
    EXPECT_FALSE (header->areStemsShown());
    EXPECT_FALSE (header->hasStemsToShow());
    EXPECT_EQ (header->getNameLabel().getJustificationType(), juce::Justification::centredLeft);

    // The stems of the next song come in as before.
    models.audio.stemMixer = mixer;
    switchPlayer (true);
    EXPECT_EQ (rowStems(), (std::vector<int> { 0, 1, 2, 3 }));
}

// Stems that no entry of the stems' scheme names are drawn in the theme's waveform colour: another
// theme chosen while they show recolours their names as it does the rest of the window.
TEST_F (StemTrackHeaderTest, AnotherThemeRecoloursTheStemsItsWaveformColourDraws)
{
    for (const auto* themeName : { "Prism", "Lights" })
    {
        SCOPED_TRACE (themeName);
        AppTheme theme (false);
        ASSERT_TRUE (theme.loadThemeFile (juce::String (themeName) + ".theme")) << theme.getLastError();
        parent.sendLookAndFeelChange();
        const auto waveform = ThemeColours::find (*header, ThemeColours::audioWaveform);

        const auto image = paintAll();
        lyrevale::test::savePng (image, juce::String ("StemRows-Theme-") + themeName + ".png");
        for (size_t k = 0; k < 4; ++k)
        {
            EXPECT_EQ (row (k).getColour(), waveform) << k;

            // The name's letters, left in the row: some pixels in the waveform colour.
            auto letters = 0;
            const auto bounds = row (k).getBounds();
            for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
                for (int x = bounds.getX(); x < bounds.getX() + 50; ++x)
                    letters += lyrevale::test::colourDistance (image.getPixelAt (x, y), waveform) < 0.1f ? 1 : 0;
            EXPECT_GT (letters, 5) << k;
        }
    }
}

//==============================================================================
TEST_F (StemTrackHeaderTest, ResizingMovesTheEdgeBetweenTwoRowsAndStoresEveryRowsHeightScale)
{
    struct Case
    {
        const char* name;
        size_t position;
        int step;
        bool fromTop;
        std::vector<int> heights;
    };

    const Case cases[] = {
        { "bottom edge down", 1, 20, false, { 92, 112, 72, 95 } },
        { "top edge down", 1, 20, true, { 112, 72, 92, 95 } },
        { "top edge of the first row", 0, 20, true, { 92, 92, 92, 95 } },
        { "upper row kept at 15", 1, -90, false, { 92, 15, 169, 95 } },
        { "lower row kept at 15", 1, 90, false, { 92, 169, 15, 95 } },
        { "last row's bottom edge", 3, 10, false, { 92, 92, 92, 105 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        header->resetStemTrackHeights();
        ASSERT_EQ (rowHeights(), (std::vector<int> { 92, 92, 92, 95 }));

        header->resizeRows (row (c.position), c.step, c.fromTop);
        EXPECT_EQ (rowHeights(), c.heights);

        // Every row's scale is written after a resize; a refused one writes nothing.
        const auto refused = c.fromTop && c.position == 0;

        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR (models.stems.getTrackHeightScale (row (k).getStemIndex()),
                         refused ? 1.0 : c.heights[k] / (2.0 * 46.0), 1e-9)
                << k;
    }

    // The stored scales lay the rows out the same way again.
    header->resized();
    EXPECT_EQ (rowHeights(), (std::vector<int> { 92, 92, 92, 95 }));
}

// One stem's lane pulled as high as it goes, then one of the small stems hidden: the stems left
// share the header in the same proportions instead of the big lane pushing the others out of it.
TEST_F (StemTrackHeaderTest, RowsTooHighForTheHeaderAfterAStemIsHiddenShareItInProportion)
{
    header->resizeRows (row (2), 300, false);
    header->resizeRows (row (1), 300, false);
    header->resizeRows (row (0), 300, false);
    ASSERT_EQ (rowHeights(), (std::vector<int> { 326, 15, 15, 15 }));

    models.stems.setTrackIgnored (3, true, nullptr, true);
    ASSERT_EQ (rowStems(), (std::vector<int> { 0, 1, 2 }));

    const auto area = header->getRowsArea();
    EXPECT_EQ (row (0).getY(), area.getStart());
    EXPECT_EQ (row (2).getBottom(), area.getEnd());
    for (size_t k = 1; k < 3; ++k)
    {
        EXPECT_EQ (row (k).getY(), row (k - 1).getBottom()) << k;
        EXPECT_GE (row (k).getHeight(), 15) << k;
    }
    EXPECT_NEAR ((double) row (0).getHeight() / row (1).getHeight(), 326.0 / 15.0, 1.5);

    // The scales the user set stay as they were.
    EXPECT_NEAR (models.stems.getTrackHeightScale (0), 326.0 / 92.0, 1e-9);

    // The last stem's lane is drawn beside its row: its part of the song shows its waveform there,
    // the hidden stem's part (where no stem sounds) none.
    for (const auto* themeName : { "Prism", "Lights" })
    {
        SCOPED_TRACE (themeName);
        AppTheme theme (false);
        ASSERT_TRUE (theme.loadThemeFile (juce::String (themeName) + ".theme")) << theme.getLastError();
        parent.sendLookAndFeelChange();
        const auto image = paintAll();
        lyrevale::test::savePng (image, juce::String ("StemRows-AfterHiding-") + themeName + ".png");

        const auto xOf = [this] (int part) { return headerWidth + view->timeToX (middleOfPart (part, 4)); };
        auto waveformPixels = 0;
        for (int y = row (2).getY() + 2; y < row (2).getBottom() - 2; ++y)
        {
            const auto distance = lyrevale::test::colourDistance (image.getPixelAt (xOf (2), y),
                                                                  image.getPixelAt (xOf (3), y));
            waveformPixels += distance > 0.15f ? 1 : 0;
        }
        EXPECT_GT (waveformPixels, 2);
    }
}

TEST_F (StemTrackHeaderTest, DraggingARowsBottomEdgeResizesItOnlyOnceThePointerHasMovedFourPixels)
{
    auto& second = row (1);
    const auto down = juce::Point<float> (20.0f, (float) second.getHeight() - 2.0f);
    second.mouseDown (mouseEvent (second, down, left, down, false));
    EXPECT_EQ (second.getDragMode(), stemTrackHeader::bottomEdgePressed);

    second.mouseDrag (mouseEvent (second, down.translated (0.0f, 3.0f), left, down, true));
    EXPECT_EQ (second.getDragMode(), stemTrackHeader::bottomEdgePressed);
    second.mouseDrag (mouseEvent (second, down.translated (0.0f, 10.0f), left, down, true));
    EXPECT_EQ (second.getDragMode(), stemTrackHeader::resizingFromBottom);
    second.mouseDrag (mouseEvent (second, down.translated (0.0f, 20.0f), left, down, true));
    second.mouseUp (mouseEvent (second, down.translated (0.0f, 20.0f), 0, down, true));

    EXPECT_EQ (second.getDragMode(), stemTrackHeader::idle);
    EXPECT_EQ (rowHeights(), (std::vector<int> { 92, 112, 72, 95 }));
}

//==============================================================================
TEST_F (StemTrackHeaderTest, DroppingARowReordersTheRowsAndWritesEveryStemOrder)
{
    struct Case
    {
        const char* name;
        size_t dragged;
        int dropIndex;
        std::vector<int> stems;
        bool rewritten;
    };

    const Case cases[] = {
        { "at its own place", 0, 0, { 0, 1, 2, 3 }, false },
        { "directly below itself", 0, 1, { 0, 1, 2, 3 }, true },
        { "first to last", 0, 4, { 1, 2, 3, 0 }, true },
        { "last to first", 3, 0, { 3, 0, 1, 2 }, true },
        { "second below the third", 1, 3, { 0, 2, 1, 3 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Orders 10..13 keep the rows in stem order and show when they are written again.
        for (int k = 0; k < 4; ++k)
            models.stems.setTrackOrder (k, 10 + k);
        header->stemTrackOrderChanged();

        header->beginRowDrag (row (c.dragged));
        header->updateDropIndex (dropPoint (c.dropIndex));
        EXPECT_EQ (header->getDropIndex(), c.dropIndex);
        header->dropDraggedRow();

        EXPECT_EQ (rowStems(), c.stems);
        EXPECT_EQ (header->getDropIndex(), -1);

        std::vector<int> expectedOrders (4);
        for (size_t position = 0; position < 4; ++position)
            expectedOrders[(size_t) c.stems[position]] = c.rewritten ? (int) position : 10 + c.stems[position];
        EXPECT_EQ (storedOrders(), expectedOrders);
    }
}

// A song whose lane orders are not each position once is put in the order of the stems' scheme when
// it is opened: rows dropped while a stem is hidden must leave every stem a position of its own.
TEST_F (StemTrackHeaderTest, RowsDroppedWhileAStemIsHiddenKeepTheirOrderInTheSavedSong)
{
    models.stems.setTrackIgnored (1, true, nullptr, true);
    ASSERT_EQ (rowStems(), (std::vector<int> { 0, 2, 3 }));

    header->beginRowDrag (row (2));
    header->updateDropIndex (dropPoint (0));
    header->dropDraggedRow();
    ASSERT_EQ (rowStems(), (std::vector<int> { 3, 0, 2 }));

    auto orders = storedOrders();
    std::sort (orders.begin(), orders.end());
    EXPECT_EQ (orders, (std::vector<int> { 0, 1, 2, 3 }));

    // Saved and opened again: the dropped order, and the hidden stem back where it was among them.
    models.stems.setTracksFromValueTree (models.stems.state.createCopy());
    switchPlayer (true);
    EXPECT_EQ (rowStems(), (std::vector<int> { 3, 0, 2 }));
    models.stems.setTrackIgnored (1, false, nullptr, true);
    EXPECT_EQ (rowStems(), (std::vector<int> { 3, 1, 0, 2 }));
}

TEST_F (StemTrackHeaderTest, ARowDraggedByTheMouseLandsWhereTheLimeLineShowed)
{
    auto& first = row (0);
    const auto down = juce::Point<float> (20.0f, 40.0f);
    first.mouseDown (mouseEvent (first, down, left, down, false));
    EXPECT_EQ (first.getDragMode(), stemTrackHeader::bodyPressed);
    first.mouseDrag (mouseEvent (first, { 20.0f, 50.0f }, left, down, true));
    EXPECT_EQ (first.getDragMode(), stemTrackHeader::reordering);

    // Into the lower half of the third row: the drop goes below it.
    const auto target = juce::Point<float> (20.0f, (float) (row (2).getY() + 70 - first.getY()));
    first.mouseDrag (mouseEvent (first, target, left, down, true));
    EXPECT_EQ (header->getDropIndex(), 3);

    const auto image = paintAll();
    const auto lime = juce::Colour (0xFF32CD32);
    EXPECT_EQ (image.getPixelAt (60, row (2).getBottom() - 1), lime);

    first.mouseUp (mouseEvent (first, target, 0, down, true));
    EXPECT_EQ (rowStems(), (std::vector<int> { 1, 2, 0, 3 }));
    EXPECT_EQ (storedOrders(), (std::vector<int> { 2, 0, 1, 3 }));
}

TEST_F (StemTrackHeaderTest, ARebuildDuringADragEndsItWithoutMovingAnything)
{
    header->beginRowDrag (row (0));
    header->updateDropIndex (dropPoint (3));
    models.stems.setTrackIgnored (3, true, nullptr, true);
    header->dropDraggedRow();
    EXPECT_EQ (rowStems(), (std::vector<int> { 0, 1, 2 }));
}

//==============================================================================
TEST_F (StemTrackHeaderTest, SoloAndMuteButtonsGoThroughTheStemsModelAndFollowIt)
{
    row (1).getMuteButton().triggerClick();
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_TRUE (models.stems.getTrackMute (1));

    row (2).getSoloButton().triggerClick();
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (models.stems.getSoloTrack(), 2);

    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (row (k).isMuted(), k != 2) << k;
        EXPECT_EQ (row (k).isSoloed(), k == 2) << k;
    }

    // Switching the solo off unmutes every stem.
    row (2).getSoloButton().triggerClick();
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (models.stems.getSoloTrack(), -1);

    for (size_t k = 0; k < 4; ++k)
        EXPECT_FALSE (row (k).isMuted() || models.stems.getTrackMute ((int) k)) << k;
}

TEST_F (StemTrackHeaderTest, TheOnlyUnmutedStemWithAudioShowsAsSoloed)
{
    for (int k = 0; k < 4; ++k)
        mixer->setTrackMuted (k, k != 3);

    switchPlayer (true);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ (row (k).isSoloed(), k == 3) << k;

    mixer->setTrackMuted (2, false);
    switchPlayer (true);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_FALSE (row (k).isSoloed()) << k;
}

// Muting every stem but one by hand makes a solo that only the rows see, once they are built again
// (the stems switched off and on, a stem hidden or moved): its "S" acts as any other solo does.
TEST_F (StemTrackHeaderTest, ASoloMadeByMutingTheOtherStemsEndsAndMovesAsAnyOther)
{
    const auto muteAllBut = [this] (int kept)
    {
        for (int k = 0; k < 4; ++k)
        {
            models.stems.setTrackMute (k, k != kept, nullptr, true);
            mixer->setTrackMuted (k, k != kept);
        }

        switchPlayer (false);
        switchPlayer (true);
        ASSERT_EQ (models.stems.getSoloTrack(), -1);
        ASSERT_TRUE (row ((size_t) kept).isSoloed());
    };

    // Switching it off unmutes every stem.
    muteAllBut (3);
    row (3).getSoloButton().triggerClick();
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_FALSE (models.stems.getTrackMute ((int) k)) << k;
        EXPECT_FALSE (row (k).isMuted() || row (k).isSoloed()) << k;
    }

    // Soloing another stem leaves one "S" lit: the new one.
    muteAllBut (3);
    row (1).getSoloButton().triggerClick();
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (models.stems.getSoloTrack(), 1);
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (row (k).isSoloed(), k == 1) << k;
        EXPECT_EQ (row (k).isMuted(), k != 1) << k;
    }

    // Another stem unmuted: two stems sound, none is soloed.
    muteAllBut (3);
    row (0).getMuteButton().triggerClick();
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    ASSERT_FALSE (models.stems.getTrackMute (0));
    for (size_t k = 0; k < 4; ++k)
        EXPECT_FALSE (row (k).isSoloed()) << k;
}

//==============================================================================
TEST_F (StemTrackHeaderTest, TheRowMenuHidesAStemAndOffersTheHiddenOnesBack)
{
    const auto menuItems = [this] (size_t position)
    {
        std::vector<std::pair<int, juce::String>> items;
        const auto menu = row (position).buildMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.emplace_back (it.getItem().itemID, it.getItem().isSeparator ? "-" : it.getItem().text);
        return items;
    };

    using Items = std::vector<std::pair<int, juce::String>>;
    EXPECT_EQ (menuItems (0), (Items { { 1, "Hide Track" } }));

    row (1).handleMenuResult (stemTrackHeader::hideTrackItem);
    row (2).handleMenuResult (stemTrackHeader::hideTrackItem); // now the "Other" row
    EXPECT_TRUE (models.stems.getTrackIgnored (1));
    EXPECT_TRUE (models.stems.getTrackIgnored (3));
    EXPECT_EQ (rowStems(), (std::vector<int> { 0, 2 }));
    EXPECT_EQ (menuItems (0), (Items { { 1, "Hide Track" }, { 0, "-" }, { 1001, "Show Track Bass" },
                                      { 1003, "Show Track Other" } }));

    // The last visible stem stays, and its menu does not offer to hide it.
    const auto hideOffered = [this] (size_t position)
    {
        const auto menu = row (position).buildMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == stemTrackHeader::hideTrackItem)
                return it.getItem().isEnabled;
        return false;
    };
    EXPECT_TRUE (hideOffered (0));
    row (1).handleMenuResult (stemTrackHeader::hideTrackItem);
    EXPECT_FALSE (hideOffered (0));
    row (0).handleMenuResult (stemTrackHeader::hideTrackItem);
    EXPECT_EQ (rowStems(), (std::vector<int> { 0 }));
    EXPECT_FALSE (models.stems.getTrackIgnored (0));

    row (0).handleMenuResult (1003);
    row (0).handleMenuResult (0);
    EXPECT_EQ (rowStems(), (std::vector<int> { 0, 3 }));
}

// Playlist playback moves on to the next song when one ends, also while a stem row's menu is open:
// "Hide Track" chosen for one song's stem does not hide the stem at that place in the next song.
TEST_F (StemTrackHeaderTest, TheRowMenuChosenAfterTheSongChangedLeavesTheNewSongsStemsAlone)
{
    lyrevale::test::ScriptedAudioModel audio;
    SongDocument first (audio, juce::File(), SongDocument::startNothing);
    SongDocument second (audio, juce::File(), SongDocument::startNothing);

    // Opens the row's menu with `shownAtOpen` shown and chooses "Hide Track" with `shownAtChoice` shown.
    const auto hideFromMenu = [&] (size_t position, SongDocument& shownAtOpen, SongDocument& shownAtChoice)
    {
        auto& desktop = juce::Desktop::getInstance();
        const auto windowsBefore = desktop.getNumComponents();
        context.shownSong = &shownAtOpen;
        row (position).mouseDown (mouseEvent (row (position), { 20.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier,
                                              { 20.0f, 5.0f }, false));
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return desktop.getNumComponents() > windowsBefore; },
                                                        10000));
        auto* menuWindow = desktop.getComponent (desktop.getNumComponents() - 1);
        context.shownSong = &shownAtChoice;
        EXPECT_TRUE (menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
        EXPECT_TRUE (menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    };

    hideFromMenu (1, first, second);
    // A choice made for the song shown since runs after the one before, and is applied.
    hideFromMenu (2, second, second);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return models.stems.getTrackIgnored (2); }, 10000));
    EXPECT_FALSE (models.stems.getTrackIgnored (1)) << "the stem of the song shown since stays shown";
    EXPECT_EQ (rowStems(), (std::vector<int> { 0, 1, 3 }));
    context.shownSong = nullptr;
}

TEST_F (StemTrackHeaderTest, RenamingWritesTheDisplayNameOnlyWhenItChanges)
{
    NameChanges changes;
    models.stems.addListener (&changes);

    header->renameStem (1, "Bass");
    EXPECT_TRUE (changes.changes.empty());

    row (1).getNameLabel().setText ("Bass guitar", juce::sendNotificationSync);
    EXPECT_EQ (models.stems.getTrackDisplayName (1), "Bass guitar");
    EXPECT_EQ (models.stems.getTrackStemName (1), "Bass");
    ASSERT_EQ (changes.changes.size(), 1u);
    EXPECT_EQ (changes.changes.front(), std::make_pair (1, juce::String ("Bass guitar")));

    // An emptied name (or one of spaces only) would leave the stem with nothing to tell it by, in
    // its row and in "Show Track": the row shows its name again.
    for (const auto* emptied : { "", "   " })
    {
        row (1).getNameLabel().setText (emptied, juce::sendNotificationSync);
        EXPECT_EQ (models.stems.getTrackDisplayName (1), "Bass guitar");
        EXPECT_EQ (row (1).getNameLabel().getText(), "Bass guitar");
    }
    EXPECT_EQ (changes.changes.size(), 1u);

    models.stems.removeListener (&changes);
}

//==============================================================================
TEST_F (StemTrackHeaderTest, ButtonsStackInHighRowsSitSideBySideInLowerOnesAndHideInTheLowest)
{
    struct Case
    {
        int height, channels;
        bool visible, stacked;
    };

    for (const auto& c : { Case { 34, 1, true, true }, Case { 33, 1, true, false }, Case { 68, 2, true, true },
                           Case { 20, 2, true, false }, Case { 19, 2, false, false }, Case { 9, 1, false, false } })
    {
        SCOPED_TRACE (juce::String (c.height) + " px, " + juce::String (c.channels) + " channels");
        stemTrackHeader r (*header);
        r.init (0, 0, "Vocals", juce::Colours::orange, c.channels, false, false);
        r.setBounds (0, 0, 100, c.height);
        const auto& solo = r.getSoloButton();
        const auto& mute = r.getMuteButton();
        EXPECT_EQ (solo.isVisible(), c.visible);
        EXPECT_EQ (mute.isVisible(), c.visible);

        if (!c.visible)
            continue;

        if (c.stacked)
        {
            EXPECT_EQ (solo.getX(), mute.getX());
            EXPECT_LT (solo.getBottom(), mute.getY() + 3);
            EXPECT_LE (solo.getY(), 3);
        }
        else
        {
            EXPECT_EQ (solo.getY(), mute.getY());
            EXPECT_LT (solo.getRight(), mute.getX() + 3);
        }

        EXPECT_LE (std::max (solo.getRight(), mute.getRight()), 100);
    }
}

// A work area squeezed to the window's smallest size leaves the stem rows a few pixels each: a name
// cut through its letters would smudge over its neighbours, so it goes, and comes back whole when
// the row has room for a line of it again.
TEST_F (StemTrackHeaderTest, ARowTooLowForALineOfItsNameShowsNoNameAndShowsItAgainWhenItGrows)
{
    struct Case
    {
        int height, channels;
        bool nameShown;
    };

    stemTrackHeader r (*header);
    r.init (0, 0, "the rest", juce::Colours::orange, 2, false, false);
    const auto& name = r.getNameLabel();

    for (const auto& c : { Case { 4, 2, false }, Case { 11, 2, false }, Case { 12, 2, true }, Case { 3, 2, false },
                           Case { 19, 2, true }, Case { 40, 2, true }, Case { 6, 1, false } })
    {
        SCOPED_TRACE (juce::String (c.height) + " px, " + juce::String (c.channels) + " channels");
        r.init (0, 0, "the rest", juce::Colours::orange, c.channels, false, false);
        r.setBounds (0, 0, 100, c.height);
        EXPECT_EQ (name.isVisible(), c.nameShown);
        EXPECT_TRUE (r.getLocalBounds().contains (name.getBounds()));

        if (c.nameShown && !r.getSoloButton().isVisible())
        {
            EXPECT_EQ (name.getBounds(), r.getLocalBounds());
        }
    }
}
} // namespace

// The View commands behind the audio header's "Reset track heights" and "Reset track ordering".
TEST_F (StemTrackHeaderTest, TheResetCommandsResetTheStemRowsOfTheWorkAreasAudioHeader)
{
    auto& m = models;
    WaveformWorkArea area (context.getAppSettings()->layout, m.viewArea, m.dsp, m.transport, m.audioThumbnails,
                           m.beats, m.audio, m.stems);
    area.setBounds (0, 0, 1000, 600);
    area.getAudioHeader().playerSourceSwitched (mixer, true);
    area.getWaveformView().playerSourceSwitched (mixer, true);
    ASSERT_EQ (area.getAudioHeader().getStemTrackHeaders().size(), 4u);

    m.stems.setTrackHeightScale (1, 2.5);
    ASSERT_TRUE (WorkAreaCommands::canCarryOut (&area, CommandIDs::resetTrackHeights));
    EXPECT_TRUE (WorkAreaCommands::perform (area, CommandIDs::resetTrackHeights, std::nullopt));
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ (m.stems.getTrackHeightScale (k), 1.0) << k;

    // Out of order, the stems go back to the order of the stems' label scheme.
    const auto orders = [&m]
    {
        std::vector<int> result;
        for (int k = 0; k < 4; ++k)
            result.push_back (m.stems.getTrackOrder (k));
        return result;
    };
    m.stems.sortTracksByLabel();
    const auto sorted = orders();
    for (int k = 0; k < 4; ++k)
        m.stems.setTrackOrder (k, sorted[(size_t) k] == 3 - k ? k : 3 - k);
    const auto scrambled = orders();
    ASSERT_NE (scrambled, sorted);

    ASSERT_TRUE (WorkAreaCommands::canCarryOut (&area, CommandIDs::resetTrackOrdering));
    EXPECT_TRUE (WorkAreaCommands::perform (area, CommandIDs::resetTrackOrdering, std::nullopt));
    EXPECT_EQ (orders(), sorted);
}
