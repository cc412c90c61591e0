/*
 * Tests the colour picker in its compact form, a few rows of swatches, and as the full chooser
 * with preview, sliders, colour square and hue strip. The flags passed to the constructor choose
 * the form and its parts, and pressing the custom colour button switches a compact picker to the
 * full one while it is showing. Mouse events are built by hand and sent straight to the parts,
 * while button clicks and change messages need the message queue to run. The last test puts the
 * picker into a colour field's popup and checks that the boxes around it grow along.
 */
#include "support/ComponentSearch.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/widgets/ColorEditorComponent.h"
#include "ui/widgets/ColorPicker.h"

#include <gtest/gtest.h>

namespace
{
/** A picker with its own swatches, which counts the writes into them. */
class SwatchPicker : public ColorPicker
{
public:
    // The swatches are filled in the body because virtual calls made by the base constructor
    // cannot reach the overrides here. Hues go up by a tenth, so up to ten swatches have different
    // colours; an eleventh would wrap round to the red of the first.
    SwatchPicker (int flags, int numSwatches, int edgeGap = 4)
        : ColorPicker (flags, edgeGap, 7)
    {
        for (int i = 0; i < numSwatches; ++i)
            swatches.add (juce::Colour::fromHSV ((float) i / 10.0f, 0.8f, 0.9f, 1.0f));
        clearSwatches();
    }

    int getNumSwatches() const override { return swatches.size(); }
    // juce::Array returns a default colour, transparent black, for an index outside the list.
    juce::Colour getSwatchColour (int index) const override { return swatches[index]; }
    void setSwatchColour (int index, const juce::Colour& colour) override
    {
        // A write counts even when the colour is the same, so a test can tell a skipped write from
        // a repeated one.
        swatches.set (index, colour);
        ++writes;
    }

    juce::Array<juce::Colour> swatches;
    int writes = 0;
};

juce::MouseEvent makeClick (juce::Component& target, int numberOfClicks, juce::ModifierKeys mods = {})
{
    // The centre serves as both the current and the press position, so the event reads as a click
    // without movement.
    const auto centre = target.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now,
                             centre, now, numberOfClicks, false);
}

const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
} // namespace

TEST (ColorPicker, AsksForTheSizeOfItsPartsAndSwatches)
{
    struct Case
    {
        int flags, swatches, edgeGap, width, height;
    };
    // A compact height is two edge gaps, then 22 for each row of up to eight swatches plus one
    // more gap if there are rows, then 28 for the button. Nine swatches with the button make 8 +
    // 44 + 4 + 28 = 84, and eight swatches with a gap of 6 and no button make 12 + 22 + 6 = 40.
    // Flags 224 and 96 differ by 128, the bit that adds the button.
    const Case cases[] = {
        { 224, 9, 4, 324, 8 + 2 * 22 + 4 + 28 }, // compact with the button: two rows
        { 224, 0, 4, 324, 2 * 4 + 4 + 24 },      // only the button
        { 96, 9, 4, 324, 8 + 2 * 22 + 4 },       // compact without the button
        { 96, 8, 6, 324, 12 + 22 + 6 },          // one full row
        { 96, 0, 4, 324, 8 },                    // nothing at all
        { 0, 0, 4, 324, 308 },                   // no swatch grid
        { 27, 0, 4, 300, 400 },                  // the theme editor's chooser
        { 58, 9, 4, 300, 400 },
    };

    for (const auto& c : cases)
    {
        SwatchPicker picker (c.flags, c.swatches, c.edgeGap);
        EXPECT_EQ (picker.getPreferredSize(), juce::Point<int> (c.width, c.height))
            << "flags " << c.flags << ", " << c.swatches << " swatches";
    }
}

