#pragma once

#include "ui/workspace/PaneResizeBar.h"

#include <functional>
#include <vector>

namespace vrdn
{
/** Lays a sequence of components out along one axis: fixed items keep their length, proportional
    items share the rest by proportion, each within its minimum and maximum. A pass never shrinks a
    component below its minimum: when the space is too small, the last components reach past the far
    edge. Dragging a PaneResizeBar among the items keeps the combined length of its two neighbours,
    the range of the one after the bar taking priority. The group owns none of its components.

    Below, a component's length is its height in a stacked group and its width side by side.
    Message thread only.
*/
class PaneResizingGroup : public PaneResizeBar::Listener
{
public:
    struct PaneItem
    {
        juce::WeakReference<juce::Component> component;
        int minimum = 0;
        int maximum = 0;

        /** Zero or positive: a fixed item of that length; negative: a proportional item, -p meaning p percent. */
        int preferred = 0;

        /** A proportional item's share, normalised by every pass and rescaled at the end of a bar drag; 0 when fixed.
         */
        float proportion = 0.0f;

        /** A proportional item's length when a bar drag began. */
        int lengthAtDragStart = 0;

        float scale = 1.0f;
    };

    /** An item whose minimum, maximum and preferred length are multiplied by `scale` and rounded; its
        proportion comes from the unscaled preferred value.
    */
    static PaneItem makePaneItem (juce::Component* component, int minimum, int maximum, int preferred,
                                  float scale = 1.0f);

    PaneResizingGroup() = default;
    ~PaneResizingGroup() override;

    /** Appends a copy of the item; when its component is a PaneResizeBar, the group listens to it. */
    void addItem (const PaneItem& item);

    /** Stops listening to every bar among the items and removes them all. */
    void clear();

    /** Lays the items out in `bounds` and calls onLayout. */
    void layout (juce::Rectangle<int> bounds);

    void resizeBarMoved (PaneResizeBar& bar, int phase, const juce::MouseEvent& event) override;

    const std::vector<PaneItem>& getItems() const noexcept { return items; }
    juce::Rectangle<int> getLastBounds() const noexcept { return lastBounds; }

    /** Called after every layout pass and every bar movement. */
    std::function<void()> onLayout;

    /** Pixels between neighbouring items. */
    int gap = 0;

    /** 1: stacked top to bottom; 0: side by side from left to right. */
    int orientation = 0;

private:
    bool isStacked() const noexcept { return orientation == 1; }
    int lengthOf (const juce::Component& component) const noexcept;
    int positionOf (const juce::Component& component) const noexcept;
    int lengthOf (juce::Rectangle<int> area) const noexcept;
    void setLength (juce::Component& component, int length) const;
    void setSpan (juce::Component& component, int position, int length) const;
    static int clampToItem (const PaneItem& item, int length) noexcept;
    int placedLength (const PaneItem& item) const noexcept;
    void shareAmongProportionalItems (int available, int breadth);

    std::vector<PaneItem> items;
    juce::Rectangle<int> lastBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PaneResizingGroup)
};
} // namespace vrdn
