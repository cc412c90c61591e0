#pragma once

#include "ui/markers/LabelTextEditor.h"
#include "ui/markers/TimeSigEditTransaction.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class BeatsDataModel;
class GenericMarker;
class MarkerLabelSet;
class TimeSignatureDataModel;

/** The editor of one time signature in the time-signature lane's edit popup (shown with Ok and
    Cancel): numerator and denominator from fixed lists, and how the beats up to the next time
    signature are redistributed (keep the bars, keep the beats, a fixed tempo, a number of bars).

    It applies nothing while it is open: it takes the popup's text and colour into its own hands and
    on Ok records the whole edit as one undoable transaction ("Add Time Signature" or "Change Time
    Signature"); Cancel takes back the marker the lane added for it. The lane is disabled while the
    editor is open. Message thread only.
*/
class TimeSigEditor : public LabelTextEditor,
                      private juce::Button::Listener,
                      private juce::Slider::Listener,
                      private juce::Value::Listener
{
public:
    /** The models are the song's, found in the data-model store. */
    explicit TimeSigEditor (std::shared_ptr<MarkerLabelSet> labelSet);

    /** The same on given models (a reference lane's, tests). */
    TimeSigEditor (std::shared_ptr<MarkerLabelSet> labelSet, BeatsDataModel& beats,
                   TimeSignatureDataModel& timeSignatures);

    ~TimeSigEditor() override;

    // LabelTextEditorInterface
    juce::Value& getTextValue() override { return textValue; }
    int getEditorHeight() override { return 194; }
    juce::Point<int> getPreferredSize() override { return { 300, 194 }; }
    int getLabelWidth() override { return 40; }
    void focusEditor (bool grabFocus) override;
    void setEditedMarkers (MarkerEditControl* popup, std::vector<GenericMarker*>& markers, int editFlags) override;
    bool editorClosing (bool cancelled) override;

    void resized() override;

    /** Shows the lane's labels; a chosen label sets the text (unless it is "<name>") and the colour. */
    void showLabelsMenu();

    /** Applies the labels menu's choice (1-based; 0 for none) when the editor still exists. */
    static void labelChosen (int result, juce::Component::SafePointer<TimeSigEditor> editor);

    /** The last number of bars committed, shared by every editor for the whole run (8 at first). */
    static int rememberedBarCount;

    int getDistributionMode() const noexcept { return distributionMode; }
    bool isNewMarker() const noexcept { return transaction.isNewMarker(); }
    const TimeSigEditTransaction& getTransaction() const noexcept { return transaction; }

    juce::ComboBox numeratorChooser;
    juce::ComboBox denominatorChooser;
    juce::ToggleButton keepBarsToggle { "keep existing bars" };
    juce::ToggleButton keepBeatsToggle { "keep existing beats" };
    juce::ToggleButton fixedBpmToggle { "use fixed bpm:" };
    juce::Slider bpmSlider;
    juce::ToggleButton numBarsToggle { "use number of bars:" };
    juce::Slider barsSlider;

private:
    void onChooserChanged();
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void valueChanged (juce::Value& value) override;
    void setLaneEnabled (bool enabled);

    BeatsDataModel& beats;
    TimeSignatureDataModel& timeSignatures;
    TimeSigEditTransaction transaction;
    juce::Value textValue;
    int distributionMode = (int) TimeSignatureEditKind::keepExistingBeats;
    GenericMarker* sourceMarker = nullptr;
    std::unique_ptr<GenericMarker> workingCopy;
    juce::Component::SafePointer<juce::Component> lane;

    juce::Label timeSigLabel { {}, "Time Signature:" };
    juce::Label slashLabel { {}, "/" };
    juce::GroupComponent distributionGroup { "group", "How to distribute beats:" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeSigEditor)
};
