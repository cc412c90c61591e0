/*
 * Decodes embedded or on-disk assets and turns them into images, drawables and ready-made icon
 * buttons. The two button builders feed getDrawable's result to SvgButton, which does the
 * recolouring. One button is tied to look-and-feel colour ids, while the other keeps its fixed
 * greens. ApplyToggleStyle works the other way round: it alters an existing drawable in place,
 * walking its composites through the helpers in detail. Bytes or files that cannot be used give a
 * null image, a null pointer or an empty file.
 */
#include "ui/lookandfeel/AssetManager.h"

#include "settings/SettingsFolders.h"
#include "ui/lookandfeel/SvgButton.h"
#include "ui/lookandfeel/ThemeColours.h"

#include <BinaryData.h>

namespace detail
{
juce::Colour restyled (juce::Colour original, juce::Colour target, float amount, float alphaFactor)
{
    const auto moved = original.interpolatedWith (target, amount);
    return moved.withAlpha (juce::jlimit (0.0f, 1.0f, original.getFloatAlpha() * alphaFactor));
}

void restyleFill (juce::DrawableShape& shape, juce::Colour target, float amount, float alphaFactor, bool stroke)
{
    const auto fill = stroke ? shape.getStrokeFill() : shape.getFill();
    if (!fill.isColour())
        return;

    const auto colour = restyled (fill.colour, target, amount, alphaFactor);
    if (stroke)
        shape.setStrokeFill (colour);
    else
        shape.setFill (colour);
}

void restylePaths (juce::Component& component, juce::Colour target, float amount, float alphaFactor)
{
    // A drawable that is neither a composite nor a path, such as an image, passes through both
    // tests untouched.
    if (dynamic_cast<juce::DrawableComposite*> (&component) != nullptr)
        for (auto* child : component.getChildren())
            restylePaths (*child, target, amount, alphaFactor);

    if (auto* path = dynamic_cast<juce::DrawablePath*> (&component))
    {
        restyleFill (*path, target, amount, alphaFactor, false);
        restyleFill (*path, target, amount, alphaFactor, true);
    }
}
} // namespace detail

juce::Image AssetManager::getImage (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};

    // The stream reads the caller's bytes in place, which is enough because decoding ends before
    // the return.
    juce::MemoryInputStream stream (data, (size_t) size, false);
    return juce::ImageFileFormat::loadFrom (stream);
}

std::unique_ptr<juce::Drawable> AssetManager::getDrawable (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return nullptr;

    return juce::Drawable::createFromImageData (data, (size_t) size);
}

juce::File AssetManager::getDataFolder()
{
    const auto found = SettingsFolders::findDataFolder();
    return found.isDirectory() ? found : juce::File();
}

std::unique_ptr<juce::FileInputStream> AssetManager::openAssetFile (const juce::String& name)
{
    const auto folder = getDataFolder();
    if (folder == juce::File() || name.isEmpty())
        return nullptr;

    const auto file = folder.getChildFile (name);
    // getChildFile resolves ".." and accepts absolute paths, so the result may lie outside the
    // folder; "../x" is turned down here.
    if (!file.isAChildOf (folder) || !file.existsAsFile())
        return nullptr;

    auto stream = std::make_unique<juce::FileInputStream> (file);
    return stream->openedOk() ? std::move (stream) : nullptr;
}

std::unique_ptr<SvgButton> AssetManager::createSvgButton (const void* svgData, int size, int inset)
{
    auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto textColour = lookAndFeel.findColour (juce::TextButton::textColourOffId);

    auto button = std::make_unique<SvgButton> (getDrawable (svgData, size), textColour, textColour, juce::String(),
                                               lookAndFeel.findColour (juce::TextButton::buttonColourId));
    button->setName ("svg");
    button->setImageInset (inset);
    // The icon follows the theme: drawn once in the theme of the day, it would vanish in a theme
    // whose button text is far from it (a light theme after a dark one).
    button->setImageColourIds (juce::TextButton::textColourOffId, juce::TextButton::textColourOffId);
    return button;
}

std::unique_ptr<SvgButton> AssetManager::createEmbeddedSvgButton (const juce::String& tooltip)
{
    const auto limeGreen = juce::Colour (0xff32cd32);
    auto button = std::make_unique<SvgButton> (getDrawable (BinaryData::power_svg, BinaryData::power_svgSize),
                                               limeGreen.darker (0.7f), limeGreen, tooltip,
                                               juce::Colours::transparentBlack);
    // A colour set on the button itself wins over the theme's in ThemeColours::find.
    button->setColour (ThemeColours::controlPrimary, limeGreen);
    button->setClickingTogglesState (true);
    button->setBounds (0, 0, 16, 16);
    return button;
}

// Each change builds on the drawable's present state, so a second call scales, fades and tints it
// further; nothing here restores the original look.
void AssetManager::ApplyToggleStyle (juce::Drawable& drawable, juce::Colour colour, float amount, float alphaFactor,
                                     float scale)
{
    if (scale != 1.0f)
    {
        // Multiplying all six coefficients scales after the existing transform, about the parent's
        // origin. The offsets mat02 and mat12 shrink as well: at 0.5, an offset of 10 becomes 5.
        auto transform = drawable.getTransform();
        transform.mat00 *= scale;
        transform.mat01 *= scale;
        transform.mat02 *= scale;
        transform.mat10 *= scale;
        transform.mat11 *= scale;
        transform.mat12 *= scale;
        drawable.setTransform (transform);
    }

    drawable.setAlpha (drawable.getAlpha() * alphaFactor);
    detail::restylePaths (drawable, colour, amount, alphaFactor);
}