TEST (ColorPicker, CompactModeLaysTheSwatchesInRowsOfEightAboveTheButton)
{
    SwatchPicker picker (224, 9);
    const auto size = picker.getPreferredSize();
    picker.setSize (size.x, size.y);

    ASSERT_EQ (picker.getNumSwatchButtons(), 9);
    // Integer division gives 39 here, not 39.5. Each swatch sits 2 units inside its cell of 39 by
    // 22, hence 35 by 18, and the ninth starts a second row 22 lower, at y = 32.
    const auto swatchWidth = (324 - 8) / 8;
    EXPECT_EQ (picker.getSwatchButton (0)->getBounds(), juce::Rectangle<int> (6, 10, swatchWidth - 4, 18));
    EXPECT_EQ (picker.getSwatchButton (7)->getBounds().getY(), 10);
    EXPECT_EQ (picker.getSwatchButton (8)->getBounds(), juce::Rectangle<int> (6, 32, swatchWidth - 4, 18));
    EXPECT_EQ (picker.getCustomColourButton().getBounds(), juce::Rectangle<int> (4, 56, 324 - 8 - 4, 24));
    EXPECT_TRUE (picker.getCustomColourButton().isVisible());
    EXPECT_EQ (picker.getPreview(), nullptr) << "parts are made only when first shown";
    EXPECT_EQ (picker.getSlider (0), nullptr);

    // With no rows the button moves up to y = 12, the two edge gaps of 4 plus its own spacing of
    // 4.
    SwatchPicker empty (224, 0);
    empty.setSize (324, empty.getPreferredSize().y);
    EXPECT_EQ (empty.getCustomColourButton().getBounds(), juce::Rectangle<int> (4, 12, 324 - 12, 24));
}

TEST (ColorPicker, CustomColourTurnsTheCompactPickerIntoTheFullChooser)
{
    for (const auto editableFromStart : { false, true })
    {
        // Adding 4 makes the colour text editable. The flags end up as 58 either way, without that
        // bit, so the picker has to remember it from the start for the label check below to hold.
        SwatchPicker picker (224 | (editableFromStart ? 4 : 0), 9);
        picker.setSize (324, 84);
        int picked = 0;
        picker.onSwatchPicked = [&] (ColorPicker*) { ++picked; };

        // The click is delivered through the message queue, so flags, size and parts change only
        // after the drain.
        picker.getCustomColourButton().triggerClick();
        lyrevale::test::drainPostedMessages();

        EXPECT_EQ (picker.getFlags(), 58);
        EXPECT_EQ (picker.getBounds().getWidth(), 300);
        EXPECT_EQ (picker.getBounds().getHeight(), 400);
        EXPECT_FALSE (picker.getCustomColourButton().isVisible());
        ASSERT_NE (picker.getPreview(), nullptr);
        EXPECT_TRUE (picker.getPreview()->isVisible());
        ASSERT_NE (picker.getSlider (0), nullptr);
        EXPECT_TRUE (picker.getSlider (2)->isVisible());
        // Slider 3 is the alpha slider, which flags 58 leave out. It exists but stays hidden.
        EXPECT_FALSE (picker.getSlider (3)->isVisible());
        ASSERT_NE (picker.getColourSpaceView(), nullptr);
        EXPECT_LT (picker.getColourSpaceView()->getBottom(), picker.getSwatchButton (0)->getY())
            << "the chooser sits above the swatches";

        auto* editable = dynamic_cast<juce::Label*> (picker.getPreview()->getChildComponent (0));
        ASSERT_NE (editable, nullptr);
        EXPECT_EQ (editable->isEditable(), editableFromStart);

        // One click now only takes the colour; a double click takes it and reports the pick.
        auto* swatch = picker.getSwatchButton (3);
        // The event is sent through juce::Component, where mouseDown is public; the swatch's own
        // override still runs.
        static_cast<juce::Component*> (swatch)->mouseDown (makeClick (*swatch, 1, leftButton));
        EXPECT_EQ (picker.getCurrentColour(), picker.swatches[3]);
        EXPECT_EQ (picked, 0);
        picker.getSwatchButton (5)->mouseDoubleClick (makeClick (*picker.getSwatchButton (5), 2, leftButton));
        EXPECT_EQ (picker.getCurrentColour(), picker.swatches[5]);
        EXPECT_EQ (picked, 1);

        // Going back to the compact form only changes what is visible, so code that holds a
        // pointer to the preview can keep it across the switch.
        picker.restoreComponents();
        EXPECT_TRUE (picker.getCustomColourButton().isVisible());
        EXPECT_FALSE (picker.getPreview()->isVisible()) << "made parts stay, hidden";
    }
}

TEST (ColorPicker, CompactModeTakesASwatchWithOneClick)
{
    SwatchPicker picker (96, 4);
    picker.setSize (324, picker.getPreferredSize().y);
    ColorPicker* reported = nullptr;
    picker.onSwatchPicked = [&] (ColorPicker* p) { reported = p; };

    auto* swatch = picker.getSwatchButton (2);
    // In the compact form a single press both takes the colour and reports the pick, with no
    // double click needed. It happens inside mouseDown, so no messages are drained before the
    // checks.
    static_cast<juce::Component*> (swatch)->mouseDown (makeClick (*swatch, 1, leftButton));
    EXPECT_EQ (reported, &picker);
    EXPECT_EQ (picker.getCurrentColour(), picker.swatches[2]);
}

