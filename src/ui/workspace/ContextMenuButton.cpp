/*
 * Draws a button's three-bar icon as vector paths and keeps its colours in step with the theme.
 * The constructor and each look-and-feel change both run the same image update, which looks up the
 * colour and derives the three button states from it.
 */
#include "ui/workspace/ContextMenuButton.h"

#include "ui/lookandfeel/ThemeColours.h"

namespace detail::contextmenubutton
{
std::unique_ptr<juce::Drawable> makeBars (juce::Colour colour)
{
    auto drawable = std::make_unique<juce::DrawablePath>();
    juce::Path path;

    // The bars start at y 2, 5.5 and 9 and are 1.5 high, so the last ends at 10.5, inside the
    // button's height of 12.
    for (auto row = 0; row < 3; ++row)
        path.addRectangle (3.0f, 2.0f + (float) row * 3.5f, 10.0f, 1.5f);

    drawable->setPath (path);
    drawable->setFill (colour);
    return drawable;
}
} // namespace detail::contextmenubutton

ContextMenuButton::ContextMenuButton() : juce::DrawableButton ("ContextMenuButton", juce::DrawableButton::ImageFitted)
{
    setTooltip (TRANS ("Display the context menu"));
    setSize (buttonWidth, buttonHeight);
    setWantsKeyboardFocus (false);
    updateImages();
}

ContextMenuButton::~ContextMenuButton() = default;

void ContextMenuButton::lookAndFeelChanged()
{
    // The images hold fixed colours, so a new theme shows up only once they are built again.
    updateImages();
    juce::DrawableButton::lookAndFeelChanged();
}

void ContextMenuButton::updateImages()
{
    using namespace detail::contextmenubutton;
    const auto colour = ThemeColours::find (*this, ThemeColours::onSurface);
    const auto normal = makeBars (colour.withAlpha (0.8f));
    const auto over = makeBars (colour);
    const auto down = makeBars (colour.darker (0.3f));
    // The button keeps its own copies of the drawables, so the local ones may go at the end of
    // this method.
    setImages (normal.get(), over.get(), down.get());
}
