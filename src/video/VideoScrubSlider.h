#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class BeatsDataModel;
class KeyTrainerDataModel;
class PhraseTrainerDataModel;
class SectionsDataModel;
class TransportModel;

namespace video
{
class VideoSectionTimelineRenderer;
class VideoLoopTimelineOverlay;

/** The video window's scrub bar: a horizontal slider over the song's time that shows the song's main
    sections as coloured blocks under a playhead line, with a thin loop lane on top. Shift-dragging
    scrubs finely, one video frame per pixel. Any model pointer may be null, which drops the part
    that needs it. Message thread only.
*/
class VideoScrubSlider : public juce::Slider
{
public:
    VideoScrubSlider (SectionsDataModel* sections, TransportModel* transport, BeatsDataModel* beats,
                      PhraseTrainerDataModel* phraseTrainer, KeyTrainerDataModel* keyTrainer,
                      std::function<void()> onLoopChanged);
    ~VideoScrubSlider() override;

    /** Seconds per video frame; an empty function means 1/30 s. */
    void setFrameInterval (std::function<double()> interval);

    /** The song's length, for the loop lane. */
    void setDuration (double seconds);

    /** The lanes inside the slider's layout bounds. */
    juce::Rectangle<int> getSectionLaneBounds() const;
    juce::Rectangle<int> getLoopLaneBounds() const;

    VideoLoopTimelineOverlay* getLoopOverlay() const noexcept { return loopOverlay.get(); }
    bool isFineScrubbing() const noexcept { return fineScrubbing; }

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** The loop lane's height for a layout height: min(min(H >= 11 ? H - 10 : 0, 10) + 8, H). */
    static int loopLaneHeightFor (int layoutHeight) noexcept;

private:
    juce::Rectangle<int> getLayoutBounds() const;
    double getIntervalPerPixel() const;
    void fineScrubTo (const juce::MouseEvent& event);

    std::unique_ptr<VideoSectionTimelineRenderer> sectionRenderer;
    std::unique_ptr<VideoLoopTimelineOverlay> loopOverlay;
    std::function<double()> frameInterval;
    std::unique_ptr<juce::Slider::ScopedDragNotification> dragNotification;
    double valueAtMouseDown = 0.0;
    float mouseDownX = 0.0f;
    bool fineScrubbing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoScrubSlider)
};
} // namespace video
