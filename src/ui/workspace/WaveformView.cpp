/*
 * Draws the song's waveform from cached tiles and turns mouse input into zooming, scrolling and
 * loop selection. Input handlers write to the view area and transport models; the models'
 * callbacks then bring the tile scale, the zoom factor and the screen up to date. The player
 * decides whether the full mix (slot 0) or the stems (slot 1) is the current display. Whatever
 * alters the pixels inside tiles has to go through the tile cache's dirty flag, since a repaint
 * alone copies tiles that are already rendered. Progress gauges for loading jobs are laid over the
 * view as child components.
 */
#include "ui/workspace/WaveformView.h"

#include "document/AppContext.h"
#include "settings/AppSettings.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/workspace/AudioTrackHeader.h"
#include "ui/workspace/BarLineDrawer.h"
#include "ui/workspace/TimelineCommands.h"
#include "ui/workspace/WaveformScrubCursor.h"

#include <algorithm>
#include <cmath>

namespace detail::waveformview
{
// This and the two finders below return null while there is no application context, so each caller
// has to check the result.
SongAudioPlayer* findPlayer()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getSongAudioPlayer() : nullptr;
}

ProgressMonitoredThreadPool* findJobPool()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getJobPool() : nullptr;
}

AppSettings* findSettings()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getAppSettings() : nullptr;
}

bool isMouseWheelReversed()
{
    auto* settings = findSettings();
    return settings != nullptr && (bool) settings->appSettings.getProperty (IDs::ReverseMouseWheel, false);
}

bool isPanChord (const juce::ModifierKeys& mods)
{
    return mods.isShiftDown() && mods.isCtrlDown() && !mods.isAltDown();
}

bool hasZeroLength (const WaveformDisplay& display)
{
    const auto& data = display.getData();
    // Display data that is missing, has no sample rate or has no samples counts as having zero
    // length; paint then shows the loading text.
    return data == nullptr || data->getSampleRate() <= 0 || data->getNumSamples() <= 0;
}

/** Keeps a start inside [0, max (L - D, 0)]. */
double clampStart (double start, double length, double duration)
{
    // For a 100 s song and a 20 s view, 95 becomes 80 and -3 becomes 0. A view longer than the
    // song starts at 0.
    return start >= 0.0 ? std::min (std::max (length - duration, 0.0), start) : 0.0;
}
} // namespace detail::waveformview

WaveformView::WaveformView (ViewAreaDataModel& viewAreaToUse, TransportModel& transportToUse,
                            AudioThumbnailDataModel& thumbnailsToUse, BeatsDataModel& beatsToUse,
                            AudioDataModel& audioToUse, StemsDataModel& stemsToUse)
    : ProgressMonitorSite ("Load Audio", "Loading Audio:", this, detail::waveformview::findJobPool()),
      viewArea (viewAreaToUse),
      transport (transportToUse),
      thumbnails (thumbnailsToUse),
      beats (beatsToUse),
      audio (audioToUse),
      stems (stemsToUse)
{
    setName ("WaveformView");
    setOpaque (true);
    setWantsKeyboardFocus (true);

    const auto length = std::max (0.0, audio.getAudioLength());

    // A missing property is written even when get() already equals the wanted range, so that the
    // state tree really holds the total range.
    if (!viewArea.state.hasProperty (viewArea.totalRange.getPropertyID())
        || viewArea.totalRange.get() != juce::Range<double> (0.0, length))
        viewArea.totalRange = juce::Range<double> (0.0, length);

    const auto visible = viewArea.visibleRange.get().getLength();
    // The zoom factor is the visible share of the song: 20 s of 200 s gives 0.1, and 1 shows the
    // whole song. Songs of 0.01 s or less use 1, which avoids dividing by almost nothing.
    zoomFactor = length > 0.01 && visible > 0.0 ? visible / length : 1.0;

    scrubCursor = WaveformScrubCursor::create();
    tileCache.setTotalRange (0.0, length);
    tileCache.setVisibleDuration (visible);

    slots[0] = thumbnails.getLargeThumbnail();
    slots[1] = thumbnails.getStemsThumbnail();

    // Each non-null slot has this view as its change listener. replaceSlot keeps that rule and the
    // destructor relies on it.
    for (auto& slot : slots)
        if (slot != nullptr)
            slot->addChangeListener (this);

    player = detail::waveformview::findPlayer();

    // Without a player the current display stays null and paint shows the loading text until a
    // later callback sets a display.
    if (player != nullptr)
    {
        showingStems = player->isUsingStems();
        currentDisplay = slots[showingStems ? 1 : 0];
    }

    // Registration comes after the models, the tile cache and the display have been set up, so the
    // writes above don't call back into a half-built view.
    audio.addListener (this);
    thumbnails.addListener (this);
    viewArea.addListener (this);
    transport.addListener (this);
    beats.addListener (this);
    stems.addListener (this);

    if (player != nullptr)
        player->addListener (this);

    rebuildLaneColours();
}

