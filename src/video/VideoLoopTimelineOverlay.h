#pragma once

#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class BeatsDataModel;
class KeyTrainerDataModel;
class LoopPointsMarker;
class PhraseTrainerDataModel;

namespace video
{
/** The thin loop lane on top of the video scrub bar: dragging in it draws out a new loop (snapped to
    the beat grid unless Shift is held), and while the song loops the main timeline's loop handles
    sit in it to adjust the loop. Clicks below the lane, away from the handles, pass to the slider.
    Its own view of the timeline always spans the whole song. Message thread only.
*/
class VideoLoopTimelineOverlay : public juce::Component, private TransportModel::Listener
{
public:
    VideoLoopTimelineOverlay (TransportModel* transport, BeatsDataModel* beats, PhraseTrainerDataModel* phraseTrainer,
                              KeyTrainerDataModel* keyTrainer, int laneHeight, std::function<void()> onLoopChanged);
    ~VideoLoopTimelineOverlay() override;

    void setDuration (double seconds);
    double getDuration() const noexcept { return duration; }

    /** The song time under an x position of the overlay. */
    double timeAtX (float x) const;

    LoopPointsMarker& getLoopHandles() noexcept { return *handles; }
    bool isDragging() const noexcept { return dragging; }

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    void dragTo (const juce::MouseEvent& event);

    // TransportModel::Listener
    void loopingChanged (bool isLooping) override;
    void selectedRangeChanged (const juce::Range<float>& range) override;

    TransportModel* transport = nullptr;
    BeatsDataModel* beats = nullptr;
    ViewAreaDataModel viewArea { juce::ValueTree ("WaveView") };
    std::unique_ptr<LoopPointsMarker> handles;
    std::function<void()> onLoopChanged;
    juce::Range<float> selection;
    float anchor = 0.0f;
    double duration = 1.0;
    int laneHeight = 10;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoLoopTimelineOverlay)
};
} // namespace video
