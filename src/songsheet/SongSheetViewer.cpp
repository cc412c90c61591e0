/*
 * Frames a song sheet in a scrolling, zoomable viewport and ties it to the transport, the
 * timeline's marker lanes and the gauges of background jobs. Key, wheel and pinch hooks on the
 * viewport and the sheet's layout callback lead back into the base viewer. A request to show a
 * time becomes a bar's rectangle, goes through sheetToContent and ends in scrollToShow, which
 * starts a timed scroll; jumpToTime sets the position at once instead. The derived viewer drives
 * this from model listeners, and uses the area number of a hit to choose the marker lane for
 * clicks, menus and edits.
 */
#include "songsheet/SongSheetViewer.h"

#include "models/BeatsDataModel.h"
#include "songsheet/SongSheetCommandIds.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/markers/GenericMarker.h"
#include "ui/markers/MarkerEditControl.h"
#include "ui/markers/MarkerMenuIds.h"
#include "ui/markers/MarkerTrack.h"
#include "ui/workspace/WorkAreaLayout.h"

#include <algorithm>
#include <cmath>

namespace songsheet_viewer_detail
{
// Sorted from the largest level to the smallest: wheelZoomStep zooms in by going one index down,
// so the order must stay.
constexpr int zoomTable[] { 150, 120, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10 };
constexpr int zoomTableSize = (int) std::size (zoomTable);
} // namespace songsheet_viewer_detail

using namespace songsheet_viewer_detail;

//==============================================================================
bool SSViewport::keyPressed (const juce::KeyPress& key)
{
    if (onKeyPressed && onKeyPressed (key))
        return true;
    return juce::Viewport::keyPressed (key);
}

void SSViewport::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (onMouseWheelMove && onMouseWheelMove (e, wheel))
        return;
    juce::Viewport::mouseWheelMove (e, wheel);
}

void SSViewport::mouseMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    // A consumed pinch ends here. Otherwise the default component handling runs, which passes the
    // gesture on to the parent.
    if (onMouseMagnify && onMouseMagnify (e, scaleFactor))
        return;
    juce::Component::mouseMagnify (e, scaleFactor);
}

//==============================================================================
SongSheetViewportContent::~SongSheetViewportContent()
{
    // The child is destroyed after this body, as a member. Unhooking first keeps its deletion from
    // calling back into an object that is already being torn down.
    if (child != nullptr)
        child->removeComponentListener (this);
}

// Takes ownership of the new child and deletes the one held before. Null is accepted and leaves
// the content empty at its smallest size.
void SongSheetViewportContent::setContent (juce::Component* newChild)
{
    // Needed for more than speed: resetting a unique_ptr to the pointer it already holds would
    // delete the child and keep a dangling pointer.
    if (newChild == child.get())
        return;

    if (child != nullptr)
        child->removeComponentListener (this);
    child.reset (newChild);

    if (child != nullptr)
    {
        addAndMakeVisible (*child);
        child->setTopLeftPosition (0, 0);
        child->addComponentListener (this);
    }
    updateSize();
}

void SongSheetViewportContent::updateSize()
{
    if (child == nullptr)
    {
        // The content never shrinks below 1 by 1, here and in the clamping below.
        setSize (1, 1);
        return;
    }

    // The child is zoomed by a transform: its bounds in this component are the transformed ones.
    const auto shown = child->getBoundsInParent();
    // Right and bottom edges are used, not width and height, so the content reaches from its own
    // origin to the far corner of the child. A child of 800 by 2000 at the origin, with a
    // transform that halves it, gives 400 by 1000.
    const auto w = std::max (1, shown.getRight()), h = std::max (1, shown.getBottom());
    if (w != getWidth() || h != getHeight())
        setSize (w, h);
}

void SongSheetViewportContent::componentBeingDeleted (juce::Component& component)
{
    // Somebody else is deleting the child, so ownership is dropped without a delete; otherwise it
    // would be destroyed twice.
    if (&component == child.get())
        child.release();
}