WaveformView::~WaveformView()
{
    if (player != nullptr)
        player->removeListener (this);

    stems.removeListener (this);
    beats.removeListener (this);
    transport.removeListener (this);
    viewArea.removeListener (this);
    thumbnails.removeListener (this);
    audio.removeListener (this);

    // The displays are shared and can outlive the view, so the view must be taken off their
    // listener lists here.
    for (auto& slot : slots)
        if (slot != nullptr)
            slot->removeChangeListener (this);

    // A gauge is shared as well, so it is detached from the view explicitly and does not depend on
    // clear() destroying it.
    for (auto& [name, gauge] : gauges)
        removeChildComponent (gauge.get());

    gauges.clear();
    barLineDrawer.reset();
}

//==============================================================================
void WaveformView::attachBarLineDrawer (juce::Component& owner, BarTrack* barRuler)
{
    // The old drawer is destroyed before the new one is built, so two drawers never exist side by
    // side for this view.
    barLineDrawer.reset();
    barLineDrawer =
        std::make_unique<BarLineDrawer> (owner, barRuler, viewArea, transport, beats, SnappingValue::Beat);
}

void WaveformView::setStemHeaders (AudioTrackHeader* header)
{
    stemHeaders = header;
}

void WaveformView::setStemsAsMono (bool asMono)
{
    // An unchanged value returns early, which saves a settings write and a full re-render of the
    // tiles.
    if (stemsAsMono == asMono)
        return;

    stemsAsMono = asMono;

    if (auto* settings = detail::waveformview::findSettings())
        settings->setStemsAsMono (asMono);

    invalidateTiles();
}

void WaveformView::setStemsColorBg (bool colouredBackground)
{
    if (stemsColorBg == colouredBackground)
        return;

    stemsColorBg = colouredBackground;

    if (auto* settings = detail::waveformview::findSettings())
        settings->setStemsColorBg (colouredBackground);

    invalidateTiles();
}

void WaveformView::invalidateTiles()
{
    // Marking the cache only raises a flag; the tiles are freed by updateLayout during the paint
    // that the next line requests.
    tileCache.markDirty();
    repaint();
}

void WaveformView::setViewMode (int mode)
{
    if (viewMode == mode)
        return;

    viewMode = mode;
    invalidateTiles();
}


WaveformView::ColourPair WaveformView::getPrimaryPair() const
{
    const auto base = ThemeColours::find (*this, ThemeColours::audioWaveform);
    // The first colour is the top of the lane's vertical gradient and the second its bottom. The
    // hue shift is a fraction of the colour circle: 0.08 is about 29 degrees, turned in opposite
    // directions for the two ends.
    return { base.darker (0.3f).withRotatedHue (-0.08f), base.brighter (0.3f).withRotatedHue (0.08f) };
}

WaveformView::ColourPair WaveformView::getFallbackPair() const
{
    const auto base = ThemeColours::find (*this, ThemeColours::audioWaveform);
    return { getPrimaryPair().first, base.brighter (0.2f).withRotatedHue (0.08f) };
}

void WaveformView::rebuildLaneColours()
{
    laneColours.clear();

    // Pairs are stored in header order, because renderStemLanes looks them up by the header's
    // index. The full mix has a single pair, which all its channels share; stems without headers
    // also get that pair here.
    if (isShowingStems() && stemHeaders != nullptr)
    {
        for (const auto& header : stemHeaders->getStemTrackHeaders())
        {
            const auto c = header->getColour();
            laneColours.emplace_back (c.darker (0.3f).withRotatedHue (-0.1f), c.brighter (0.3f).withRotatedHue (0.1f));
        }
    }
    else
    {
        laneColours.push_back (getPrimaryPair());
    }

    invalidateTiles();
}

void WaveformView::lookAndFeelChanged() { rebuildLaneColours(); }

//==============================================================================
int WaveformView::timeToX (double time) const
{
    const auto visible = viewArea.visibleRange.get();

    if (visible.getLength() <= 0.0)
        return 0;

    // With 10 to 20 s visible across 500 px, 12 s lands at x = 100; xToTime turns 100 back into 12
    // s.
    return juce::roundToInt ((time - visible.getStart()) * getWidth() / visible.getLength());
}

double WaveformView::xToTime (int x) const
{
    if (getWidth() <= 0)
        return 0.0;

    const auto visible = viewArea.visibleRange.get();
    return x * visible.getLength() / getWidth() + visible.getStart();
}

bool WaveformView::isInScrubZone (const juce::MouseEvent& event) const
{
    return isInScrubZone (event.getPosition(), event.mods);
}

