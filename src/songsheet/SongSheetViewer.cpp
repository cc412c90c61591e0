#include "songsheet/SongSheetViewer.h"

#include "models/BeatsDataModel.h"
#include "ui/lookandfeel/ThemeColours.h"

#include <algorithm>
#include <cmath>

namespace songsheet_viewer_detail
{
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
    if (onMouseMagnify && onMouseMagnify (e, scaleFactor))
        return;
    juce::Component::mouseMagnify (e, scaleFactor);
}

//==============================================================================
SongSheetViewportContent::~SongSheetViewportContent()
{
    if (child != nullptr)
        child->removeComponentListener (this);
}

void SongSheetViewportContent::setContent (juce::Component* newChild)
{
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
        setSize (1, 1);
        return;
    }

    // The child is zoomed by a transform: its bounds in this component are the transformed ones.
    const auto shown = child->getBoundsInParent();
    const auto w = std::max (1, shown.getRight()), h = std::max (1, shown.getBottom());
    if (w != getWidth() || h != getHeight())
        setSize (w, h);
}

void SongSheetViewportContent::componentBeingDeleted (juce::Component& component)
{
    if (&component == child.get())
        child.release();
}

//==============================================================================
SongSheetViewer::SongSheetViewer()
    : focusTimer ([this]
                  {
                      if (isVisible())
                          viewport.grabKeyboardFocus();
                      focusTimer.stopTimer();
                  })
{
    addAndMakeVisible (viewport);
    sheet = new SongSheetComponent ("songsheet", nullptr);
    auto* content = new SongSheetViewportContent();
    content->setContent (sheet);
    viewport.setViewedComponent (content, true);
    viewport.setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    viewport.setWantsKeyboardFocus (true);
    viewport.setSingleStepSizes (0, 10);
    viewport.setScrollBarsShown (true, false);
    viewport.addMouseListener (this, true);

    viewport.onKeyPressed = [this] (const juce::KeyPress& key) { return handleKey (key); };
    viewport.onMouseWheelMove = [this] (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
    { return zoomByWheel (e, w); };
    viewport.onMouseMagnify = [this] (const juce::MouseEvent&, float scaleFactor) { return zoomByMagnify (scaleFactor); };
}

SongSheetViewer::~SongSheetViewer()
{
    viewport.removeMouseListener (this);
    focusTimer.stopTimer();
    stopTimer();
}

void SongSheetViewer::setDataModel (SongSheetDataModel* model)
{
    dataModel = model;
    sheet->setDataModel (model);
}

void SongSheetViewer::setStatusMessage (const juce::String& message)
{
    statusMessage = message;
    setEnabled (false);
    repaint();
}

void SongSheetViewer::clearStatusMessage()
{
    statusMessage.clear();
    if (!isEnabled())
    {
        setEnabled (true);
        if (!focusTimer.isTimerRunning())
            focusTimer.startTimer (30);
    }
    repaint();
}

bool SongSheetViewer::handleKey (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown() || services.transport == nullptr)
        return false;

    if (key.getKeyCode() == juce::KeyPress::homeKey || key.getKeyCode() == juce::KeyPress::endKey)
    {
        const auto time = key.getKeyCode() == juce::KeyPress::homeKey ? 0.0
                                                                     : (services.songLength ? services.songLength() : 0.0);
        const juce::ScopedValueSetter<bool> suppress (suppressAutoScroll, true);
        services.transport->setPlayheadTime (time, nullptr, true);
    }
    return false;
}

int SongSheetViewer::wheelZoomStep (int zoomLevel, float direction)
{
    auto matched = 0;
    for (int i = 1; i < zoomTableSize; ++i)
        if (std::abs (zoomTable[i] - zoomLevel) < std::abs (zoomTable[matched] - zoomLevel))
            matched = i;

    const auto index = juce::jlimit (0, zoomTableSize - 1, matched + (direction > 0.0f ? -1 : 1));
    return index != matched ? zoomTable[index] : zoomLevel;
}

bool SongSheetViewer::zoomByWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (dataModel == nullptr || !(e.mods.isShiftDown() || e.mods.isCtrlDown()))
        return false;

    const auto sign = services.reverseMouseWheel && services.reverseMouseWheel() ? -1.0f : 1.0f;
    const auto dy = sign * wheel.deltaY, dx = sign * wheel.deltaX;
    const auto direction = std::abs (dy) >= std::abs (dx) ? dy : dx;
    if (direction == 0.0f)
        return false;

    const auto level = wheelZoomStep (dataModel->getZoomLevel(), direction);
    if (level != dataModel->getZoomLevel())
        dataModel->setZoomLevel (level);
    return true;
}

