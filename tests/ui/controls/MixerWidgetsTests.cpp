/*
 * Checks the mixer's building blocks one by one and then the mixer made from them. The fader and
 * balance slider are tested for how values map to travel, text and pixels, the flat buttons for
 * the colours of their states, and a single strip for its layout. The fixture then builds a mixer
 * and follows which strips are shown, how engine state and label colours reach them, and how
 * gestures come back to a listener with a strip number. Stems are numbered from 0 and the fixed
 * strips have negative numbers. Where a test calls a mouse handler directly, no window is needed.
 */
#include "audio/MultiMixer.h"
#include "document/Identifiers.h"
#include "document/MarkerLabelSet.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "support/TestStemMixers.h"
#include "ui/controls/FlatTextButton.h"
#include "ui/controls/MixerComponent.h"
#include "ui/controls/PanSlider.h"
#include "ui/controls/VolumeFader.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** The mouse pressed on a component's centre and released again. */
void pressAndRelease (juce::Component& component, std::function<void()> whilePressed)
{
    // The handlers are called directly with made-up events. The callback runs between press and
    // release, so it can look at state that exists only while the button is held.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent down (source, centre, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &component, &component, now, centre, now, 1, false);
    component.mouseDown (down);
    whilePressed();
    // The release carries no button modifier, since by then no button is down.
    const juce::MouseEvent up (source, centre, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, centre,
                               now, 1, false);
    component.mouseUp (up);
}

struct RecordingStripListener : MixerStripsInterface::Listener
{
    void trackVolumeChanged (int strip, float volume) override { calls.add ("volume " + juce::String (strip) + " " + juce::String (volume, 2)); }
    void trackBalanceChanged (int strip, double balance) override { calls.add ("balance " + juce::String (strip) + " " + juce::String (balance, 2)); }
    void trackMuteChanged (int strip, bool muted) override { calls.add ("mute " + juce::String (strip) + " " + juce::String ((int) muted)); }
    void trackSoloChanged (int strip, bool soloed) override { calls.add ("solo " + juce::String (strip) + " " + juce::String ((int) soloed)); }
    juce::StringArray calls;
};

/** A mixer with 20 stem strips made. */
struct Mixer : ::testing::Test
{
    // Gives the strips in child order, which is not their order on screen; children that are not
    // strips are left out.
    juce::StringArray childLabels()
    {
        juce::StringArray labels;
        for (auto* child : mixer->getChildren())
            if (auto* strip = dynamic_cast<TrackMixComponent*> (child))
                labels.add (strip->getLabelText());
        return labels;
    }

    // GoogleTest builds the fixture anew for each test, so no strip state passes from one to the
    // next. The strips made are numbered 0 to 19.
    std::unique_ptr<MixerComponent> mixer = std::make_unique<MixerComponent> (1, 20);
};
} // namespace

TEST (VolumeFader, FaderLawPutsUnityAtTwoThirds)
{
    const auto& range = VolumeFader::getVolumeFaderRange();
    EXPECT_EQ (range.start, 0.0);
    EXPECT_EQ (range.end, 2.0);

    // The points fit the curve 2 * (4^p - 1) / 3. At p = 0.5 that is 2 * (2 - 1) / 3 = 0.6667, and
    // p = 1 gives the full 2.0.
    const std::pair<double, double> proportionToValue[] { { 0.0, 0.0 }, { 0.25, 0.2761 }, { 0.5, 0.6667 },
                                                          { 0.75, 1.219 }, { 1.0, 2.0 } };
    for (auto [p, v] : proportionToValue)
    {
        EXPECT_NEAR (range.convertFrom0to1 (p), v, 5.0e-4) << "p = " << p;
        // Both directions must agree, or a fader set from a value would jump when it is next read
        // from its position.
        EXPECT_NEAR (range.convertTo0to1 (range.convertFrom0to1 (p)), p, 1.0e-5) << "round trip of p = " << p;
    }
    // Solving the curve for a gain of 1 gives 4^p = 2.5, so p is about 0.661, the two thirds of
    // the test's name.
    EXPECT_NEAR (range.convertTo0to1 (1.0), 0.661, 5.0e-4);

    // With zero steepness the curve's formula would become 0 / 0, so this case needs a straight
    // line: a quarter of the way from 0 to 2 is 0.5.
    const auto linear = VolumeFader::logarithmicRange (0.0f, 2.0f, 0.0f);
    EXPECT_NEAR (linear.convertFrom0to1 (0.25), 0.5, 1.0e-6) << "no steepness is a straight travel, not a division by zero";
    EXPECT_NEAR (linear.convertTo0to1 (1.5), 0.75, 1.0e-6);
}

