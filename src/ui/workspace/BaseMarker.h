#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A draggable handle of the timeline (the loop handles and the overview strip's region handles):
    a shape that takes the mouse only inside itself and hands presses, drags and releases to its
    owner's callbacks while it is enabled.
*/
class BaseMarker : public juce::Component
{
public:
    using MouseCallback = std::function<void (BaseMarker&, const juce::MouseEvent&)>;

    BaseMarker();
    ~BaseMarker() override;

    /** Builds the handle's outline for its local bounds. */
    virtual void createShape (juce::Rectangle<float> bounds, juce::Path& shape) = 0;

    const juce::Path& getShape() const noexcept { return shape; }

    bool hitTest (int x, int y) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    MouseCallback onMouseDown, onDrag, onMouseUp;

protected:
    /** Rebuilds the shape for the current bounds. */
    void rebuildShape();

    juce::Path shape;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseMarker)
};
