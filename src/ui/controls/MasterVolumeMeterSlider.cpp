/*
 * Draws and runs the toolbar's volume slider, whose value is tied directly to the model's
 * property, so no change callback is needed. A timer drives the meters: each tick fetches the
 * output levels, smooths them into the two displayed levels, updates the clip hold and repaints.
 * Painting only reads that stored state and does not touch the player. The meters switch lives
 * both in a field, which painting uses, and in the settings tree, from which the constructor reads
 * it. Drags are reported separately through the listener base class.
 */
#include "ui/controls/MasterVolumeMeterSlider.h"

#include "audio/DspDataModel.h"
#include "audio/SongAudioPlayer.h"
#include "document/AppContext.h"
#include "document/Identifiers.h"
#include "settings/AppSettings.h"
#include "ui/controls/SliderOscSender.h"

#include <cmath>

namespace detail
{
// A ValueTree refers to shared data, so setting a property on the returned copy changes the
// settings themselves. Without a context or settings the tree is invalid, which callers must
// check.
static juce::ValueTree getUiStateTree()
{
    auto* context = AppContext::getInstance();
    auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
    return settings != nullptr ? settings->uiState : juce::ValueTree();
}

// The pointer leads into the player's own processor. It is looked up afresh for each tick and not
// stored, so a missing player simply gives nullptr.
static const OutputLevels* getPlayerLevels()
{
    auto* context = AppContext::getInstance();
    auto* player = context != nullptr ? context->getSongAudioPlayer() : nullptr;
    return player != nullptr ? &player->getDspProcessor().levelMeter : nullptr;
}

constexpr float minimumDb = -48.0f;
} // namespace detail

//==============================================================================
void SliderOscSenderListener::sliderDragStarted (juce::Slider*)
{
    SliderOscSender::setParamBeingDragged (oscParameterName);
}

void SliderOscSenderListener::sliderDragEnded (juce::Slider*)
{
    // The empty name ends the report made by sliderDragStarted.
    SliderOscSender::setParamBeingDragged ({});
}

//==============================================================================
MasterVolumeMeterSlider::MeterSlider::MeterSlider()
{
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setNumDecimalPlacesToDisplay (0);
    setRange (0.0, 1.0, 0.01);
    setDoubleClickReturnValue (true, 1.0);
    setTooltip ("Master volume");

    const auto uiState = detail::getUiStateTree();
    metersEnabled = uiState.isValid() ? (bool) uiState.getProperty (IDs::CB_MasterVolumeMetersEnabled, true) : true;
    levelSource = [] { return detail::getPlayerLevels(); };

    // 33 ms gives about 30 ticks a second; the rise, fall and clip hold are all counted in ticks,
    // so changing this interval changes their speed.
    startTimer (33);
}

MasterVolumeMeterSlider::MeterSlider::~MeterSlider()
{
    stopTimer();
}

// Zero, negative and NaN levels all fail the first test and give 0, which keeps them out of the
// logarithm. A level of 0.5 is about -6 dB, so it gives (-6 + 48) / 48, or roughly 0.875; levels
// above 1 are held at 1.
float MasterVolumeMeterSlider::MeterSlider::levelToProportion (float level)
{
    if (! (level > 0.0f))
        return 0.0f;

    const float db = juce::jmax (detail::minimumDb, 20.0f * std::log10 (juce::jmin (level, 1.0f)));
    return juce::jlimit (0.0f, 1.0f, (db - detail::minimumDb) / -detail::minimumDb);
}

// From 0 towards 1 the bar shows 0.65 and then about 0.88. The fall depends only on the displayed
// value: from 1 it goes to 0.86 and then about 0.74, whatever the quieter level is.
float MasterVolumeMeterSlider::MeterSlider::applyBallistics (float displayed, float incoming)
{
    if (incoming > displayed)
        return displayed + (incoming - displayed) * 0.65f;

    return displayed * 0.86f;
}

