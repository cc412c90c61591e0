#include "document/DataModelStore.h"
#include "document/ViewAreaDataModel.h"
#include "support/TestAppContext.h"
#include "ui/workspace/WaveformTileCache.h"

#include <gtest/gtest.h>

namespace
{
/** A view 1000 pixels wide showing 10 s of a 100 s song: 100 pixels per second, a tile per 10 s. */
struct WaveformTileCacheTest : ::testing::Test
{
    WaveformTileCacheTest()
    {
        viewArea.visibleLength = 10.0;
        cache.setTotalRange (0.0, 100.0);
        cache.setVisibleDuration (10.0);
    }

    juce::Range<int> showFrom (double start, juce::Rectangle<int> area = { 0, 0, 1000, 50 })
    {
        return cache.updateLayout ({ start, start + viewArea.visibleLength }, area);
    }

    /** Lays the view out at `start` and renders every visible tile as the view would. */
    void scrollTo (double start)
    {
        const auto visible = showFrom (start);
        for (auto i = visible.getStart(); i < visible.getEnd(); ++i)
            cache.getTile (i).rendered = true;
    }

    lyrevale::test::TestAppContext context;
    ViewAreaDataModel viewArea;
    const bool registered = (context.store.add (viewArea), true); // before the cache looks it up
    WaveformTileCache cache { 8 };
};

TEST_F (WaveformTileCacheTest, VisibleTilesFollowThePixelStripWithTheirBoundaryInTheNextTile)
{
    struct Case
    {
        double start, end;
        juce::Range<int> expected;
    };
    for (const auto& c : {
             Case { 0.0, 10.0, { 0, 2 } },         // the end's pixel 1000 begins tile 1
             Case { 10.0, 20.0, { 1, 3 } },        // a start exactly on a boundary begins there
             Case { 10.0 - 1e-9, 19.0, { 1, 2 } }, // a hair below the boundary still counts as on it
             Case { 9.99, 15.0, { 0, 2 } },        // a whole pixel before it does not
             Case { 95.0, 100.0, { 9, 11 } },
         })
    {
        EXPECT_EQ (cache.updateLayout ({ c.start, c.end }, { 0, 0, 1000, 50 }), c.expected) << c.start;
        EXPECT_EQ (cache.getVisibleTiles(), c.expected);
    }

    EXPECT_EQ (cache.getTotalWidth(), 10000);
    EXPECT_DOUBLE_EQ (cache.getPixelsPerSecond(), 100.0);
    EXPECT_EQ (cache.timeToPixel (10.0 - 1e-9), 1000);
    EXPECT_NEAR (cache.timeToPixelExact (12.345), 1234.5, 1e-9);
}

TEST_F (WaveformTileCacheTest, ATileCoversItsThousandColumnsAndOneMore)
{
    showFrom (20.0);
    const auto& tile = cache.getTile (2);

    EXPECT_EQ (tile.index, 2);
    EXPECT_FALSE (tile.rendered);
    EXPECT_EQ (tile.pixelStart, 2000);
    EXPECT_EQ (tile.pixelEnd, 3001);
    EXPECT_EQ (tile.bounds, juce::Rectangle<int> (2000, 0, 1001, 50));
    EXPECT_DOUBLE_EQ (tile.startTime, 20.0);
    EXPECT_DOUBLE_EQ (tile.endTime, 30.01);
    EXPECT_EQ (tile.image.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (tile.image.getBounds(), juce::Rectangle<int> (0, 0, 1001, 50));
    EXPECT_EQ (tile.image.getPixelAt (500, 25), juce::Colour());
}

TEST_F (WaveformTileCacheTest, ScrollingReusesTheLeastRecentlyUsedTileOutOfView)
{
    // Eight tiles rendered while scrolling a tile at a time: 0..7 (the last view shows 6 and 7).
    for (int start = 0; start <= 60; start += 10)
        scrollTo (start);
    ASSERT_EQ (cache.getNumTiles(), 8);

    // Back to tiles 1 and 2: kept, still rendered, no tile made.
    const auto* tileOne = &cache.getTile (1);
    scrollTo (10.0);
    EXPECT_EQ (&cache.getTile (1), tileOne);
    EXPECT_TRUE (tileOne->rendered);
    EXPECT_EQ (cache.getNumTiles(), 8);

    // Tiles 9 and 10 take the least recently used tiles outside the view: those of 0 and 3.
    const auto ownerOf = [this] (int index)
    {
        for (int i = 0; i < cache.getNumTiles(); ++i)
            if (cache.getTileAt (i).index == index)
                return &cache.getTileAt (i);
        return static_cast<const WaveformTile*> (nullptr);
    };
    const auto* oldZero = ownerOf (0);
    const auto* oldThree = ownerOf (3);
    showFrom (90.0);
    EXPECT_EQ (&cache.getTile (9), oldZero);
    EXPECT_EQ (&cache.getTile (10), oldThree);
    EXPECT_FALSE (cache.getTile (9).rendered);
    EXPECT_EQ (cache.getNumTiles(), 8);
    EXPECT_EQ (ownerOf (1), tileOne); // used more recently than 0 and 3, kept
}

TEST_F (WaveformTileCacheTest, MoreVisibleTilesThanTheCapacityGrowTheList)
{
    WaveformTileCache small { 2 };
    small.setTotalRange (0.0, 100.0);
    small.setVisibleDuration (10.0);
    viewArea.visibleLength = 40.0; // 4000 pixels: tiles 0..4 visible
    small.setVisibleDuration (40.0);

    const auto wide = small.updateLayout ({ 0.0, 40.0 }, { 0, 0, 4000, 20 });
    ASSERT_EQ (wide, juce::Range<int> (0, 5));
    for (auto i = wide.getStart(); i < wide.getEnd(); ++i)
        EXPECT_EQ (small.getTile (i).index, i);
    EXPECT_EQ (small.getNumTiles(), 5);
}

TEST_F (WaveformTileCacheTest, ZoomSizeAndRangeChangesFreeEveryTile)
{
    struct Case
    {
        const char* change;
        std::function<void (WaveformTileCacheTest&)> apply;
        bool freesTiles;
    };
    const Case cases[] {
        { "nothing", [] (WaveformTileCacheTest&) {}, false },
        { "a visible duration within 1e-5 s", [] (auto& t) { t.cache.setVisibleDuration (10.000001); }, false },
        { "the same total range", [] (auto& t) { t.cache.setTotalRange (0.0, 100.0); }, false },
        { "zoom", [] (auto& t) { t.cache.setVisibleDuration (20.0); }, true },
        { "total range", [] (auto& t) { t.cache.setTotalRange (0.0, 120.0); }, true },
        { "the view's own invalidation", [] (auto& t) { t.cache.markDirty(); }, true },
    };

    for (const auto& c : cases)
    {
        scrollTo (0.0);
        c.apply (*this);
        showFrom (0.0);
        for (int i = 0; i < cache.getNumTiles(); ++i)
            EXPECT_EQ (cache.getTileAt (i).index == -1, c.freesTiles) << c.change;
        EXPECT_EQ (cache.getTile (0).rendered, !c.freesTiles) << c.change;
    }

    // A new height makes new, cleared images of that height; a new width rescales the strip.
    scrollTo (0.0);
    {
        juce::Graphics g (cache.getTile (0).image);
        g.fillAll (juce::Colours::red);
    }
    showFrom (0.0, { 0, 0, 1000, 80 });
    EXPECT_EQ (cache.getTileAt (0).index, -1);
    EXPECT_EQ (cache.getTileAt (0).image.getHeight(), 80);
    EXPECT_EQ (cache.getTileAt (0).image.getPixelAt (10, 10), juce::Colour());
    EXPECT_EQ (cache.getTile (0).bounds.getHeight(), 80);

    cache.setVisibleDuration (10.0);
    cache.setTotalRange (0.0, 100.0);
    scrollTo (0.0);
    showFrom (0.0, { 0, 0, 500, 50 });
    for (int i = 0; i < cache.getNumTiles(); ++i)
        EXPECT_EQ (cache.getTileAt (i).index, -1);
    EXPECT_EQ (cache.getTotalWidth(), 5000);
}

TEST_F (WaveformTileCacheTest, AnEmptySongOrViewYieldsNoTiles)
{
    cache.setTotalRange (0.0, 0.0);
    EXPECT_EQ (showFrom (0.0), juce::Range<int>());

    cache.setTotalRange (0.0, 100.0);
    EXPECT_EQ (cache.updateLayout ({ 5.0, 5.0 }, { 0, 0, 1000, 50 }), juce::Range<int>());
    EXPECT_EQ (cache.getNumTiles(), 0);
}

TEST (WaveformTileCacheLookup, NeedsTheViewAreaModel)
{
    lyrevale::test::TestAppContext context;
    EXPECT_THROW (WaveformTileCache { 8 }, DataModelNotFound);
}
} // namespace

TEST_F (WaveformTileCacheTest, AZoomStepBelowAHundredThousandthOfASecondAtTheClosestZoomStillFreesEveryTile)
{
    // 0.3 s across 1000 pixels of a 300 s song: 0.009 ms more moves the song's last seconds by
    // 30 pixels, so tiles drawn before would show the waveform beside its bar lines.
    viewArea.visibleLength = 0.3;
    cache.setTotalRange (0.0, 300.0);
    cache.setVisibleDuration (0.3);
    scrollTo (299.0);

    viewArea.visibleLength = 0.300009;
    cache.setVisibleDuration (0.300009);
    const auto visible = showFrom (299.0);
    const auto& tile = cache.getTile (visible.getStart());
    EXPECT_FALSE (tile.rendered);
    EXPECT_NEAR (tile.startTime, tile.pixelStart * 0.300009 / 1000.0, 1e-9);

    // Float noise of a scroll keeps the tiles.
    scrollTo (299.0);
    cache.setVisibleDuration (0.300009 + 1e-13);
    EXPECT_TRUE (cache.getTile (showFrom (299.0).getStart()).rendered);
}