TEST (VolumeFader, TextShowsTwoDecimalsAndDoubleClickReturnsToUnity)
{
    VolumeFader fader ("stemTrack1Volume");
    fader.setValue (0.5);
    EXPECT_EQ (fader.getTextFromValue (fader.getValue()), "0.50");
    EXPECT_DOUBLE_EQ (fader.getValueFromText ("1.37"), 1.37);

    fader.setBounds (0, 0, 60, 200);
    const auto centre = fader.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    // The click count of 2 marks the event as a double click; the handler is called directly
    // below.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), centre,
                                  juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &fader, &fader,
                                  now, centre, now, 2, false);
    fader.mouseDoubleClick (click);
    EXPECT_EQ (fader.getValue(), 1.0);
    EXPECT_EQ (fader.getTextFromValue (fader.getValue()), "1.00");
}

TEST (VolumeFader, TypedGainIsKeptWithinTheFadersRange)
{
    // What each text typed into the value box leaves the fader at, from a fader standing at 0.5.
    const struct
    {
        const char* typed;
        double expected;
    } cases[] = {
        { "1.25", 1.25 }, { "7", 2.0 }, { "-3", 0.0 }, { "inf", 2.0 }, { "nan", 0.5 }, { "NaN", 0.5 }, { "-nan", 0.5 },
    };

    for (const auto& c : cases)
    {
        VolumeFader fader ("songVolume");
        fader.setValue (0.5, juce::dontSendNotification);
        // JUCE keeps the slider's value box as a child label, here the first child.
        auto* box = dynamic_cast<juce::Label*> (fader.getChildComponent (0));
        ASSERT_NE (box, nullptr);

        // The synchronous notification makes the slider treat the text as typed by the user and
        // parse it before the next line.
        box->setText (c.typed, juce::sendNotificationSync);

        // A value that is not a number passes through ordinary range limits, since comparisons
        // with it are false, so it is checked for separately.
        EXPECT_TRUE (std::isfinite (fader.getValue())) << c.typed;
        EXPECT_DOUBLE_EQ (fader.getValue(), c.expected) << c.typed;
        // The box must show what the fader kept, not what was typed: "7" turns into "2.00" and
        // "nan" goes back to "0.50".
        EXPECT_EQ (box->getText(), fader.getTextFromValue (c.expected)) << c.typed;
    }
}

TEST (PanSlider, PositionFollowsTheValueAndTheSkew)
{
    PanSlider pan;
    // The track starts at 10 and is 200 wide, so a balance v sits at 10 + 200 * (v + 1) / 2. For
    // 0.5 that is 10 + 200 * 0.75 = 160.
    const juce::Rectangle<float> track (10.0f, 0.0f, 200.0f, 7.0f);

    EXPECT_FLOAT_EQ (pan.valueToPosition (-1.0, track), 10.0f);
    EXPECT_FLOAT_EQ (pan.valueToPosition (0.0, track), 110.0f);
    EXPECT_FLOAT_EQ (pan.valueToPosition (0.5, track), 160.0f);
    EXPECT_FLOAT_EQ (pan.valueToPosition (4.0, track), 210.0f) << "values beyond the range are clamped";

    pan.setSkew (2.0f);
    // The skew bends each half separately and mirrors them around the centre at 110. With a skew
    // of 2, a balance of 0.5 moves from 160 out to 185, and -0.5 from 60 to 35.
    EXPECT_FLOAT_EQ (pan.valueToPosition (0.5, track), 10.0f + 200.0f * 0.5f * (2.0f - 0.25f)) << "p = 0.75";
    EXPECT_FLOAT_EQ (pan.valueToPosition (-0.5, track), 10.0f + 200.0f * 0.5f * 0.25f) << "p = 0.25";
}

