#pragma once

#include "document/TransportModel.h"
#include "models/BeatsDataModel.h"
#include "models/PhraseTrainerDataModel.h"
#include "ui/lookandfeel/SvgButton.h"
#include "ui/tools/NumericTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

/** The "Phrase Trainer" box of the Tools tab: start, end and increment tempo in BPM and, beside
    them, in percent of the song's tempo; the passes per tempo; the increment derived from a number
    of loops; the trainer's switch, "Reset", "Prev Tempo" and "Next Tempo". Enabled while the
    transport loops over a song with beats. The practice controller installs onReset and onStep.
    Message thread only.
*/
class PhraseTrainerComponent : public juce::Component,
                               private TransportModel::Listener,
                               private PhraseTrainerDataModel::Listener,
                               private BeatsDataModel::Listener,
                               private juce::Label::Listener
{
public:
    PhraseTrainerComponent (BeatsDataModel& beatModel, PhraseTrainerDataModel& phraseModel, TransportModel& transport);
    ~PhraseTrainerComponent() override;

    std::function<void()> onReset;
    std::function<void (int)> onStep;

    /** Rewrites every editor's text from the model. */
    void refresh();

    /** Applies a value typed or dragged into one of the editors, then refreshes. */
    void applyEditorValue (NumericTextEditor& editor, float value);

    /** The editors by name: "startBpm", "endBpm", "numRep", "inc", "startPct", "endPct", "incPct",
        "incLoops"; nullptr for another name.
    */
    NumericTextEditor* getEditor (const juce::String& name);

    juce::TextButton& getNextTempoButton() noexcept { return nextTempoButton; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }

    // The listener callbacks the panel follows (public for the Tools tab's tests).
    void loopingChanged (bool isLooping) override;
    void avgBpmChanged (float bpm) override;

private:
    void beatTimingsChanged (BeatTimings::Ptr timings, bool isPreview, bool refreshOnly) override;
    void updateEnablement (bool isLooping);
    void phraseTrainerEnabledChanged (bool on) override;
    void phraseTrainerPropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void phraseTrainerRestored (PhraseTrainerDataModel& model) override;
    void labelTextChanged (juce::Label* label) override;
    void editorHidden (juce::Label* label, juce::TextEditor&) override;
    void lookAndFeelChanged() override;
    void showPercentages (int start, int end, int increment);
    void setIncrement (float bpm);
    int percentOfSong (double bpm) const;

    BeatsDataModel& beatModel;
    TransportModel& transport;
    PhraseTrainerDataModel& phraseModel;
    double songTempo = 0.0;

    juce::GroupComponent phraseGroup { "new group", "Phrase Trainer" };
    std::unique_ptr<SvgButton> enableToggle;
    juce::Label startCaption { "l", "Start tempo:" }, endCaption { "l", "End tempo:" },
        repeatCaption { "l", "Repeat at tempo:" }, incCaption { "l", "Inc tempo:" };

    NumericTextEditor startBpm { "startBpm", 10.0, 250.0, 1.0, {}, 3, 2000, false };
    NumericTextEditor endBpm { "endBpm", 10.0, 250.0, 1.0, {}, 3, 2000, false };
    NumericTextEditor numRep { "numRep", 0.0, 20.0, 1.0, {}, 3, 500, false };
    NumericTextEditor inc { "inc", 0.5, 20.0, 1.0, {}, 3, 500, false };
    NumericTextEditor startPct { "startPct", 10.0, 250.0, 1.0, "%", 4, 2000, false };
    NumericTextEditor endPct { "endPct", 10.0, 250.0, 1.0, "%", 4, 2000, false };
    NumericTextEditor incPct { "incPct", 1.0, 50.0, 1.0, "%", 4, 2000, false };
    NumericTextEditor incLoops { "incLoops", 1.0, 20.0, 1.0, " Lps", 3, 100, false };
    std::array<NumericTextEditor*, 8> editors { &startBpm, &endBpm, &numRep, &inc,
                                                &startPct, &endPct, &incPct, &incLoops };

    juce::TextButton prevTempoButton { "Prev Tempo" }, nextTempoButton { "Next Tempo" }, clearButton { "clear" },
        resetButton { "Reset" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhraseTrainerComponent)
};
