/*
 * Turns image and SVG bytes into pictures, drawables and icon buttons, and checks which colours
 * they end up with. The bytes go through AssetManager; a resulting drawable is then either
 * inspected path by path or handed to an SvgButton, which is painted into an image and probed at
 * single pixels. Small helpers serve both routes by parsing SVG text, collecting paths and
 * painting a component. A test that installs a look-and-feel takes it out again before that local
 * object is destroyed.
 */
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AssetManager.h"
#include "ui/lookandfeel/SvgButton.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

namespace
{
// The white fill covers the whole view box, so a pixel inside the drawn icon has exactly the icon
// colour, without anti-aliasing.
const juce::String whiteSquareSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">
  <rect x="0" y="0" width="20" height="20" fill="#ffffff"/>
</svg>)svg";

// Three paths in document order: white with a stroke, white inside a group, and one with a
// gradient fill. The indices 0, 1 and 2 in the toggle style test rely on this order.
const juce::String mixedSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">
  <defs><linearGradient id="g"><stop offset="0" stop-color="#ff0000"/><stop offset="1" stop-color="#0000ff"/></linearGradient></defs>
  <path d="M0 0 L10 0 L10 10 Z" fill="#ffffff" stroke="#ffffff"/>
  <g><path d="M0 10 L10 10 L10 20 Z" fill="#ffffff"/></g>
  <path d="M10 10 L20 10 L20 20 Z" fill="url(#g)"/>
</svg>)svg";

std::unique_ptr<juce::Drawable> drawableFrom (const juce::String& svg)
{
    // The length is the UTF-8 byte count without the terminating zero.
    return AssetManager::getDrawable (svg.toRawUTF8(), (int) svg.getNumBytesAsUTF8());
}

/** Every path of a drawable, depth first, as the restyling visits them. */
void collectPaths (juce::Component& component, std::vector<juce::DrawablePath*>& paths)
{
    // Children are visited before the component itself, and siblings keep their order. The vector
    // is appended to, not cleared, and its pointers are valid only as long as the drawable lives.
    for (auto* child : component.getChildren())
        collectPaths (*child, paths);
    if (auto* path = dynamic_cast<juce::DrawablePath*> (&component))
        paths.push_back (path);
}

juce::Image paint (juce::Component& component)
{
    // The image starts out transparent, so whatever the component leaves unpainted keeps alpha 0.
    // The component needs its size before this call.
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}
} // namespace

TEST (AssetManager, DecodesEmbeddedImagesAndDrawablesAndRefusesOtherBytes)
{
    // Width and height differ so that swapping them would show; (2, 1) is the last pixel of the 3
    // by 2 picture.
    juce::Image red (juce::Image::ARGB, 3, 2, true);
    red.clear (red.getBounds(), juce::Colours::red);
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (red, png));

    const auto decoded = AssetManager::getImage (png.getData(), (int) png.getDataSize());
    ASSERT_TRUE (decoded.isValid());
    EXPECT_EQ (decoded.getWidth(), 3);
    EXPECT_EQ (decoded.getPixelAt (2, 1), juce::Colours::red);

    const char garbage[] = "not an image at all";
    EXPECT_FALSE (AssetManager::getImage (garbage, (int) sizeof (garbage)).isValid());
    EXPECT_FALSE (AssetManager::getImage (nullptr, 0).isValid());
    EXPECT_EQ (AssetManager::getDrawable (garbage, (int) sizeof (garbage)), nullptr);
    // A drawable can be made from bitmap bytes as well as from SVG text.
    EXPECT_NE (AssetManager::getDrawable (png.getData(), (int) png.getDataSize()), nullptr);

    const auto power = AssetManager::getDrawable (BinaryData::power_svg, BinaryData::power_svgSize);
    ASSERT_NE (power, nullptr);
    // The artwork has to stay inside a 48-unit square and still be more than 30 wide, which rules
    // out an empty or shrunken result.
    EXPECT_TRUE (juce::Rectangle<float> (0.0f, 0.0f, 48.0f, 48.0f).contains (power->getDrawableBounds()));
    EXPECT_GT (power->getDrawableBounds().getWidth(), 30.0f);
}