//==============================================================================
SongSheetViewer::SongSheetViewer()
    : focusTimer ([this]
                  {
                      // Works as a one-shot: the timer stops itself after the first tick, so each
                      // start asks for the focus once, and a viewer hidden in the meantime does
                      // not take it.
                      if (isVisible())
                          viewport.grabKeyboardFocus();
                      focusTimer.stopTimer();
                  })
{
    addAndMakeVisible (viewport);
    // The raw pointer stays for quick access only. The content component owns the sheet, and the
    // viewport owns the content because of the true passed to setViewedComponent.
    sheet = new SongSheetComponent ("songsheet", nullptr);
    auto* content = new SongSheetViewportContent();
    content->setContent (sheet);
    viewport.setViewedComponent (content, true);
    viewport.setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    viewport.setWantsKeyboardFocus (true);
    // Only vertical movement is wanted: the horizontal step is 0 and the horizontal scroll bar
    // stays off.
    viewport.setSingleStepSizes (0, 10);
    viewport.setScrollBarsShown (true, false);
    // With true, events of the nested children are reported too, so mouseWheelMove below has to
    // sort out those the viewport handles itself.
    viewport.addMouseListener (this, true);

    viewport.onKeyPressed = [this] (const juce::KeyPress& key) { return handleKey (key); };
    viewport.onMouseWheelMove = [this] (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
    { return zoomByWheel (e, w); };
    viewport.onMouseMagnify = [this] (const juce::MouseEvent&, float scaleFactor) { return zoomByMagnify (scaleFactor); };
    sheet->onLayoutChanged = [this] { keepPlayMarkerInView(); };
}

SongSheetViewer::~SongSheetViewer()
{
    viewport.removeMouseListener (this);
    focusTimer.stopTimer();
    stopTimer();
}

// The model is held as a plain pointer and not deleted here, so it has to outlive its use or be
// replaced by null. With null, zooming, following and jumping return without doing anything.
void SongSheetViewer::setDataModel (SongSheetDataModel* model)
{
    dataModel = model;
    sheet->setDataModel (model);
}

void SongSheetViewer::setStatusMessage (const juce::String& message)
{
    statusMessage = message;
    // The message has to be stored before the viewer is disabled and as long as it is not empty,
    // enablementChanged undoes any later enabling from outside.
    setEnabled (false);
    repaint();
}

void SongSheetViewer::enablementChanged()
{
    // The main panels enable their views when a song's audio has loaded, while its analyses may
    // still run: a sheet whose status text shows stays out of use until the text is cleared.
    if (statusMessage.isNotEmpty() && isEnabled())
        setEnabled (false);
}

void SongSheetViewer::clearStatusMessage()
{
    // Must come before setEnabled (true): enablementChanged runs inside that call and would
    // disable the viewer again if it still found a message.
    statusMessage.clear();
    if (!isEnabled())
    {
        setEnabled (true);
        if (!focusTimer.isTimerRunning())
            focusTimer.startTimer (30);
    }
    repaint();
}

// Home and End move the playhead to the start or the end of the song. Keys with a modifier, or
// without a transport, are left to the viewport.
bool SongSheetViewer::handleKey (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown() || services.transport == nullptr)
        return false;

    if (key.getKeyCode() == juce::KeyPress::homeKey || key.getKeyCode() == juce::KeyPress::endKey)
    {
        const auto time = key.getKeyCode() == juce::KeyPress::homeKey ? 0.0
                                                                     : (services.songLength ? services.songLength() : 0.0);
        // Holds back scrollToShow while the playhead change is being reported, so that no animated
        // scroll competes with the viewport's own reaction to the key. The old value returns when
        // the block ends.
        const juce::ScopedValueSetter<bool> suppress (suppressAutoScroll, true);
        services.transport->setPlayheadTime (time, nullptr, true);
    }
    // False even after Home or End: the viewport then also handles the key and goes to the top or
    // bottom of the sheet.
    return false;
}

// Snaps the level to the nearest table entry and moves one entry from there. From 95, equally far
// from 100 and 90, the entry 100 is matched, so zooming in gives 120 and zooming out gives 90.
int SongSheetViewer::wheelZoomStep (int zoomLevel, float direction)
{
    auto matched = 0;
    // The strict comparison keeps the earlier, larger entry on a tie.
    for (int i = 1; i < zoomTableSize; ++i)
        if (std::abs (zoomTable[i] - zoomLevel) < std::abs (zoomTable[matched] - zoomLevel))
            matched = i;

    // At an end of the table the clamp gives back the matched index, and the level returns
    // unchanged even when it lies outside the table. A pinched level of 200 matches 150: zooming
    // in keeps 200, zooming out gives 120.
    const auto index = juce::jlimit (0, zoomTableSize - 1, matched + (direction > 0.0f ? -1 : 1));
    return index != matched ? zoomTable[index] : zoomLevel;
}

bool SongSheetViewer::zoomByWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Without Shift or Ctrl the event is refused, which lets the viewport scroll as usual.
    if (dataModel == nullptr || !(e.mods.isShiftDown() || e.mods.isCtrlDown()))
        return false;

    const auto sign = services.reverseMouseWheel && services.reverseMouseWheel() ? -1.0f : 1.0f;
    const auto dy = sign * wheel.deltaY, dx = sign * wheel.deltaX;
    // The axis that moved further decides, because some platforms report a wheel turned with Shift
    // as horizontal movement. With dy at 0 and dx at -0.2 the sheet zooms out.
    const auto direction = std::abs (dy) >= std::abs (dx) ? dy : dx;
    if (direction == 0.0f)
        return false;

    const auto level = wheelZoomStep (dataModel->getZoomLevel(), direction);
    if (level != dataModel->getZoomLevel())
        dataModel->setZoomLevel (level);
    // Consumed even when the level is already at an end of the table, so the sheet does not start
    // to scroll under a held modifier.
    return true;
}

// Multiplies the factors of one pinch and applies the product to the zoom level the pinch began
// with. From 100, factors of 1.1 and 1.2 give 110 and then 132. Since the product is kept as a
// float, the rounding of one event does not carry over into the next.
bool SongSheetViewer::zoomByMagnify (float scaleFactor)
{
    if (dataModel == nullptr || scaleFactor <= 0.0f)
        return false;

    const auto now = juce::Time::getMillisecondCounter();
    // Events have no begin mark, so a pause of more than 250 ms counts as the start of a new
    // pinch. The unsigned difference stays right when the millisecond counter wraps.
    if (lastMagnifyTime == 0 || now - lastMagnifyTime > 250)
    {
        magnifyScale = 1.0f;
        magnifyBaseZoom = (float) dataModel->getZoomLevel();
    }
    lastMagnifyTime = now;

    // Limits the product so that the resulting level stays between 10 and 200. The limited value
    // is what gets stored, so reversing the pinch at a limit takes effect at once.
    const auto accumulated = juce::jlimit (10.0f / magnifyBaseZoom, 200.0f / magnifyBaseZoom, scaleFactor * magnifyScale);
    magnifyScale = accumulated;
    dataModel->setZoomLevel (juce::roundToInt (magnifyBaseZoom * accumulated));
    return true;
}