// A strip's balance slider is 30 pixels high with its value in a box below: the thumb keeps to the
// band above the box, whole (not cut at the slider's top) and clear of the value.
TEST (PanSlider, TheThumbKeepsToTheBandAboveTheValueBox)
{
    AppLookAndFeel lookAndFeel;
    TrackMixComponent strip;
    strip.setLookAndFeel (&lookAndFeel);
    strip.setBounds (0, 0, 82, 300);
    auto& pan = strip.getPanSlider();
    // The band is taken from the look-and-feel that lays out the slider, so the test follows a
    // change to the box's height.
    const auto band = pan.getLookAndFeel().getSliderLayout (pan).sliderBounds;

    // The slider's own drawing (its value box is a child of its own) with the thumb at either end:
    // the rows that differ at the left end are the thumb's.
    const auto drawn = [&pan] (double value) {
        // Set silently, since only the drawing matters here.
        pan.setValue (value, juce::dontSendNotification);
        juce::Image image (juce::Image::RGB, pan.getWidth(), pan.getHeight(), true);
        juce::Graphics g (image);
        // paint draws the slider alone. Painting the children as well would put the changing value
        // text into the pictures and its rows would be taken for the thumb's.
        pan.paint (g);
        return image;
    };
    const auto left = drawn (-1.0);
    const auto right = drawn (1.0);
    lyrevale::test::savePng (left, "pan-slider-left.png");

    // Looks at the 14 leftmost columns, where the thumb is in one picture and not in the other.
    // The break records a row once, so the list ascends and its ends are the thumb's top and
    // bottom rows.
    std::vector<int> thumbRows;
    for (int y = 0; y < pan.getHeight(); ++y)
        for (int x = 0; x < 14; ++x)
            if (left.getPixelAt (x, y) != right.getPixelAt (x, y))
            {
                thumbRows.push_back (y);
                break;
            }

    ASSERT_FALSE (thumbRows.empty());
    // Strictly below the band's first row: a thumb that starts right on the edge cannot be told
    // from one that was cut off there.
    EXPECT_GT (thumbRows.front(), band.getY()) << "the thumb is cut at the band's top";
    EXPECT_LE (thumbRows.back(), band.getBottom()) << "the thumb reaches into the value box";
    // Both end rows count, hence the + 1: rows 3 to 10 make a height of 8.
    EXPECT_GE (thumbRows.back() - thumbRows.front() + 1, 8) << "the thumb is still a handle to take";
    strip.setLookAndFeel (nullptr);
}