TEST (AssetManager, ToggleStyleMovesPlainColouredPathsOnly)
{
    auto drawable = drawableFrom (mixedSvg);
    ASSERT_NE (drawable, nullptr);
    std::vector<juce::DrawablePath*> paths;
    collectPaths (*drawable, paths);
    ASSERT_EQ (paths.size(), 3u);
    // This is a copy, so the comparison after the restyling is made against the old gradient and
    // not against the path's current fill.
    const auto gradientBefore = paths[2]->getFill();
    ASSERT_TRUE (gradientBefore.isGradient());
    const auto scaleBefore = drawable->getTransform().mat00;

    AssetManager::ApplyToggleStyle (*drawable, juce::Colour (0xff0000ff), 0.5f, 0.5f, 2.0f);

    // Halfway from white to blue is about (128, 128, 255); alpha 0.5 is then set on top of that.
    const auto halfway = juce::Colours::white.interpolatedWith (juce::Colour (0xff0000ff), 0.5f).withAlpha (0.5f);
    EXPECT_EQ (paths[0]->getFill().colour, halfway);
    EXPECT_EQ (paths[0]->getStrokeFill().colour, halfway);
    EXPECT_EQ (paths[1]->getFill().colour, halfway) << "a path inside a group";
    EXPECT_TRUE (paths[2]->getFill().isGradient());
    EXPECT_EQ (paths[2]->getFill().gradient->getColourAtPosition (0.0), gradientBefore.gradient->getColourAtPosition (0.0));
    // JUCE stores a component's alpha in eight bits, so 0.5 does not come back exactly.
    EXPECT_NEAR (drawable->getAlpha(), 0.5f, 0.01f);
    // The scale multiplies the transform the drawable already had, hence the product with the
    // value read beforehand.
    EXPECT_FLOAT_EQ (drawable->getTransform().mat00, 2.0f * scaleBefore);

    // The pitch viewer's icons: every plain path takes the icon colour.
    auto icon = drawableFrom (whiteSquareSvg);
    AssetManager::ApplyToggleStyle (*icon, juce::Colours::orange.withAlpha (0.7f), 1.0f, 1.0f, 1.0f);
    std::vector<juce::DrawablePath*> iconPaths;
    collectPaths (*icon, iconPaths);
    ASSERT_FALSE (iconPaths.empty());
    // The alpha of 0.7 is levelled out first, so this compares red, green and blue alone.
    EXPECT_EQ (iconPaths[0]->getFill().colour.withAlpha (1.0f), juce::Colours::orange);
}

TEST (AssetManager, DataFilesAreOpenedOnlyInsideTheDataFolder)
{
    EXPECT_EQ (AssetManager::openAssetFile ("../../etc/passwd"), nullptr);
    EXPECT_EQ (AssetManager::openAssetFile ("no-such-sound.wav"), nullptr);
    EXPECT_EQ (AssetManager::openAssetFile ({}), nullptr);

    const auto folder = AssetManager::getDataFolder();
    // Having no data folder is acceptable and gives an empty File; any other result must be an
    // existing directory.
    EXPECT_TRUE (folder == juce::File() || folder.isDirectory());
}

