/*
 * Draws a button from SVG text, held as two pictures: one tinted with the theme colour and one in
 * green for the toggled state. The constructor parses the text once; later theme changes recolour
 * the existing picture through applyTint. Text that fails to parse leaves both pictures null, and
 * the button paints nothing.
 */
#include "ui/workspace/NoteToolbarIconButton.h"

#include "ui/lookandfeel/ThemeColours.h"

NoteToolbarIconButton::NoteToolbarIconButton (const juce::String& name, const juce::String& svgText,
                                              const juce::String& tooltip)
    : juce::Button (name)
{
    if (auto xml = juce::parseXML (svgText))
        normalImage = juce::Drawable::createFromSVG (*xml);

    if (normalImage != nullptr)
    {
        // The copy has to be made before applyTint runs, while the picture still has the white
        // that replaceColour looks for.
        onImage = normalImage->createCopy();
        onImage->replaceColour (juce::Colours::white, juce::Colour (20, 176, 49));
    }

    applyTint();
    setTooltip (tooltip);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

NoteToolbarIconButton::~NoteToolbarIconButton() = default;

void NoteToolbarIconButton::applyTint()
{
    // Dividing each channel by 1.18 is the framework's darker (0.18).
    const auto newTint = ThemeColours::find (*this, ThemeColours::onControlBar).darker (tintDarkening);

    // Only parts that exactly match the old tint change, so tint must always hold the colour the
    // picture has now.
    if (normalImage != nullptr && newTint != tint)
        normalImage->replaceColour (tint, newTint);

    tint = newTint;
    repaint();
}

void NoteToolbarIconButton::lookAndFeelChanged()
{
    applyTint();
}

float NoteToolbarIconButton::getOpacity (bool enabled, bool down, bool over) noexcept
{
    if (!enabled)
        return 0.28f;
    if (down)
        return 0.72f;
    return over ? 0.9f : 1.0f;
}

juce::Rectangle<float> NoteToolbarIconButton::getImageArea (juce::Rectangle<int> bounds) noexcept
{
    const auto inset = bounds.getWidth() > 24 && bounds.getHeight() > 24 ? 4.5f : 3.5f;
    auto area = bounds.toFloat().reduced (inset);
    return { area.getX(), area.getY(), juce::jmax (0.0f, area.getWidth()), juce::jmax (0.0f, area.getHeight()) };
}

void NoteToolbarIconButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    const auto enabled = isEnabled();
    // A disabled button uses the normal picture even when toggled on.
    auto* image = enabled && getToggleState() && onImage != nullptr ? onImage.get() : normalImage.get();

    if (image == nullptr)
        return;

    image->drawWithin (g, getImageArea (getLocalBounds()),
                       juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                       getOpacity (enabled, down, over));
}
