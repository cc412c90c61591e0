/*
 * Slides a panel in and out over one side of its parent, with a title bar, a content component and
 * a shadow strip that also serves for resizing. The showing flag and panelWidth together decide
 * the bounds: calculateBoundsInParent() turns them into a rectangle, used both for the slide and
 * when the parent changes size. Dragging the grip writes panelWidth, so a dragged width survives
 * hiding and showing. The mouse handlers also receive events of other components, so they check
 * where each came from before acting.
 */
#include "ui/widgets/SlidingSidePanel.h"

#include "ui/widgets/SidePanelHeader.h"

// The old component is released first, deleted if owned. Passing the component already held would
// therefore store a dead pointer, which is why both setters compare before calling this.
void SlidingSidePanel::Held::reset (juce::Component* newComponent, bool owned)
{
    release();
    component = newComponent;
    isOwned = owned;
}

void SlidingSidePanel::Held::release()
{
    auto* old = component.getComponent();
    // The pointer is cleared before the delete, so code that runs during the deletion finds
    // nothing held here.
    component = nullptr;
    if (old != nullptr && isOwned)
        delete old;
    isOwned = false;
}

SlidingSidePanel::SlidingSidePanel (const juce::String& title, int width, bool isOnLeft, juce::Component* contentToUse,
                                    bool deleteContentWhenNotNeeded)
    : dismissButton ("dismissButton", juce::Colours::lightgrey, juce::Colours::lightgrey, juce::Colours::white)
    , onLeft (isOnLeft)
    , panelWidth (juce::jmax (0, width))
{
    setName ("SidePanel");

    titleLabel.setName ("titleLabel");
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (titleLabel);

    juce::Path cross;
    cross.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.15f);
    cross.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, 0.15f);
    dismissButton.setShape (cross, false, true, false);
    dismissButton.onClick = [this] { setPanelShowing (false); };
    addAndMakeVisible (dismissButton);

    juce::Desktop::getInstance().addGlobalMouseListener (&globalMouseListener);

    if (contentToUse != nullptr)
        setContentComponent (contentToUse, deleteContentWhenNotNeeded);

    // The shadow strip is partly transparent, so whatever lies beneath must still be painted.
    setOpaque (false);

    // The panel owns the header through the title bar holder. The header reads the panel's title
    // in its constructor, so the title label has to be filled in before this point.
    auto* header = new SidePanelHeader (*this);
    setTitleBarComponent (header, false, true);
    keepDismissButton = false;
    header->getPinButton().onClick = [this]
    {
        if (onPinClicked)
            onPinClicked();
    };
    header->getDismissButton().onClick = [this]
    {
        // A handler replaces the default entirely: the panel then stays open unless the handler
        // closes it.
        if (onDismissClicked)
            onDismissClicked();
        else
            setPanelShowing (false);
    };
    resized();
}

SlidingSidePanel::~SlidingSidePanel()
{
    // Listeners and the running slide go first, so neither can call into a panel being taken
    // apart; the false leaves the panel where it is instead of moving it to the slide's end.
    juce::Desktop::getInstance().removeGlobalMouseListener (&globalMouseListener);
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);

    if (auto* parent = listenedParent.getComponent())
        parent->removeComponentListener (this);

    // Owned components are deleted while the panel is still whole, since a deleted child takes
    // itself off its parent.
    content.release();
    titleBarComponent.release();
}

void SlidingSidePanel::setContentComponent (juce::Component* newContent, bool deleteWhenNotNeeded)
{
    // Giving the same component again changes nothing, not even who deletes it.
    if (newContent == content.get())
        return;

    // An owned component needs no removal here, as its deletion detaches it.
    if (auto* old = content.get(); old != nullptr && !content.isOwned)
        removeChildComponent (old);

    content.reset (newContent, deleteWhenNotNeeded);

    if (newContent != nullptr)
        addAndMakeVisible (newContent);

    resized();
}

void SlidingSidePanel::setTitleBarComponent (juce::Component* titleBar, bool keepDismiss, bool deleteWhenNotNeeded)
{
    if (titleBar != titleBarComponent.get())
    {
        if (auto* old = titleBarComponent.get(); old != nullptr && !titleBarComponent.isOwned)
            removeChildComponent (old);

        titleBarComponent.reset (titleBar, deleteWhenNotNeeded);

        if (titleBar != nullptr)
            addAndMakeVisible (titleBar);
    }

    // Stored even when the title bar is unchanged, so a call can switch the dismiss button alone;
    // the layout then has to run again.
    keepDismissButton = keepDismiss;
    resized();
}