TEST (FlatButtons, ColoursFollowTheirState)
{
    // One button state and the colours expected for it. The on, down and over flags are passed to
    // the colour query, while enabled is set on the button.
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<FlatTextButton>()> make;
        bool on, down, over, enabled;
        juce::Colour background; // transparent: the resting face
        juce::Colour text;
    };
    const auto red = juce::Colour::fromRGB (206, 45, 37);
    const auto green = juce::Colour::fromRGB (20, 176, 49);
    const auto lime = juce::Colours::limegreen;
    auto flat = [] { return std::make_unique<FlatTextButton> ("F"); };
    auto mute = [] { return std::unique_ptr<FlatTextButton> (new MuteButton ("M")); };
    auto solo = [] { return std::unique_ptr<FlatTextButton> (new SoloButton ("S")); };

    // The rows also fix which state wins. "flat down" is hovered as well and still gets the 0.6 of
    // a pressed button, not the 0.2 of a hovered one. Mute writes red on a resting or hovered face
    // and white once the face itself is red.
    const Case cases[] {
        { "flat at rest", flat, false, false, false, true, {}, juce::Colours::white.withAlpha (0.7f) },
        { "flat on", flat, true, false, false, true, lime.withAlpha (0.4f), juce::Colours::white.withAlpha (0.8f) },
        { "flat down", flat, false, true, true, true, lime.withAlpha (0.6f), juce::Colours::white.withAlpha (0.7f) },
        { "flat over", flat, false, false, true, true, lime.withAlpha (0.2f), juce::Colours::white.withAlpha (0.7f) },
        { "flat disabled", flat, false, false, false, false, {}, juce::Colour (0xff555555) },
        { "mute at rest", mute, false, false, false, true, {}, red },
        { "mute on", mute, true, false, false, true, red, juce::Colours::white },
        { "mute down", mute, false, true, true, true, red, juce::Colours::white },
        { "mute over", mute, false, false, true, true, red.withAlpha (0.2f), red },
        { "solo on", solo, true, false, false, true, green, juce::Colours::white },
        { "solo disabled", solo, false, false, false, false, {}, juce::Colour (0xff555555) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto button = c.make();
        button->setEnabled (c.enabled);
        // Worked out for each button because the resting face depends on the theme's surface
        // colour and cannot be a constant in the table.
        const auto restingFace = ThemeColours::find (*button, ThemeColours::surface2).brighter (0.2f);
        juce::Colour background, text;
        button->getButtonColours (c.on, c.down, c.over, background, text);
        EXPECT_EQ (background, c.background.isTransparent() ? restingFace : c.background);
        EXPECT_EQ (text, c.text);
    }
}

TEST (TrackMixComponent, LaysOutButtonsBalanceAndFader)
{
    TrackMixComponent strip;
    strip.setBounds (0, 0, 82, 300);
    // The two buttons fill the 82 pixels evenly: 9 margin, 28 button, 8 gap, 28 button, 9 margin.
    EXPECT_EQ (strip.getSoloButton().getBounds(), juce::Rectangle<int> (9, 33, 28, 22));
    EXPECT_EQ (strip.getMuteButton().getBounds(), juce::Rectangle<int> (45, 33, 28, 22));
    EXPECT_EQ (strip.getPanSlider().getBounds(), juce::Rectangle<int> (5, 62, 72, 30));
    // The fader takes what is left under the balance slider and ends 5 pixels above the strip's
    // bottom: 98 + 197 = 295.
    EXPECT_EQ (strip.getVolumeFader().getBounds(), juce::Rectangle<int> (5, 98, 72, 197));

    strip.getSoloButton().setVisible (false);
    // Hiding a child does not lay out its parent again, so the layout is requested by hand.
    strip.resized();
    // Alone in the row, the mute button moves to the middle: (82 - 28) / 2 = 27.
    EXPECT_EQ (strip.getMuteButton().getBounds(), juce::Rectangle<int> (27, 33, 28, 22)) << "centred, half width";

    // A height of 20 ends above the buttons' row at 33, so the space left for the fader would work
    // out negative without a limit.
    strip.setSize (82, 20);
    EXPECT_EQ (strip.getVolumeFader().getHeight(), 0) << "a squeezed strip gives no child a negative size";
    EXPECT_GE (strip.getPanSlider().getHeight(), 0);
}

