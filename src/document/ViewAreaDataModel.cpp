/*
 * Keeps the visible part of a song in a value tree and moves it for scrolling and for following
 * the playhead. Setters fit a range to the song and write it to the tree; the tree callback then
 * tells the listeners, so undo and direct property writes are announced along the same path.
 * visibleLength lives outside the tree and has to be kept in step with the stored range. Three
 * flags tell the callback whether a restore is writing, a restore is announcing, or a setter has
 * already dealt with the length.
 */
#include "document/ViewAreaDataModel.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/TransportModel.h"
#include "settings/AppSettings.h"

#include <cmath>

namespace ViewAreaDataModelDetail
{
// Applied where visibleLength is taken from a stored range at construction and restore. An empty
// range would otherwise make durationToPixels return 0 for every duration.
constexpr double minimumVisibleLength = 0.0001;

// Before the settings have ever been read the zone is the single-precision 0.1 to 0.9, widened;
// a restore that finds no stored zone uses exactly 0.1 to 0.9.
const juce::Range<double> defaultJumpScrollZone { (double) 0.1f, (double) 0.9f };
const juce::Range<double> restoredJumpScrollZone { 0.1, 0.9 };
} // namespace ViewAreaDataModelDetail

ViewAreaDataModel::ViewAreaDataModel (juce::ValueTree stateTree)
    : state (std::move (stateTree))
{
    // The null undo manager means that plain assignments cannot be undone; setVisibleRange passes
    // a manager explicitly when it has one. The defaults are not written to the tree, so a
    // property is missing there until it is first assigned.
    totalRange.referTo (state, IDs::totalRange, nullptr, {});
    visibleRange.referTo (state, IDs::visibleRange, nullptr, {});
    autoScrollType.referTo (state, IDs::autoScrollType, nullptr, AutoScrollType::jump);
    zoomRefPoint.referTo (state, IDs::zoomRefPoint, nullptr, ZoomRefPoint::viewLeft);
    jumpScrollZone.referTo (state, IDs::jumpScrollZone, nullptr, ViewAreaDataModelDetail::defaultJumpScrollZone);
    playheadConstant.referTo (state, IDs::playheadConstant, nullptr, 0.5f);
    mouseWheelAction.referTo (state, IDs::mouseWheelAction, nullptr, MouseWheelAction::zoom);

    visibleLength = juce::jmax (visibleRange.get().getLength(), ViewAreaDataModelDetail::minimumVisibleLength);
    state.addListener (this);
}

ViewAreaDataModel::~ViewAreaDataModel()
{
    state.removeListener (this);
}

void ViewAreaDataModel::connectModels()
{
    transport = &getDataModelStore().get<TransportModel>();
}

//==============================================================================
void ViewAreaDataModel::restoreFromSong (const juce::ValueTree& songWaveView)
{
    JUCE_ASSERT_MESSAGE_THREAD

    interactionCount = 0;

    {
        // The callback stays silent while the values are replaced one by one, so no listener sees
        // the new total range together with the old visible range.
        const juce::ScopedValueSetter<bool> quiet (restoring, true);

        totalRange = juce::VariantConverter<juce::Range<double>>::fromVar (songWaveView[IDs::totalRange]);
        visibleRange = juce::VariantConverter<juce::Range<double>>::fromVar (songWaveView[IDs::visibleRange]);
        visibleLength = juce::jmax (visibleRange.get().getLength(), ViewAreaDataModelDetail::minimumVisibleLength);

        loadPreferencesFromSettings();

        // An empty zone would put both edges at the left of the view, so it is replaced.
        if (jumpScrollZone.get() == juce::Range<double>())
            jumpScrollZone = ViewAreaDataModelDetail::restoredJumpScrollZone;
    }

    // Every listener hears every value once, in the order the properties were first stored.
    const juce::ScopedValueSetter<bool> announcing (announcingRestore, true);

    // The callback is run by hand because the writes above were muted. Values that did not change
    // are announced as well; a property that was never stored is not.
    for (int i = 0; i < state.getNumProperties(); ++i)
        valueTreePropertyChanged (state, state.getPropertyName (i));
}

void ViewAreaDataModel::loadPreferencesFromSettings()
{
    auto* context = AppContext::getInstance();
    auto* settings = context != nullptr ? context->getAppSettings() : nullptr;

    // Without settings the preferences keep the values they had.
    if (settings == nullptr)
        return;

    autoScrollType = static_cast<AutoScrollType> (settings->getAutoScroll());
    zoomRefPoint = static_cast<ZoomRefPoint> (settings->getZoomRefPt());
    playheadConstant = settings->getPlayheadConstant();
    jumpScrollZone = settings->getJumpScrollZone();
    mouseWheelAction = static_cast<MouseWheelAction> (settings->getMouseWheelAction());
}