bool SongSheetViewer::zoomByMagnify (float scaleFactor)
{
    if (dataModel == nullptr || scaleFactor <= 0.0f)
        return false;

    const auto now = juce::Time::getMillisecondCounter();
    if (lastMagnifyTime == 0 || now - lastMagnifyTime > 250)
    {
        magnifyScale = 1.0f;
        magnifyBaseZoom = (float) dataModel->getZoomLevel();
    }
    lastMagnifyTime = now;

    const auto accumulated = juce::jlimit (10.0f / magnifyBaseZoom, 200.0f / magnifyBaseZoom, scaleFactor * magnifyScale);
    magnifyScale = accumulated;
    dataModel->setZoomLevel (juce::roundToInt (magnifyBaseZoom * accumulated));
    return true;
}

juce::Rectangle<int> SongSheetViewer::sheetToContent (juce::Rectangle<int> area) const
{
    return area.transformedBy (sheet->getTransform()) + sheet->getPosition();
}

void SongSheetViewer::followTime (double t, bool scroll, int margin)
{
    if (dataModel == nullptr || !isVisible() || dataModel->getSections().empty())
        return;

    sheet->setPlayheadTime (t);
    const auto bounds = sheetToContent (sheet->getCurrentBarBounds());
    if (!scroll)
        return;

    const auto section = sheet->getCurrentSectionIndex();
    if (section >= 0 && dataModel->isSectionCollapsed (section))
        return;
    scrollToShow (bounds, margin);
}

void SongSheetViewer::scrollToTime (double t, int margin)
{
    if (dataModel == nullptr || dataModel->getSections().empty())
        return;

    const auto b = dataModel->barIndexAt (t);
    const auto& geometry = sheet->getBarGeometry();
    if (b >= (int) dataModel->getBars().size() - 1 || b >= (int) geometry.size())
        return;

    const auto& pos = geometry[(size_t) b];
    scrollToShow (sheetToContent ({ pos.left, pos.rowTop, 10, 10 }), margin);
}

void SongSheetViewer::jumpToTime (double t)
{
    if (dataModel == nullptr || dataModel->getSections().empty())
        return;

    const auto b = dataModel->barIndexAt (t);
    const auto& geometry = sheet->getBarGeometry();
    if (b >= (int) dataModel->getBars().size() - 1 || b >= (int) geometry.size())
        return;

    auto y = geometry[(size_t) b].rowTop;
    const auto s = dataModel->sectionIndexOfBar (b);
    const auto& blocks = sheet->getSectionBlocks();
    if (s >= 0 && juce::isPositiveAndBelow (s, (int) blocks.size())
        && (dataModel->getSections()[(size_t) s].startBar == b || dataModel->isSectionCollapsed (s)))
        y = blocks[(size_t) s]->bounds.getY();

    const auto point = sheetToContent ({ 0, y, 0, 0 }).getPosition();
    viewport.setViewPosition (viewport.getViewPositionX(), point.y);
}

void SongSheetViewer::scrollToShow (juce::Rectangle<int> area, int margin)
{
    if (suppressAutoScroll || viewport.getViewHeight() == 0)
        return;

    auto& scrollBar = viewport.getVerticalScrollBar();
    if (scrollBar.isVisible() && scrollBar.isMouseButtonDown())
        return;

    const auto scale = sheet->getScale();
    if (margin == -1)
        margin = juce::roundToInt ((float) sheet->getRowHeight() * 1.2f * scale);

    const auto viewY = viewport.getViewPositionY();
    const auto viewH = viewport.getViewHeight();
    if (area.getBottom() <= viewY + viewH - margin && area.getY() >= viewY + juce::roundToInt (2.0f * (float) area.getHeight()))
        return;

    auto target = (float) area.getY() - 2.0f * (float) area.getHeight() - 15.0f * scale;
    if (sheet->getOptions().notesAboveBar)
        target -= 16.0f * scale;
    const auto targetY = std::max (0, (int) target);

    if (targetY == viewY || targetY == scrollTargetY)
        return;

    scrollStartTime = juce::Time::getCurrentTime();
    scrollFromY = viewY;
    scrollTargetY = targetY;
    scrollDuration = 0.5f;
    startTimer (isTimerRunning() ? 15 : 30);
}

