#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** An icon button of the control bar's tool bars. Its white icons are recoloured to the theme's
    "On ControlBar" colour; with a darkening amount the untoggled icon is drawn a little darker than
    the toggled one (the look-and-feel gives such a button a face while it is on).
*/
class ButtonToolbarItemComponent : public juce::ToolbarButton
{
public:
    ButtonToolbarItemComponent (int itemId, const juce::String& name, std::unique_ptr<juce::Drawable> normalImage,
                                std::unique_ptr<juce::Drawable> toggledOnImage, int size = 36);
    ~ButtonToolbarItemComponent() override;

    /** Paints the icons in `colour`; a non-zero `darkening` darkens the untoggled icon by it. */
    void setImageColour (juce::Colour colour, float darkening);

    juce::Colour getImageColour() const noexcept { return imageColour; }
    float getOffDarkening() const noexcept { return offDarkening; }
    void setItemSize (int newSize) noexcept { itemSize = newSize; }

    /** Each of red, green and blue multiplied by 1 / (1 + amount), alpha kept. */
    static juce::Colour darker (juce::Colour colour, float amount);

    void lookAndFeelChanged() override;
    bool getToolbarItemSizes (int toolbarDepth, bool isToolbarVertical, int& preferredSize, int& minSize,
                              int& maxSize) override;

private:
    ButtonToolbarItemComponent (int itemId, const juce::String& name, juce::Drawable* normal, juce::Drawable* toggled,
                                std::unique_ptr<juce::Drawable>&& normalImage,
                                std::unique_ptr<juce::Drawable>&& toggledOnImage, int size);

    juce::Colour imageColour { 0xffffffff };
    float offDarkening = 0.0f;
    int itemSize = 36;
    juce::Drawable* normalDrawable = nullptr;
    juce::Drawable* toggledDrawable = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonToolbarItemComponent)
};

/** A tool-bar item that holds one control filling its content area, with fixed widths in a
    horizontal tool bar and no size in a vertical one. The combo box variant keeps its box at most
    22 pixels high, centred.
*/
class ControlToolbarItem : public juce::ToolbarItemComponent
{
public:
    ControlToolbarItem (int itemId, const juce::String& name, std::unique_ptr<juce::Component> control,
                        int preferredWidth, int minimumWidth, int maximumWidth, int maxControlHeight = 0);

    juce::Component& getControl() noexcept { return *control; }

    bool getToolbarItemSizes (int toolbarDepth, bool isToolbarVertical, int& preferredSize, int& minSize,
                              int& maxSize) override;
    void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
    void contentAreaChanged (const juce::Rectangle<int>& newArea) override;

private:
    std::unique_ptr<juce::Component> control;
    int preferred, minimum, maximum, maxHeight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlToolbarItem)
};