bool WaveformView::isInScrubZone (juce::Point<int> position, const juce::ModifierKeys& mods) const
{
    const auto h = getHeight();

    // The zone is the bottom quarter of the view: at a height of 100 it begins at y = 75.
    if (!getLocalBounds().contains (position) || position.y < std::min (h, (3 * h) / 4))
        return false;

    return !detail::waveformview::isPanChord (mods) && !mods.isMiddleButtonDown();
}

//==============================================================================
void WaveformView::zoomTo (double factor)
{
    const auto length = audio.getAudioLength();

    if (length <= 0.0)
        return;

    // The factor is limited first and the minimum duration applied afterwards, so on a short song
    // the minimum duration decides how far one can zoom in.
    zoomFactor = juce::jlimit (minZoom, 1.0, factor);
    const auto newDuration = std::max (zoomFactor * length, minVisibleDuration);
    const auto visible = viewArea.visibleRange.get();
    const auto s = visible.getStart();
    const auto e = visible.getEnd();
    const auto width = getWidth();
    auto anchor = 0.0;

    // The anchor is the time that keeps its place on screen. The mouse case uses the last position
    // stored by mouseMove or applyWheel, which is why applyWheel stores it before zooming.
    switch (viewArea.zoomRefPoint.get())
    {
        case ZoomRefPoint::playhead: anchor = transport.playheadTime.get(); break;
        case ZoomRefPoint::viewLeft: anchor = s; break;
        case ZoomRefPoint::viewMiddle: anchor = width > 0 ? s + 0.5 * visible.getLength() : 0.0; break;
        case ZoomRefPoint::mouse: anchor = width > 0 ? xToTime (lastMousePosition.x) : 0.0; break;
        default: break;
    }

    // Splits the view at the anchor and scales both parts alike. With 10 to 20 s visible and the
    // anchor at 12 s, the parts are 0.2 and 0.8; a new duration of 5 s gives 11 to 16 s, and 12 s
    // is still a fifth of the way in. An anchor outside the view works too: 30 s gives 2 and -1,
    // hence 20 to 25 s. An empty view starts at the anchor.
    const auto span = e - s;
    const auto before = span > 0.0 ? (anchor - s) / span : 0.0;
    const auto after = span > 0.0 ? (e - anchor) / span : 1.0;
    const auto newStart = anchor - before * newDuration;
    const auto newEnd = std::max (anchor + after * newDuration, newStart);
    viewArea.setVisibleRange ({ newStart, newEnd });
}

void WaveformView::forwardMouseWheel (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (isEnabled())
        applyWheel (event, wheel);
}

void WaveformView::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (isEnabled())
        applyWheel (event, wheel);
}

void WaveformView::applyWheel (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const auto length = audio.getAudioLength();
    const auto visible = viewArea.visibleRange.get();
    const auto duration = visible.getLength();
    const auto sign = detail::waveformview::isMouseWheelReversed() ? -1.0 : 1.0;
    const auto sdx = sign * wheel.deltaX;
    const auto sdy = sign * wheel.deltaY;
    auto action = (int) viewArea.mouseWheelAction.get();

    // Shift picks the other action for this one event: 0 becomes 1, and anything else becomes 0.
    if (event.mods.isShiftDown())
        action = action == 0 ? 1 : 0;

    lastMousePosition = event.getPosition();

    if (length <= 0.0)
        return;

    if (action == (int) MouseWheelAction::zoom)
    {
        // A sideways turn while zooming pans by up to a fifth of the visible duration per unit of
        // deltaX. The pan is stored first, so zoomTo reads the moved range and zooms from there.
        const auto start = detail::waveformview::clampStart (visible.getStart() - wheel.deltaX * duration * 0.2,
                                                             length, duration);
        viewArea.setVisibleRange ({ start, std::max (start + duration, start) });

        // The change is proportional to the current factor, so a turn feels alike at every zoom:
        // deltaY 0.5 shows 0.75 times as much and -0.5 shows 1.25 times as much. zoomTo limits the
        // result.
        if (wheel.deltaY != 0.0f)
            zoomTo (zoomFactor - zoomFactor * 0.5 * wheel.deltaY);
    }
    else if (action == (int) MouseWheelAction::scroll)
    {
        // While playback scrolls the view continuously, a wheel scroll would fight with it and is
        // ignored.
        const auto followsContinuously = viewArea.autoScrollType.get() == AutoScrollType::continuous
                                         && transport.playState.get() == PlayState::playing;

        if (!followsContinuously)
        {
            // Only the stronger axis counts, so a slightly slanted swipe doesn't add up both. A d
            // of 0.5 on a 16 s view moves the start 0.5 / 8 * 16 = 1 s earlier.
            const auto d = std::abs (sdx) > std::abs (sdy) ? sdx : sdy;
            viewArea.setVisibleStart (
                detail::waveformview::clampStart (visible.getStart() - d * (1.0 / 8.0) * duration, length, duration));
        }
    }

    repaint();
}

