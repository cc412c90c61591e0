/*
 * Breaks a label's text into lines itself in wrapText and lets paint hand the result to
 * drawFittedText; with wrapping off the text goes there unbroken, as one line.
 */
#include "ui/workspace/WrappingLabel.h"

#include <cmath>

WrappingLabel::WrappingLabel() = default;

WrappingLabel::~WrappingLabel() = default;

void WrappingLabel::setWrap (bool shouldWrap)
{
    if (wrap == shouldWrap)
        return;

    wrap = shouldWrap;
    repaint();
}

juce::String WrappingLabel::wrapText (const juce::String& text, const juce::Font& font, int width)
{
    juce::String output, line;

    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c == '\n')
        {
            output << line << '\n';
            line.clear();
            continue;
        }

        const auto candidate = line + juce::String::charToString (c);

        // The isNotEmpty test keeps a character wider than the whole width from leaving an empty
        // line before it: each such character gets a line of its own.
        if (line.isNotEmpty() && (int) std::ceil (font.getStringWidthFloat (candidate)) > width)
        {
            output << line << '\n';
            line = juce::String::charToString (c);
        }
        else
        {
            line = candidate;
        }
    }

    return output + line;
}

void WrappingLabel::paint (juce::Graphics& g)
{
    if (isBeingEdited())
    {
        juce::Label::paint (g);
        return;
    }

    auto& lf = getLookAndFeel();
    const auto area = lf.getLabelBorderSize (*this).subtractedFrom (getLocalBounds());
    const auto font = lf.getLabelFont (*this);
    auto colour = findColour (juce::Label::textColourId);

    if (!isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    auto lines = 1;
    auto text = getText();

    if (wrap)
    {
        // Counts whole lines only: 40 pixels of height with a 15-pixel font allow 2. An area lower
        // than one line still gets 1.
        lines = std::max (1, (int) (area.getHeight() / font.getHeight()));
        text = wrapText (text, font, area.getWidth());
    }

    g.setColour (colour);
    g.setFont (font);
    g.drawFittedText (text, area, getJustificationType(), lines, getMinimumHorizontalScale());
}
