/*
 * Edits one colour through several views that share it: component sliders, a saturation and
 * brightness field with a hue strip, a text preview and a grid of swatches. An edit in a view ends
 * in setCurrentColour() or setHsv(), which store the colour and its HSV form and let updateParts()
 * refresh the views silently before listeners are told. The bits in `flags` decide which parts
 * show and whether alpha counts; ShowComponents() builds parts when first needed and afterwards
 * hides or shows them. resized() shares out the space by the same bits and creates the swatch
 * buttons.
 */
#include "ui/widgets/ColorPicker.h"

#include "ui/lookandfeel/ThemeColours.h"

namespace color_picker_detail
{
constexpr int spaceGap = 7;
constexpr int swatchesPerRow = 8;
constexpr int swatchRowHeight = 22;
constexpr int customButtonHeight = 24;
const juce::Colour checkerLight { juce::Colours::white };
const juce::Colour checkerDark { 0xffdddddd };

// Rounds up to whole rows: 8 swatches give 15 / 8 = 1 row, 9 give 16 / 8 = 2, and none give 0.
int swatchRows (int numSwatches)
{
    return (numSwatches + swatchesPerRow - 1) / swatchesPerRow;
}

void fillChecked (juce::Graphics& g, juce::Rectangle<float> area, float cell, juce::Colour colour)
{
    // The colour is blended into both checker colours, so a translucent one lets the pattern
    // through and an opaque one hides it.
    g.fillCheckerBoard (area, cell, cell, checkerLight.overlaidWith (colour), checkerDark.overlaidWith (colour));
}
} // namespace color_picker_detail

//==============================================================================
class ColorPicker::ColourComponentSlider final : public juce::Slider
{
public:
    explicit ColourComponentSlider (const juce::String& name)
        : juce::Slider (name)
    {
        // Whole steps from 0 to 255 let the value be cast to a colour byte without loss.
        setRange (0.0, 255.0, 1.0);
        setSliderStyle (juce::Slider::LinearHorizontal);
        setTextBoxStyle (juce::Slider::TextBoxLeft, false, 40, 18);
    }

    juce::String getTextFromValue (double value) override
    {
        // Two hex digits with a leading zero: 10 shows as "0A".
        return juce::String::toHexString ((int) value).toUpperCase().paddedLeft ('0', 2);
    }

    double getValueFromText (const juce::String& text) override
    {
        // Typed text is read as hex as well and clamped: "1FF" is 511 and becomes 255.
        return (double) juce::jlimit (0, 255, text.trim().getHexValue32());
    }
};

//==============================================================================
class ColorPicker::ColorPreviewComp final : public juce::Component
{
public:
    ColorPreviewComp (ColorPicker& ownerToUse, bool editable)
        : owner (ownerToUse)
    {
        label.setFont (juce::Font (14.0f, juce::Font::bold));
        label.setJustificationType (juce::Justification::centred);
        label.setEditable (editable);
        // The label makes a new text editor for each edit, so the restrictions are set each time
        // one opens. They follow the current flags: 8 digits with alpha, otherwise 6.
        label.onEditorShow = [this]
        {
            if (auto* editor = label.getCurrentTextEditor())
                editor->setInputRestrictions ((owner.flags & alphaChannel) != 0 ? 8 : 6, "1234567890ABCDEFabcdef");
        };
        label.onTextChange = [this] { textEdited(); };
        addAndMakeVisible (label);
        refresh();
    }

    // Setting the text without notification keeps textEdited() from running. The layout is redone
    // because the label's width depends on its text.
    void refresh()
    {
        const auto colour = owner.getCurrentColour();
        label.setText (colour.toDisplayString ((owner.flags & alphaChannel) != 0), juce::dontSendNotification);
        // The text must contrast with what is seen, so a translucent colour is first laid over
        // white.
        label.setColour (juce::Label::textColourId, juce::Colours::white.overlaidWith (colour).contrasting());
        resized();
        repaint();
    }

    bool isEditable() const { return label.isEditable(); }
    juce::Label& getLabel() noexcept { return label; }

    void paint (juce::Graphics& g) override
    {
        color_picker_detail::fillChecked (g, getLocalBounds().toFloat(), 10.0f, owner.getCurrentColour());
    }