void WaveformView::mouseMagnify (const juce::MouseEvent&, float scaleFactor)
{
    // The factor is the visible share, so it shrinks as the gesture grows: a scale of 2 halves
    // what is shown. The check above keeps a zero scale from dividing.
    if (scaleFactor > 0.0f)
        zoomTo (zoomFactor * (1.0 / scaleFactor));
}

//==============================================================================
void WaveformView::mouseMove (const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;

    lastMousePosition = event.getPosition();

    // The pan chord is tested first because it includes Shift, which would otherwise select the
    // scrub cursor. Shift alone shows that cursor over the whole view, matching mouseDown, where
    // it starts a selection outside the scrub zone too.
    if (detail::waveformview::isPanChord (event.mods) || event.mods.isMiddleButtonDown())
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    else if (isInScrubZone (event) || event.mods.isShiftDown())
        setMouseCursor (scrubCursor);
    else
        setMouseCursor (getParentComponent() != nullptr ? getParentComponent()->getMouseCursor()
                                                        : juce::MouseCursor::NormalCursor);
}

double WaveformView::snapUnlessShift (double time, const juce::ModifierKeys& mods) const
{
    // Holding Shift gives the exact time; otherwise the time goes to the beat grid's current snap
    // setting.
    return mods.isShiftDown() ? time : (double) beats.snapTime (time, SnappingValue::CurrentSetting, 0.0);
}

void WaveformView::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
        return;

    const auto selected = transport.selectedRange.get();

    // An earlier selection collapses to its start on any press other than a popup click, including
    // presses that start no drag.
    if (!selected.isEmpty())
        transport.setSelectedRange ({ selected.getStart(), selected.getStart() }, nullptr);

    const auto inScrubZone = isInScrubZone (event);

    if (!inScrubZone && !(event.mods.isShiftDown() && !event.mods.isCtrlDown()))
        return;

    // From here mouseDrag and mouseUp extend the selection until the button is released or Escape
    // clears this flag.
    dragging = true;
    mouseDownPosition = event.getPosition();
    auto t = xToTime (event.x);

    if (inScrubZone && !event.mods.isShiftDown())
        t = snapUnlessShift (t, event.mods);

    // Starts as an empty range at the pressed time. The view keeps its own copy because dragTo
    // moves one edge of it and leaves the other where it is.
    selection = { (float) t, (float) t };
    transport.setSelectedRange (selection, nullptr);
    repaint();
}

void WaveformView::dragTo (const juce::MouseEvent& event)
{
    const auto t = (float) snapUnlessShift (xToTime (event.x), event.mods);
    auto start = selection.getStart();
    auto end = selection.getEnd();

    // The side is judged in pixels against the press position, while t may have been snapped and
    // so can fall beyond the opposite edge. The inner checks move that edge along, which keeps
    // start at or before end. Pressing with Shift at 10.3 s, letting Shift go and dragging
    // slightly right can snap to 10 s: end becomes 10, and start follows from 10.3 to 10.
    if (event.x < mouseDownPosition.x)
    {
        start = t;

        if (t > end)
            end = t;
    }
    else
    {
        end = t;

        if (t < start)
            start = t;
    }

    selection = { start, end };
    transport.setSelectedRange (selection, nullptr);
    repaint();
}

void WaveformView::mouseDrag (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu() || !dragging)
        return;

    dragTo (event);
}

void WaveformView::mouseUp (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
        return;

    if (dragging)
    {
        // The flag is cleared first, and the release position is still taken as the last drag
        // step, so the final range matches where the button came up.
        dragging = false;
        dragTo (event);

        const auto range = transport.selectedRange.get();
        const auto duration = viewArea.visibleRange.get().getLength();
        const auto width = (double) getWidth();

        // The loop holds only what lies inside the song: a selection dragged past either end is
        // measured by that part.
        const auto length = (float) std::max (0.0, audio.getAudioLength());
        const auto start = std::max (range.getStart(), 0.0f);
        const auto end = length > 0.0f ? std::min (range.getEnd(), length) : range.getEnd();
        // The width on screen of the part inside the song. In a 1000 px view of 20 s, a drag from
        // -1 to 0.5 s counts as 0 to 0.5 s, which is 25 px.
        const auto pixels = duration > 0.0 ? (int) (end * width / duration - start * width / duration) : 0;

        // Both limits must be met. The pixel limit keeps a click with a small slip from becoming a
        // loop, and the time limit does so when the view is zoomed in far enough for a tiny time
        // span to be wide.
        if (pixels >= minLoopPixels && end - start > minLoopSeconds)
        {
            transport.setLoopRegion (range, nullptr);
            transport.setLoopInnerRegion (range, nullptr);
            transport.setLooping (true, nullptr);

            // A selection dragged past the song's start makes a loop from 0 s: playback starts
            // where the loop does.
            const auto loopStart = (double) transport.loopInnerRegion.get().getStart();
            transport.setPlayheadTime (loopStart, nullptr, false);
            transport.lastPlayheadStartTime = loopStart;

            // Makes the command manager refresh the commands' state after looping was switched on
            // here directly and not through a command.
            if (auto* manager = TimelineCommands::getCommandManager())
                manager->commandStatusChanged();
        }

        // The selection only serves the drag, so it collapses whether or not a loop was made.
        transport.setSelectedRange ({ range.getStart(), range.getStart() }, nullptr);
    }

    setMouseCursor (juce::MouseCursor::NormalCursor);
}