TEST (ColorPicker, KeepsAlphaOnlyWhenTheAlphaSliderIsShown)
{
    const auto halfRed = juce::Colour (0x80ff0000);

    ColorPicker opaque (58);
    opaque.setSize (300, 400);
    // Without an alpha slider the colour is made opaque as it is set: 0x80ff0000 becomes
    // 0xffff0000, and the text drops to six digits. With flags 27 below the 0x80 is kept, shown as
    // 128 on the slider and as the leading "80" in the text.
    opaque.setCurrentColour (halfRed, juce::dontSendNotification);
    EXPECT_EQ (opaque.getCurrentColour(), juce::Colour (0xffff0000));
    EXPECT_FALSE (opaque.getSlider (3)->isVisible());
    auto* text = dynamic_cast<juce::Label*> (opaque.getPreview()->getChildComponent (0));
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (text->getText(), "FF0000");
    EXPECT_EQ (opaque.getSlider (0)->getTextFromValue (255.0), "FF");

    ColorPicker withAlpha (27);
    withAlpha.setSize (300, 400);
    withAlpha.setCurrentColour (halfRed, juce::dontSendNotification);
    EXPECT_EQ (withAlpha.getCurrentColour(), halfRed);
    EXPECT_TRUE (withAlpha.getSlider (3)->isVisible());
    EXPECT_EQ (withAlpha.getSlider (3)->getValue(), 128.0);
    text = dynamic_cast<juce::Label*> (withAlpha.getPreview()->getChildComponent (0));
    EXPECT_EQ (text->getText(), "80FF0000");

    // Moving a slider is a change of the colour by the user.
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    } counter;
    // Change messages are delivered later and several may be merged into one, so the count is read
    // after the drain. The colour was set above without a notification, which leaves the slider's
    // change as the only one to count. Slider 1 is green: 0x40 turns ff0000 into ff4000 and leaves
    // the alpha alone.
    withAlpha.addChangeListener (&counter);
    withAlpha.getSlider (1)->setValue (0x40, juce::sendNotificationSync);
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (withAlpha.getCurrentColour(), juce::Colour (0x80ff4000));
    EXPECT_EQ (counter.changes, 1);
    // The counter is destroyed before the picker, which must not be left with a pointer to it.
    withAlpha.removeChangeListener (&counter);
}

TEST (ColorPicker, SettingASwatchToItsOwnColourWritesNothing)
{
    SwatchPicker picker (58, 3);
    picker.setSize (300, 400);
    picker.setCurrentColour (picker.swatches[1], juce::dontSendNotification);

    // The first argument is the swatch and the second the menu entry. Entry 2 stores the current
    // colour in the swatch, and swatch 1 already has it, so nothing is written; swatch 2 differs
    // and is written once. Entry 1 goes the other way and makes the swatch's colour the current
    // one.
    picker.applySwatchMenuChoice (1, 2);
    EXPECT_EQ (picker.writes, 0);

    picker.applySwatchMenuChoice (2, 2);
    EXPECT_EQ (picker.writes, 1);
    EXPECT_EQ (picker.swatches[2], picker.swatches[1]);

    picker.applySwatchMenuChoice (0, 1);
    EXPECT_EQ (picker.getCurrentColour(), picker.swatches[0]);
}

TEST (ColorPicker, TheSquareAndHueStripSetTheColourFromWhereTheyArePressed)
{
    ColorPicker picker (27);
    picker.setSize (300, 400);
    auto* square = picker.getColourSpaceView();
    auto* hue = picker.getHueStrip();
    ASSERT_NE (square, nullptr);

    // Both parts keep this margin around their active area, so the ends of their ranges lie 7
    // units inside their bounds.
    const auto gap = 7;
    auto press = [] (juce::Component& c, int x, int y)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> at ((float) x, (float) y);
        c.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, leftButton,
                                       juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at,
                                       now, 1, false));
    };

    press (*hue, 10, gap);                          // hue 0: red
    press (*square, square->getWidth() - gap, gap); // full saturation and brightness
    EXPECT_EQ (picker.getCurrentColour(), juce::Colour (0xffff0000));
    // x = 2 is 5 units left of the active area and y is 7 below it. Unclamped, both saturation and
    // brightness would be negative. Black also shows that brightness falls towards the bottom.
    press (*square, gap - 5, square->getHeight()); // clamped: no saturation, no brightness
    EXPECT_EQ (picker.getCurrentColour(), juce::Colour (0xff000000));
}

