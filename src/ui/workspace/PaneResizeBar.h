#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vrdn
{
/** The draggable bar between two panes of a PaneResizingGroup. It follows the mouse along its axis
    and tells its listeners at the press, every move and the release; the group then puts it where
    the neighbours' ranges allow. Drawn by the look-and-feel as the framework's layout resizer bar.
*/
class PaneResizeBar : public juce::Component
{
public:
    /** Phases of a drag, as the listeners get them. */
    enum Phase
    {
        dragStart = 0,
        drag = 1,
        dragEnd = 2
    };

    struct Listener
    {
        virtual ~Listener() = default;

        /** The bar was pressed (phase 0), moved to follow the mouse (1) or released (2). */
        virtual void resizeBarMoved (PaneResizeBar& bar, int phase, const juce::MouseEvent& event) = 0;
    };

    /** orientation 1: a vertical bar between side-by-side panes, moved left and right; any other
        value: a horizontal bar between stacked panes, moved up and down.
    */
    explicit PaneResizeBar (int orientation);
    ~PaneResizeBar() override;

    bool isVertical() const noexcept { return orientation == 1; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    const int orientation;

private:
    juce::Rectangle<int> boundsAtPress;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PaneResizeBar)
};
} // namespace vrdn