// Converts from the sheet's own unzoomed coordinates to those of the viewed content, which the
// viewport's scroll position is measured in. With a transform that halves the sheet, a top of 200
// becomes 100.
juce::Rectangle<int> SongSheetViewer::sheetToContent (juce::Rectangle<int> area) const
{
    return area.transformedBy (sheet->getTransform()) + sheet->getPosition();
}

void SongSheetViewer::followTime (double t, bool scroll, int margin)
{
    if (dataModel == nullptr || !isVisible() || dataModel->getSections().empty())
        return;

    // The sheet must learn the time first, as the bar bounds and the section index read below
    // depend on it. This also happens when no scroll is asked for.
    sheet->setPlayheadTime (t);
    const auto bounds = sheetToContent (sheet->getCurrentBarBounds());
    // A width of zero means that no bar is current, so there is nothing to scroll to.
    if (!scroll || sheet->getCurrentBarBounds().getWidth() == 0)
        return;

    const auto section = sheet->getCurrentSectionIndex();
    if (section >= 0 && dataModel->isSectionCollapsed (section))
        return;
    scrollToShow (bounds, margin);
}

void SongSheetViewer::keepPlayMarkerInView()
{
    // After a zoom, a narrower view or other options the rows wrap anew, and the bar that the view
    // showed may have moved far away: the view goes after the play marker, as following does.
    if (dataModel == nullptr || !isVisible() || dataModel->getSections().empty())
        return;

    // Uses the playhead time the sheet already has; only its place is read again after the new
    // layout.
    const auto marker = sheet->getCurrentBarBounds();
    const auto section = sheet->getCurrentSectionIndex();
    if (marker.getWidth() == 0 || (section >= 0 && dataModel->isSectionCollapsed (section)))
        return;
    scrollToShow (sheetToContent (marker), 0);
}

// Scrolls to the row of the bar at a time without moving the playhead marker, as needed after a
// marker edit.
void SongSheetViewer::scrollToTime (double t, int margin)
{
    if (dataModel == nullptr || dataModel->getSections().empty())
        return;

    const auto b = dataModel->barIndexAt (t);
    const auto& geometry = sheet->getBarGeometry();
    // The last entry of the bar list is never a target. The cast to int matters: with an empty
    // list the limit becomes -1 instead of a huge unsigned number.
    if (b >= (int) dataModel->getBars().size() - 1 || b >= (int) geometry.size())
        return;

    const auto& pos = geometry[(size_t) b];
    // Only the corner of the bar is known here, so a small box stands for it. Its height also sets
    // the room that scrollToShow leaves above.
    scrollToShow (sheetToContent ({ pos.left, pos.rowTop, 10, 10 }), margin);
}

// Puts the row of a time at the top of the view without animation. Unlike scrollToShow it ignores
// whether the place is already visible.
void SongSheetViewer::jumpToTime (double t)
{
    if (dataModel == nullptr || dataModel->getSections().empty())
        return;

    const auto b = dataModel->barIndexAt (t);
    const auto& geometry = sheet->getBarGeometry();
    if (b >= (int) dataModel->getBars().size() - 1 || b >= (int) geometry.size())
        return;

    // A bar that no block lays out has no place on the sheet: the view stays where it is.
    const auto* block = sheet->getBlockOfBar (b);
    if (block == nullptr)
        return;

    auto y = geometry[(size_t) b].rowTop;
    // For the first bar of a block the view starts at the top edge of the block instead of the
    // row, so whatever the block draws above its first row is shown too. A collapsed block is
    // shown from its top for each of its bars.
    if (block->startBar == b || block->collapsed)
        y = block->bounds.getY();

    const auto point = sheetToContent ({ 0, y, 0, 0 }).getPosition();
    viewport.setViewPosition (viewport.getViewPositionX(), point.y);
}