TEST_F (Mixer, WidthFollowsTheShownStems)
{
    EXPECT_FALSE (mixer->areStemsShown()) << "a single stem is never a strip of its own";
    // Just the three fixed strips, 82 pixels each.
    EXPECT_EQ (mixer->getWidth(), 3 * 82);
    EXPECT_EQ (childLabels(), juce::StringArray ({ "Mix", "Metronome", "Keyboard" }));

    mixer->setNumVisibleTracks (4);
    // Four stems at 82, a gap of 20 and 246 for the fixed strips make 594. The gap is there only
    // while stems are shown.
    EXPECT_EQ (mixer->getWidth(), 82 * 4 + 20 + 246);
    EXPECT_EQ (mixer->getRequiredWidth(), 594);
    EXPECT_EQ (childLabels(), juce::StringArray ({ "Mix", "Metronome", "Keyboard", "1", "2", "3", "4" }));

    // -1 and 25 are not stem numbers of this mixer and are dropped; the others keep the order
    // given. Captions count from 1, so strip 5 reads "6".
    mixer->setVisibleTracks ({ 5, -1, 25, 2 });
    EXPECT_EQ (mixer->getStripOrder(), std::vector<int> ({ 5, 2 }));
    EXPECT_EQ (childLabels(), juce::StringArray ({ "Mix", "Metronome", "Keyboard", "6", "3" }));
    // The OSC name counts from 1 like the caption, while the component ID checked next keeps the
    // number counted from 0.
    EXPECT_EQ (mixer->getStrip (5)->getVolumeFader().getOscParameterName(), "stemTrack6Volume");
    EXPECT_EQ (mixer->getStrip (2)->getComponentID(), "2");

    // Gives the strips a height and has them laid out, so that their positions can be compared.
    mixer->setSize (mixer->getWidth(), 400);
    EXPECT_LT (mixer->getStrip (5)->getX(), mixer->getStrip (2)->getX()) << "in the given order";
    EXPECT_LT (mixer->getStrip (2)->getX(), mixer->getStrip (MixerStripsInterface::songStrip)->getX())
        << "stems left of the fixed strips";
    // A margin of 3, two stems of 82, the gap of 20 and 1 more pixel put the song strip at 188.
    EXPECT_EQ (mixer->getStrip (MixerStripsInterface::songStrip)->getX(), 3 + 2 * 82 + 20 + 1);

    mixer->setVisibleTracks ({});
    EXPECT_FALSE (mixer->areStemsShown());
    EXPECT_EQ (mixer->getWidth(), 246);
}

TEST_F (Mixer, SameOrderKeepsTheStripsValues)
{
    mixer->setNumVisibleTracks (3);
    // The reference is used after the later calls, which relies on strips being kept and reused
    // instead of made again.
    auto& fader = mixer->getStrip (1)->getVolumeFader();
    fader.setValue (0.4, juce::dontSendNotification);
    mixer->setStripLabelText (1, "Bass");

    // Asking for the order already shown must change nothing, or a repeated refresh would wipe the
    // user's levels and names.
    mixer->setNumVisibleTracks (3);
    EXPECT_EQ (fader.getValue(), 0.4);
    EXPECT_EQ (mixer->getStrip (1)->getLabelText(), "Bass");

    // Strip 1 was visible all along, but the order has changed, and a new order resets the strips
    // to unity and their numbered captions.
    mixer->setNumVisibleTracks (2);
    EXPECT_EQ (fader.getValue(), 1.0) << "a strip that is shown again starts from unity";
    EXPECT_EQ (mixer->getStrip (1)->getLabelText(), "2");
}

TEST_F (Mixer, FixedStripsCarryTheirNumbers)
{
    auto& metronomeFader = mixer->getStrip (MixerStripsInterface::metronomeStrip)->getVolumeFader();
    // The fixed strips' negative numbers go into the name as they are, without the 1 added for
    // stems.
    EXPECT_EQ (metronomeFader.getOscParameterName(), "stemTrack-2Volume");
    EXPECT_EQ (mixer->getStrip (MixerStripsInterface::songStrip)->getVolumeFader().getOscParameterName(),
               "stemTrack-1Volume");
    EXPECT_FALSE (mixer->getStrip (MixerStripsInterface::keyboardStrip)->getSoloButton().isVisible());
    // The fixed strips end at -3 and the stems at 19. The numbers just outside return null, so
    // callers have to check.
    EXPECT_EQ (mixer->getStrip (-4), nullptr);
    EXPECT_EQ (mixer->getStrip (20), nullptr);
}

