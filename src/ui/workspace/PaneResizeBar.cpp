/*
 * Moves the bar with the mouse along its one free axis and reports press, move and release to the
 * listeners, which may place it elsewhere during the same call.
 */
#include "ui/workspace/PaneResizeBar.h"

namespace vrdn
{
PaneResizeBar::PaneResizeBar (int barOrientation)
    : juce::Component ("PaneResizeBar")
    , orientation (barOrientation)
{
    setMouseCursor (isVertical() ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::UpDownResizeCursor);

    // The bar is drawn lit while the pointer is over it or drags it.
    setRepaintsOnMouseActivity (true);
}

PaneResizeBar::~PaneResizeBar() = default;

void PaneResizeBar::paint (juce::Graphics& g)
{
    getLookAndFeel().drawStretchableLayoutResizerBar (g, getWidth(), getHeight(), isVertical(), isMouseOver(),
                                                      isMouseButtonDown());
}

void PaneResizeBar::mouseDown (const juce::MouseEvent& event)
{
    // Drags are measured from this place, not from the last one. A bar pressed at 200 goes to 230
    // after 30 pixels, and to 250 after 50, even if a listener had put it back to 220.
    boundsAtPress = getBounds();
    listeners.call ([&] (Listener& l) { l.resizeBarMoved (*this, dragStart, event); });
}

void PaneResizeBar::mouseDrag (const juce::MouseEvent& event)
{
    if (isVertical())
        setTopLeftPosition (boundsAtPress.getX() + event.getDistanceFromDragStartX(), getY());
    else
        setTopLeftPosition (getX(), boundsAtPress.getY() + event.getDistanceFromDragStartY());

    // Called after the move, because listeners read the wanted place from the bar's bounds.
    listeners.call ([&] (Listener& l) { l.resizeBarMoved (*this, drag, event); });
}

void PaneResizeBar::mouseUp (const juce::MouseEvent& event)
{
    listeners.call ([&] (Listener& l) { l.resizeBarMoved (*this, dragEnd, event); });
}
} // namespace vrdn