// Starts an animated scroll unless the area, given in content coordinates, is already comfortably
// in view. The margin is the space in pixels to keep free at the bottom; -1 asks for 1.2 sheet
// rows at the current scale.
void SongSheetViewer::scrollToShow (juce::Rectangle<int> area, int margin)
{
    if (suppressAutoScroll || viewport.getViewHeight() == 0)
        return;

    auto& scrollBar = viewport.getVerticalScrollBar();
    // While the user drags the scroll bar, automatic scrolling would pull the view out from under
    // the mouse.
    if (scrollBar.isVisible() && scrollBar.isMouseButtonDown())
        return;

    const auto scale = sheet->getScale();
    if (margin == -1)
        margin = juce::roundToInt ((float) sheet->getRowHeight() * 1.2f * scale);

    const auto viewY = viewport.getViewPositionY();
    const auto viewH = viewport.getViewHeight();
    // In view means clear of the bottom margin and at least two of the area's own heights below
    // the top edge. For a view at 0 that is 600 high with margin 0, an area 40 high passes with
    // its top from 80 to 560.
    if (area.getBottom() <= viewY + viewH - margin && area.getY() >= viewY + juce::roundToInt (2.0f * (float) area.getHeight()))
        return;

    // Places the area two heights and a little more below the top. For an area at 700 that is 40
    // high, at scale 1, the target is 700 - 80 - 15 = 605, or 589 when notes stand above the bars.
    auto target = (float) area.getY() - 2.0f * (float) area.getHeight() - 15.0f * scale;
    if (sheet->getOptions().notesAboveBar)
        target -= 16.0f * scale;
    const auto targetY = std::max (0, (int) target);

    // Playhead changes repeat the same request many times within a bar. Returning for a known
    // target keeps them from restarting the animation each time, and means a repeated target is
    // only taken again after stopScrollAnimation has forgotten it.
    if (targetY == viewY || targetY == scrollTargetY)
        return;

    scrollStartTime = juce::Time::getCurrentTime();
    // Starting from the present position lets a scroll with a new target go on from where the
    // running one had got to, without a jump.
    scrollFromY = viewY;
    scrollTargetY = targetY;
    scrollDuration = 0.5f;
    startTimer (isTimerRunning() ? 15 : 30);
}

// Moves the view in a straight line over time. The position comes from the elapsed time and not
// from a count of ticks, so late ticks make the scroll coarser but not longer. From 100 to 605,
// after 0.25 of 0.5 seconds, y is 352.5 and the view goes to 352.
void SongSheetViewer::timerCallback()
{
    const auto elapsed = (float) (juce::Time::getCurrentTime() - scrollStartTime).inSeconds();
    auto f = std::min (1.0f, elapsed / scrollDuration);
    auto y = (float) scrollFromY + (float) (scrollTargetY - scrollFromY) * f;
    if (f >= 1.0f)
    {
        stopTimer();
        // Set exactly, so that float rounding cannot leave the view a pixel short of the target.
        y = (float) scrollTargetY;
    }
    viewport.setViewPosition (viewport.getViewPositionX(), (int) y);
}

// Covers wheel moves outside the viewport, such as those over the viewer's own surface. Events
// from the sheet or the viewport also arrive here through the mouse listener and are dropped, as
// otherwise one turn of the wheel would act twice.
void SongSheetViewer::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (sheet == nullptr || e.eventComponent == sheet || sheet->isParentOf (e.eventComponent))
        return;

    if (e.eventComponent == &viewport || viewport.isParentOf (e.eventComponent))
        return; // the viewport's hook sees these already

    if (e.mods.isShiftDown() || e.mods.isCtrlDown())
        zoomByWheel (e, wheel);
    else
        viewport.mouseWheelMove (e.getEventRelativeTo (&viewport), wheel);
}

void SongSheetViewer::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);
    if (!shouldBeVisible)
        return;

    // followTime does nothing while the viewer is hidden, so the sheet may hold an old playhead
    // time and has to catch up here.
    if (dataModel != nullptr && isVisible() && !dataModel->getSections().empty() && services.transport != nullptr)
        sheet->setPlayheadTime (services.transport->playheadTime.get());
    if (!focusTimer.isTimerRunning())
        focusTimer.startTimer (30);
}

void SongSheetViewer::paint (juce::Graphics& g)
{
    g.fillAll (findColour (ThemeColours::surface1));
}

void SongSheetViewer::paintOverChildren (juce::Graphics& g)
{
    if (statusMessage.isEmpty())
        return;

    // The sheet of a song analysed again is laid out under the text, so the text stands on the
    // viewer's own surface in front of it.
    const juce::Font font (20.0f);
    const auto bounds = getLocalBounds();
    // The box is the text width plus 40, at 40 high, but never larger than the viewer. A text 300
    // wide gets a box of 340, which a viewer 200 wide cuts to 200, and the text is then shortened
    // to fit.
    const auto box = bounds.withSizeKeepingCentre (std::min (font.getStringWidth (statusMessage) + 40, bounds.getWidth()),
                                                   std::min (40, bounds.getHeight()));
    g.setColour (findColour (ThemeColours::surface1));
    g.fillRoundedRectangle (box.toFloat(), 6.0f);
    g.setColour (findColour (ThemeColours::onSurface));
    g.setFont (font);
    g.drawText (statusMessage, box.reduced (std::min (10, box.getWidth() / 4), 0), juce::Justification::centred, true);
}

void SongSheetViewer::resized()
{
    // Room for the scroll bar is taken off whether or not it shows, so the width given to the
    // sheet, and with it the wrapping of the rows, does not change when the bar appears.
    sheet->setViewWidth (getWidth() - viewport.getScrollBarThickness());
    viewport.setBounds (getLocalBounds());
}

//==============================================================================
namespace songsheet_viewer_detail
{
/** The jobs whose gauges show over the sheet, in the order their names are tried. */
const char* const monitoredTaskNames[] { "Computing Spectrogram", "Chord",          "Load Audio",
                                         "Loading Stem",          "Saving Stems",   "Separate Tracks" };
} // namespace songsheet_viewer_detail

