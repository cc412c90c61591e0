#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The application's icon button: an SVG drawable, drawn in white and recoloured for its normal,
    toggled-on and disabled states, over the look-and-feel's button face. Named "Text", so the face
    shows only under the mouse or while pressed (renamed "svg" by AssetManager::createSvgButton, whose
    face always shows).
*/
class SvgButton : public juce::Button
{
public:
    /** A drawable and the colour it shows now (transparent black while not recoloured). */
    struct ColouredDrawable
    {
        std::unique_ptr<juce::Drawable> drawable;
        juce::Colour colour;

        /** Shows the white drawing in `newColour` unless that is transparent black or already shown;
            it can be recoloured any number of times (the white original is kept).
        */
        void setColour (juce::Colour newColour);

    private:
        std::unique_ptr<juce::Drawable> whiteOriginal;
    };

    /** The drawable (white) becomes the normal image in `normalColour`; a copy in `onColour` is shown
        while toggled on unless onColour is transparent black; a grey copy while disabled.
    */
    SvgButton (std::unique_ptr<juce::Drawable> drawable, juce::Colour normalColour, juce::Colour onColour,
               const juce::String& tooltip, juce::Colour backgroundColour);
    ~SvgButton() override;

    void setImageInset (int pixels) noexcept { imageInset = juce::jmax (0, pixels); }
    int getImageInset() const noexcept { return imageInset; }

    juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }

    /** Makes the normal (and, when given, the toggled-on) image follow a look-and-feel colour: they
        are recoloured with it now and whenever the look-and-feel or its theme changes.
    */
    void setImageColourIds (int normalColourId, int onColourId = 0);

    void lookAndFeelChanged() override;

    /** Replaces the toggled-on image by a drawable shown in its own colours (not recoloured). */
    void setOnImage (std::unique_ptr<juce::Drawable> drawable);

    /** The image the button draws in its current state; nullptr when it has no drawable. */
    const ColouredDrawable* getShownImage() const;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    juce::Colour backgroundColour;
    int imageInset = 0;
    int normalColourId = 0, onColourId = 0;
    ColouredDrawable normalImage;
    std::unique_ptr<ColouredDrawable> onImage;
    std::unique_ptr<ColouredDrawable> disabledImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvgButton)
};
