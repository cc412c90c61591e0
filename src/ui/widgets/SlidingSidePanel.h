#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** A panel that slides in over one side of its parent and out again, with a drop shadow on its inner
    edge, a header strip (SidePanelHeader: the title with "Pin" and "Dismiss" buttons) and a content
    component below the header. While shown, dragging its inner edge makes it wider or narrower
    (100 to 550 pixels), and a press in the parent beside it slides it out.

    The content and the title-bar component are each held with an ownership flag: deleted with the
    panel, or when replaced, only when owned. Message thread only.
*/
class SlidingSidePanel : public juce::Component,
                         private juce::ComponentListener
{
public:
    static constexpr int shadowWidth = 15;
    static constexpr int titleBarHeight = 30;
    static constexpr int resizeGripExtraWidth = 5;
    static constexpr int minimumDragWidth = 100;
    static constexpr int maximumDragWidth = 550;
    static constexpr int slideMilliseconds = 250;

    /** A panel of `width` pixels on the left (`onLeft`) or right of its parent; `content` may be null. */
    SlidingSidePanel (const juce::String& title, int width, bool onLeft, juce::Component* content = nullptr,
                      bool deleteContentWhenNotNeeded = true);
    ~SlidingSidePanel() override;

    /** Replaces the content (deleting the old one only when it was owned); null removes it. */
    void setContentComponent (juce::Component* content, bool deleteWhenNotNeeded = true);
    juce::Component* getContentComponent() const noexcept { return content.get(); }

    /** Replaces the header strip; `keepDismissButton` keeps the panel's own dismiss button beside it. */
    void setTitleBarComponent (juce::Component* titleBar, bool keepDismissButton, bool deleteWhenNotNeeded = true);
    juce::Component* getTitleBarComponent() const noexcept { return titleBarComponent.get(); }

    /** Slides the panel in (true) or out (false) over its parent; nothing without a parent. */
    void setPanelShowing (bool show);
    bool isPanelShowing() const noexcept { return showing; }

    /** The bounds the panel takes in a parent of local bounds `parentBounds` in its current state. */
    juce::Rectangle<int> calculateBoundsInParent (juce::Rectangle<int> parentBounds) const;

    void setPanelWidth (int width);
    int getPanelWidth() const noexcept { return panelWidth; }
    bool isPanelOnLeft() const noexcept { return onLeft; }
    juce::String getTitleText() const { return titleLabel.getText(); }

    /** The area the shadow takes, on the edge facing the parent's inside. */
    juce::Rectangle<int> getShadowArea() const noexcept { return shadowArea; }

    std::function<void()> onPanelMove;
    std::function<void (bool showing)> onPanelShowHide;
    std::function<void()> onDismissClicked;
    std::function<void()> onPinClicked;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void moved() override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;

    /** Pointer handling, for the events of the panel and of every component inside its parent
        (the panel listens to the whole desktop): positions are taken in the panel's coordinates.
    */
    void handleMouseMove (const juce::MouseEvent& event);
    void handleMouseDown (const juce::MouseEvent& event);
    void handleMouseDrag (const juce::MouseEvent& event);
    void handleMouseUp (const juce::MouseEvent& event);

private:
    /** A component held with an ownership flag. */
    struct Held
    {
        juce::Component* get() const noexcept { return component.getComponent(); }
        void reset (juce::Component* newComponent, bool owned);
        void release();

        juce::Component::SafePointer<juce::Component> component;
        bool isOwned = false;
    };

    struct GlobalMouseListener : public juce::MouseListener
    {
        explicit GlobalMouseListener (SlidingSidePanel& p) : panel (p) {}
        void mouseMove (const juce::MouseEvent& e) override { panel.handleMouseMove (e); }
        void mouseDown (const juce::MouseEvent& e) override { panel.handleMouseDown (e); }
        void mouseDrag (const juce::MouseEvent& e) override { panel.handleMouseDrag (e); }
        void mouseUp (const juce::MouseEvent& e) override { panel.handleMouseUp (e); }
        SlidingSidePanel& panel;
    };

    void componentParentHierarchyChanged (juce::Component&) override {}
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void listenToParent();
    int toLocalX (const juce::MouseEvent& event) const;
    bool isInResizeGrip (int x) const noexcept;
    bool isFromInsideParent (const juce::MouseEvent& event) const;

    GlobalMouseListener globalMouseListener { *this };
    juce::Component::SafePointer<juce::Component> listenedParent;
    Held content;
    Held titleBarComponent;
    juce::Label titleLabel;
    juce::ShapeButton dismissButton;
    juce::Rectangle<int> shadowArea;
    const bool onLeft;
    bool showing = false;
    int panelWidth;
    bool keepDismissButton = false;
    bool draggingResize = false;
    juce::Rectangle<int> boundsAtDragStart;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlidingSidePanel)
};