void SlidingSidePanel::setPanelWidth (int width)
{
    // Only the number changes here; the panel takes the new width at the next show, hide or parent
    // resize.
    panelWidth = juce::jmax (0, width);
}

juce::Rectangle<int> SlidingSidePanel::calculateBoundsInParent (juce::Rectangle<int> parent) const
{
    // In a 1000-pixel-wide parent at x = 0, a right panel of 300 shows from 700 to 1000 and hides
    // from 1000 to 1300, just past the edge; a left one hides from -300 to 0. A shown panel is cut
    // to the parent's width, a hidden one keeps its own.
    const auto width = juce::jmax (0, panelWidth);

    if (onLeft)
        return showing ? parent.withWidth (juce::jmin (width, parent.getWidth()))
                       : juce::Rectangle<int> (parent.getX() - width, parent.getY(), width, parent.getHeight());

    return showing ? parent.withLeft (juce::jmax (parent.getX(), parent.getRight() - width))
                   : juce::Rectangle<int> (parent.getRight(), parent.getY(), width, parent.getHeight());
}

void SlidingSidePanel::setPanelShowing (bool show)
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    // The flag is set first because calculateBoundsInParent() reads it. The animator slides a
    // snapshot, starting fast and slowing to a stop, and the panel itself takes the final bounds
    // at the end. The callback below runs as the slide starts, not when it is over.
    showing = show;
    juce::Desktop::getInstance().getAnimator().animateComponent (
        this, calculateBoundsInParent (parent->getLocalBounds()), 1.0f, slideMilliseconds, true, 1.0, 0.0);

    if (onPanelShowHide)
        onPanelShowHide (showing);
}

void SlidingSidePanel::resized()
{
    auto bounds = getLocalBounds();
    const auto shadow = juce::jmin (shadowWidth, bounds.getWidth());
    // The shadow lies on the edge facing the rest of the parent: the right edge of a left panel,
    // the left edge of a right one.
    shadowArea = onLeft ? bounds.removeFromRight (shadow) : bounds.removeFromLeft (shadow);

    auto titleBar = bounds.removeFromTop (juce::jmin (titleBarHeight, bounds.getHeight()));
    const auto cellWidth = juce::jmin (titleBarHeight, titleBar.getWidth());

    // Cuts the cell out of titleBar itself, so it must run before the remainder is given to the
    // title bar component or the label.
    auto takeDismissCell = [&]
    {
        auto cell = onLeft ? titleBar.removeFromRight (cellWidth) : titleBar.removeFromLeft (cellWidth);
        return onLeft ? cell.withTrimmedRight (juce::jmin (10, cell.getWidth()))
                      : cell.withTrimmedLeft (juce::jmin (10, cell.getWidth()));
    };

    if (auto* titleBarComp = titleBarComponent.get())
    {
        dismissButton.setVisible (keepDismissButton);
        if (keepDismissButton)
            dismissButton.setBounds (takeDismissCell());
        titleBarComp->setBounds (titleBar);
        titleLabel.setVisible (false);
    }
    else
    {
        dismissButton.setVisible (true);
        dismissButton.setBounds (takeDismissCell());
        const auto spare = juce::jmin (40, titleBar.getWidth());
        titleLabel.setVisible (true);
        titleLabel.setBounds (onLeft ? titleBar.withTrimmedRight (spare) : titleBar.withTrimmedLeft (spare));
    }

    if (auto* contentComp = content.get())
        contentComp->setBounds (bounds);
}

void SlidingSidePanel::paint (juce::Graphics& g)
{
    auto& lookAndFeel = getLookAndFeel();
    const auto shadowColour = lookAndFeel.findColour (juce::SidePanel::shadowBaseColour);

    if (!shadowArea.isEmpty())
    {
        const auto area = shadowArea.toFloat();
        // The gradient is strongest where the shadow meets the body and fades to nothing at the
        // panel's outer edge, so its direction flips with the side.
        const auto innerX = onLeft ? area.getX() : area.getRight();
        const auto outerX = onLeft ? area.getRight() : area.getX();
        g.setGradientFill (juce::ColourGradient (shadowColour.withAlpha (0.7f), innerX, area.getY(),
                                                 shadowColour.withAlpha (0.0f), outerX, area.getY(), false));
        g.fillRect (shadowArea);
    }

    g.setColour (lookAndFeel.findColour (juce::SidePanel::backgroundColour));
    juce::RectangleList<int> body (getLocalBounds());
    body.subtract (shadowArea);
    g.fillRectList (body);
}