//==============================================================================
juce::Range<double> ViewAreaDataModel::keepInsideSong (juce::Range<double> range) const
{
    // The lower bound is 0, not the start of the total range; a range longer than the song starts
    // at 0 and reaches beyond its end.
    const auto songEnd = totalRange.get().getEnd();

    // The end is fitted first and the start last, so the start wins. In a song of 100 seconds, 95
    // to 105 becomes 90 to 100. In a song of 8 seconds, 0 to 10 becomes -2 to 8 here and goes back
    // to 0 to 10 below.
    if (range.getEnd() > songEnd)
        range = range.movedToEndAt (songEnd);

    if (range.getStart() < 0.0)
        range = range.movedToStartAt (0.0);

    return range;
}

// Pulls a page back so that it does not reach past the song's end: start 95 with length 10 in a
// song of 100 seconds gives 90. The result can be negative; both callers hand it to
// setVisibleStart, which raises it to 0.
double ViewAreaDataModel::fitPageStartToSong (double start, double pageLength) const
{
    const auto pageEnd = juce::jmax (start + pageLength, start);
    const auto songEnd = totalRange.get().getEnd();

    if (pageEnd > songEnd)
        start -= pageEnd - songEnd;

    return start;
}

void ViewAreaDataModel::setVisibleStart (double startTime)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto range = keepInsideSong ({ startTime, startTime + visibleLength });

    if (range != visibleRange.get())
    {
        // The end was computed as start plus visibleLength, so rounding can make the stored length
        // differ in its last bits. The flag keeps the callback from announcing that as a new
        // length.
        const juce::ScopedValueSetter<bool> writing (writingRange, true);
        visibleRange = range;
    }
}

void ViewAreaDataModel::setVisibleRange (juce::Range<double> requested, juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto range = keepInsideSong (requested);

    if (range == visibleRange.get())
        return;

    if (range.getLength() != visibleLength)
    {
        // The new length must be in place before the range is written, because the range listeners
        // run inside setValue and measure by it.
        visibleLength = range.getLength();
        listeners.call ([this] (Listener& l) { l.visibleLengthChanged (visibleLength); });
    }

    const juce::ScopedValueSetter<bool> writing (writingRange, true);
    // Undoing this write later happens without the flag, and the callback then takes visibleLength
    // from the range that was brought back.
    visibleRange.setValue (range, undo);
}

//==============================================================================
bool ViewAreaDataModel::isLoopShownWhileLooping (juce::Range<double> visible) const
{
    if (transport == nullptr || !transport->isLooping.get())
        return false;

    const auto loop = transport->loopRegion.get();
    // Both edges are inclusive: a loop that exactly fills the view counts as shown.
    return (double) loop.getStart() >= visible.getStart() && (double) loop.getEnd() <= visible.getEnd();
}

bool ViewAreaDataModel::isTransportPlaying() const
{
    return transport != nullptr && transport->playState.get() == PlayState::playing;
}

void ViewAreaDataModel::followPlayhead (double playheadTime, bool pageJump)
{
    const auto mode = autoScrollType.get();

    if (mode == AutoScrollType::continuous)
    {
        // With the playhead at 50, a constant of 0.5 and a length of 10, the view starts at 45. At
        // playhead 2 the start would be -3 and is raised to 0, so the playhead first travels to
        // its fixed place.
        const auto start = playheadTime - (double) playheadConstant.get() * visibleLength;

        if (playheadTime > start)
            setVisibleStart (start);

        return;
    }

    if (mode != AutoScrollType::jump)
        return;

    const auto visible = visibleRange.get();

    // A loop that is wholly on screen keeps the view still, however the playhead moves inside it.
    if (isLoopShownWhileLooping (visible))
        return;

    const auto length = visible.getLength();
    const auto zone = jumpScrollZone.get();
    // The zone's fractions become seconds from the left edge. A view of 20 to 30 with a zone of
    // 0.1 to 0.9 has its edges at 21 and 29.
    const auto zoneStart = length * zone.getStart();
    const auto zoneEnd = length * zone.getEnd();
    const auto viewStart = visible.getStart();

    if (pageJump)
    {
        // The zone's left edge is not tested here, so a playhead at 20.5 in that view causes no
        // jump.
        if (viewStart <= playheadTime && playheadTime <= viewStart + zoneEnd)
            return;

        // A playhead at 29.5 moves the start to 28.5, which puts the playhead on the zone's left
        // edge with most of a page ahead of it.
        setVisibleStart (fitPageStartToSong (playheadTime - zoneStart, length));
        return;
    }

    if (viewStart + zoneStart <= playheadTime && playheadTime <= viewStart + zoneEnd)
        return;

    // Moves only as far as needed to put the playhead on the edge it crossed: 29.5 gives a start
    // of 20.5, and 20.5 gives 19.5.
    setVisibleStart (playheadTime > viewStart + zoneEnd ? playheadTime - zoneEnd : playheadTime - zoneStart);
}

