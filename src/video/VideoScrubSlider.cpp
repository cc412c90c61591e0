/*
 * Shows song time as a slider value and adds a fine drag mode to the base class's mouse handling.
 * Both lanes come from the look-and-feel's slider rectangle through one height formula, so
 * painting and the overlay's bounds agree. paint() draws the sections, the overlay child lies
 * above them, and paintOverChildren() puts the playhead on top. A Shift press starts a fine drag
 * that bypasses the base class until the button is released.
 */
#include "video/VideoScrubSlider.h"

#include "video/VideoLoopTimelineOverlay.h"
#include "video/VideoSectionTimelineRenderer.h"

#include <cmath>

namespace video
{
VideoScrubSlider::VideoScrubSlider (SectionsDataModel* sections, TransportModel* transport, BeatsDataModel* beats,
                                    PhraseTrainerDataModel* phraseTrainer, KeyTrainerDataModel* keyTrainer,
                                    std::function<void()> onLoopChanged)
    : juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight)
{
    if (sections != nullptr)
        sectionRenderer = std::make_unique<VideoSectionTimelineRenderer> (sections, [this] { repaint(); });

    if (transport != nullptr && beats != nullptr && phraseTrainer != nullptr && keyTrainer != nullptr)
    {
        loopOverlay = std::make_unique<VideoLoopTimelineOverlay> (transport, beats, phraseTrainer, keyTrainer, 10,
                                                                  std::move (onLoopChanged));
        addAndMakeVisible (*loopOverlay);
    }
}

VideoScrubSlider::~VideoScrubSlider()
{
    // Ending an open drag notifies the slider's listeners, so it goes first, while the overlay and
    // the renderer still exist.
    dragNotification.reset();
    loopOverlay.reset();
    sectionRenderer.reset();
}

void VideoScrubSlider::setFrameInterval (std::function<double()> interval)
{
    frameInterval = std::move (interval);
}

void VideoScrubSlider::setDuration (double seconds)
{
    // Only the loop lane uses this value. paint() scales the sections to the slider's maximum, so
    // both lengths must match for the lanes to line up.
    if (loopOverlay != nullptr)
        loopOverlay->setDuration (seconds);
}

int VideoScrubSlider::loopLaneHeightFor (int layoutHeight) noexcept
{
    const auto h = layoutHeight;
    // A height of 30 gives min(20, 10) + 8 = 18, 12 gives 2 + 8 = 10, and 5 is capped at 5.
    return juce::jmin (juce::jmin (h >= 11 ? h - 10 : 0, 10) + 8, h);
}

juce::Rectangle<int> VideoScrubSlider::getLayoutBounds() const
{
    auto& self = const_cast<VideoScrubSlider&> (*this);
    return getLookAndFeel().getSliderLayout (self).sliderBounds;
}

juce::Rectangle<int> VideoScrubSlider::getLoopLaneBounds() const
{
    const auto layout = getLayoutBounds();
    return layout.withHeight (loopLaneHeightFor (layout.getHeight()));
}

juce::Rectangle<int> VideoScrubSlider::getSectionLaneBounds() const
{
    auto layout = getLayoutBounds();
    if (loopOverlay == nullptr)
        return layout;

    const auto lane = loopLaneHeightFor (layout.getHeight());
    // The lanes share up to 8 pixels: at height 30 the loop lane takes 18 but only 10 are cut
    // here, leaving 20 for the sections.
    layout.removeFromTop (lane - juce::jmin (lane, 8));
    return layout;
}

void VideoScrubSlider::resized()
{
    juce::Slider::resized();
    if (loopOverlay != nullptr)
        loopOverlay->setBounds (getLoopLaneBounds());
}

void VideoScrubSlider::paint (juce::Graphics& g)
{
    const auto lane = getSectionLaneBounds();
    // The bare lane, so that the bar is seen in a song without sections.
    g.setColour (findColour (juce::Slider::trackColourId).withMultipliedAlpha (isEnabled() ? 0.25f : 0.12f));
    g.fillRect (lane.reduced (0, 2));
    if (sectionRenderer != nullptr)
        sectionRenderer->paint (g, lane, getMaximum());
}

void VideoScrubSlider::paintOverChildren (juce::Graphics& g)
{
    const auto lane = getSectionLaneBounds();
    const auto x = getPositionOfValue (getValue());
    g.setColour (findColour (juce::Slider::thumbColourId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    g.fillRect (juce::Rectangle<float> (x - 1.5f, (float) lane.getY() + 2.0f, 3.0f,
                                        (float) juce::jmax (0, lane.getHeight() - 4)));
}

double VideoScrubSlider::getIntervalPerPixel() const
{
    if (frameInterval == nullptr)
        return 1.0 / 30.0;
    const auto interval = frameInterval();
    return std::isfinite (interval) && interval > 0.0 ? interval : 1.0 / 30.0;
}

void VideoScrubSlider::fineScrubTo (const juce::MouseEvent& event)
{
    // Measured from the press, not from the last event, so rounding cannot add up: 12 pixels to
    // the right at 1/30 s each give 0.4 s more than at the press.
    setValue ((event.position.x - mouseDownX) * getIntervalPerPixel() + valueAtMouseDown, juce::sendNotificationSync);
}

void VideoScrubSlider::mouseDown (const juce::MouseEvent& event)
{
    if (isEnabled() && event.mods.isShiftDown())
    {
        fineScrubbing = true;
        valueAtMouseDown = getValue();
        mouseDownX = event.position.x;
        dragNotification = std::make_unique<juce::Slider::ScopedDragNotification> (*this);
        return;
    }
    juce::Slider::mouseDown (event);
}

void VideoScrubSlider::mouseDrag (const juce::MouseEvent& event)
{
    // The flag decides, not the key: after Shift is released the base class still gets no drag
    // whose press it never saw.
    if (fineScrubbing)
    {
        fineScrubTo (event);
        return;
    }
    juce::Slider::mouseDrag (event);
}

void VideoScrubSlider::mouseUp (const juce::MouseEvent& event)
{
    if (fineScrubbing)
    {
        // The final value goes out before the drag end is announced, and isFineScrubbing() is
        // still true for the listeners of that end.
        fineScrubTo (event);
        dragNotification.reset();
        fineScrubbing = false;
        return;
    }
    juce::Slider::mouseUp (event);
}
} // namespace video