    // The label covers just its text plus a margin, centred in the preview.
    void resized() override
    {
        const auto font = label.getFont();
        const auto width = font.getStringWidth (label.getText()) + 10;
        const auto height = juce::roundToInt (font.getHeight()) + 10;
        label.setBounds (getLocalBounds().withSizeKeepingCentre (width + 10, height + 10));
    }

private:
    // Up to 6 digits carry no alpha and are made opaque: "FF8000" becomes FFFF8000, while
    // "80FF8000" keeps its alpha of 80. Short text is not expanded, so "F00" reads as 000F00.
    void textEdited()
    {
        const auto text = label.getText().trim();
        auto parsed = juce::Colour ((juce::uint32) text.getHexValue32());
        if (text.length() <= 6)
            parsed = parsed.withAlpha (1.0f);
        // An unchanged colour would make setCurrentColour() return without refreshing anything, so
        // the label is refreshed here to replace what was typed with the normal spelling.
        if (parsed != owner.getCurrentColour())
            owner.setCurrentColour (parsed, juce::sendNotification);
        else
            refresh();
    }

    ColorPicker& owner;
    juce::Label label;
};

//==============================================================================
class ColorPicker::ColorSpaceView final : public juce::Component
{
public:
    explicit ColorSpaceView (ColorPicker& ownerToUse)
        : owner (ownerToUse)
    {
    }

    // The cached image depends on the hue alone; a change of saturation or brightness just moves
    // the marker, so the image is dropped only for a new hue.
    void update()
    {
        if (!juce::approximatelyEqual (imageHue, owner.h))
            image = {};
        repaint();
    }

    void paint (juce::Graphics& g) override
    {
        const auto inner = getLocalBounds().reduced (color_picker_detail::spaceGap);
        if (inner.isEmpty())
            return;

        // The image is built at the first paint after it was dropped, so several changes between
        // paints cost one build.
        if (!image.isValid())
            buildImage (inner);

        g.setOpacity (1.0f);
        // The image has about half the area's width and height and is stretched to fill it.
        g.drawImageTransformed (image,
                                juce::AffineTransform::scale ((float) inner.getWidth() / (float) image.getWidth(),
                                                              (float) inner.getHeight() / (float) image.getHeight())
                                    .translated ((float) inner.getX(), (float) inner.getY()),
                                false);

        const auto markerSize = (float) std::max (14, 2 * color_picker_detail::spaceGap);
        // Saturation grows to the right and brightness upwards: in a 200 by 200 area, s = 0.25 and
        // v = 0.75 put the marker 50 pixels from the left and 50 from the top.
        const auto centre = juce::Point<float> ((float) inner.getX() + owner.s * (float) inner.getWidth(),
                                                (float) inner.getY() + (1.0f - owner.v) * (float) inner.getHeight());
        const auto ring = juce::Rectangle<float> (markerSize, markerSize).withCentre (centre);
        g.setColour (juce::Colour::greyLevel (0.1f));
        g.drawEllipse (ring.reduced (1.0f), 1.0f);
        g.setColour (juce::Colour::greyLevel (0.9f));
        g.drawEllipse (ring.reduced (2.0f), 1.0f);
    }

    // The image's size derives from the component's, so a new size needs a new image.
    void resized() override { image = {}; }
    void mouseDown (const juce::MouseEvent& e) override { mouseDrag (e); }

    // The inverse of the marker's position in paint(): at width 214 the area is 200 wide, and x =
    // 57 gives (57 - 7) / 200 = 0.25. Clamping lets a drag go on outside the area with the marker
    // held at its edge.
    void mouseDrag (const juce::MouseEvent& e) override
    {
        const auto gap = (float) color_picker_detail::spaceGap;
        const auto sat = (float) (e.x - gap) / ((float) getWidth() - 2.0f * gap);
        const auto val = 1.0f - (float) (e.y - gap) / ((float) getHeight() - 2.0f * gap);
        owner.setHsv (owner.h, juce::jlimit (0.0f, 1.0f, sat), juce::jlimit (0.0f, 1.0f, val));
    }

private:
    // Half the resolution each way means a quarter of the pixels to compute; the minimum of 1
    // keeps the image valid in a tiny area. The hue is recorded so that update() can tell when the
    // image is stale.
    void buildImage (juce::Rectangle<int> inner)
    {
        const auto width = std::max (1, inner.getWidth() / 2);
        const auto height = std::max (1, inner.getHeight() / 2);
        image = juce::Image (juce::Image::RGB, width, height, false);
        imageHue = owner.h;
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
        {
            const auto brightness = 1.0f - (float) y / (float) height;
            for (int x = 0; x < width; ++x)
                pixels.setPixelColour (x, y, juce::Colour (imageHue, (float) x / (float) width, brightness, 1.0f));
        }
    }

