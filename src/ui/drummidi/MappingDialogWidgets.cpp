/*
 * Draws the labels and buttons of the mapping dialogs in colours looked up from the component
 * being painted. The colours are fetched again at each paint, so a theme change shows at the next
 * repaint without anything being stored in the widgets.
 */
#include "ui/drummidi/MappingDialogWidgets.h"

#include "ui/lookandfeel/ThemeColours.h"

namespace DrumMidi
{
MappingDialogColours MappingDialogColours::of (const juce::Component& component)
{
    MappingDialogColours c;
    c.background = component.findColour (juce::ResizableWindow::backgroundColourId);
    c.text = component.findColour (juce::Label::textColourId);
    c.accent = component.findColour (juce::TextButton::buttonOnColourId);
    c.outline = component.findColour (juce::ComboBox::outlineColourId);
    // Some themes give combo boxes no visible outline; a faint version of the text colour then
    // keeps frames and table lines visible.
    if (c.outline.isTransparent())
        c.outline = c.text.withAlpha (0.18f);
    // The light red reads well on dark themes; on a light one it is darkened until it can be read.
    c.error = ThemeColours::readableOn (juce::Colour (0xffff8b83), c.background);
    return c;
}

void MappingDialogLabel::paint (juce::Graphics& g)
{
    const auto colour = findColour (juce::Label::textColourId);
    g.setColour (colour.withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    g.setFont (getFont());
    auto area = getLocalBounds();
    area = area.withTrimmedLeft (5).withTrimmedRight (5);
    // The width is held at zero or more, since trimming 5 pixels from both sides of a very narrow
    // label could make it negative.
    g.drawFittedText (getText(), area.getX(), area.getY(), juce::jmax (0, area.getWidth()), area.getHeight(),
                      getJustificationType(), 2, 1.0f);
}

void MappingDialogButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto colours = MappingDialogColours::of (*this);
    const bool primary = (bool) getProperties().getWithDefault ("mappingPrimary", false);
    const bool textStyle = getName() == "Text";

    auto fill = primary ? colours.accent : colours.background.contrasting (0.08f);
    if (highlighted)
        fill = fill.brighter (0.08f);
    if (down)
        fill = fill.darker (0.1f);

    const float alpha = isEnabled() ? 1.0f : 0.45f;
    const auto bounds = getLocalBounds().toFloat();
    const juce::Rectangle<float> frame (bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                                        juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                        juce::jmax (0.0f, bounds.getHeight() - 1.0f));

    // A text button gets a background just while the mouse is over it, which shows that it can be
    // clicked.
    if (!textStyle || highlighted)
    {
        g.setColour (fill.withMultipliedAlpha (alpha));
        g.fillRoundedRectangle (frame, 4.0f);
    }
    if (!textStyle)
    {
        g.setColour (colours.text.withAlpha (alpha * 0.22f));
        g.drawRoundedRectangle (frame, 4.0f, 1.0f);
    }
    if (hasKeyboardFocus (false))
    {
        // The inset is capped at half the frame's size, so the focus ring of a tiny button shrinks
        // to nothing and does not turn inside out.
        const auto inner = frame.reduced (juce::jmin (1.5f, frame.getWidth() / 2), juce::jmin (1.5f, frame.getHeight() / 2));
        g.setColour (colours.accent);
        g.drawRoundedRectangle (inner, 3.0f, 1.0f);
    }

    // The caption of a primary button is derived from the fill after the hover and press changes,
    // so it keeps its contrast in those states.
    const auto textColour = primary ? fill.contrasting (1.0f) : colours.text;
    g.setColour (textColour.withMultipliedAlpha (alpha));
    g.setFont (juce::Font (14.0f));
    auto area = getLocalBounds();
    area = area.withTrimmedLeft (5).withTrimmedRight (5).withTrimmedTop (2).withTrimmedBottom (2);
    g.drawFittedText (getButtonText(), area.getX(), area.getY(), juce::jmax (0, area.getWidth()),
                      juce::jmax (0, area.getHeight()), juce::Justification::centred, 1, 1.0f);
}
} // namespace DrumMidi
