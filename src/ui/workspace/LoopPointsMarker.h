#pragma once

#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/KeyTrainerDataModel.h"
#include "models/PhraseTrainerDataModel.h"
#include "ui/workspace/LoopCenterMarker.h"
#include "ui/workspace/LoopPointMarker.h"
#include "ui/workspace/LoopRegionDrag.h"

#include <optional>

class BeatsDataModel;

/** The loop handles on the bar ruler: "B" and "E" with the bar of the loop that plays (the
    transport's inner region) and two "S" handles with bars out to the enclosing loop region. The
    handles drag the edges, snapping to the grid unless snapping is off or shift is held; the inner
    bar moves the whole loop; any handle or bar toggles looping on a double click. The inner bar
    shows the looper's and the trainers' progress. The container itself takes no clicks and paints
    nothing.
*/
class LoopPointsMarker : public juce::Component,
                         public TransportModel::Listener,
                         public ViewAreaDataModel::Listener,
                         public KeyTrainerDataModel::Listener,
                         public PhraseTrainerDataModel::Listener,
                         private juce::AsyncUpdater
{
public:
    /** The undo manager may be absent: region changes are then not recorded. */
    LoopPointsMarker (TransportModel& transport, BeatsDataModel& beats, juce::Colour innerColour,
                      juce::Colour outerColour, ViewAreaDataModel& viewArea, PhraseTrainerDataModel& phraseTrainer,
                      KeyTrainerDataModel& keyTrainer, juce::UndoManager* undoManager);
    ~LoopPointsMarker() override;

    void setColours (juce::Colour innerColour, juce::Colour outerColour);

    /** Places both regions from the transport. */
    void placeRegions();

    /** Recomputes the inner bar's progress text. */
    void updateLoopLabel();

    /** Ends a handle drag still held without another step, so its regions at the press (another
        song's, say) are not written again.
    */
    void dropDrag() noexcept { drag.reset(); }

    // The children, in the order they are named: "B", inner bar, "E", left "S", left outer bar,
    // right outer bar, right "S".
    LoopPointMarker& getInnerStartHandle() noexcept { return innerStart; }
    LoopCenterMarker& getInnerBar() noexcept { return innerBar; }
    LoopPointMarker& getInnerEndHandle() noexcept { return innerEnd; }
    LoopPointMarker& getOuterStartHandle() noexcept { return outerStart; }
    LoopCenterMarker& getLeftOuterBar() noexcept { return leftOuterBar; }
    LoopCenterMarker& getRightOuterBar() noexcept { return rightOuterBar; }
    LoopPointMarker& getOuterEndHandle() noexcept { return outerEnd; }

    /** The current time-to-pixel mapping of the container. */
    TimelineMapping getMapping() const;

    void resized() override;
    void visibilityChanged() override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    // TransportModel::Listener
    void loopInnerRegionChanged (const juce::Range<float>& region) override;
    void loopRegionChanged (const juce::Range<float>& region) override;
    void loopingChanged (bool isLooping) override;
    void looperNumRepeatsChanged (int numRepeats) override;
    void looperCurrentLoopChanged (int currentLoop) override;

    /** The trainers move on at a loop repeat without telling their listeners: the label is read
        again once the repeat has been handled.
    */
    void loopRepeated() override;

    // ViewAreaDataModel::Listener
    void visibleRangeChanged (juce::Range<double> newRange) override;

    // KeyTrainerDataModel::Listener
    void keyTrainerEnabledChanged (bool enabled) override;
    void keyTrainerPropertyChanged (juce::ValueTree& settings, const juce::Identifier& property) override;
    void keyTrainerKeyChanged (const juce::String& referenceKey) override;

    // PhraseTrainerDataModel::Listener
    void phraseTrainerEnabledChanged (bool enabled) override;
    void phraseTrainerPropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void phraseTrainerStepChanged() override;
    void phraseTrainerRestored (PhraseTrainerDataModel& model) override;

private:
    void handleAsyncUpdate() override;
    void placeInnerRegion (juce::Range<float> inner);
    void placeOuterRegion (juce::Range<float> outer, juce::Range<float> inner);
    void placeEdge (LoopPointMarker& handle, double time, const TimelineMapping& mapping);
    static void placeBar (LoopCenterMarker& bar, int from, int to);
    void updateEdgeInsets();
    void wireHandle (BaseMarker& handle, LoopRegionDrag::Handle kind);
    void press (LoopRegionDrag::Handle kind, const juce::MouseEvent& event);
    void dragStep (const juce::MouseEvent& event);

    TransportModel& transport;
    BeatsDataModel& beats;
    ViewAreaDataModel& viewArea;
    PhraseTrainerDataModel& phraseTrainer;
    KeyTrainerDataModel& keyTrainer;
    juce::UndoManager* undoManager;

    LoopPointMarker innerStart;
    LoopCenterMarker innerBar;
    LoopPointMarker innerEnd;
    LoopPointMarker outerStart;
    LoopCenterMarker leftOuterBar;
    LoopCenterMarker rightOuterBar;
    LoopPointMarker outerEnd;

    std::optional<LoopRegionDrag> drag;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopPointsMarker)
};
