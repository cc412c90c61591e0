#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The application's colour chooser: a preview with the colour's text, red, green, blue and alpha
    sliders, a saturation/brightness square with a hue strip and a grid of swatches.

    Which parts show can change at any time (ShowComponents); each part is made the first time it is
    shown and then only hidden. The compact swatch mode (showSwatchesOnly) shows only the swatches,
    takes one with a single click and may offer a "Custom Color..." button that turns the picker into
    the full chooser. onSwatchPicked runs whenever a swatch was taken by a double click (or by the
    compact mode's single click), so that an owner such as a pop-up can close.

    Every change of the colour by the user sends a change message. Subclasses supply the swatches.
    Message thread only.
*/
class ColorPicker : public juce::Component, public juce::ChangeBroadcaster
{
public:
    /** The parts and behaviours that ShowComponents switches on. */
    enum Flags : int
    {
        alphaChannel = 1,        ///< alpha slider; without it every colour is made opaque
        colourPreview = 2,       ///< the preview with the colour's text at the top
        editablePreview = 4,     ///< the preview's text takes hexadecimal entry
        rgbSliders = 8,          ///< red, green and blue sliders (and alpha with alphaChannel)
        colourSpace = 16,        ///< saturation/brightness square and hue strip
        swatchGrid = 32,         ///< the swatches
        swatchOneClick = 64,     ///< one click on a swatch takes it and calls onSwatchPicked
        customColourButton = 128 ///< "Custom Color..." below the swatches
    };

    static constexpr int fullChooserFlags = colourPreview | rgbSliders | colourSpace | swatchGrid;

    /** The colour-space gap is accepted for callers' sake; the square and the strip keep a gap of 7. */
    explicit ColorPicker (int flags = fullChooserFlags, int edgeGap = 4, int colourSpaceGap = 7);
    ~ColorPicker() override;

    /** Shows the parts of `newFlags` (making those shown for the first time) and hides the others. */
    void ShowComponents (int newFlags);

    /** Returns to the parts given at construction. */
    void restoreComponents();

    /** The compact mode: only the swatches, with or without the "Custom Color..." button. */
    void showSwatchesOnly (bool withCustomButton);

    int getFlags() const noexcept { return flags; }
    int getEdgeGap() const noexcept { return edgeGap; }

    /** The current colour, opaque unless the alpha channel is shown. */
    juce::Colour getCurrentColour() const;

    /** Takes a colour when it differs from the current one; sends a change message unless told not to. */
    void setCurrentColour (juce::Colour newColour, juce::NotificationType notification = juce::sendNotification);

    /** The size the picker asks for with its current parts and swatches. */
    juce::Point<int> getPreferredSize() const;

    /** Deletes the swatch buttons and lays out again, so changed swatch colours and tooltips show. */
    void clearSwatches();

    /** Runs with the picker when a swatch was taken by a double click or the compact mode's click. */
    std::function<void (ColorPicker*)> onSwatchPicked;

    /** The swatches: none unless a subclass supplies them. */
    virtual int getNumSwatches() const;
    virtual juce::Colour getSwatchColour (int index) const;
    virtual void setSwatchColour (int index, const juce::Colour& newColour);
    virtual juce::String getSwatchTooltip (int index) const;

    /** The swatch menu's choices: 1 takes the swatch as the current colour, 2 stores the current
        colour into the swatch (only when they differ).
    */
    void applySwatchMenuChoice (int swatchIndex, int choice);

    /** The parts as they are now (null while not yet made), for owners that place or inspect them. */
    juce::Component* getPreview() const noexcept;
    juce::Slider* getSlider (int index) const noexcept;
    juce::Component* getColourSpaceView() const noexcept;
    juce::Component* getHueStrip() const noexcept;
    juce::Button* getSwatchButton (int index) const noexcept;
    int getNumSwatchButtons() const noexcept;
    juce::TextButton& getCustomColourButton() noexcept { return customButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    class ColorPreviewComp;
    class ColorSpaceView;
    class HuePickerComp;
    class SwatchComponent;
    class ColourComponentSlider;

private:
    friend class ColorPreviewComp;
    friend class ColorSpaceView;
    friend class HuePickerComp;
    friend class SwatchComponent;

    int getNumSliders() const noexcept;
    juce::Colour makeStorable (juce::Colour c) const;
    void updateHsv();
    void setHsv (float hue, float saturation, float brightness);
    void updateParts (juce::NotificationType notification);
    void takeSwatch (int index, bool callPickedCallback);

    juce::Colour colour { juce::Colours::white };
    float h = 0.0f, s = 0.0f, v = 1.0f;
    int flags = 0;
    const int initialFlags;
    const int edgeGap;

    std::unique_ptr<ColorPreviewComp> preview;
    std::unique_ptr<ColourComponentSlider> sliders[4];
    std::unique_ptr<ColorSpaceView> colourSpaceView;
    std::unique_ptr<HuePickerComp> hueStrip;
    juce::OwnedArray<SwatchComponent> swatchComponents;
    juce::TextButton customButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorPicker)
};