// The colour field's box follows its picker: "Custom Color..." in the compact swatches makes the box
// as large as the full chooser, so its square, sliders and swatches can all be reached.
TEST (ColorPicker, TheColourFieldsBoxGrowsWithTheFullChooser)
{
    AppLookAndFeel lookAndFeel;
    // The inner block makes sure that the components are gone before the default is reset and
    // lookAndFeel is destroyed, as JUCE does not allow a look and feel to be deleted while it is
    // in use.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        lyrevale::test::TestAppContext context;
        AppTheme theme (false);
        lyrevale::test::getOutputDir().getChildFile ("widgets").createDirectory();
        juce::Component owner;
        owner.setBounds (100, 100, 300, 200);
        // The owner becomes a real desktop window, which gives the field a position on screen for
        // its call-out box.
        owner.addToDesktop (0);
        owner.setVisible (true);

        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            for (const auto withReset : { false, true })
            {
                SCOPED_TRACE (juce::String (themeName) + (withReset ? " with Reset to Default" : ""));
                juce::Value value (juce::var ("ff3a7bd5"));
                auto field = std::make_unique<ColorEditorComponent> (
                    value, juce::Colours::white, std::make_unique<SwatchPicker> (224, 9), withReset, false);
                owner.addAndMakeVisible (*field);
                field->setBounds (10, 10, 80, 24);

                field->showPopup();
                ASSERT_TRUE (field->isPopupShowing());
                // The reference cast throws if the field shows another kind of picker, so swatches
                // can be used below without a check.
                auto& picker = dynamic_cast<SwatchPicker&> (field->getPicker());
                auto* popup = picker.getParentComponent();
                ASSERT_NE (popup, nullptr);
                auto* box = popup->getParentComponent();
                ASSERT_NE (box, nullptr) << "the popup sits in its call-out box";

                picker.getCustomColourButton().triggerClick();
                // The click and the resizing that follows are asynchronous. Waiting for the flags,
                // for at most 5 seconds, shows that the switch happened; the drain after it lets
                // the popup and its box finish their layout before they are measured.
                ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return picker.getFlags() == 58; }, 5000));
                lyrevale::test::drainPostedMessages();
                EXPECT_EQ (picker.getBounds(), juce::Rectangle<int> (0, 0, 300, 400));
                // The reset button adds a strip of 30 below the picker, so the popup is 430 high
                // with it.
                EXPECT_EQ (popup->getHeight(), 400 + (withReset ? 30 : 0)) << "the popup holds the whole chooser";
                // The popup's bounds are converted into the box's coordinates first, since
                // contains compares plain numbers.
                EXPECT_TRUE (box->getLocalBounds().contains (box->getLocalArea (popup, popup->getLocalBounds())))
                    << "and the box the popup";
                if (withReset)
                {
                    auto* reset = lyrevale::test::findTextButton (*popup, "Reset to Default");
                    ASSERT_NE (reset, nullptr);
                    EXPECT_GE (reset->getY(), picker.getBottom()) << "the button stays below the chooser";
                    EXPECT_LE (reset->getBottom(), popup->getHeight());
                }

                // The last swatch, below the square and the sliders, is drawn inside the box.
                const auto image = popup->createComponentSnapshot (popup->getLocalBounds());
                lyrevale::test::savePng (image, juce::String ("widgets/Colour Field Full Chooser - ") + themeName +
                                                    (withReset ? " with Reset" : "") + ".png");
                // Index 8 is alone in the second row of swatches, the lowest part of the chooser,
                // so it would be the first to be cut off by a box that stayed too small.
                auto* lastSwatch = picker.getSwatchButton (8);
                ASSERT_NE (lastSwatch, nullptr);
                const auto probe = popup->getLocalPoint (lastSwatch, lastSwatch->getLocalBounds().getCentre());
                // Outside the image getPixelAt would return transparent black, so a swatch that
                // was cut off is reported here and not as a wrong colour.
                ASSERT_TRUE (image.getBounds().contains (probe));
                EXPECT_EQ (image.getPixelAt (probe.x, probe.y), picker.swatches[8]);

                // The field goes before the next round builds its own, and messages posted while
                // its popup closes are handled while the owner and theme still exist.
                field.reset();
                lyrevale::test::drainPostedMessages();
            }
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