void MasterVolumeMeterSlider::MeterSlider::tick (const OutputLevels* levels)
{
    float left = 0.0f, right = 0.0f;
    // Without a player there is no counter to compare: its absence is not a clip.
    int clipCount = lastClipCount;

    if (levels != nullptr)
    {
        // A NaN from a broken block must not stick in the display: it reads as silence.
        auto level = [] (float peak, float rms)
        {
            const float value = juce::jmax (peak, rms);
            return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
        };
        // Relaxed loads are enough, because each value is used only for display and nothing else
        // depends on the order in which they are read.
        left = level (levels->peakA.load (std::memory_order_relaxed), levels->rmsA.load (std::memory_order_relaxed));
        right = level (levels->peakB.load (std::memory_order_relaxed), levels->rmsB.load (std::memory_order_relaxed));
        clipCount = levels->clipCount.load (std::memory_order_relaxed);
    }

    levelLeft = applyBallistics (levelLeft, left);
    levelRight = applyBallistics (levelRight, right);

    // Any change in the counter restarts the hold, so repeated clips keep the mark lit. 30 ticks
    // of 33 ms make 990 ms.
    if (clipCount == lastClipCount)
        clipHoldTicks = juce::jmax (0, clipHoldTicks - 1);
    else
    {
        lastClipCount = clipCount;
        clipHoldTicks = 30;
    }

    repaint();
}

void MasterVolumeMeterSlider::MeterSlider::timerCallback()
{
    tick (levelSource != nullptr ? levelSource() : nullptr);
}

void MasterVolumeMeterSlider::MeterSlider::setMetersEnabled (bool enabled)
{
    metersEnabled = enabled;
    auto uiState = detail::getUiStateTree();
    if (uiState.isValid())
        uiState.setProperty (IDs::CB_MasterVolumeMetersEnabled, enabled, nullptr);
    repaint();
}

void MasterVolumeMeterSlider::MeterSlider::mouseDown (const juce::MouseEvent& e)
{
    // Returning before the base class sees the click keeps a right-click from starting a drag that
    // would move the volume.
    if (e.mods.isRightButtonDown())
    {
        showMetersMenu();
        return;
    }

    juce::Slider::mouseDown (e);
}

void MasterVolumeMeterSlider::MeterSlider::showMetersMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Enable Meters", true, metersEnabled);

    // The menu is asynchronous and the slider may be deleted while it is open, hence the weak
    // reference. A dismissed menu returns 0 and changes nothing.
    juce::WeakReference<MeterSlider> weakThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [weakThis] (int result)
                        {
                            if (result == 1 && weakThis != nullptr)
                                weakThis->setMetersEnabled (! weakThis->metersEnabled);
                        });
}

// Splits the height, less 2 pixels at top and bottom, into two halves and trims 3 pixels from each
// on the inner side. At height 34 the bars cover 2 to 14 and 20 to 32, leaving exactly the 6
// pixels where paint() puts the track. An odd spare pixel goes into the gap, and the minimums keep
// heights from going negative in a very small slider.
std::pair<juce::Rectangle<float>, juce::Rectangle<float>>
MasterVolumeMeterSlider::MeterSlider::getMeterBars (juce::Rectangle<float> bounds)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const float f = juce::jmax (h - 4.0f, 0.0f);
    const float half = std::floor (f * 0.5f);
    const float t = juce::jmax (half, 4.0f);
    const float first = juce::jmin (f, t);
    const juce::Rectangle<float> leftBar (x, y + 2.0f, juce::jmax (w, 0.0f), first - juce::jmin (first, 3.0f));

    const float rest = f - first;
    const float second = juce::jmin (rest, t);
    const float gap = juce::jmin (second, 3.0f);
    const juce::Rectangle<float> rightBar (x, y + 2.0f + first + (rest - second) + gap, juce::jmax (w, 0.0f),
                                           second - gap);
    return { leftBar, rightBar };
}

void MasterVolumeMeterSlider::MeterSlider::drawMeterBar (juce::Graphics& g, juce::Rectangle<float> r, float level,
                                                         bool clipActive) const
{
    const float x0 = r.getX() + 1.0f;
    const float innerWidth = juce::jmax (r.getWidth() - 2.0f, 0.0f);
    const juce::Rectangle<float> inner (x0, r.getY(), innerWidth, juce::jmax (r.getHeight(), 0.0f));

    g.setColour (juce::Colours::black.brighter (0.1f).withAlpha (0.75f));
    g.fillRect (inner);

    const float filled = levelToProportion (level) * innerWidth;
    if (filled > 0.5f)
    {
        const auto red = juce::Colour (0xffff0000);
        // The gradient spans the whole bar, not just the filled part, so a colour always marks the
        // same level. The yellow stop is at -3 dB (0.9375 of the width) and the red one at -1 dB
        // (about 0.979); a clip brightens only the stretch beyond that.
        juce::ColourGradient gradient (juce::Colour (0xff32cd32).darker (0.5f).withAlpha (0.85f), x0, 0.0f,
                                       (clipActive ? red.brighter (0.35f) : red).withAlpha (0.92f), x0 + innerWidth,
                                       0.0f, false);
        gradient.addColour (levelToProportion (0.7079458f), juce::Colour (0xffffff00).withAlpha (0.88f));
        gradient.addColour (levelToProportion (0.8912509f), red.withAlpha (0.92f));
        g.setGradientFill (gradient);
        g.fillRect (inner.withWidth (filled));
    }

    // The stretch above -1 dB is tinted even when the bar is empty. With an inner width of 198
    // starting at 1 it begins at 194.875, rounded to 195 for a sharp edge.
    const float hotStart = (float) juce::roundToInt (x0 + levelToProportion (0.8912509f) * innerWidth);
    g.setColour (juce::Colours::red.withAlpha (0.25f));
    g.fillRect (juce::Rectangle<float> (hotStart, inner.getY(), juce::jmax (0.0f, inner.getRight() - hotStart),
                                        inner.getHeight()));
}

