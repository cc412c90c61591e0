/*
 * Keeps up to three separately coloured copies of one icon and paints the one that fits the
 * button's state over the look-and-feel's button face. The constructor makes the copies, and
 * lookAndFeelChanged recolours the normal and toggled-on ones once setImageColourIds has given
 * them colour ids. A transparent black colour on an image means that it has not been recoloured.
 */
#include "ui/lookandfeel/SvgButton.h"

void SvgButton::ColouredDrawable::setColour (juce::Colour newColour)
{
    if (drawable == nullptr || newColour == colour || newColour == juce::Colours::transparentBlack)
        return;

    // The icons are drawn in white: every recolouring starts again from the white original.
    if (whiteOriginal == nullptr)
        whiteOriginal = drawable->createCopy();
    drawable = whiteOriginal->createCopy();
    drawable->replaceColour (juce::Colours::white, newColour);
    colour = newColour;
}

// The toggled-on and disabled copies must be taken before the normal image gets its colour.
// Recolouring replaces white, so a copy of an already coloured icon would have nothing left to
// replace.
SvgButton::SvgButton (std::unique_ptr<juce::Drawable> drawable, juce::Colour normalColour, juce::Colour onColour,
                      const juce::String& tooltip, juce::Colour background)
    : juce::Button ("Text")
    , backgroundColour (background)
{
    normalImage.drawable = std::move (drawable);

    if (normalImage.drawable != nullptr)
    {
        // Without this image getShownImage falls back to the normal one, so toggling does not
        // change the icon.
        if (onColour != juce::Colours::transparentBlack)
        {
            onImage = std::make_unique<ColouredDrawable>();
            onImage->drawable = normalImage.drawable->createCopy();
            onImage->setColour (onColour);
        }

        disabledImage = std::make_unique<ColouredDrawable>();
        disabledImage->drawable = normalImage.drawable->createCopy();
        disabledImage->setColour (juce::Colour (0xff808080));
    }

    normalImage.setColour (normalColour);
    lookAndFeelChanged();
    setTooltip (tooltip);
}

SvgButton::~SvgButton() = default;

void SvgButton::setImageColourIds (int normalId, int onId)
{
    normalColourId = normalId;
    onColourId = onId;
    lookAndFeelChanged();
}

void SvgButton::lookAndFeelChanged()
{
    juce::Button::lookAndFeelChanged();

    if (normalColourId != 0)
        normalImage.setColour (findColour (normalColourId));
    // Transparent black marks a drawable from setOnImage, which has to keep its own colours
    // through theme changes.
    if (onColourId != 0 && onImage != nullptr && onImage->colour != juce::Colours::transparentBlack)
        onImage->setColour (findColour (onColourId));
    repaint();
}

void SvgButton::setOnImage (std::unique_ptr<juce::Drawable> drawable)
{
    onImage = std::make_unique<ColouredDrawable>();
    onImage->drawable = std::move (drawable);
    onImage->colour = juce::Colours::transparentBlack;
    repaint();
}

// Disabled takes precedence over toggled on. A null drawable given to setOnImage leaves no icon
// while toggled on, not the normal one.
const SvgButton::ColouredDrawable* SvgButton::getShownImage() const
{
    const ColouredDrawable* image = &normalImage;

    if (!isEnabled())
        image = disabledImage.get();
    else if (getToggleState() && onImage != nullptr)
        image = onImage.get();

    return image != nullptr && image->drawable != nullptr ? image : nullptr;
}

void SvgButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool enabled = isEnabled();
    getLookAndFeel().drawButtonBackground (g, *this, backgroundColour, highlighted && enabled, down && enabled);

    const auto* image = getShownImage();
    if (image == nullptr)
        return;

    const auto area = getLocalBounds().reduced (imageInset).toFloat();
    if (area.isEmpty())
        return;

    g.setColour (image->colour);
    // An icon smaller than the area keeps its size and is centred; a larger one shrinks to fit.
    image->drawable->drawWithin (g, area,
                                 juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                                 1.0f);
}