void SongSheetViewer::timerCallback()
{
    const auto elapsed = (float) (juce::Time::getCurrentTime() - scrollStartTime).inSeconds();
    auto f = std::min (1.0f, elapsed / scrollDuration);
    auto y = (float) scrollFromY + (float) (scrollTargetY - scrollFromY) * f;
    if (f >= 1.0f)
    {
        stopTimer();
        y = (float) scrollTargetY;
    }
    viewport.setViewPosition (viewport.getViewPositionX(), (int) y);
}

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

    if (dataModel != nullptr && isVisible() && !dataModel->getSections().empty() && services.transport != nullptr)
        sheet->setPlayheadTime (services.transport->playheadTime.get());
    if (!focusTimer.isTimerRunning())
        focusTimer.startTimer (30);
}

void SongSheetViewer::paint (juce::Graphics& g)
{
    g.fillAll (findColour (ThemeColours::surface1));
    if (statusMessage.isEmpty())
        return;

    g.setColour (findColour (ThemeColours::onSurface));
    g.setFont (20.0f);
    g.drawText (statusMessage, getLocalBounds(), juce::Justification::centred, true);
}

void SongSheetViewer::resized()
{
    sheet->setViewWidth (getWidth() - viewport.getScrollBarThickness());
    viewport.setBounds (getLocalBounds());
}

//==============================================================================
SongSheetViewerLV::SongSheetViewerLV (TransportModel& transportModel, SongSheetDataModel& songSheetModel,
                                      ViewAreaDataModel& viewAreaModel, BeatsDataModel* beatsModel,
                                      juce::ApplicationCommandManager* manager)
    : transport (transportModel)
    , songSheet (songSheetModel)
    , viewArea (viewAreaModel)
    , beats (beatsModel)
    , commandManager (manager)
{
    setName ("SongSheetViewerLV");
    auto& sheetComponent = getSheet();
    sheetComponent.setShowCurrentBar (true);

    sheetComponent.onSheetClicked = [this] (const juce::MouseEvent& e, SongSheetComponent::HitTestResult hit)
    {
        const auto altClick = e.mods.isLeftButtonDown() && e.mods.isAltDown() && !e.mods.isCtrlDown()
                              && !e.mods.isShiftDown();
        if (!altClick)
            transport.setPlayheadTime (hit.time, nullptr, true);
    };
    sheetComponent.onSheetRightClicked = [this] (SongSheetComponent::HitTestResult hit) { showContextMenu (hit); };
    sheetComponent.onRangeDragged = [this] (juce::Range<float>& range, juce::ModifierKeys mods)
    {
        if (beats == nullptr || mods.isCtrlDown())
            return;
        const auto start = beats->snapTime (range.getStart(), SnappingValue::Beat, 0.0);
        const auto end = beats->snapTime (range.getEnd(), SnappingValue::Beat, 0.0);
        range = { start, std::max (start, end) };
    };
    sheetComponent.onRangeSelected = [this] (juce::Range<float> range)
    {
        if (range.getStart() == range.getEnd())
            return;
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
}

bool SongSheetViewerLV::isPlaying() const
{
    return transport.playState.get() == PlayState::playing;
}

void SongSheetViewerLV::playheadTimeChanged (double time)
{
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
    stopFocusTimer();
    stopScrollAnimation();
    getSheet().resetView();
    loopingChanged (transport.isLooping.get());
    getViewport().setViewPosition (0, 0);
}

void SongSheetViewerLV::songSheetRebuilt (SongSheetDataModel*)
{
    getSheet().rebuildLayout();
    if (!isPlaying())
        followTime (transport.playheadTime.get(), true, -1);
}

void SongSheetViewerLV::visibilityChanged()
{
    if (!isVisible())
        return;
    if (isPlaying())
        followTime (transport.playheadTime.get(), true, -1);
    else
        jumpToTime (viewArea.visibleRange.get().getStart());
}

void SongSheetViewerLV::showContextMenu (SongSheetComponent::HitTestResult hit)
{
    lastHit = hit;
    juce::PopupMenu menu;
    buildSongSheetMenu (getSheet(), menu, commandManager);
    menu.showMenuAsync (juce::PopupMenu::Options(), [safe = juce::Component::SafePointer<SongSheetViewerLV> (this)] (int result)
                        {
                            if (safe == nullptr)
                                return;
                            if (result <= 0 || safe->getSheet().handleMenuCommand (result))
                                safe->getSheet().clearHighlights();
                        });
}