    ColorPicker& owner;
    juce::Image image;
    // Lies outside the 0 to 1 range of hues, so no real hue matches before an image has been
    // built.
    float imageHue = -1.0f;
};

//==============================================================================
class ColorPicker::HuePickerComp final : public juce::Component
{
public:
    explicit HuePickerComp (ColorPicker& ownerToUse)
        : owner (ownerToUse)
    {
    }

    void paint (juce::Graphics& g) override
    {
        const auto inner = getLocalBounds().reduced (color_picker_detail::spaceGap).toFloat();
        if (inner.isEmpty())
            return;

        juce::ColourGradient rainbow;
        rainbow.isRadial = false;
        rainbow.point1 = inner.getTopLeft();
        rainbow.point2 = inner.getBottomLeft();
        // Stops lie 0.02 apart below 1; the end is added separately, with hue 0, so that the strip
        // closes on the same red it starts with.
        for (float hue = 0.0f; hue < 1.0f; hue += 0.02f)
            rainbow.addColour (hue, juce::Colour (hue, 1.0f, 1.0f, 1.0f));
        rainbow.addColour (1.0f, juce::Colour (0.0f, 1.0f, 1.0f, 1.0f));
        g.setGradientFill (rainbow);
        g.fillRect (inner);

        // Hue 0 is at the top and 1 at the bottom. The two triangles point inwards from the
        // component's sides, their tips touching the strip's edges.
        const auto y = inner.getY() + owner.h * inner.getHeight();
        const auto arrow = (float) color_picker_detail::spaceGap;
        juce::Path marker;
        marker.addTriangle (0.0f, y - arrow, arrow, y, 0.0f, y + arrow);
        const auto right = (float) getWidth();
        marker.addTriangle (right, y - arrow, right - arrow, y, right, y + arrow);
        g.setColour (juce::Colours::white.withAlpha (0.75f));
        g.fillPath (marker);
        g.setColour (juce::Colours::black.withAlpha (0.75f));
        g.strokePath (marker, juce::PathStrokeType (1.2f));
    }

    void mouseDown (const juce::MouseEvent& e) override { mouseDrag (e); }

    // Changes the hue and passes the present saturation and brightness on. At the bottom the hue
    // stays 1.0 instead of wrapping to 0, so the marker does not jump to the top.
    void mouseDrag (const juce::MouseEvent& e) override
    {
        const auto gap = (float) color_picker_detail::spaceGap;
        const auto hue = (float) (e.y - gap) / ((float) getHeight() - 2.0f * gap);
        owner.setHsv (juce::jlimit (0.0f, 1.0f, hue), owner.s, owner.v);
    }

private:
    ColorPicker& owner;
};

//==============================================================================
class ColorPicker::SwatchComponent final : public juce::Button
{
public:
    SwatchComponent (ColorPicker& ownerToUse, int swatchIndex)
        : juce::Button ("cp")
        , owner (ownerToUse)
        , index (swatchIndex)
    {
        // Read once, when the button is made; the colour, in contrast, is asked for at each paint,
        // so a repaint is enough to show a changed swatch.
        setTooltip (owner.getSwatchTooltip (index));
    }