SongSheetViewerLV::SongSheetViewerLV (TransportModel& transportModel, SongSheetDataModel& songSheetModel,
                                      ViewAreaDataModel& viewAreaModel, BeatsDataModel* beatsModel,
                                      juce::ApplicationCommandManager* manager, ProgressMonitoredThreadPool* pool)
    : ProgressMonitorSite ("Load Audio", "Loading Audio:", this, pool)
    , transport (transportModel)
    , songSheet (songSheetModel)
    , viewArea (viewAreaModel)
    , beats (beatsModel)
    , commandManager (manager)
{
    setName ("SongSheetViewerLV");
    auto& sheetComponent = getSheet();
    sheetComponent.setShowCurrentBar (true);

    sheetComponent.onSheetClicked = [this] (const juce::MouseEvent& e, SongSheetComponent::HitTestResult hit)
    { sheetClicked (e.mods, hit); };
    sheetComponent.onSheetDoubleClicked = [this] (SongSheetComponent::HitTestResult hit) { onDoubleClick (hit); };
    sheetComponent.onSheetRightClicked = [this] (SongSheetComponent::HitTestResult hit) { showContextMenu (hit); };
    // The range is passed by reference, and changing it here changes what the sheet goes on with.
    // Both ends snap to beats; with Ctrl held, or without beats, the drag stays as it is.
    sheetComponent.onRangeDragged = [this] (juce::Range<float>& range, juce::ModifierKeys mods)
    {
        if (beats == nullptr || mods.isCtrlDown())
            return;
        const auto start = beats->snapTime (range.getStart(), SnappingValue::Beat, 0.0);
        const auto end = beats->snapTime (range.getEnd(), SnappingValue::Beat, 0.0);
        // Keeps the end from falling before the start after snapping; in that case the range
        // becomes empty, and onRangeSelected ignores it.
        range = { start, std::max (start, end) };
    };
    sheetComponent.onRangeSelected = [this] (juce::Range<float> range)
    {
        if (range.getStart() == range.getEnd())
            return;
        // The regions are set before looping is switched on, because loopingChanged reads the
        // inner region back from the transport and would otherwise show the loop set before.
        transport.setLoopRegion (range, nullptr);
        transport.setLoopInnerRegion (range, nullptr);
        transport.setLooping (true, nullptr);
    };

    transport.addListener (this);
    songSheet.addListener (this);
    viewArea.addListener (this);
}

SongSheetViewerLV::~SongSheetViewerLV()
{
    transport.removeListener (this);
    songSheet.removeListener (this);
    viewArea.removeListener (this);

    // The gauges are held by shared pointers, so clearing the map need not delete them. Taking
    // them out of the child list first leaves none attached to this viewer.
    for (auto& entry : gauges)
        removeChildComponent (entry.second.get());
    gauges.clear();
}

bool SongSheetViewerLV::isPlaying() const
{
    return transport.playState.get() == PlayState::playing;
}

void SongSheetViewerLV::playheadTimeChanged (double time)
{
    // During playback the margin of -1 makes the view move on before the bar reaches the last row.
    // When stopped, a bar just inside the bottom edge is left alone.
    followTime (time, true, isPlaying() ? -1 : 0);
}

void SongSheetViewerLV::playStateChanged (int newState)
{
    if (newState == (int) PlayState::playing)
        getSheet().onPlaybackStarted();
}

void SongSheetViewerLV::loopInnerRegionChanged (const juce::Range<float>& region)
{
    getSheet().setLoopRange (region);
}

void SongSheetViewerLV::loopingChanged (bool isLooping)
{
    getSheet().setLoopRange (isLooping ? transport.loopInnerRegion.get() : juce::Range<float>());
}

void SongSheetViewerLV::songDataReset (SongSheetDataModel*)
{
    // Menus opened on the song before carry the old count and are recognised as outdated by it.
    ++songsShown;
    stopFocusTimer();
    // A scroll still running for the song before would move the view away from the top after the
    // last line here. Its target is forgotten as well, so the new song can scroll to the same
    // place.
    stopScrollAnimation();
    getSheet().resetView();
    // Hands the transport's present loop to the sheet again after the reset, or an empty range
    // when looping is off.
    loopingChanged (transport.isLooping.get());
    getViewport().setViewPosition (0, 0);
}

void SongSheetViewerLV::songSheetRebuilt (SongSheetDataModel*)
{
    getSheet().rebuildLayout();
    // The new layout has to exist before the bar is looked up in it. During playback the next
    // change of the playhead time does the following.
    if (!isPlaying())
        followTime (transport.playheadTime.get(), true, -1);
}

// Catches up with what was missed while hidden: during playback the view goes to the playhead,
// otherwise to the time at which the timeline's visible range starts.
void SongSheetViewerLV::visibilityChanged()
{
    if (!isVisible())
        return;
    if (isPlaying())
        followTime (transport.playheadTime.get(), true, -1);
    else
        jumpToTime (viewArea.visibleRange.get().getStart());
}

//==============================================================================
MarkerTrack* SongSheetViewerLV::lane (int laneKind) const
{
    return services.markerLane ? services.markerLane (laneKind) : nullptr;
}

// Area numbers and lane kinds are separate numberings, and this is the one place that joins them.
// Other areas, such as 2 or 8, have no lane and give null.
MarkerTrack* SongSheetViewerLV::laneForArea (int area) const
{
    switch (area)
    {
        case 0: return lane (WorkAreaLayout::sectionLane);
        case 1: return lane (WorkAreaLayout::chordLane);
        case 3: return lane (WorkAreaLayout::lyricLane);
        case 4: return lane (WorkAreaLayout::noteLane);
        default: return nullptr;
    }
}

