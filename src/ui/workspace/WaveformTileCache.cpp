/*
 * Keeps the strip's scale and hands out its tiles. The setters and markDirty only record values
 * and raise the dirty flag; updateLayout, which must run before getTile in a paint, applies them
 * and fixes the visible index range that tile reuse depends on. The tiles vector owns the tiles,
 * and leastRecentlyUsed holds plain pointers to the same objects; these stay valid because tiles
 * are freed for reuse but not deleted before the cache is.
 */
#include "ui/workspace/WaveformTileCache.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/ViewAreaDataModel.h"

#include <algorithm>
#include <cmath>

namespace waveform_tile_cache_detail
{
juce::Image makeTileImage (int height)
{
    return height > 0 ? juce::Image (juce::Image::ARGB, WaveformTileCache::imageWidth, height, true) : juce::Image();
}
} // namespace waveform_tile_cache_detail

WaveformTileCache::WaveformTileCache (int tileCapacity)
    : viewArea (getDataModelStore().Get<ViewAreaDataModel> (ViewAreaDataModel::storeName))
    , capacity (juce::jmax (1, tileCapacity))
{
    tiles.reserve ((size_t) capacity);
    leastRecentlyUsed.reserve ((size_t) capacity);
}

WaveformTileCache::~WaveformTileCache() = default;

void WaveformTileCache::setTotalRange (double start, double end)
{
    if (start == totalStart && end == totalEnd)
        return;

    totalStart = start;
    totalEnd = end;
    updateScale();
    dirty = true;
}

void WaveformTileCache::setVisibleDuration (double duration)
{
    // Below 1e-5 s a change is float noise of a scroll, unless the view is so close on a long song
    // that it moves the song's end by half a pixel: tiles then hold times beside where they are drawn.
    const auto farthest = std::max (std::abs (totalStart), std::abs (totalEnd));
    // How far the song's end moves in the strip. At 1000 px on a 3600 s song, going from 0.5 s to
    // 0.500005 s changes the duration by only 5e-6 s but moves the end by about 72 px, so the
    // tiles must go.
    const auto endShift = width > 0 && duration > 0.0 && visibleDuration > 0.0
                              ? width * farthest * std::abs (1.0 / duration - 1.0 / visibleDuration)
                              : 0.0;

    if (std::abs (duration - visibleDuration) < 1e-5 && !(endShift >= 0.5))
        return;

    visibleDuration = duration;
    updateScale();
    dirty = true;
}

void WaveformTileCache::updateScale()
{
    if (visibleDuration >= 0.1)
    {
        pixelsPerSecond = width / visibleDuration;
        totalWidth = (int) std::ceil ((totalEnd - totalStart) * width / visibleDuration);
    }
    else
    {
        // Closer than a tenth of a second across the whole view is not a zoom the views ask for.
        pixelsPerSecond = width;
        totalWidth = width;
    }
}

double WaveformTileCache::timeToPixelExact (double time) const noexcept
{
    return viewArea->durationToPixels (time, width);
}

int WaveformTileCache::timeToPixel (double time) const noexcept
{
    return (int) (timeToPixelExact (time) + 0.001);
}

juce::Range<int> WaveformTileCache::updateLayout (juce::Range<double> visibleRange, juce::Rectangle<int> area)
{
    if (totalEnd == totalStart || visibleRange.isEmpty())
        return {};

    // Tiles are drawn 1:1, so a new height needs new images. A width change needs none, as the
    // image width is fixed; it alters the scale instead. A height of 0 keeps the old images.
    if (area.getHeight() != tileHeight && area.getHeight() > 0)
    {
        tileHeight = area.getHeight();
        for (auto& tile : tiles)
        {
            tile->image = waveform_tile_cache_detail::makeTileImage (tileHeight);
            freeTile (*tile);
        }
    }

    if (area.getWidth() != width)
    {
        width = area.getWidth();
        updateScale();
        dirty = true;
    }

    if (dirty)
    {
        freeAllTiles();
        dirty = false;
    }

    firstVisible = timeToPixel (visibleRange.getStart()) / tileStep;
    // The end is exclusive: pixels 1500 to 2600 give tiles [1, 3), which are 1 and 2.
    lastVisible = juce::jmax (firstVisible, timeToPixel (visibleRange.getEnd()) / tileStep + 1);
    return { firstVisible, lastVisible };
}

void WaveformTileCache::freeTile (WaveformTile& tile)
{
    tile.index = -1;
    tile.rendered = false;
    tile.startTime = tile.endTime = 0.0;
    tile.pixelStart = tile.pixelEnd = 0;
}

void WaveformTileCache::freeAllTiles()
{
    for (auto& tile : tiles)
        freeTile (*tile);
}

WaveformTile* WaveformTileCache::findReusableTile() const
{
    // Goes from the oldest use to the newest. A freed tile has index -1, which lies below a first
    // visible index of 0 or more, so it qualifies too. Null means that the current paint needs
    // every tile.
    for (auto* tile : leastRecentlyUsed)
        if (tile->index < firstVisible || tile->index >= lastVisible)
            return tile;

    return nullptr;
}

WaveformTile& WaveformTileCache::getTile (int index)
{
    for (auto& tile : tiles)
    {
        if (tile->index == index)
        {
            touch (*tile);
            return *tile;
        }
    }

    // Below capacity a new tile is made without looking for one to reuse. At capacity a new one is
    // made only when no tile can be spared.
    WaveformTile* tile = (int) tiles.size() >= capacity ? findReusableTile() : nullptr;

    if (tile == nullptr)
    {
        tiles.push_back (std::make_unique<WaveformTile>());
        tile = tiles.back().get();
        tile->image = waveform_tile_cache_detail::makeTileImage (tileHeight);
    }

    setUpTile (*tile, index);
    touch (*tile);
    return *tile;
}

void WaveformTileCache::setUpTile (WaveformTile& tile, int index)
{
    const auto duration = viewArea->visibleLength;

    tile.index = index;
    tile.rendered = false;
    tile.pixelStart = tileStep * index;
    // With a 1000 px view showing 10 s, index 2 covers pixels [2000, 3001) and times 20 to 30.01
    // s; column 3000 is shared with tile 3.
    tile.pixelEnd = juce::jmax (tile.pixelStart, tileStep * (index + 1) + 1);
    tile.bounds = { tile.pixelStart, 0, tile.pixelEnd - tile.pixelStart, tileHeight };
    tile.startTime = width > 0 ? tile.pixelStart * duration / width : 0.0;
    tile.endTime = juce::jmax (tile.startTime, width > 0 ? tile.pixelEnd * duration / width : 0.0);
}

void WaveformTileCache::touch (WaveformTile& tile)
{
    tile.lastUsed = juce::Time::currentTimeMillis();

    const auto found = std::find (leastRecentlyUsed.begin(), leastRecentlyUsed.end(), &tile);
    if (found != leastRecentlyUsed.end())
        leastRecentlyUsed.erase (found);

    // The position in this list, not lastUsed, decides which tile is reused first.
    leastRecentlyUsed.push_back (&tile);
}