    void paintButton (juce::Graphics& g, bool, bool) override
    {
        color_picker_detail::fillChecked (g, getLocalBounds().toFloat(), 6.0f, owner.getSwatchColour (index));
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // In one-click mode a press with any button takes the swatch and reports it as picked;
        // this test comes first, so no menu opens.
        if ((owner.flags & swatchOneClick) != 0)
        {
            owner.takeSwatch (index, true);
            return;
        }

        if (e.mods.isPopupMenu())
        {
            juce::PopupMenu menu;
            menu.addItem (1, TRANS ("Use this swatch as the current colour"));
            menu.addSeparator();
            menu.addItem (2, TRANS ("Set this swatch to the current colour"));
            // The menu answers later, when the picker may be gone, hence the safe pointer. The
            // index is copied because this button may have been deleted by then as well.
            menu.showMenuAsync (
                juce::PopupMenu::Options().withTargetComponent (this),
                [safeOwner = juce::Component::SafePointer<ColorPicker> (&owner), swatch = index] (int result)
                {
                    if (safeOwner != nullptr)
                        safeOwner->applySwatchMenuChoice (swatch, result);
                });
            return;
        }

        // A single press sets the colour without reporting a pick; that is left to the double
        // click.
        owner.takeSwatch (index, false);
    }

    void mouseDoubleClick (const juce::MouseEvent&) override { owner.takeSwatch (index, true); }

private:
    ColorPicker& owner;
    const int index;
};

//==============================================================================
ColorPicker::ColorPicker (int flagsToShow, int gap, int)
    : initialFlags (flagsToShow)
    , edgeGap (gap)
{
    customButton.setButtonText (TRANS ("Custom Color..."));
    customButton.onClick = [this]
    {
        // The parts are switched first, so that the resize lays out the full chooser. The size
        // equals what getPreferredSize() gives for the chooser.
        ShowComponents (fullChooserFlags);
        setSize (300, 400);
    };
    ShowComponents (flagsToShow);
}

ColorPicker::~ColorPicker() = default;

// In `flags ^ newFlags` a bit is set where the old and the new flags differ, so a part is touched
// only when its bit flips. A part is built at its first need and later just hidden, which keeps
// pointers to it valid.
void ColorPicker::ShowComponents (int newFlags)
{
    updateHsv();

    if (((flags ^ newFlags) & colourPreview) != 0)
    {
        if (preview == nullptr)
        {
            // Editable text is a choice of the picker's owner, made when the picker was built.
            preview = std::make_unique<ColorPreviewComp> (*this, ((flags | initialFlags) & editablePreview) != 0);
            addChildComponent (*preview);
        }
        preview->setVisible ((newFlags & colourPreview) != 0);
    }

    if (((flags ^ newFlags) & rgbSliders) != 0)
    {
        // The four sliders are made together, alpha included, so a non-null first one stands for
        // all of them elsewhere in the class.
        if (sliders[0] == nullptr)
        {
            const char* names[] = { "red", "green", "blue", "alpha" };
            for (int i = 0; i < 4; ++i)
            {
                sliders[i] = std::make_unique<ColourComponentSlider> (names[i]);
                sliders[i]->onValueChange = [this]
                {
                    // The colour is put together from all four sliders; setCurrentColour() makes
                    // it opaque when alpha is not in use.
                    setCurrentColour (
                        juce::Colour ((juce::uint8) sliders[0]->getValue(), (juce::uint8) sliders[1]->getValue(),
                                      (juce::uint8) sliders[2]->getValue(), (juce::uint8) sliders[3]->getValue()),
                        juce::sendNotification);
                };
                addChildComponent (*sliders[i]);
            }
        }
        for (int i = 0; i < 3; ++i)
            sliders[i]->setVisible ((newFlags & rgbSliders) != 0);
    }
    // Kept outside the block above because the alpha bit can change while the slider bit stays the
    // same.
    if (sliders[3] != nullptr)
        sliders[3]->setVisible ((newFlags & alphaChannel) != 0 && (newFlags & rgbSliders) != 0);

    if (((flags ^ newFlags) & colourSpace) != 0)
    {
        if (colourSpaceView == nullptr)
        {
            colourSpaceView = std::make_unique<ColorSpaceView> (*this);
            hueStrip = std::make_unique<HuePickerComp> (*this);
            addChildComponent (*colourSpaceView);
            addChildComponent (*hueStrip);
        }
        colourSpaceView->setVisible ((newFlags & colourSpace) != 0);
        hueStrip->setVisible ((newFlags & colourSpace) != 0);
    }

    if ((newFlags & customColourButton) != 0 && customButton.getParentComponent() == nullptr)
        addChildComponent (customButton);
    customButton.setVisible ((newFlags & customColourButton) != 0);

    // Stored after the comparisons above, which need the old flags, and before the refresh and
    // layout below, which need the new ones. A preview built above wrote its text by the old
    // flags; updateParts() corrects that.
    flags = newFlags;
    for (auto* swatch : swatchComponents)
        swatch->setVisible ((flags & swatchGrid) != 0);
    updateParts (juce::dontSendNotification);
    resized();
}