// The middle is used because it stays clear of the borders with the neighbouring sections: one
// from 10 to 20 seconds is looked up at 15. An index outside the list gives 0.0.
double SongSheetViewerLV::sectionMiddle (int sectionIndex) const
{
    const auto& sections = songSheet.getSections();
    if (!juce::isPositiveAndBelow (sectionIndex, (int) sections.size()))
        return 0.0;
    const auto& section = sections[(size_t) sectionIndex];
    return (section.startTime + section.endTime) / 2.0;
}

GenericMarker* SongSheetViewerLV::sectionMarkerOf (int sectionIndex) const
{
    auto* sections = lane (WorkAreaLayout::sectionLane);
    return sections != nullptr ? sections->getMarkerAtTime (sectionMiddle (sectionIndex)) : nullptr;
}

void SongSheetViewerLV::sheetClicked (juce::ModifierKeys mods, SongSheetComponent::HitTestResult hit)
{
    // Only a left click with Alt and no other of these modifiers adds a marker; every other click
    // that arrives here moves the playhead.
    const auto altClick = mods.isLeftButtonDown() && mods.isAltDown() && !mods.isCtrlDown() && !mods.isShiftDown();
    if (!altClick)
    {
        transport.setPlayheadTime (hit.time, nullptr, true);
        return;
    }

    // An Alt click elsewhere, for example on the section line, does nothing and does not move the
    // playhead either.
    if (hit.area != 1 && hit.area != 3 && hit.area != 4)
        return;

    auto* markerLane = laneForArea (hit.area);
    if (markerLane == nullptr)
        return;

    // A new lyric or note takes its text within the lane's undo step of the addition.
    if (hit.area == 1)
        markerLane->addMarker ((float) hit.time, -1, -1, nullptr);
    else
        markerLane->addMarkerWithText ((float) hit.time, hit.area == 3 ? "<lyric>" : "<note>");
}

void SongSheetViewerLV::onDoubleClick (SongSheetComponent::HitTestResult hit)
{
    // Highlighted before the popup opens, so the line being edited is marked while the user types.
    highlightHit (hit);

    if (hit.area == 1 || hit.area == 3 || hit.area == 4)
        editMarkerAt (laneForArea (hit.area), hit.time, hit.area);
    else if (hit.area == 8 && commandManager != nullptr)
        commandManager->invoke (juce::ApplicationCommandTarget::InvocationInfo (SongSheetCommandIds::songInfo), true);
}

void SongSheetViewerLV::editMarkerAt (MarkerTrack* markerLane, double seconds, int area)
{
    if (markerLane == nullptr)
        return;

    auto* popup = markerLane->selectMarkerAtTime (seconds);
    if (popup == nullptr)
        return;

    // The lane closes its popup through the same callback: the follow-up runs first, then the lane's.
    auto closeByLane = std::move (popup->onFinished);
    // The safe pointers turn null if the viewer or the popup is deleted before the edit ends. The
    // edited markers are read from the popup, so this has to happen before the lane's callback
    // closes it. The follow-up runs for a cancelled edit too; only the lane is told the
    // difference.
    popup->onFinished = [safe = juce::Component::SafePointer<SongSheetViewerLV> (this),
                         control = juce::Component::SafePointer<MarkerEditControl> (popup), area,
                         closeByLane] (bool cancelled)
    {
        if (safe != nullptr && control != nullptr)
            safe->followEdit (control->getMarkers(), area);
        if (closeByLane)
            closeByLane (cancelled);
    };
}

// Shows the result of an edit, which may have moved the marker: highlights it at its new time and
// scrolls there. For area 0 highlightHit returns at once, so a section is only scrolled to.
void SongSheetViewerLV::followEdit (const std::vector<GenericMarker*>& edited, int area)
{
    if (edited.empty() || edited.front() == nullptr)
        return;

    // A millisecond past the start puts the lookup inside the marker instead of on the border with
    // the one before: a start of 12.0 is looked up at 12.001.
    const auto time = (double) edited.front()->startTime.get() + 0.001;
    SongSheetComponent::HitTestResult hit;
    hit.area = area;
    hit.time = time;
    highlightHit (hit);
    scrollToTime (time, 1);
}

void SongSheetViewerLV::highlightHit (SongSheetComponent::HitTestResult hit)
{
    if (hit.area != 1 && hit.area != 3 && hit.area != 4)
        return;

    auto* markerLane = laneForArea (hit.area);
    auto* marker = markerLane != nullptr ? markerLane->getMarkerAtTime (hit.time) : nullptr;
    if (marker == nullptr)
        return;

    const auto range = marker->getTimeRange();
    auto& sheetComponent = getSheet();
    if (hit.area == 1)
    {
        sheetComponent.setHighlightedChord (range);
        return;
    }
    if (hit.area == 3)
    {
        sheetComponent.setHighlightedLyric (range);
        return;
    }

    // A text note reaches to the next note, the last one to the end of the song.
    auto start = range.getStart();
    auto* next = markerLane->getNeighbour (marker, false);
    auto end = next != nullptr ? next->startTime.get() : (float) viewArea.totalRange.get().getEnd();
    // A note that starts behind the end found gets an empty range at that end: a last note at 200
    // in a range ending at 180 gives 180 to 180.
    if (end < start)
        start = end;
    sheetComponent.setHighlightedNote ({ start, end });
}