TEST_F (Mixer, DraggingAFaderHoldsItsOscParameter)
{
    mixer->setNumVisibleTracks (4);
    mixer->setSize (mixer->getWidth(), 400);

    // A stem and a fixed strip are both tried, because their names are formed differently: strip 2
    // gives 3, while -2 stays -2.
    for (auto [strip, name] : { std::pair { 2, "stemTrack3Volume" },
                                std::pair { (int) MixerStripsInterface::metronomeStrip, "stemTrack-2Volume" } })
    {
        auto& fader = mixer->getStrip (strip)->getVolumeFader();
        // The parameter being dragged is one value shared by all faders. It has to be cleared on
        // release, or it would still name this fader after the gesture.
        pressAndRelease (fader, [&] { EXPECT_EQ (SliderOscSender::getParamBeingDragged(), name); });
        EXPECT_EQ (SliderOscSender::getParamBeingDragged(), "");
    }
}

TEST_F (Mixer, GesturesReachTheStripListenerWithTheTrackNumber)
{
    RecordingStripListener listener;
    mixer->setStripListener (&listener);
    mixer->setNumVisibleTracks (3);

    // Clicks and slider changes are both delivered later by default, so nothing is recorded until
    // the queue is drained below.
    mixer->getStrip (1)->getMuteButton().triggerClick();
    mixer->getStrip (2)->getSoloButton().triggerClick();
    mixer->getStrip (0)->getVolumeFader().setValue (0.5);
    mixer->getStrip (MixerStripsInterface::keyboardStrip)->getPanSlider().setValue (-0.25);
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());

    // Each line starts with the gesture and the strip's number; "mute 1 1" is strip 1 now muted,
    // and -3 is the keyboard.
    EXPECT_EQ (listener.calls, juce::StringArray ({ "mute 1 1", "solo 2 1", "volume 0 0.50", "balance -3 -0.25" }));
}

TEST_F (Mixer, EngineStateAndSoloDisplay)
{
    mixer->setNumVisibleTracks (3);
    auto stemMixer = lyrevale::test::makeNamedStemMixer ({ "A", "B", "C" });

    struct Case
    {
        const char* what;
        std::vector<bool> muted;
        std::vector<bool> withoutSource;
        int soloStrip; // -1 for none
    };
    // A strip is shown as soloed when it is the only unmuted track that has a source. In the third
    // row B and C are unmuted, but B has no source, so C counts as soloed. With no such single
    // track, no solo button is lit.
    const Case cases[] {
        { "only B unmuted", { true, false, true }, { false, false, false }, 1 },
        { "two unmuted", { true, false, false }, { false, false, false }, -1 },
        { "a track without a source does not count", { true, false, false }, { false, true, false }, 2 },
        { "all muted", { true, true, true }, { false, false, false }, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Made afresh, because a source cleared in one case would still be missing in the next.
        stemMixer = lyrevale::test::makeNamedStemMixer ({ "A", "B", "C" });
        for (int i = 0; i < 3; ++i)
        {
            stemMixer->setTrackMuted (i, c.muted[(size_t) i]);
            if (c.withoutSource[(size_t) i])
                stemMixer->clearTrackSource (i);
        }

        // The strips take their state from the engine's mixer here; nothing was clicked.
        mixer->updateTrackControls (stemMixer.get());
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (mixer->getStrip (i)->getSoloButton().getToggleState(), i == c.soloStrip) << "strip " << i;
            EXPECT_EQ (mixer->getStrip (i)->getMuteButton().getToggleState(), c.muted[(size_t) i]) << "strip " << i;
        }
    }

    stemMixer->setTrackGain (2, 1.6f);
    stemMixer->setTrackPan (2, -0.4f);
    mixer->updateTrackControl (2, stemMixer.get());
    EXPECT_NEAR (mixer->getStrip (2)->getVolumeFader().getValue(), 1.6, 1.0e-6);
    EXPECT_NEAR (mixer->getStrip (2)->getPanSlider().getValue(), -0.4, 1.0e-6);

    // These three calls name tracks that cannot be updated: 7 is a strip but not a track of this
    // mixer, -1 is not a stem, and 40 has no strip. They must pass without effect.
    mixer->updateTrackControl (7, stemMixer.get());
    mixer->updateTrackControl (-1, stemMixer.get());
    mixer->setTrackInfo (40, "nowhere", 0.1f, 0.0f, true);

    // Sets a strip from plain values, without a mixer to read them from.
    mixer->setTrackInfo (0, "Drums", 0.7f, 0.2f, true);
    EXPECT_EQ (mixer->getStrip (0)->getLabelText(), "Drums");
    EXPECT_NEAR (mixer->getStrip (0)->getVolumeFader().getValue(), 0.7, 1.0e-6);
    EXPECT_TRUE (mixer->getStrip (0)->getMuteButton().getToggleState());

    mixer->resetTrackControls();
    EXPECT_EQ (mixer->getStrip (0)->getVolumeFader().getValue(), 1.0);
    EXPECT_FALSE (mixer->getStrip (0)->getMuteButton().getToggleState());
}

