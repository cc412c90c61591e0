/*
 * Builds the vector icons of title bar buttons and paints them in the theme's colours. The factory
 * gives a button two outlines, one per toggle state, in arbitrary units; painting picks one and
 * scales it to a square that follows the button's height. The window around the button is looked
 * up on each paint and decides whether face and icon colours change places.
 */
#include "ui/lookandfeel/AppLnF_DocWindowButton.h"

#include "ui/lookandfeel/AppLookAndFeel.h"

// The button comes from plain new, so the caller takes ownership.
AppLnF_DocWindowButton* AppLnF_DocWindowButton::create (int buttonType)
{
    juce::Path shape;
    constexpr float thickness = 0.15f;

    if (buttonType == juce::DocumentWindow::closeButton)
    {
        shape.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, thickness);
        shape.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, thickness);
        return new AppLnF_DocWindowButton ("close", juce::Colour (0xff9a131d), shape, shape);
    }

    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, thickness);
        return new AppLnF_DocWindowButton ("minimise", juce::Colour (0xffaa8811), shape, shape);
    }

    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        shape.addLineSegment ({ 0.5f, 0.0f, 0.5f, 1.0f }, thickness);
        shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, thickness);

        // Two overlapping squares while the window is maximised
        juce::Path squares;
        squares.startNewSubPath (45.0f, 100.0f);
        squares.lineTo (0.0f, 100.0f);
        squares.lineTo (0.0f, 0.0f);
        squares.lineTo (100.0f, 0.0f);
        squares.lineTo (100.0f, 45.0f);
        squares.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
        juce::Path toggled;
        // The stroke adds 15 on either side of outlines that span 145, so the line takes 30 / 175,
        // about 0.17 of the icon, close to the weight of the other shapes.
        juce::PathStrokeType (30.0f).createStrokedPath (toggled, squares);
        return new AppLnF_DocWindowButton ("maximise", juce::Colour (0xff0a830a), shape, toggled);
    }

    return nullptr;
}

AppLnF_DocWindowButton::AppLnF_DocWindowButton (const juce::String& name, juce::Colour colourToUse,
                                                juce::Path normal, juce::Path toggled)
    : juce::Button (name), colour (colourToUse), normalShape (std::move (normal)), toggledShape (std::move (toggled))
{
}

void AppLnF_DocWindowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto background = findColour (ThemeColours::surface1);
    auto icon = findColour (ThemeColours::controlPrimary);
    // Looked up here because the parent is not known at construction; isInMainWindow() therefore
    // reports the state of the last paint, and false before the first.
    inMainWindow = AppLookAndFeel::isMainWindow (getParentComponent());
    if (! inMainWindow)
        std::swap (background, icon);

    auto face = background;
    if (isEnabled())
        face = background.overlaidWith (icon.withAlpha (down ? 0.14f : highlighted ? 0.08f : 0.0f));
    else
        icon = icon.overlaidWith (juce::Colours::grey.withAlpha (0.6f));

    if (highlighted || down)
    {
        g.setColour (face);
        g.fillRect (getLocalBounds());
    }

    const auto h = (float) getHeight();
    // A 40 by 30 button gives a side of 12 at x = 5 + 9 = 14 and y = 9, centred both ways.
    const juce::Rectangle<float> square (((float) getWidth() - h) / 2.0f + 0.3f * h, 0.3f * h, 0.4f * h, 0.4f * h);
    const auto& shape = getToggleState() ? toggledShape : normalShape;
    g.setColour (icon);
    // Keeping the proportions leaves the minimise bar a thin line instead of stretching it to fill
    // the square.
    g.fillPath (shape, shape.getTransformToScaleToFit (square, true));
}