juce::PopupMenu SongSheetViewerLV::createContextMenu (SongSheetComponent::HitTestResult hit)
{
    // HandleMenuItemSelected gets only an item id, so time, section and area of the click are kept
    // here until the menu returns.
    lastHit = hit;
    juce::PopupMenu menu;
    auto* markerLane = laneForArea (hit.area);
    const auto hasMarker = markerLane != nullptr && markerLane->getMarkerAtTime (hit.time) != nullptr;
    const auto onBar = hit.time >= 0.0;

    switch (hit.area)
    {
        case 0:
        {
            juce::PopupMenu labels;
            if (markerLane != nullptr)
                markerLane->addLabelItemsToMenu (firstSectionLabel, labels);
            menu.addSubMenu ("Replace text with", labels);
            menu.addItem (editSection, "Edit Section...");
            menu.addSeparator();
            auto* chords = lane (WorkAreaLayout::chordLane);
            menu.addItem (MarkerMenuIds::copyChordsInSection, "Copy Chords in Section");
            menu.addItem (MarkerMenuIds::pasteChordsToSection, "Paste Chords to Section",
                          chords != nullptr && !chords->isClipboardEmpty());
            menu.addItem (MarkerMenuIds::copyChordsToNamedSections, "Copy Chords to All Named Sections");
            break;
        }
        case 1:
            menu.addItem (editChord, "Edit Chord...");
            menu.addItem (addChord, "Add a Chord...", onBar);
            menu.addItem (deleteChord, "Delete Chord", hasMarker);
            break;
        case 3:
            menu.addItem (editLyric, "Edit Lyric...", hasMarker);
            menu.addItem (addLyric, "Add a Lyric...", onBar);
            menu.addItem (deleteLyric, "Delete Lyric", hasMarker);
            break;
        case 4:
            menu.addItem (editNote, "Edit Note...", hasMarker);
            menu.addItem (addNote, "Add a Note...", onBar);
            menu.addItem (deleteNote, "Delete Note", hasMarker);
            break;
        default:
            break;
    }

    // A click on an area without marker items would otherwise give a menu that begins with a
    // separator.
    if (menu.getNumItems() > 0)
        menu.addSeparator();
    buildSongSheetMenu (getSheet(), menu, commandManager);
    return menu;
}

void SongSheetViewerLV::showContextMenu (SongSheetComponent::HitTestResult hit)
{
    auto menu = createContextMenu (hit);
    // A menu left open while another song opens (a playlist going on, a remote command) names
    // times of the song it was opened on: its marker items do nothing in the new one.
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [safe = juce::Component::SafePointer<SongSheetViewerLV> (this), song = songsShown] (int result)
                        {
                            // Zero is the id of a dismissed menu, so an outdated choice only
                            // clears the highlights. When the viewer itself is gone, the pointer
                            // passed is null and the handler returns at once.
                            const auto sameSong = safe != nullptr && safe->songsShown == song;
                            HandleMenuItemSelected (sameSong ? result : 0, safe.getComponent());
                        });
    // The menu call returns without waiting for a choice, so the highlight shows while the menu is
    // open. The handler later clears it or leaves it for the edit that follows.
    highlightHit (hit);
}

void SongSheetViewerLV::HandleMenuItemSelected (int result, SongSheetViewerLV* viewer)
{
    if (viewer == nullptr)
        return;

    auto& sheetComponent = viewer->getSheet();
    // The sheet gets the first chance at an id. One that it accepts never reaches the chain below,
    // so the ids of the two menus must not overlap.
    if (result <= 0 || sheetComponent.handleMenuCommand (result))
    {
        sheetComponent.clearHighlights();
        return;
    }

    const auto t = viewer->lastHit.time;
    const auto s = viewer->lastHit.sectionIndex;
    const auto area = viewer->lastHit.area;
    auto* sections = viewer->lane (WorkAreaLayout::sectionLane);
    auto keepHighlights = false;

    // Each action looks its marker up again: the lane may have changed while the menu was open.
    const auto deleteAt = [t] (MarkerTrack* markerLane)
    {
        auto* marker = markerLane != nullptr ? markerLane->getMarkerAtTime (t) : nullptr;
        if (marker == nullptr)
            return;
        // The delete call works on the whole selection, so it is narrowed to this one marker
        // first; otherwise markers the user had selected on the timeline would go too.
        markerLane->deselectAllMarkers();
        markerLane->selectOnlyMarker (marker);
        markerLane->deleteSelectedMarkers();
    };
    const auto addAt = [t] (MarkerTrack* markerLane, const juce::String& text)
    {
        if (markerLane == nullptr)
            return;
        // Empty text stands for a chord, which is added without a text of its own; lyrics and
        // notes come with a placeholder.
        if (text.isNotEmpty())
            markerLane->addMarkerWithText ((float) t, text);
        else
            markerLane->addMarker ((float) t, -1, -1, nullptr);
    };

    if (result >= firstSectionLabel && result <= lastSectionLabel)
    {
        keepHighlights = true;
        if (sections != nullptr && juce::isPositiveAndBelow (s, sections->getNumMarkers()))
            if (auto* marker = sections->getMarker (s))
            {
                sections->selectOnlyMarker (marker);
                sections->replaceTextOfSelected (result - firstSectionLabel);
            }
    }
    else if (result == editChord || result == editLyric || result == editNote)
    {
        // The edit goes on in a popup after this method returns, so the highlight has to stay.
        keepHighlights = true;
        viewer->editMarkerAt (viewer->laneForArea (result == editChord ? 1 : result == editLyric ? 3 : 4), t, area);
    }
    else if (result == editSection)
    {
        keepHighlights = true;
        viewer->editMarkerAt (sections, viewer->sectionMiddle (s), area);
    }
    else if (result == deleteChord || result == deleteLyric || result == deleteNote)
        deleteAt (viewer->laneForArea (result == deleteChord ? 1 : result == deleteLyric ? 3 : 4));
    else if (result == addChord)
        addAt (viewer->laneForArea (1), {});
    else if (result == addLyric)
        addAt (viewer->laneForArea (3), "<lyric>");
    else if (result == addNote)
        addAt (viewer->laneForArea (4), "<note>");
    else if (sections != nullptr
             && (result == MarkerMenuIds::copyChordsInSection || result == MarkerMenuIds::copyChordsToNamedSections
                 || result == MarkerMenuIds::pasteChordsToSection))
    {
        // The section is found by the middle of its time on the sheet, and nothing is copied or
        // pasted when the lane has no marker there.
        if (auto* marker = viewer->sectionMarkerOf (s))
        {
            if (result == MarkerMenuIds::copyChordsInSection)
                sections->copySectionChords (marker);
            else if (result == MarkerMenuIds::copyChordsToNamedSections)
                sections->copyChordsToAllNamedSections (marker);
            else
                sections->pasteChordsToSection (marker);
        }
    }

    if (!keepHighlights)
        sheetComponent.clearHighlights();
}