void ColorPicker::restoreComponents()
{
    ShowComponents (initialFlags);
}

void ColorPicker::showSwatchesOnly (bool withCustomButton)
{
    // Shows the grid in one-click mode, so a single press on a swatch also runs onSwatchPicked.
    ShowComponents (swatchGrid | swatchOneClick | (withCustomButton ? customColourButton : 0));
}

juce::Colour ColorPicker::getCurrentColour() const
{
    // Alpha is masked on reading too: the colour may have been stored while alpha was in use,
    // before the flags changed.
    return makeStorable (colour);
}

juce::Colour ColorPicker::makeStorable (juce::Colour c) const
{
    return (flags & alphaChannel) != 0 ? c : c.withAlpha ((juce::uint8) 0xff);
}

// The new colour is adjusted before it is compared, so without alpha in use a difference in alpha
// alone is no change. An equal colour returns early, with no refresh and no notification, which
// also ends any feedback from listeners.
void ColorPicker::setCurrentColour (juce::Colour newColour, juce::NotificationType notification)
{
    const auto storable = makeStorable (newColour);
    if (storable == colour)
        return;

    colour = storable;
    updateHsv();
    updateParts (notification);
}

void ColorPicker::updateHsv()
{
    colour.getHSB (h, s, v);
}

// Stores h, s and v as given instead of reading them back from the colour. Greys and black carry
// no hue, so with brightness dragged to 0 a read-back would lose the hue and make the markers
// jump. Alpha is carried over from the old colour.
void ColorPicker::setHsv (float hue, float saturation, float brightness)
{
    if (juce::approximatelyEqual (hue, h) && juce::approximatelyEqual (saturation, s) &&
        juce::approximatelyEqual (brightness, v))
        return;

    h = hue;
    s = saturation;
    v = brightness;
    colour = juce::Colour (h, s, v, colour.getFloatAlpha());
    updateParts (juce::sendNotification);
}

// Refreshes the parts that exist, then notifies, so listeners find the views up to date. Only
// sendNotificationSync calls them at once; the other sending kinds use the asynchronous change
// message, which merges quick successive changes into one.
void ColorPicker::updateParts (juce::NotificationType notification)
{
    if (sliders[0] != nullptr)
    {
        // The sliders' own callbacks would feed the colour back; they are quiet while being set.
        const juce::uint8 bytes[] = { colour.getRed(), colour.getGreen(), colour.getBlue(), colour.getAlpha() };
        for (int i = 0; i < 4; ++i)
            sliders[i]->setValue ((double) bytes[i], juce::dontSendNotification);
    }

    if (colourSpaceView != nullptr)
    {
        colourSpaceView->update();
        hueStrip->repaint();
    }

    if (preview != nullptr)
        preview->refresh();

    if (notification == juce::sendNotificationSync)
        sendSynchronousChangeMessage();
    else if (notification != juce::dontSendNotification)
        sendChangeMessage();
}

void ColorPicker::takeSwatch (int index, bool callPickedCallback)
{
    // The colour is set before the callback runs. Taking the swatch that is already current
    // changes nothing but still reports the pick, so a pop-up waiting for it can close.
    setCurrentColour (getSwatchColour (index), juce::sendNotification);
    if (callPickedCallback && onSwatchPicked != nullptr)
        onSwatchPicked (this);
}

