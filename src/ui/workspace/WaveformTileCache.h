#pragma once

#include "ui/workspace/WaveformTile.h"

#include <memory>
#include <vector>

class ViewAreaDataModel;

/** Keeps the waveform view from rendering the waveform on every paint. The whole song at the current
    zoom is one strip of pixels from time 0, cut into tiles 1000 pixels apart, each drawn into an
    image 1001 pixels wide. A tile is rendered once and then only copied to the screen until the zoom,
    the size, the song's range or the view itself invalidates every tile; scrolling at one zoom only
    brings other tiles into view, and tiles that scrolled away are reused least recently used first.

    The absolute pixel of a time t is width x t / visible duration, with the view area's visible
    duration. Message thread only.
*/
class WaveformTileCache
{
public:
    static constexpr int imageWidth = 1001;
    static constexpr int tileStep = imageWidth - 1;

    /** Looks up the "ViewArea" model in the application's data-model store (throws the store's
        error when it is missing). Beyond `capacity` tiles, tiles are reused; the list still grows
        when more tiles than that are visible at once.
    */
    explicit WaveformTileCache (int capacity);
    ~WaveformTileCache();

    /** The song's time range (seconds); a change invalidates every tile. */
    void setTotalRange (double start, double end);

    /** The view's visible duration (seconds); a change of 1e-5 s or more invalidates every tile, and
        so does a smaller one that moves the song's end by half a pixel or more.
    */
    void setVisibleDuration (double duration);

    /** Invalidates every tile: the next layout frees them all. */
    void markDirty() noexcept { dirty = true; }

    double timeToPixelExact (double time) const noexcept;

    /** timeToPixelExact plus 0.001, truncated: a time a hair below a tile boundary stays in the tile
        that begins there.
    */
    int timeToPixel (double time) const noexcept;

    /** Takes the view's area (its height sizes the images, its width the strip) and returns the
        indices [first, last) of the tiles that the visible range (seconds) touches; (0, 0) when the
        song's range or the visible range is empty. Frees every tile first when they were invalidated.
    */
    juce::Range<int> updateLayout (juce::Range<double> visibleRange, juce::Rectangle<int> area);

    /** The tile for an index: the one that holds it already, or a free or least recently used one
        outside the visible indices set up for it (not rendered), or a new one.
    */
    WaveformTile& getTile (int index);

    /** Marks the tile as used now (the most recently used). */
    void touch (WaveformTile& tile);

    int getNumTiles() const noexcept { return (int) tiles.size(); }
    const WaveformTile& getTileAt (int position) const noexcept { return *tiles[(size_t) position]; }
    juce::Range<int> getVisibleTiles() const noexcept { return { firstVisible, lastVisible }; }
    int getCapacity() const noexcept { return capacity; }
    int getTileHeight() const noexcept { return tileHeight; }
    int getTotalWidth() const noexcept { return totalWidth; }
    double getPixelsPerSecond() const noexcept { return pixelsPerSecond; }
    bool isDirty() const noexcept { return dirty; }

private:
    void updateScale();
    void freeAllTiles();
    void freeTile (WaveformTile& tile);
    void setUpTile (WaveformTile& tile, int index);
    WaveformTile* findReusableTile() const;

    ViewAreaDataModel* viewArea = nullptr;
    int firstVisible = 0;
    int lastVisible = 0;
    std::vector<std::unique_ptr<WaveformTile>> tiles;
    std::vector<WaveformTile*> leastRecentlyUsed;
    double totalStart = 0.0;
    double totalEnd = 0.0;
    double visibleDuration = 0.0;
    int width = 0;
    double pixelsPerSecond = 1.0;
    int totalWidth = 0;
    int tileHeight = 0;
    bool dirty = true;
    int capacity = 8;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformTileCache)
};
