/*
 * Implements two kinds of tool-bar item: an icon button that can be recoloured and a holder for an
 * arbitrary control. The button recolours its drawables in place by searching for the colour it
 * painted last, so imageColour and offDarkening must keep describing what the icons contain. A
 * look-and-feel change runs through the same recolouring with the theme's colour. The holder
 * reports its widths to the tool bar and then places its control in the area it is given.
 */
#include "ui/controls/ButtonToolbarItemComponent.h"

#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/ThemeColours.h"

ButtonToolbarItemComponent::ButtonToolbarItemComponent (int itemId, const juce::String& name,
                                                        std::unique_ptr<juce::Drawable> normalImage,
                                                        std::unique_ptr<juce::Drawable> toggledOnImage, int size)
    : ButtonToolbarItemComponent (itemId, name, normalImage.get(), toggledOnImage.get(), std::move (normalImage),
                                  std::move (toggledOnImage), size)
{
}

// Takes the images by rvalue reference, so nothing is moved while the public constructor's
// arguments are evaluated and its get() calls still see the drawables. The base class then takes
// ownership; the two raw pointers only observe.
ButtonToolbarItemComponent::ButtonToolbarItemComponent (int itemId, const juce::String& name, juce::Drawable* normal,
                                                        juce::Drawable* toggled,
                                                        std::unique_ptr<juce::Drawable>&& normalImage,
                                                        std::unique_ptr<juce::Drawable>&& toggledOnImage, int size)
    : juce::ToolbarButton (itemId, name, std::move (normalImage), std::move (toggledOnImage)),
      itemSize (size),
      normalDrawable (normal),
      toggledDrawable (toggled)
{
    // JUCE buttons accept keyboard focus by default; this one must not become the focused
    // component when clicked.
    setWantsKeyboardFocus (false);
}

ButtonToolbarItemComponent::~ButtonToolbarItemComponent() = default;

juce::Colour ButtonToolbarItemComponent::darker (juce::Colour colour, float amount)
{
    // An amount of 0.25 gives a factor of 0.8, so 255 becomes 204; 0 returns the colour unchanged.
    // A negative amount could push a channel past what a uint8 holds.
    const float factor = 1.0f / (1.0f + amount);
    return juce::Colour ((juce::uint8) juce::roundToInt (colour.getRed() * factor),
                         (juce::uint8) juce::roundToInt (colour.getGreen() * factor),
                         (juce::uint8) juce::roundToInt (colour.getBlue() * factor), colour.getAlpha());
}

void ButtonToolbarItemComponent::setImageColour (juce::Colour colour, float darkening)
{
    if (darkening == 0.0f)
    {
        if (normalDrawable != nullptr)
            normalDrawable->replaceColour (imageColour, colour);
        if (toggledDrawable != nullptr)
            toggledDrawable->replaceColour (darker (imageColour, offDarkening), darker (colour, 0.0f));
    }
    else
    {
        // replaceColour needs an exact match, so the old shade is computed again from the stored
        // colour and amount. On the first call the stored amount is 0 and the search is for plain
        // white.
        if (normalDrawable != nullptr)
            normalDrawable->replaceColour (darker (imageColour, offDarkening), darker (colour, darkening));
        if (toggledDrawable != nullptr)
            toggledDrawable->replaceColour (imageColour, colour);
    }

    // Stored after the replacements, which still need the previous values to find the old colours.
    imageColour = colour;
    offDarkening = darkening;
    getProperties().set (AppLookAndFeel::iconDarkeningProperty, darkening);
    repaint();
}

void ButtonToolbarItemComponent::lookAndFeelChanged()
{
    juce::ToolbarButton::lookAndFeelChanged();
    // Passing the stored amount keeps the darkening across theme changes, while a colour set
    // earlier by a caller gives way to the theme's.
    setImageColour (ThemeColours::find (*this, ThemeColours::onControlBar), offDarkening);
}

bool ButtonToolbarItemComponent::getToolbarItemSizes (int, bool, int& preferredSize, int& minSize, int& maxSize)
{
    // Three equal sizes leave the tool bar no room to stretch or squeeze the button.
    preferredSize = minSize = maxSize = itemSize;
    return true;
}

//==============================================================================
ControlToolbarItem::ControlToolbarItem (int itemId, const juce::String& name, std::unique_ptr<juce::Component> c,
                                        int preferredWidth, int minimumWidth, int maximumWidth, int maxControlHeight)
    : juce::ToolbarItemComponent (itemId, name, false),
      control (std::move (c)),
      preferred (preferredWidth),
      minimum (minimumWidth),
      maximum (maximumWidth),
      maxHeight (maxControlHeight)
{
    // The control must not be null. Adding it as a child does not transfer ownership, which stays
    // with the unique_ptr.
    addAndMakeVisible (*control);
}

bool ControlToolbarItem::getToolbarItemSizes (int, bool isToolbarVertical, int& preferredSize, int& minSize,
                                              int& maxSize)
{
    // Returning false makes the tool bar leave the item out, and the size references stay
    // untouched.
    if (isToolbarVertical)
        return false;

    preferredSize = preferred;
    minSize = minimum;
    maxSize = maximum;
    return true;
}

void ControlToolbarItem::contentAreaChanged (const juce::Rectangle<int>& newArea)
{
    if (maxHeight <= 0)
    {
        control->setBounds (newArea);
        return;
    }

    // The size has to be set first, as centring uses the current size. With a limit of 22, an area
    // of 100 by 36 gives a control of 98 by 22.
    control->setSize (newArea.getWidth() - 2, juce::jmin (newArea.getHeight() - 2, maxHeight));
    control->setCentrePosition (newArea.getCentreX(), newArea.getCentreY());
}