// Choice 1 takes the swatch's colour and choice 2 stores the current colour in the swatch; other
// results, such as the 0 of a dismissed menu, do nothing.
void ColorPicker::applySwatchMenuChoice (int swatchIndex, int choice)
{
    if (choice == 1)
    {
        setCurrentColour (getSwatchColour (swatchIndex), juce::sendNotification);
    }
    else if (choice == 2 && getSwatchColour (swatchIndex) != getCurrentColour())
    {
        setSwatchColour (swatchIndex, getCurrentColour());
        if (auto* swatch = getSwatchButton (swatchIndex))
            swatch->repaint();
    }
}

// The chooser has a fixed size; a swatch grid is measured by its rows. With 10 swatches, an edge
// gap of 4 and the custom button: 2 * 22 + 4 = 48, plus 4 + 24 is 76, plus 2 * 4 gives a height of
// 84.
juce::Point<int> ColorPicker::getPreferredSize() const
{
    if ((flags & (colourPreview | rgbSliders | colourSpace)) != 0)
        return { 300, 400 };

    auto content = 300;
    if ((flags & swatchGrid) != 0)
    {
        const auto numSwatches = getNumSwatches();
        content = numSwatches > 0
                      ? color_picker_detail::swatchRows (numSwatches) * color_picker_detail::swatchRowHeight + edgeGap
                      : 0;
        if ((flags & customColourButton) != 0)
            content += edgeGap + color_picker_detail::customButtonHeight;
    }
    return { 324, 2 * edgeGap + content };
}

void ColorPicker::clearSwatches()
{
    // With the buttons gone, resized() sees a different count and makes new ones, with fresh
    // tooltips, provided the grid is shown and there are swatches.
    swatchComponents.clear();
    resized();
}

int ColorPicker::getNumSwatches() const
{
    // With 0 no swatch buttons are made and no rows are reserved.
    return 0;
}

juce::Colour ColorPicker::getSwatchColour (int) const
{
    return juce::Colours::black;
}

void ColorPicker::setSwatchColour (int, const juce::Colour&) {}

juce::String ColorPicker::getSwatchTooltip (int) const
{
    return {};
}

juce::Component* ColorPicker::getPreview() const noexcept
{
    return preview.get();
}

juce::Slider* ColorPicker::getSlider (int index) const noexcept
{
    // Null for an index outside 0 to 3, and also before the sliders were first shown.
    return juce::isPositiveAndBelow (index, 4) ? sliders[index].get() : nullptr;
}

juce::Component* ColorPicker::getColourSpaceView() const noexcept
{
    return colourSpaceView.get();
}

juce::Component* ColorPicker::getHueStrip() const noexcept
{
    return hueStrip.get();
}

juce::Button* ColorPicker::getSwatchButton (int index) const noexcept
{
    // The array gives null for an index out of range, as before the buttons exist, so callers must
    // check.
    return swatchComponents[index];
}

int ColorPicker::getNumSwatchButtons() const noexcept
{
    return swatchComponents.size();
}

int ColorPicker::getNumSliders() const noexcept
{
    // Counts by the alpha flag alone, whether or not the sliders are showing; resized() takes it
    // as the number of slider rows.
    return (flags & alphaChannel) != 0 ? 4 : 3;
}

void ColorPicker::paint (juce::Graphics& g)
{
    // The theme's panel colour rather than the framework selector's fixed one, so that the picker
    // sits on its pop-up or dialog in every theme.
    const auto background = ThemeColours::find (*this, ThemeColours::surface2);
    g.fillAll (background);

    // Without sliders there are no names to draw, and the loop below dereferences all four.
    if ((flags & rgbSliders) == 0 || sliders[0] == nullptr)
        return;

    g.setColour (background.contrasting (0.8f));
    g.setFont (14.0f);
    // Each name is right-aligned in the space left of its slider, ending 8 pixels before it; a
    // hidden alpha slider is skipped.
    for (auto& slider : sliders)
        if (slider->isVisible())
            g.drawText (slider->getName() + ":", 0, slider->getY(), slider->getX() - 8, slider->getHeight(),
                        juce::Justification::centredRight, false);
}

