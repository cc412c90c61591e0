/*
 * Keeps a handle's outline matched to its size and forwards its mouse events: each resize rebuilds
 * the path that hitTest reads.
 */
#include "ui/workspace/BaseMarker.h"

BaseMarker::BaseMarker() { setMouseCursor (juce::MouseCursor::LeftRightResizeCursor); }

BaseMarker::~BaseMarker() = default;

bool BaseMarker::hitTest (int x, int y) { return shape.contains ((float) x, (float) y, 1.0f); }

void BaseMarker::rebuildShape()
{
    // Emptied first, so an outline from the old size cannot remain.
    shape.clear();
    createShape (getLocalBounds().toFloat(), shape);
}

void BaseMarker::resized() { rebuildShape(); }

void BaseMarker::mouseDown (const juce::MouseEvent& event)
{
    // Calling an empty std::function would throw, so unset callbacks are skipped.
    if (isEnabled() && onMouseDown)
        onMouseDown (*this, event);
}

void BaseMarker::mouseDrag (const juce::MouseEvent& event)
{
    if (isEnabled() && onDrag)
        onDrag (*this, event);
}

void BaseMarker::mouseUp (const juce::MouseEvent& event)
{
    if (isEnabled() && onMouseUp)
        onMouseUp (*this, event);
}
