/*
 * Draws one list row in layers and turns mouse and drag events on it into list actions. Mouse
 * events are passed on to the parent component, through which the list box selects rows and starts
 * drags, since this component lies on top and receives them first. Hover, selection and drop flags
 * are set by the handlers and the content data, and paint reads them. A drop goes to the content
 * data's moveRows, after which the owner list's selection is set to the rows' new place.
 */
#include "ui/widgets/ExtListboxItem.h"

#include "ui/lookandfeel/ThemeColours.h"
#include "ui/widgets/ExtListbox.h"

#include <cmath>

ExtListboxItem::ExtListboxItem (ExtListbox& list, ExtListboxContentData& contentData, int rowNumber, int options)
    : owner (list)
    , data (contentData)
    , row (rowNumber)
    , optionFlags (options)
{
    if ((optionFlags & ExtListboxContentData::menuButton) != 0)
    {
        menuButton.setButtonText ("...");
        menuButton.onClick = [this]
        {
            // Leaves this row as the sole selection, so the menu acts on it and not on rows
            // selected earlier. The row number is read at the click, so a reused component uses
            // its current one.
            owner.selectRow (row, false, true);
            isMouseOver = false;
            owner.showPopupMenu();
        };
        addAndMakeVisible (menuButton);
    }
}

ExtListboxItem::~ExtListboxItem() = default;

void ExtListboxItem::showListPopupMenu()
{
    isMouseOver = false;
    owner.showPopupMenu();
}

void ExtListboxItem::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    // A zero ARGB value means the row has no colour of its own and takes the theme's surface
    // colour.
    const auto background = itemColour.getARGB() != 0 ? itemColour : ThemeColours::find (*this, ThemeColours::surface2);
    g.setColour (background);
    if ((optionFlags & ExtListboxContentData::colourStrip) != 0)
        g.fillRect (bounds.withWidth (4));
    else
        g.fillRect (bounds);

    auto textArea = bounds;
    // The button's width is taken off even while resized() keeps the button hidden in a narrow
    // row.
    if ((optionFlags & ExtListboxContentData::menuButton) != 0)
        textArea.removeFromRight (menuButton.getWidth());

    const auto highlight = findColour (juce::DirectoryContentsDisplayComponent::highlightColourId);
    if (isSelected)
    {
        if ((optionFlags & ExtListboxContentData::highlightSelected) != 0)
        {
            g.setColour (highlight.withAlpha (0.3f));
            g.fillRect (bounds);
        }
        g.setColour (highlight.withAlpha (0.7f));
        g.drawRect (bounds, 1);
    }
    else
    {
        // Rows with a colour of their own get no hover tint.
        if (isMouseOver && itemColour.getARGB() == 0)
        {
            g.setColour (highlight.withAlpha (0.2f));
            g.fillRect (bounds);
        }
        g.setColour (ThemeColours::find (*this, ThemeColours::surface1));
        g.fillRect (bounds.getX(), bounds.getBottom() - 1, bounds.getWidth(), 1);
    }

    if (dropBelow || dropAbove)
    {
        g.setColour (data.getDropIndicatorColour());
        g.fillRect (bounds.getX(), dropBelow ? bounds.getBottom() - 1 : bounds.getY(), bounds.getWidth(), 1);
    }

    // Comes last, so content that fills its area covers the background and tint there.
    data.paintRowContent (row, g, textArea, *this);
}

void ExtListboxItem::resized()
{
    auto area = getLocalBounds();
    const auto showButton = (optionFlags & ExtListboxContentData::menuButton) != 0 && getWidth() >= minWidthForButton;
    menuButton.setVisible (showButton);
    // The column is reserved with or without a button. A row 200 wide gets a content area 170 wide
    // and a button at x 171; a row narrower than 30 gets a content area of zero width.
    const auto column = area.removeFromRight (std::min (30, area.getWidth()));
    menuButton.setBounds (column.withSizeKeepingCentre (28, 24));
    contentArea = area;
}