//==============================================================================
SongSheetViewerLV::GaugeStyle SongSheetViewerLV::gaugeStyleFor (const std::string& taskName)
{
    for (const auto* name : monitoredTaskNames)
    {
        if (taskName.find (name) == std::string::npos)
            continue;

        const std::string matched (name);
        if (matched == "Loading Stem")
            return { true, "Loading Stems", false, true };
        if (matched == "Separate Tracks")
            return { true, "Separating Tracks", true, false };
        if (matched == "Chord")
            return { true, "Analyzing Chords", false, false };
        // The remaining names serve as their own text and get the busy display, which shows
        // activity without a measured progress.
        return { true, juce::String (name), false, true };
    }
    // The default style has shown set to false, which makes taskAdded ignore the job.
    return {};
}

void SongSheetViewerLV::taskAdded (std::shared_ptr<ProgressMonitorTask> task)
{
    if (!isSiteEnabled() || task == nullptr)
        return;

    const auto style = gaugeStyleFor (task->getName());
    if (!style.shown)
        return;

    // One gauge per job name: a second job of the same name keeps the first one's gauge, and takes
    // it over when the first one ends before it (the load of the song left, ending late).
    if (const auto shown = gauges.find (task->getName()); shown != gauges.end())
    {
        // Gauges are kept under the full task name, not the watched part of it. The same task
        // reported twice is not queued behind itself.
        if (shown->second->getTask() != task)
            waitingTasks[task->getName()].push_back (task);
        return;
    }

    auto newGauge = std::make_shared<ProgressGaugeGuiAttachment> (style.text, task, style.abortButton, false);
    if (style.indeterminate)
        newGauge->setIndeterminate (true);
    gauges.emplace (task->getName(), newGauge);
    attachGauge (newGauge);
}

void SongSheetViewerLV::taskRemoved (std::shared_ptr<ProgressMonitorTask> task)
{
    if (task == nullptr)
        return;

    // With A shown and B and C waiting under one name, the end of A brings up B and leaves C
    // waiting; if B ends first, it only leaves the queue.
    const auto& name = task->getName();
    const auto waiting = waitingTasks.find (name);
    const auto found = gauges.find (name);

    if (found == gauges.end() || found->second->getTask() != task)
    {
        // A job that waited behind the one shown ended first: nothing is to show for it any more.
        if (waiting != waitingTasks.end())
        {
            auto& tasks = waiting->second;
            tasks.erase (std::remove (tasks.begin(), tasks.end(), task), tasks.end());
            if (tasks.empty())
                waitingTasks.erase (waiting);
        }
        return;
    }

    // This copy keeps the gauge alive after its map entry is erased, until it has been detached.
    // The entry must be gone before taskAdded runs below, or the next job would be queued again
    // instead of shown.
    auto shown = found->second;
    gauges.erase (found);
    detachGauge (shown);

    // The next job of the name, still running, takes the gauge over.
    if (waiting != waitingTasks.end())
    {
        // The front exists because a list is removed from the map as soon as it becomes empty. The
        // pointer is copied before the erase, which destroys the list's own.
        const auto next = waiting->second.front();
        waiting->second.erase (waiting->second.begin());
        if (waiting->second.empty())
            waitingTasks.erase (waiting);
        taskAdded (next);
    }
}

void SongSheetViewerLV::attachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> newGauge)
{
    if (newGauge == nullptr)
        return;
    // Adding a child does not pass on ownership: the entry in gauges keeps it alive, so taskAdded
    // stores the gauge before attaching it.
    addAndMakeVisible (*newGauge);
    newGauge->setTopLeftPosition (1, 2);
}

void SongSheetViewerLV::detachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> shownGauge)
{
    if (shownGauge != nullptr)
        removeChildComponent (shownGauge.get());
}