bool WaveformView::keyPressed (const juce::KeyPress& key)
{
    // Escape is consumed only during a drag; otherwise false lets other components handle the key.
    if (key != juce::KeyPress::escapeKey || !dragging)
        return false;

    // With the flag cleared, the button release that follows finds no drag and makes no loop.
    dragging = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    const auto range = transport.selectedRange.get();
    transport.setSelectedRange ({ range.getStart(), range.getStart() }, nullptr);
    return true;
}

//==============================================================================
bool WaveformView::hasAnyAudio() const { return audio.memorySource != nullptr || audio.stemMixer != nullptr; }

void WaveformView::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const auto background = ThemeColours::find (*this, ThemeColours::audioWaveformBg);

    if (!hasAnyAudio())
    {
        g.fillAll (background);
        auto* context = AppContext::getInstance();

        // The hint appears only when no song is shown. A song that has no audio gets the plain
        // background.
        if (context == nullptr || context->getShownSongDocument() == nullptr)
        {
            g.setColour (background.contrasting (1.0f).withAlpha (0.6f));
            g.setFont (juce::Font (24.0f));
            g.drawFittedText (TRANS ("No audio file loaded. Drop an audio file here!"), bounds,
                              juce::Justification::centred, 1);
        }

        return;
    }

    // Audio exists, but its display is absent or has no samples yet. tileCache is left alone here,
    // so no tile is rendered from an empty display.
    if (currentDisplay == nullptr || detail::waveformview::hasZeroLength (*currentDisplay))
    {
        g.fillAll (background);
        g.setColour (juce::Colours::white);
        g.drawFittedText (TRANS ("Loading audio..."), bounds, juce::Justification::centred, 1);
        return;
    }

    if (bounds.getHeight() < 2)
        return;

    auto area = bounds;

    // The stems leave a strip of up to 15 px at the top. The tiles get the reduced area, so
    // switching between the mix and the stems changes the tile height and makes updateLayout
    // replace the images.
    if (isShowingStems())
    {
        g.setColour (background);
        g.fillRect (area.removeFromTop (std::min (15, area.getHeight())));
    }

    drawTiles (g, area);
}

void WaveformView::drawTiles (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto visible = viewArea.visibleRange.get();
    const auto clip = g.getClipBounds();
    // Has to come before the pixel conversions and getTile: it takes over the area's width, which
    // the conversions use, and sets the visible indices, which protect tiles on screen from being
    // reused during this paint.
    const auto indices = tileCache.updateLayout (visible, area);
    const auto exact = tileCache.timeToPixelExact (visible.getStart());
    const auto column = tileCache.timeToPixel (visible.getStart());

    {
        juce::Graphics::ScopedSaveState saved (g);
        // Tiles are placed at whole columns and the remaining fraction is applied as a shift, so
        // scrolling is smooth below one pixel. If the view starts at pixel 1234.6, the tile
        // starting at 1000 is placed at -234 and then moved left by 0.6.
        g.addTransform (juce::AffineTransform::translation ((float) -(exact - column), 0.0f));

        for (auto i = indices.getStart(); i < indices.getEnd(); ++i)
        {
            auto& tile = tileCache.getTile (i);
            const auto x = tile.pixelStart - column;
            const auto tileRect = juce::Rectangle<int> (x, area.getY(), tile.pixelEnd - tile.pixelStart,
                                                        area.getHeight());

            // Tiles outside the clip are not rendered, which keeps a partial repaint cheap; they
            // are rendered when a later paint reaches them.
            if (tileRect.isEmpty() || clip.isEmpty() || !tileRect.intersects (clip))
                continue;

            // The costly step, done once per tile until the cache frees it or sets it up for
            // another index.
            if (!tile.rendered)
            {
                juce::Graphics tileGraphics (tile.image);
                renderTile (tileGraphics, tile.startTime, tile.endTime, tile.image.getBounds());
                tile.rendered = true;
            }

            // An image is drawn with the opacity of the current colour, so an opaque one is set
            // first.
            g.setColour (juce::Colours::black);
            g.drawImage (tile.image, tileRect.toFloat());
        }
    }

    // Bar lines are drawn after the saved state is restored, free of the fractional shift. They
    // are not part of the tiles, which is why a change of the beats needs only a repaint.
    if (barLineDrawer != nullptr)
        barLineDrawer->drawBarLines (g);
}