void ViewAreaDataModel::scrollToTime (double time)
{
    const auto length = visibleRange.get().getLength();
    // Near the song's end the page is pulled back, and the time then sits further right than the
    // zone's left edge.
    setVisibleStart (fitPageStartToSong (time - length * jumpScrollZone.get().getStart(), length));
}

void ViewAreaDataModel::scrollBack()
{
    // In this mode followPlayhead sets the start from the playhead at each step, which would
    // override a manual scroll.
    if (autoScrollType.get() == AutoScrollType::continuous && isTransportPlaying())
        return;

    const auto visible = visibleRange.get();
    setVisibleStart (visible.getStart() - 0.1 * visible.getLength());
}

void ViewAreaDataModel::scrollForward()
{
    if (autoScrollType.get() == AutoScrollType::continuous && isTransportPlaying())
        return;

    const auto visible = visibleRange.get();
    setVisibleStart (visible.getStart() + 0.1 * visible.getLength());
}

void ViewAreaDataModel::setAutoScrollMode (int mode)
{
    JUCE_ASSERT_MESSAGE_THREAD
    autoScrollType = static_cast<AutoScrollType> (mode);
}

//==============================================================================
double ViewAreaDataModel::durationToPixels (double seconds, int width) const noexcept
{
    // The negated comparison also catches a visible length that is not a number.
    if (width <= 0 || !(visibleLength > 0.0) || !std::isfinite (seconds))
        return 0.0;

    return width * seconds / visibleLength;
}

void ViewAreaDataModel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A tree listener also hears about changes in child trees, which are not this model's
    // properties.
    if (restoring || tree != state)
        return;

    if (property == IDs::totalRange)
    {
        // The cached value listens to the tree on its own and may hear of the change after this
        // callback, so it is refreshed before it is read.
        totalRange.forceUpdateOfCachedValue();
        // The value is copied into the lambda, so every listener gets the same one even if an
        // earlier listener changes the range.
        listeners.call ([v = totalRange.get()] (Listener& l) { l.totalRangeChanged (v); });
    }
    else if (property == IDs::visibleRange)
    {
        visibleRange.forceUpdateOfCachedValue();

        // Undo and redo bring back a range of another length; the views measure time by it.
        if (!writingRange && !announcingRestore && visibleRange.get().getLength() != visibleLength)
        {
            visibleLength = visibleRange.get().getLength();
            listeners.call ([this] (Listener& l) { l.visibleLengthChanged (visibleLength); });
        }

        listeners.call ([v = visibleRange.get()] (Listener& l) { l.visibleRangeChanged (v); });
    }
    else if (property == IDs::zoomRefPoint)
    {
        zoomRefPoint.forceUpdateOfCachedValue();
        listeners.call ([v = zoomRefPoint.get()] (Listener& l) { l.zoomRefPointChanged (v); });
    }
    else if (property == IDs::autoScrollType)
    {
        autoScrollType.forceUpdateOfCachedValue();
        listeners.call ([v = autoScrollType.get()] (Listener& l) { l.autoScrollTypeChanged (v); });
    }
    else if (property == IDs::playheadConstant)
    {
        playheadConstant.forceUpdateOfCachedValue();
        listeners.call ([v = playheadConstant.get()] (Listener& l) { l.playheadConstantChanged (v); });
    }
    else if (property == IDs::jumpScrollZone)
    {
        jumpScrollZone.forceUpdateOfCachedValue();
        listeners.call ([v = jumpScrollZone.get()] (Listener& l) { l.jumpScrollZoneChanged (v); });
    }
    else if (property == IDs::mouseWheelAction)
    {
        mouseWheelAction.forceUpdateOfCachedValue();
        listeners.call ([v = mouseWheelAction.get()] (Listener& l) { l.mouseWheelActionChanged (v); });
    }
}