// Converts the event to the parent's coordinates before calling the handler. The handlers are
// virtual, so the parent's own override runs through the member pointer.
void ExtListboxItem::passToParent (const juce::MouseEvent& e,
                                   void (juce::Component::*handler) (const juce::MouseEvent&))
{
    if (auto* parent = getParentComponent())
        (parent->*handler) (e.getEventRelativeTo (parent));
}

void ExtListboxItem::mouseEnter (const juce::MouseEvent& e)
{
    isMouseOver = true;
    repaint();
    passToParent (e, &juce::Component::mouseEnter);
}

void ExtListboxItem::mouseExit (const juce::MouseEvent& e)
{
    isMouseOver = false;
    repaint();
    passToParent (e, &juce::Component::mouseExit);
}

void ExtListboxItem::mouseDown (const juce::MouseEvent& e)
{
    isMouseOver = false;
    // The parent goes first so that the list can update its selection before the menu asks for the
    // selected rows.
    passToParent (e, &juce::Component::mouseDown);
    if (e.mods.isPopupMenu())
        owner.showPopupMenu();
}

void ExtListboxItem::mouseUp (const juce::MouseEvent& e)
{
    passToParent (e, &juce::Component::mouseUp);
}

void ExtListboxItem::mouseDoubleClick (const juce::MouseEvent& e)
{
    isMouseOver = false;
    passToParent (e, &juce::Component::mouseDoubleClick);
}

void ExtListboxItem::mouseDrag (const juce::MouseEvent& e)
{
    // Ten pixels per row beyond two, so long lists scroll faster.
    if (auto* viewport = owner.getViewport())
    {
        const auto rowHeight = std::max (1, owner.getRowHeight());
        const auto contentHeight =
            viewport->getViewedComponent() != nullptr ? viewport->getViewedComponent()->getHeight() : owner.getHeight();
        // Ten rows of 40 pixels give (400 / 40 - 2) * 10 = 80. The limits hold the speed at 5 for
        // two rows or fewer and at 100 from twelve rows on.
        const auto speed = juce::jlimit (5, 100, (int) std::lround ((contentHeight / (double) rowHeight - 2.0) * 10.0));
        const auto position = e.getEventRelativeTo (viewport).getPosition();
        viewport->autoScroll (position.x, position.y, 20, speed);
    }
    passToParent (e, &juce::Component::mouseDrag);

    // While rows are dragged the drags repeat, so that a pointer held still at an edge of the list
    // keeps it scrolling.
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
        container != nullptr && container->isDragAndDropActive())
        beginDragAutoRepeat (5);
}

// Accepts any drag, so the drop line shows for all of them; the source and its description are
// checked in itemDropped.
bool ExtListboxItem::isInterestedInDragSource (const SourceDetails&)
{
    return true;
}

void ExtListboxItem::setDropIndicator (const SourceDetails& details)
{
    // In a row 40 high, y = 19 means above and y = 20 means below. itemDropped uses the same
    // split, so the line shows where the rows will land.
    dropAbove = details.localPosition.y < getHeight() / 2;
    dropBelow = !dropAbove;
    repaint();
}

void ExtListboxItem::itemDragEnter (const SourceDetails& details)
{
    setDropIndicator (details);
}

void ExtListboxItem::itemDragMove (const SourceDetails& details)
{
    setDropIndicator (details);
}

void ExtListboxItem::itemDragExit (const SourceDetails&)
{
    dropAbove = dropBelow = false;
    repaint();
}

void ExtListboxItem::itemDropped (const SourceDetails& details)
{
    // The source component is held weakly and may be gone by now; the cast then gives null and
    // just the drop flags are cleared.
    auto* source = dynamic_cast<ExtListbox*> (details.sourceComponent.get());
    if (source != nullptr && source->getContentData() != nullptr &&
        details.description == source->getContentData()->getDragSourceDescription())
    {
        const auto above = details.localPosition.y < getHeight() / 2;
        const auto range = data.moveRows (source->getSelectedRows(), row, above);
        // selectRangeOfRows adds to the selection, so the old row numbers, which may now stand for
        // other rows, must be cleared first.
        owner.deselectAllRows();
        owner.selectRangeOfRows (range.first, range.second);
        owner.updateContent();
        owner.repaint();
    }

    dropAbove = dropBelow = false;
    repaint();
}