void WaveformView::renderTile (juce::Graphics& g, double t0, double t1, juce::Rectangle<int> bounds)
{
    const auto background = ThemeColours::find (*this, ThemeColours::audioWaveformBg);
    g.setColour (background);
    g.fillRect (bounds);

    if (currentDisplay == nullptr || detail::waveformview::hasZeroLength (*currentDisplay))
    {
        g.setColour (juce::Colours::white);
        g.drawFittedText (TRANS ("No File Loaded"), bounds, juce::Justification::centred, 1);
        return;
    }

    if (isShowingStems())
    {
        renderStemLanes (g, t0, t1, bounds, background);
        return;
    }

    const auto numChannels = currentDisplay->getData()->getNumChannels();

    if (numChannels <= 0)
        return;

    // Whole-number rows can leave a rest: 101 px for two channels gives two rows of 50 and one row
    // of plain background at the bottom.
    const auto rowHeight = bounds.getHeight() / numChannels;
    const auto [upper, lower] = laneColours.empty() ? getPrimaryPair() : laneColours.front();
    // A 5 % tint of the lane's lower colour over the view's background; drawLane fills it in only
    // in stemsMode.
    const auto laneBackground = background.overlaidWith (lower.withAlpha (0.05f));
    auto remaining = bounds;

    for (auto channel = 0; channel < numChannels; ++channel)
    {
        const auto row = remaining.removeFromTop (std::min (rowHeight, remaining.getHeight()));
        drawLane (g, t0, t1, channel, row, laneBackground, upper, lower);
    }
}

void WaveformView::renderStemLanes (juce::Graphics& g, double t0, double t1, juce::Rectangle<int> bounds,
                                    juce::Colour background)
{
    if (stemHeaders == nullptr)
        return;

    const auto numChannels = currentDisplay->getData()->getNumChannels();
    auto y = bounds.getY();
    auto remaining = bounds.getHeight();
    const auto& headers = stemHeaders->getStemTrackHeaders();

    for (size_t k = 0; k < headers.size(); ++k)
    {
        const auto& header = *headers[k];
        const auto channel = header.getFirstChannel();
        const auto laneChannels = header.getNumChannels();
        const auto muted = header.isMuted();
        // Lanes take their heights from the headers so that both line up, and the last one is cut
        // at the image's end: three headers of 60 in 150 px give 60, 60 and 30.
        const auto laneHeight = std::min (header.getHeight(), remaining);
        auto rect = juce::Rectangle<int> (bounds.getX(), y, bounds.getWidth(), laneHeight);
        // Advanced before the checks below, so a lane that is skipped still takes up its space and
        // the next one stays beside its own header.
        y += laneHeight;
        remaining -= laneHeight;

        if (laneChannels <= 0 || laneHeight <= 0 || channel < 0 || channel >= numChannels)
            continue;

        // A header beyond the stored pairs gets the fallback pair, so the colours and headers may
        // differ in number without an index running over.
        auto [upper, lower] = k < laneColours.size() ? laneColours[k] : getFallbackPair();

        if (muted)
        {
            upper = juce::Colours::darkslategrey;
            lower = juce::Colours::slategrey;
        }

        auto laneBackground = background.overlaidWith (lower.withAlpha (0.05f));

        // Runs after the mute colours and replaces the lower one, so on coloured backgrounds a
        // muted lane differs from an unmuted one only in its upper colour. The rectangle loses one
        // pixel above and below, which leaves the view's background visible as a line between
        // lanes.
        if (stemsColorBg)
        {
            lower = header.getColour().contrasting (0.8f);
            upper = upper.brighter (0.4f);
            laneBackground = header.getColour();
            rect = { rect.getX(), rect.getY() + 1, std::max (0, rect.getWidth()), std::max (0, laneHeight - 2) };
        }

        // Only a two-channel lane is merged into one drawing; lanes with another channel count go
        // on to the rows below. If the display lacks the second channel, the lane is left empty.
        if (stemsAsMono && laneChannels == 2)
        {
            if (channel + 1 >= numChannels)
                continue;

            if (viewMode == stemsMode)
            {
                g.setColour (laneBackground);
                g.fillRect (rect);
            }

            g.setGradientFill (juce::ColourGradient::vertical (upper, (float) rect.getY(), lower,
                                                               (float) rect.getBottom()));
            currentDisplay->drawChannelPair (g, rect, t0, t1, channel, channel + 1, 1.0f);
            continue;
        }

        const auto rowHeight = laneHeight / laneChannels;

        for (auto j = 0; j < laneChannels && channel + j < numChannels; ++j)
        {
            // The last channel takes whatever height is left: a plain lane of 61 px splits into 30
            // and 31. The loop also ends early when the display has fewer channels than the header
            // claims.
            const auto row = j < laneChannels - 1 ? rect.removeFromTop (std::min (rowHeight, rect.getHeight())) : rect;
            drawLane (g, t0, t1, channel + j, row, laneBackground, upper, lower);
        }
    }
}