TEST (SvgButton, ShowsItsIconInTheColourOfItsState)
{
    AppLookAndFeel lookAndFeel;
    const auto normal = juce::Colour (0xff2040c0);
    const auto on = juce::Colour (0xffe0a020);

    SvgButton button (drawableFrom (whiteSquareSvg), normal, on, "Loop", juce::Colours::transparentBlack);
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, 30, 30);
    // An inset of 5 in a 30-pixel button leaves the icon the square from 5 to 25, so (15, 15) is
    // its centre and (2, 2) lies in the empty margin.
    button.setImageInset (5);
    EXPECT_EQ (button.getName(), "Text");
    EXPECT_EQ (button.getTooltip(), "Loop");

    struct Case
    {
        const char* what;
        bool enabled, toggled;
        juce::Colour icon;
    };
    // Being disabled wins over being toggled: both disabled rows expect the same grey.
    const Case cases[] = {
        { "normal", true, false, normal },
        { "on", true, true, on },
        { "disabled", false, false, juce::Colour (0xff808080) },
        { "disabled while on", false, true, juce::Colour (0xff808080) },
    };
    for (const auto& c : cases)
    {
        button.setEnabled (c.enabled);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        const auto image = paint (button);
        EXPECT_EQ (image.getPixelAt (15, 15), c.icon) << c.what;
        EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0) << c.what << ": inset and no face";
    }
    button.setLookAndFeel (nullptr);

    // Without an on colour a toggled button keeps its normal icon.
    SvgButton plain (drawableFrom (whiteSquareSvg), normal, juce::Colours::transparentBlack, {}, {});
    plain.setBounds (0, 0, 20, 20);
    plain.setToggleState (true, juce::dontSendNotification);
    ASSERT_NE (plain.getShownImage(), nullptr);
    EXPECT_EQ (plain.getShownImage()->colour, normal);

    // A button without a drawable is allowed and simply has no image to show.
    SvgButton empty (nullptr, normal, on, {}, {});
    EXPECT_EQ (empty.getShownImage(), nullptr);
}

TEST (SvgButton, ThePracticeSwitchAndThePlainIconButton)
{
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    auto power = AssetManager::createEmbeddedSvgButton ("Metronome on/off");
    EXPECT_EQ (power->getBounds(), juce::Rectangle<int> (0, 0, 16, 16));
    EXPECT_EQ (power->findColour (ThemeColours::controlPrimary), juce::Colour (0xff32cd32));
    EXPECT_EQ (power->getTooltip(), "Metronome on/off");
    EXPECT_EQ (power->getShownImage()->colour, juce::Colour (0xff32cd32).darker (0.7f));
    // triggerClick posts a message instead of clicking at once, so the toggle state changes only
    // while the dispatch loop below runs.
    power->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (power->getToggleState());
    EXPECT_EQ (power->getShownImage()->colour, juce::Colour (0xff32cd32));

    // The switch's stroke is drawn: its lit pixels are lime green.
    power->setBounds (0, 0, 48, 48);
    const auto image = paint (*power);
    EXPECT_EQ (image.getPixelAt (24, 10), juce::Colour (0xff32cd32));

    auto icon = AssetManager::createSvgButton (whiteSquareSvg.toRawUTF8(), (int) whiteSquareSvg.getNumBytesAsUTF8(), 3);
    EXPECT_EQ (icon->getName(), "svg");
    EXPECT_EQ (icon->getImageInset(), 3);
    EXPECT_EQ (icon->getShownImage()->colour, lookAndFeel.findColour (juce::TextButton::textColourOffId));
    EXPECT_EQ (icon->getBackgroundColour(), lookAndFeel.findColour (juce::TextButton::buttonColourId));

    // The icon follows the theme, however often it changes (a light theme after a dark one and back).
    icon->setBounds (0, 0, 30, 30);
    icon->setImageInset (5);
    for (const auto colour : { juce::Colour (0xff202020), juce::Colour (0xffe0e0e0), juce::Colour (0xff3060a0) })
    {
        lookAndFeel.setColour (juce::TextButton::textColourOffId, colour);
        // Setting a colour on a look-and-feel does not notify components, so the icon has to be
        // told before it can pick up the new colour.
        icon->sendLookAndFeelChange();
        EXPECT_EQ (icon->getShownImage()->colour, colour);
        EXPECT_EQ (paint (*icon).getPixelAt (15, 15), colour);
    }

    // The buttons go before the default look-and-feel is withdrawn and the local object behind it
    // is destroyed.
    power.reset();
    icon.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