void SlidingSidePanel::moved()
{
    if (onPanelMove)
        onPanelMove();
}

void SlidingSidePanel::parentHierarchyChanged()
{
    listenToParent();
}

void SlidingSidePanel::lookAndFeelChanged()
{
    repaint();
}

void SlidingSidePanel::listenToParent()
{
    auto* parent = getParentComponent();

    // This is also reached when a component further up is reparented; the direct parent is then
    // the same and the listener stays.
    if (parent == listenedParent.getComponent())
        return;

    if (auto* old = listenedParent.getComponent())
        old->removeComponentListener (this);

    listenedParent = parent;

    if (parent != nullptr)
        parent->addComponentListener (this);
}

void SlidingSidePanel::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (!wasResized || &component != getParentComponent())
        return;

    // A slide under way would end where the parent's old size put the panel: it ends now instead.
    auto& animator = juce::Desktop::getInstance().getAnimator();
    if (animator.isAnimating (this))
        animator.cancelAnimation (this, true);

    setBounds (calculateBoundsInParent (component.getLocalBounds()));
}

int SlidingSidePanel::toLocalX (const juce::MouseEvent& event) const
{
    // The event's own position is relative to the component it belongs to, so the way goes through
    // screen coordinates.
    return getLocalPoint (nullptr, event.getScreenPosition()).x;
}

bool SlidingSidePanel::isInResizeGrip (int x) const noexcept
{
    // With a grip of 20, say, a right panel accepts x from 0 to 19, and a left panel 300 wide
    // accepts 281 to 300.
    const auto grip = shadowWidth + resizeGripExtraWidth;
    return onLeft ? (x <= getWidth() && x > getWidth() - grip) : (x >= 0 && x < grip);
}

bool SlidingSidePanel::isFromInsideParent (const juce::MouseEvent& event) const
{
    // Only presses in the window area the panel slides over count: a click in a menu or dialog of
    // the application that happens to lie beside the panel on screen leaves it alone.
    auto* parent = getParentComponent();
    return parent != nullptr && event.eventComponent != nullptr &&
           (event.eventComponent == parent || parent->isParentOf (event.eventComponent));
}

void SlidingSidePanel::handleMouseMove (const juce::MouseEvent& event)
{
    if (!showing || event.eventComponent != this)
        return;

    setMouseCursor (isInResizeGrip (toLocalX (event)) ? juce::MouseCursor::LeftRightResizeCursor
                                                       : juce::MouseCursor::NormalCursor);
}

void SlidingSidePanel::handleMouseDown (const juce::MouseEvent& event)
{
    if (!showing || !isFromInsideParent (event))
        return;

    const auto x = toLocalX (event);
    // Only the edge facing the rest of the parent is tested. This comes before the grip check, so
    // on a left panel x equal to the width closes it although the grip would include that pixel.
    const auto outside = onLeft ? x >= getWidth() : x < 0;

    if (outside)
    {
        setPanelShowing (false);
        return;
    }

    if (event.eventComponent == this && isInResizeGrip (x))
    {
        draggingResize = true;
        boundsAtDragStart = getBounds();
    }
}

void SlidingSidePanel::handleMouseDrag (const juce::MouseEvent& event)
{
    if (!showing || !draggingResize || event.eventComponent != this)
        return;

    // The panel sits on the right in this application; a left panel mirrors the same rule.
    const auto distance = event.getScreenPosition().x - event.getMouseDownScreenX();

    if (onLeft)
    {
        const auto width = juce::jlimit (minimumDragWidth, maximumDragWidth, boundsAtDragStart.getWidth() + distance);
        setBounds (boundsAtDragStart.withWidth (width));
        // Keeping the width here lets the next slide or parent resize use it.
        panelWidth = width;
        return;
    }

    const auto right = getRight();
    // The right edge stays put while the left one follows the mouse. A panel from 700 to 1000
    // dragged 50 pixels left gets 1000 - (700 - 50) = 350, if the limits allow it. Measuring from
    // the bounds at the press keeps clamped steps from adding up.
    const auto width = juce::jlimit (minimumDragWidth, maximumDragWidth, right - (boundsAtDragStart.getX() + distance));
    setBounds (right - width, getY(), width, getHeight());
    panelWidth = width;
}

void SlidingSidePanel::handleMouseUp (const juce::MouseEvent&)
{
    // Any release ends the drag, whichever component it belongs to and even if the panel was
    // hidden meanwhile, so the flag cannot stay set.
    if (!draggingResize)
        return;

    draggingResize = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
}