void MasterVolumeMeterSlider::MeterSlider::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const bool clipActive = clipHoldTicks != 0;

    if (metersEnabled)
    {
        const auto [leftBar, rightBar] = getMeterBars (bounds);
        drawMeterBar (g, leftBar, levelLeft, clipActive);
        drawMeterBar (g, rightBar, levelRight, clipActive);
    }

    // Track and thumb are painted after the bars so that they stay on top, and they are drawn even
    // with the meters off.
    const juce::Rectangle<float> track (x, y + (juce::jmax (h, 0.0f) - 6.0f) * 0.5f, w, 6.0f);
    g.setColour (findColour (juce::Slider::backgroundColourId).withMultipliedAlpha (0.85f));
    g.fillRoundedRectangle (track, 1.5f);

    const float p = juce::jlimit (track.getX(), track.getRight(), (float) getPositionOfValue (getValue()));
    if (p - track.getX() > 0.5f)
    {
        g.setColour (findColour (juce::Slider::trackColourId).withMultipliedAlpha (0.95f));
        g.fillRoundedRectangle (track.withRight (p), 1.5f);
    }

    const juce::Rectangle<float> thumb (p - 8.0f, y + h * 0.5f - 4.0f, 16.0f, 8.0f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (thumb.translated (1.0f, 1.0f), 3.0f);
    g.setColour (findColour (juce::Slider::thumbColourId));
    g.fillRoundedRectangle (thumb, 3.0f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawRoundedRectangle (thumb, 3.0f, 1.0f);

    if (metersEnabled && clipActive)
    {
        const float b = juce::jmin (w, 4.0f);
        g.setColour (juce::Colours::red.brighter (0.25f));
        g.fillRect (juce::Rectangle<float> (x + w - b + 1.0f, y + 2.0f, juce::jmax (b - 2.0f, 0.0f),
                                            juce::jmax (h - 4.0f, 0.0f)));
    }
}

//==============================================================================
MasterVolumeMeterSlider::MasterVolumeMeterSlider (int itemId, DspDataModel& dsp)
    : juce::ToolbarItemComponent (itemId, "Master Volume", false), SliderOscSenderListener ("volume")
{
    addAndMakeVisible (slider);
    // The slider now shares the model's property, so changes pass both ways. The null undo manager
    // keeps volume moves out of the undo history.
    slider.getValueObject().referTo (dsp.state.getPropertyAsValue (IDs::masterVolume, nullptr));
    slider.addListener (this);
}

MasterVolumeMeterSlider::~MasterVolumeMeterSlider()
{
    slider.removeListener (this);
}

bool MasterVolumeMeterSlider::getToolbarItemSizes (int, bool isToolbarVertical, int& preferredSize, int& minSize,
                                                   int& maxSize)
{
    // Returning false tells the toolbar that this item cannot be used in a vertical bar.
    if (isToolbarVertical)
        return false;

    preferredSize = 200;
    minSize = 120;
    maxSize = 220;
    return true;
}

void MasterVolumeMeterSlider::contentAreaChanged (const juce::Rectangle<int>& newArea)
{
    // The size is set first because setCentrePosition() works from the current size. The limit of
    // 34 is the height at which the track exactly fills the gap between the bars.
    slider.setSize (newArea.getWidth() - 2, juce::jmin (newArea.getHeight() - 2, 34));
    slider.setCentrePosition (newArea.getCentreX(), newArea.getCentreY());
}
