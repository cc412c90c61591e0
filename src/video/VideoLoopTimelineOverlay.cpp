/*
 * Turns mouse drags in a thin lane into a loop on the transport and shows loop handles while
 * looping is on. A press fixes a snapped anchor, each drag spans a selection from it, and the
 * release writes that span as the loop. The same selection is mirrored into the transport, whose
 * selectedRangeChanged callback feeds it back during a drag. Times and pixels are converted
 * through a private view area that setDuration keeps equal to the whole song.
 */
#include "video/VideoLoopTimelineOverlay.h"

#include "models/BeatsDataModel.h"
#include "models/KeyTrainerDataModel.h"
#include "models/PhraseTrainerDataModel.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/workspace/LoopPointsMarker.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace video
{
namespace
{
/** A 32 x 32 cursor of two brackets around a double arrow: drag out a loop. */
juce::MouseCursor makeLoopLaneCursor()
{
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    juce::Graphics g (image);
    juce::Path arrows;
    arrows.startNewSubPath (7.0f, 16.0f);
    arrows.lineTo (25.0f, 16.0f);
    arrows.addTriangle (5.0f, 16.0f, 11.0f, 12.0f, 11.0f, 20.0f);
    arrows.addTriangle (27.0f, 16.0f, 21.0f, 12.0f, 21.0f, 20.0f);
    juce::Path brackets;
    brackets.startNewSubPath (3.0f, 8.0f);
    brackets.lineTo (3.0f, 24.0f);
    brackets.startNewSubPath (29.0f, 8.0f);
    brackets.lineTo (29.0f, 24.0f);

    // The wide black pass goes first; the narrower white one leaves about one pixel of black on
    // each side, so the cursor shows on light and dark backgrounds.
    for (const auto& [colour, thickness] :
         std::initializer_list<std::pair<juce::Colour, float>> { { juce::Colours::black, 4.0f }, { juce::Colours::white, 2.0f } })
    {
        g.setColour (colour);
        g.strokePath (arrows, juce::PathStrokeType (thickness));
        g.fillPath (arrows);
        g.strokePath (brackets, juce::PathStrokeType (thickness));
    }
    return juce::MouseCursor (image, 16, 16);
}
} // namespace

VideoLoopTimelineOverlay::VideoLoopTimelineOverlay (TransportModel* transportToUse, BeatsDataModel* beatsToUse,
                                                    PhraseTrainerDataModel* phraseTrainer,
                                                    KeyTrainerDataModel* keyTrainer, int laneHeightToUse,
                                                    std::function<void()> onLoopChangedToUse)
    : transport (transportToUse)
    , beats (beatsToUse)
    , onLoopChanged (std::move (onLoopChangedToUse))
    , laneHeight (laneHeightToUse)
{
    jassert (transport != nullptr && beats != nullptr && phraseTrainer != nullptr && keyTrainer != nullptr);
    viewArea.totalRange = juce::Range<double> (0.0, duration);
    viewArea.setVisibleRange ({ 0.0, duration });

    handles = std::make_unique<LoopPointsMarker> (*transport, *beats, findColour (AppLookAndFeel::innerLoopColourId),
                                                  findColour (AppLookAndFeel::loopColourId), viewArea, *phraseTrainer,
                                                  *keyTrainer, nullptr);
    addChildComponent (*handles);
    // The listener reports only later changes, so the current looping state is applied here.
    handles->setVisible (transport->isLooping.get());
    transport->addListener (this);
    setMouseCursor (makeLoopLaneCursor());
}

VideoLoopTimelineOverlay::~VideoLoopTimelineOverlay()
{
    // Unregister before the handles go, because loopingChanged dereferences them.
    transport->removeListener (this);
    handles.reset();
}

void VideoLoopTimelineOverlay::setDuration (double seconds)
{
    // NaN, infinite, zero and negative lengths become one second, so the view never has an empty
    // range.
    const auto d = std::isfinite (seconds) && seconds > 0.0 ? seconds : 1.0;
    if (d == duration)
        return;

    duration = d;
    const juce::Range<double> whole (0.0, d);
    // A missing property is written even if the cached value already equals the range, so that the
    // tree really holds it.
    if (!viewArea.state.hasProperty (viewArea.totalRange.getPropertyID()) || viewArea.totalRange.get() != whole)
        viewArea.totalRange = whole;
    viewArea.setVisibleRange (whole);
    repaint();
}

double VideoLoopTimelineOverlay::timeAtX (float x) const
{
    if (getWidth() <= 0)
        return 0.0;
    const auto visible = viewArea.visibleRange.get();
    // With 200 s visible across 400 pixels, x = 100 gives 50 s. The clamp below matters because a
    // drag can leave the component.
    const auto time = (double) x * visible.getLength() / getWidth() + visible.getStart();
    return juce::jlimit (0.0, juce::jmax (duration, 1.0), time);
}

bool VideoLoopTimelineOverlay::hitTest (int x, int y)
{
    if (y >= 0 && y < juce::jmin (getHeight(), laneHeight))
        return true;

    if (!handles->isVisible())
        return false;

    // The handles component covers the whole overlay from the same origin, so its children's
    // bounds compare directly with x and y. Only a visible child claims the mouse below the lane.
    for (auto* child : handles->getChildren())
        if (child->isVisible() && child->getBounds().contains (x, y))
            return true;
    return false;
}

void VideoLoopTimelineOverlay::resized()
{
    handles->setBounds (getLocalBounds());
}

void VideoLoopTimelineOverlay::paint (juce::Graphics& g)
{
    const auto lane = getLocalBounds().withHeight (juce::jmin (laneHeight, getHeight())).toFloat();
    if (lane.getHeight() > 2.0f && lane.getWidth() > 2.0f)
    {
        g.setColour (findColour (AppLookAndFeel::loopColourId).withAlpha (isEnabled() ? 0.22f : 0.11f));
        // The radius is half the reduced height, which makes the ends semicircular: a lane of 10
        // gives a bar 8 high with radius 4.
        g.fillRoundedRectangle (lane.reduced (1.0f), (lane.getHeight() - 2.0f) / 2.0f);
    }

    if (dragging && !selection.isEmpty() && duration > 0.0)
    {
        const auto visible = viewArea.visibleRange.get();
        const auto toX = [&] (double t)
        { return (float) ((t - visible.getStart()) * getWidth() / juce::jmax (visible.getLength(), 1.0e-9)); };
        const auto x0 = toX (selection.getStart());
        // Keeps a very short selection at least one pixel wide.
        const auto x1 = juce::jmax (x0 + 1.0f, toX (selection.getEnd()));
        g.setColour (findColour (AppLookAndFeel::selectionColourId).withAlpha (0.5f));
        g.fillRect (juce::Rectangle<float> (x0, 0.0f, x1 - x0, (float) laneHeight));
    }
}

void VideoLoopTimelineOverlay::mouseDown (const juce::MouseEvent& event)
{
    if (!event.mods.isLeftButtonDown())
        return;

    // Set before the transport is told, since selectedRangeChanged ignores ranges that arrive
    // while no drag is active.
    dragging = true;
    anchor = beats->snapTime (timeAtX (event.position.x), SnappingValue::CurrentSetting, 0.0);
    selection = { anchor, anchor };
    transport->setSelectedRange (selection, nullptr);
    repaint();
}

void VideoLoopTimelineOverlay::dragTo (const juce::MouseEvent& event)
{
    auto time = (float) timeAtX (event.position.x);
    if (beats->getSnapping() != SnappingValue::None && !event.mods.isShiftDown())
        time = beats->snapTime (time, SnappingValue::CurrentSetting, 0.0);
    // Ordering the ends lets the drag go left of the anchor: anchor 8 and time 5 give 5 to 8.
    selection = { juce::jmin (time, anchor), juce::jmax (time, anchor) };
    transport->setSelectedRange (selection, nullptr);
    repaint();
}

void VideoLoopTimelineOverlay::mouseDrag (const juce::MouseEvent& event)
{
    if (dragging)
        dragTo (event);
}

void VideoLoopTimelineOverlay::mouseUp (const juce::MouseEvent& event)
{
    if (!dragging)
        return;

    dragTo (event);
    // Cleared before the transport calls below, so the collapsed selection set at the end is not
    // copied back into this object.
    dragging = false;
    const auto range = selection;
    // A plain click, or a drag whose ends snap to the same time, leaves the existing loop alone.
    if (event.getDistanceFromDragStartX() != 0 && range.getLength() > 0.01f)
    {
        // Both regions are in place before looping is switched on, so it starts with the new
        // bounds.
        transport->setLoopRegion (range, nullptr);
        transport->setLoopInnerRegion (range, nullptr);
        transport->setLooping (true, nullptr);
        if (onLoopChanged != nullptr)
            onLoopChanged();
    }
    // Collapses the transport's selection to its start, whether or not a loop was made.
    transport->setSelectedRange ({ range.getStart(), range.getStart() }, nullptr);
    repaint();
}

void VideoLoopTimelineOverlay::loopingChanged (bool isLooping)
{
    handles->setVisible (isLooping);
}

void VideoLoopTimelineOverlay::selectedRangeChanged (const juce::Range<float>& range)
{
    if (!dragging)
        return;
    selection = range;
    repaint();
}
} // namespace video