void WaveformView::drawLane (juce::Graphics& g, double t0, double t1, int channel, juce::Rectangle<int> rect,
                             juce::Colour background, juce::Colour upper, juce::Colour lower)
{
    if (viewMode == stemsMode)
    {
        g.setColour (background);
        g.fillRect (rect);
    }

    // The gradient runs over the row's height only and does not depend on x, so neighbouring tiles
    // join without a visible seam.
    g.setGradientFill (juce::ColourGradient::vertical (upper, (float) rect.getY(), lower, (float) rect.getBottom()));
    currentDisplay->drawChannel (g, rect, t0, t1, channel, 1.0f);
}

//==============================================================================
void WaveformView::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Changes of the display that isn't shown are ignored. The repaint replaces the loading text
    // and renders tiles still waiting; finished tiles stay until the cache is marked dirty.
    if (currentDisplay != nullptr && source == currentDisplay.get())
        repaint();
}

void WaveformView::visibleRangeChanged (juce::Range<double> newRange)
{
    // Range changes from zoomTo, scrolling or other writers of the model all pass here, which
    // keeps the tile scale and zoomFactor in step with what is visible. A pure scroll keeps the
    // length and therefore the tiles.
    tileCache.setVisibleDuration (newRange.getLength());
    const auto total = viewArea.totalRange.get().getLength();

    if (total > 0.0)
        zoomFactor = newRange.getLength() / total;

    repaint();
}

void WaveformView::zoomRefPointChanged (ZoomRefPoint) { repaint(); }

void WaveformView::transportRestored (juce::ValueTree) { transport.addListener (this); }

void WaveformView::playheadTimeChanged (double time)
{
    // The view doesn't follow the playhead while interactionCount is above 0.
    if (viewArea.interactionCount <= 0)
        viewArea.followPlayhead (time, true);
}

void WaveformView::playStateChanged (int newState)
{
    if (newState == (int) PlayState::playing)
        viewArea.followPlayhead (transport.playheadTime.get(), transport.playState.get() == PlayState::playing);
}

void WaveformView::selectedRangeChanged (const juce::Range<float>&) { repaint(); }

void WaveformView::replaceSlot (int slot, std::shared_ptr<WaveformDisplay> display)
{
    // Must happen while the slot still holds the old display; once the pointer is overwritten, a
    // display kept alive elsewhere would go on calling this view.
    if (slots[slot] != nullptr)
        slots[slot]->removeChangeListener (this);

    slots[slot] = std::move (display);

    if (slots[slot] != nullptr)
        slots[slot]->addChangeListener (this);
}

void WaveformView::largeThumbnailChanged (AudioThumbnailDataModel::DisplayPtr display)
{
    // A replaced full-mix display is dropped at once and the new one is only stored in its slot;
    // setCurrentDisplay puts it on show later, from playerSourceSwitched.
    if (currentDisplay != nullptr && currentDisplay == slots[0])
    {
        invalidateTiles();
        currentDisplay = nullptr;
    }

    replaceSlot (0, std::move (display));
}

void WaveformView::stemsThumbnailChanged (AudioThumbnailDataModel::DisplayPtr display)
{
    // Worked out before the slot is replaced, since the comparison needs the old stems display.
    // Unlike the full mix, the new stems display is shown straight away.
    const auto follow = isShowingStems() || (currentDisplay != nullptr && currentDisplay == slots[1]);
    replaceSlot (1, std::move (display));

    if (follow)
        currentDisplay = slots[1];

    invalidateTiles();
}

void WaveformView::setCurrentDisplay (std::shared_ptr<WaveformDisplay> display)
{
    currentDisplay = std::move (display);
}

void WaveformView::beatTimingsChanged (BeatTimings::Ptr, bool, bool) { repaint(); }

void WaveformView::takeAudioLength (double length)
{
    tileCache.setTotalRange (0.0, std::max (length, 0.0));
    const auto total = viewArea.totalRange.get().getLength();
    // Uses the model's total range and takes the new length only as a test: 30 s visible of a 120
    // s total gives 0.25, and a song of 0.01 s or less gives 1.
    zoomFactor = length > 0.01 && total > 0.0 ? viewArea.visibleRange.get().getLength() / total : 1.0;
}