TEST_F (Mixer, LabelColoursComeFromTheScheme)
{
    mixer->setNumVisibleTracks (2);
    mixer->setStripLabelText (0, "Vocals");
    mixer->setStripLabelText (1, "Theremin");
    // Remembered before the scheme is applied, since "Theremin" has no entry and must keep this
    // colour.
    const auto before = mixer->getStrip (1)->getStripColour();

    juce::ValueTree schemeTree (IDs::SectionLabelSet);
    schemeTree.appendChild (juce::ValueTree (IDs::Label, { { IDs::name, "Vocals" }, { IDs::color, "ff3366cc" } }), nullptr);
    MarkerLabelSet scheme (schemeTree);

    // A missing scheme is allowed and must not stop the real one from being applied afterwards.
    mixer->applyLabelColours (nullptr);
    mixer->applyLabelColours (&scheme);
    // The entry's opaque colour is worn at 80 % opacity.
    EXPECT_EQ (mixer->getStrip (0)->getStripColour(), juce::Colour (0xff3366cc).withAlpha (0.8f));
    EXPECT_EQ (mixer->getStrip (1)->getStripColour(), before) << "no matching label keeps the colour";
}

TEST (FlatButtons, CaptionsCanBeReadOnTheirRestingFaceInADarkAndALightTheme)
{
    lyrevale::test::TestAppContext context;
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            SCOPED_TRACE (themeName);
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            FlatTextButton button ("Midi");
            button.setSize (90, 40);
            const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
            lyrevale::test::savePng (image, juce::String ("Flat Button - ") + themeName + ".png");

            // Most of the caption's ink (its pixels unlike the face) stands out from the face: a
            // white caption with a dark edge on a light face does not.
            const auto face = image.getPixelAt (3, 20);
            std::vector<float> ink;
            // A border of 2 pixels is left out, so that the button's edge is not taken for part of
            // the caption.
            for (int y = 2; y < image.getHeight() - 2; ++y)
                for (int x = 2; x < image.getWidth() - 2; ++x)
                    if (const auto pixel = image.getPixelAt (x, y); pixel != face)
                        ink.push_back (ThemeColours::getContrastRatio (pixel, face));
            // Stops here when hardly anything was drawn; the index used below also needs a list
            // that is not empty.
            ASSERT_GT (ink.size(), 20u);
            std::sort (ink.begin(), ink.end());
            // With the ratios in ascending order, this is the weakest of the top quarter. Of 400
            // ink pixels, those from index 300 on must exceed 3.5, which leaves room for the pale
            // pixels along the letters' edges.
            EXPECT_GT (ink[ink.size() * 3 / 4], 3.5f);
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
