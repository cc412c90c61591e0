/*
 * Paints a loop's bar and, when there is text, a rounded label box centred over it. Creating the
 * shape also stores the label area, which painting reads later, so a changed inset needs a new
 * shape before the repaint. Text and colour do not affect the shape and need just a repaint.
 */
#include "ui/workspace/LoopCenterMarker.h"

#include "ui/lookandfeel/ThemeColours.h"
#include "ui/workspace/TimelineCommands.h"

LoopCenterMarker::LoopCenterMarker (juce::Colour colour)
    : fillColour (colour)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setSize (100, 100);
}

void LoopCenterMarker::setLabelShown (bool shown)
{
    const auto newInset = shown ? 2 : 6;

    // The owner sets this on each label refresh, so an unchanged inset must not rebuild the shape.
    if (newInset == inset)
        return;

    inset = newInset;
    rebuildShape();
    repaint();
}

void LoopCenterMarker::setLabelText (const juce::String& text)
{
    labelText = text;
    repaint();
}

void LoopCenterMarker::setFillColour (juce::Colour colour)
{
    fillColour = colour;
    repaint();
}

void LoopCenterMarker::createShape (juce::Rectangle<float> bounds, juce::Path& path)
{
    // Leaves 1 px free at the top and the inset plus 1 px at the bottom. In bounds 20 high the bar
    // is 12 high with inset 6 and 16 high with inset 2.
    labelArea = { bounds.getX(), bounds.getY() + 1.0f, bounds.getWidth(),
                  bounds.getHeight() - (float) inset - 2.0f };
    path.addRectangle (labelArea);
}

void LoopCenterMarker::paint (juce::Graphics& g)
{
    if (getWidth() <= 0)
        return;

    g.setColour (fillColour);
    g.fillPath (shape);

    if (labelText.isEmpty())
        return;

    // Adds the inset back, so the text area reaches below the bar and has the same height for
    // either inset: 18 in bounds 20 high.
    const auto area = labelArea.withHeight (labelArea.getHeight() + (float) inset);

    if (!g.getClipBounds().toFloat().intersects (area))
        return;

    // The floor of 1 keeps the font height positive when the marker is very low.
    const juce::Font font (juce::jmax (1.0f, area.getHeight() - 2.0f));
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, labelText, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          juce::Justification::centred, 1);
    // The box follows the fitted glyphs, not the bar, with 10 px more at each side and 1 px above
    // and below.
    const auto box = glyphs.getBoundingBox (0, -1, true).expanded (10.0f, 1.0f);

    g.setColour (ThemeColours::find (*this, ThemeColours::displayScreen));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (fillColour);
    g.drawRoundedRectangle (box, 3.0f, 2.0f);
    g.setColour (ThemeColours::find (*this, ThemeColours::displayScreen).withAlpha (0.4f));
    g.drawRoundedRectangle (box.reduced (1.0f), 3.0f, 1.0f);
    g.setColour (ThemeColours::find (*this, ThemeColours::onDisplayScreen));
    glyphs.draw (g);
}

void LoopCenterMarker::mouseDoubleClick (const juce::MouseEvent&)
{
    if (isEnabled())
        TimelineCommands::invokeToggleLoop();
}