void WaveformView::onPrimaryAudioSourceChanged (std::shared_ptr<juce::PositionableAudioSource>, double lengthSeconds,
                                                bool, AudioLoadStatus)
{
    takeAudioLength (lengthSeconds);
}

void WaveformView::onAudioSamplesAdded (std::shared_ptr<juce::PositionableAudioSource>, int, int)
{
    // New samples make rendered tiles outdated; they are freed at the next paint, which is not
    // requested here.
    tileCache.markDirty();
}

void WaveformView::playerSourceSwitched (std::shared_ptr<juce::PositionableAudioSource>, bool usingStems)
{
    // Set before the colours are rebuilt, because the choice between stem colours and the single
    // pair depends on it.
    showingStems = usingStems;
    const auto index = usingStems ? 1 : 0;
    setCurrentDisplay (slots[index]);
    rebuildLaneColours();

    // The pitch viewer and song sheet modes stay open across a source switch; in other modes the
    // owner is asked for viewer 0 (mix) or 1 (stems).
    if (isVisible() && viewMode != pitchViewerMode && viewMode != songSheetMode && onMainViewerRequested != nullptr)
        onMainViewerRequested (index);

    repaint();
}

void WaveformView::stemTrackMuteChanged (int, bool) { invalidateTiles(); }

void WaveformView::stemTrackIgnoredChanged (int, bool)
{
    if (!isShowingStems())
        return;

    setCurrentDisplay (slots[1]);

    if (currentDisplay != nullptr)
        currentDisplay->setSource (nullptr);

    invalidateTiles();
}

//==============================================================================
void WaveformView::taskAdded (std::shared_ptr<ProgressMonitorTask> task)
{
    if (!isSiteEnabled() || task == nullptr)
        return;

    static const char* const patterns[] = { "Load Audio",    "Loading Stem",          "Saving Stems",
                                            "Separate Tracks", "Computing Spectrogram", "Extracting Video Audio" };
    const auto& name = task->getName();
    const char* matched = nullptr;

    for (const auto* candidate : patterns)
    {
        // A job matches when its name contains one of the patterns, so names may carry further
        // text. The first match wins, and jobs that match none get no gauge.
        if (name.find (candidate) != std::string::npos)
        {
            matched = candidate;
            break;
        }
    }

    if (matched == nullptr)
        return;

    const auto pattern = juce::String (matched);
    auto gaugeTitle = pattern;
    auto withAbort = false;
    auto indeterminate = true;

    if (pattern == "Loading Stem")
    {
        gaugeTitle = "Loading Stems";
    }
    else if (pattern == "Separate Tracks")
    {
        gaugeTitle = "Separating Tracks";
        withAbort = true;
        indeterminate = false;
    }
    else if (pattern == "Extracting Video Audio")
    {
        withAbort = true;
        indeterminate = false;
    }

    // One gauge per job name, showing the newest job of that name: the load of the song left can
    // still be ending when the next song's starts, and that one is what the user waits for (and,
    // for a separation or a video import, may stop with the gauge's "X").
    if (const auto old = gauges.find (name); old != gauges.end())
    {
        // The same task reported twice keeps its gauge.
        if (old->second->getTask() == task)
            return;
        // This copy keeps the gauge alive after its map entry is erased, so that it can still be
        // detached.
        const auto replaced = old->second;
        gauges.erase (old);
        detachGauge (replaced);
    }

    auto newGauge = std::make_shared<ProgressGaugeGuiAttachment> (TRANS (gaugeTitle), task, withAbort, false);
    newGauge->setIndeterminate (indeterminate);
    // emplace leaves an existing entry untouched, so the old gauge of that name has to be erased
    // by now.
    gauges.emplace (name, newGauge);
    attachGauge (newGauge);
}

void WaveformView::taskRemoved (std::shared_ptr<ProgressMonitorTask> task)
{
    if (task == nullptr)
        return;

    // Only the gauge's own task takes it away: an older job of the same name that ends late leaves
    // the newer one's gauge.
    const auto found = gauges.find (task->getName());

    if (found == gauges.end() || found->second->getTask() != task)
        return;

    // Copied before the erase, which invalidates the iterator and could otherwise destroy the
    // gauge while it is still a child.
    const auto removed = found->second;
    gauges.erase (found);
    detachGauge (removed);
}

void WaveformView::attachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> newGauge)
{
    if (newGauge == nullptr)
        return;

    addAndMakeVisible (*newGauge);
    newGauge->setTopLeftPosition (1, 2);
}

void WaveformView::detachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> oldGauge)
{
    // Only takes the gauge off the view; it is destroyed when the last shared pointer to it goes.
    if (oldGauge != nullptr)
        removeChildComponent (oldGauge.get());
}