void ColorPicker::resized()
{
    using namespace color_picker_detail;

    const auto width = getWidth();
    const auto height = getHeight();
    const auto numSliders = getNumSliders();
    const auto numSwatches = getNumSwatches();
    const auto showSwatches = (flags & swatchGrid) != 0;
    const auto rows = swatchRows (numSwatches);

    // The fixed needs of the lower parts are worked out first, and the colour space gets what is
    // left. At 300 by 400 with an edge gap of 4, preview and three sliders but no swatches or
    // button, the sliders take min(120, 70) = 70, the top 38, and the colour space 400 - 4 - 38 -
    // 70 = 288.
    const auto swatchSpace = showSwatches && numSwatches > 0 ? rows * swatchRowHeight + edgeGap : 0;
    const auto buttonSpace = (flags & customColourButton) != 0 ? edgeGap + customButtonHeight : 0;
    const auto sliderSpace = (flags & rgbSliders) != 0
                                 ? (int) std::min (0.3 * height, (double) (numSliders * swatchRowHeight + edgeGap))
                                 : 0;
    const auto topSpace =
        (flags & colourPreview) != 0 ? (int) std::min (0.2 * height, (double) (2 * edgeGap + 30)) : edgeGap;

    if (preview != nullptr)
        preview->setBounds (edgeGap, edgeGap, width - 2 * edgeGap, topSpace - 2 * edgeGap);

    auto y = topSpace;
    if ((flags & colourSpace) != 0 && colourSpaceView != nullptr)
    {
        // The strip takes at most 50 pixels and a gap of 4 separates it from the field: at width
        // 300 and edge gap 4 the field is 247 wide and the strip 41.
        const auto hueWidth = (int) std::min (0.15 * width, 50.0);
        const auto spaceHeight = height - edgeGap - topSpace - sliderSpace - swatchSpace - buttonSpace;
        colourSpaceView->setBounds (edgeGap, y, width - hueWidth - edgeGap - 4, spaceHeight);
        hueStrip->setBounds (colourSpaceView->getRight() + 4, y, width - edgeGap - (colourSpaceView->getRight() + 4),
                             spaceHeight);
        y = height - edgeGap - sliderSpace - swatchSpace - buttonSpace;
    }

    if ((flags & rgbSliders) != 0 && sliders[0] != nullptr)
    {
        // Integer division shares the space, with at least 4 pixels a row: 70 over three sliders
        // gives rows of 23, each slider 21 high.
        const auto sliderHeight = std::max (4, sliderSpace / numSliders);
        for (int i = 0; i < numSliders; ++i)
        {
            sliders[i]->setBounds ((int) (0.2 * width), y, (int) (0.72 * width), sliderHeight - 2);
            y += sliderHeight;
        }
    }

    if (!showSwatches)
        return;

    const auto swatchesTop = y + edgeGap;
    // Buttons are remade only when their number is wrong; with the same number they stay and fetch
    // their colours when painted.
    if (numSwatches > 0 && swatchComponents.size() != numSwatches)
    {
        swatchComponents.clear();
        for (int i = 0; i < numSwatches; ++i)
            addAndMakeVisible (swatchComponents.add (new SwatchComponent (*this, i)));
    }

    // The grid starts 4 pixels from the left: at width 324 each column is (324 - 8) / 8 = 39 wide,
    // with a button of 35 by 18 in it.
    const auto swatchWidth = (width - 8) / swatchesPerRow;
    auto x = 4;
    y = swatchesTop;
    for (int i = 0; i < swatchComponents.size(); ++i)
    {
        swatchComponents[i]->setBounds (x + 2, y + 2, swatchWidth - 4, 18);
        // A new row begins after every eighth swatch, at i = 7, 15 and so on.
        if ((i + 1) % swatchesPerRow == 0)
        {
            x = 4;
            y += swatchRowHeight;
        }
        else
        {
            x += swatchWidth;
        }
    }

    // Placed below the last row: with 10 swatches, an edge gap of 4 and no other parts, y is 8 + 4
    // + 44 = 56 and the button ends at 80, one gap short of the preferred height of 84.
    if ((flags & customColourButton) != 0)
        customButton.setBounds (4, swatchesTop + edgeGap + (numSwatches > 0 ? rows : 0) * swatchRowHeight,
                                width - 2 * edgeGap - 4, customButtonHeight);
}
