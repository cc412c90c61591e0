/*
 * Arranges a row or stack of panes and the bars between them, and resizes the two neighbours when
 * a bar is dragged. In layout, fixed items take their length first, proportional items share what
 * is left, and then the items are placed one after the other. The lengths live in the components
 * themselves: a later layout starts from their current sizes, so a dragged size survives. After a
 * drag the proportions are scaled to match, which lets the next layout keep the new split.
 */
#include "ui/workspace/PaneResizingGroup.h"

#include <algorithm>
#include <cmath>

namespace vrdn
{
// A negative preferred length is a percentage: -30 gives a proportion of 0.3. Zero or more means a
// fixed length and leaves the proportion at 0.
PaneResizingGroup::PaneItem PaneResizingGroup::makePaneItem (juce::Component* component, int minimum, int maximum,
                                                             int preferred, float scale)
{
    PaneItem item;
    item.component = component;
    item.minimum = juce::roundToInt ((float) minimum * scale);
    item.maximum = juce::roundToInt ((float) maximum * scale);
    item.preferred = juce::roundToInt ((float) preferred * scale);
    item.proportion = preferred < 0 ? (float) -preferred * 0.01f : 0.0f;
    item.scale = scale;
    return item;
}

PaneResizingGroup::~PaneResizingGroup()
{
    clear();
}

void PaneResizingGroup::addItem (const PaneItem& item)
{
    if (auto* bar = dynamic_cast<PaneResizeBar*> (item.component.get()))
    {
        // Registered once, however often the bar is listed.
        bar->removeListener (this);
        bar->addListener (this);
    }

    items.push_back (item);
}

void PaneResizingGroup::clear()
{
    // Entries whose component is null fail the cast and are skipped.
    for (auto& item : items)
        if (auto* bar = dynamic_cast<PaneResizeBar*> (item.component.get()))
            bar->removeListener (this);

    items.clear();
}

// This and the helpers below hide the axis: length is height and position is y when stacked, width
// and x otherwise.
int PaneResizingGroup::lengthOf (const juce::Component& component) const noexcept
{
    return isStacked() ? component.getHeight() : component.getWidth();
}

int PaneResizingGroup::positionOf (const juce::Component& component) const noexcept
{
    return isStacked() ? component.getY() : component.getX();
}

int PaneResizingGroup::lengthOf (juce::Rectangle<int> area) const noexcept
{
    return isStacked() ? area.getHeight() : area.getWidth();
}

void PaneResizingGroup::setLength (juce::Component& component, int length) const
{
    if (isStacked())
        component.setSize (component.getWidth(), length);
    else
        component.setSize (length, component.getHeight());
}

void PaneResizingGroup::setSpan (juce::Component& component, int position, int length) const
{
    if (isStacked())
        component.setBounds (component.getX(), position, component.getWidth(), length);
    else
        component.setBounds (position, component.getY(), length, component.getHeight());
}

int PaneResizingGroup::clampToItem (const PaneItem& item, int length) noexcept
{
    if (length < item.minimum)
        return item.minimum;

    return length > item.maximum ? item.maximum : length;
}

int PaneResizingGroup::placedLength (const PaneItem& item) const noexcept
{
    // A component that has no length yet is given its preferred length.
    const auto current = lengthOf (*item.component);
    return clampToItem (item, current == 0 ? item.preferred : current);
}

void PaneResizingGroup::layout (juce::Rectangle<int> bounds)
{
    lastBounds = bounds;
    auto available = lengthOf (bounds);

    // Takes off the fixed items and then the gaps: 1000 pixels with a pane of 200, a bar of 6, one
    // proportional pane and a gap of 2 leave 1000 - 206 - 4 = 790 to share.
    for (const auto& item : items)
        if (item.preferred >= 0 && item.component != nullptr)
            available -= placedLength (item);

    if (items.size() >= 2)
        available -= (int) (items.size() - 1) * gap;

    auto working = bounds;
    if (available < 0)
    {
        working = isStacked() ? working.withHeight (working.getHeight() + available)
                              : working.withWidth (working.getWidth() + available);
        available = 0;
    }

    // Must come before the placing loop, which reads the lengths set here back through
    // placedLength.
    shareAmongProportionalItems (available, isStacked() ? bounds.getWidth() : 0);

    auto position = isStacked() ? working.getY() : working.getX();
    auto remaining = lengthOf (working);

    for (const auto& item : items)
    {
        auto* component = item.component.get();
        if (component == nullptr)
            continue;

        const auto length = placedLength (item);
        if (remaining < length + gap)
            remaining += length + gap; // an item is never cut

        if (isStacked())
            component->setBounds (working.getX(), position, working.getWidth(), length);
        else
            component->setBounds (position, working.getY(), length, working.getHeight());

        const auto followingGap = juce::jmin (gap, remaining - length);
        position += length + followingGap;
        remaining -= length + followingGap;
    }

    // Called once the components have their final bounds, so the callback can read them.
    if (onLayout)
        onLayout();
}

void PaneResizingGroup::shareAmongProportionalItems (int available, int breadth)
{
    std::vector<PaneItem*> sharing;
    auto total = 0.0f;

    for (auto& item : items)
    {
        if (item.preferred < 0)
        {
            sharing.push_back (&item);
            total += item.proportion;
        }
    }

    // Scales the proportions to a sum of 1 and stores them: 0.3 and 0.5 become 0.375 and 0.625.
    if (total > 0.0f)
        for (auto* item : sharing)
            item->proportion /= total;

    std::vector<int> shares;

    // Each pass either gives every sharing item an allowed length or removes one item and starts
    // over, so the loop ends after a limited number of passes.
    for (;;)
    {
        shares.assign (sharing.size(), 0);
        auto remaining = (int) sharing.size();
        auto space = available;
        auto dropped = false;

        for (size_t i = 0; i < sharing.size(); ++i)
        {
            const auto& item = *sharing[i];
            auto share = 0;

            if (remaining == 1)
            {
                // The last item takes what is left, which absorbs rounding: two halves of 101
                // pixels get 51 and 50.
                share = clampToItem (item, space);
            }
            else if (item.component != nullptr)
            {
                const auto wanted = lengthOf (*item.component) == 0 ? -item.preferred * 0.01 * available
                                                                    : available * (double) item.proportion;
                share = (int) std::floor (wanted + 0.5);
            }

            if (share < item.minimum || share > item.maximum)
            {
                // It keeps its current length; the others share again without it.
                sharing.erase (sharing.begin() + (std::ptrdiff_t) i);
                dropped = true;
                // The erase has shifted the indexes, so this pass cannot go on.
                break;
            }

            shares[i] = share;
            --remaining;
            space -= share;
        }

        if (!dropped)
            break;
    }

    for (size_t i = 0; i < sharing.size(); ++i)
    {
        if (auto* component = sharing[i]->component.get())
        {
            if (isStacked())
                component->setSize (breadth, shares[i]);
            else
                component->setSize (shares[i], component->getHeight());
        }
    }
}

void PaneResizingGroup::resizeBarMoved (PaneResizeBar& bar, int phase, const juce::MouseEvent&)
{
    const auto found =
        std::find_if (items.begin(), items.end(), [&] (const PaneItem& item) { return item.component.get() == &bar; });

    // A bar needs a neighbour on both sides; at either end of the list there is nothing to resize.
    if (found == items.end() || found == items.begin() || std::next (found) == items.end())
        return;

    auto& previous = *std::prev (found);
    auto& next = *std::next (found);
    auto* previousComponent = previous.component.get();
    auto* nextComponent = next.component.get();

    if (previousComponent == nullptr || nextComponent == nullptr)
        return;

    // The press changes no sizes; it records the lengths against which the release scales the
    // proportions.
    if (phase == PaneResizeBar::dragStart)
    {
        for (auto* item : { &previous, &next })
            if (item->preferred < 0)
                item->lengthAtDragStart = lengthOf (*item->component);
        return;
    }

    // Read before any resizing, as the two panes trade length within this sum. With panes of 300
    // and 500, a gap of 2 and the bar dragged to 402, the first pane wants 400; if the second
    // needs at least 450, they get 350 and 450.
    const auto total = lengthOf (*previousComponent) + lengthOf (*nextComponent);
    const auto wanted = positionOf (bar) - positionOf (*previousComponent) - gap;

    auto previousLength = clampToItem (previous, wanted);
    const auto nextLength = clampToItem (next, total - previousLength);
    previousLength = total - nextLength; // the range of the pane after the bar wins

    setLength (*previousComponent, previousLength);

    const auto barPosition = positionOf (*previousComponent) + previousLength + gap;
    // Puts the bar where the allowed lengths end, which may not be where the mouse took it.
    setSpan (bar, barPosition, lengthOf (bar));

    // The far edge of the second pane stays put, so the items behind it need not move.
    const auto farEdge = positionOf (*nextComponent) + lengthOf (*nextComponent);
    const auto nextStart = barPosition + lengthOf (bar) + gap;
    setSpan (*nextComponent, nextStart, juce::jmax (0, farEdge - nextStart));

    if (onLayout)
        onLayout();

    // Done at release alone, since the recorded length belongs to the whole drag and scaling at
    // each move would compound. A pane that went from 500 to 450 has its proportion multiplied by
    // 0.9.
    if (phase == PaneResizeBar::dragEnd)
    {
        for (auto* item : { &previous, &next })
        {
            // A pane that had no length when the drag began keeps its proportion.
            if (item->preferred < 0 && item->lengthAtDragStart > 0)
                item->proportion *= (float) lengthOf (*item->component) / (float) item->lengthAtDragStart;
        }
    }
}
} // namespace vrdn
