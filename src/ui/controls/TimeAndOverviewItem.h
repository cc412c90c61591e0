#pragma once

#include "audio/DspDataModel.h"
#include "document/TransportModel.h"
#include "models/BeatsDataModel.h"
#include "models/ChordsDataModel.h"
#include "models/KeyTrainerDataModel.h"
#include "ui/controls/ComboBoxNoButton.h"
#include "ui/controls/NumTextEditor.h"

#include <functional>

/** The display in the middle of the control bar: the playhead as clock time or as bar and beat, the
    tempo as the song's average or the current bar's (both times the playback speed), the time
    signature in force and the song key. Typing a time, bar or beat moves the playhead; typing a
    tempo and pressing return rescales the beat grid; choosing a key asks whether the audio's pitch
    should follow. The two display choices persist in "CB.ShowTime" and "CB.ShowBpm".
    Message thread only.
*/
class TimeAndOverviewItem : public juce::Component,
                            private juce::Label::Listener,
                            private juce::ComboBox::Listener,
                            private BeatsDataModel::Listener,
                            private TransportModel::Listener,
                            private ChordsDataModel::Listener,
                            private KeyTrainerDataModel::Listener,
                            private DspDataModel::Listener
{
public:
    TimeAndOverviewItem (BeatsDataModel& beats, TransportModel& transport, ChordsDataModel& chords, DspDataModel& dsp);
    ~TimeAndOverviewItem() override;

    void setShowClockTime (bool on);
    void setShowGlobalBpm (bool on);
    bool isShowingClockTime() const noexcept { return showClockTime; }
    bool isShowingGlobalBpm() const noexcept { return showGlobalBpm; }

    /** Called with the playhead time when the time signature is clicked (the timeline selects the
        time-signature marker in force there); nothing happens while it is empty.
    */
    std::function<void (double time)> onTimeSignatureClicked;

    /** The return key in the tempo field: the typed tempo over the speed becomes the song's tempo. */
    void applyTypedTempo();

    NumTextEditor& getTimeField() noexcept { return timeField; }
    NumTextEditor& getBarField() noexcept { return barField; }
    NumTextEditor& getBeatField() noexcept { return beatField; }
    NumTextEditor& getTempoField() noexcept { return tempoField; }
    juce::Label& getTimeSigTop() noexcept { return timeSigTop; }
    juce::Label& getTimeSigBottom() noexcept { return timeSigBottom; }
    ComboBoxNoButton& getKeyCombo() noexcept { return keyCombo; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

    // The models' callbacks (public so that a test can drive the display as the models would).
    void playheadTimeChanged (double time) override;
    void playheadJumped (double time, bool) override { playheadTimeChanged (time); }
    void beatTimingsChanged (BeatTimings::Ptr, bool, bool) override;
    void bpmChanged (float bpm) override;
    void avgBpmChanged (float averageBpm) override;
    void keyChanged (const juce::String& realKey, int totalTranspose, const juce::String& key) override;
    void keyTrainerEnabledChanged (bool enabled) override;
    void dspPropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

private:
    void labelTextChanged (juce::Label* label) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void applyKeyChoice (int answer, const juce::String& keyText);

    void styleCaption (juce::Label& label, float size);
    void styleModeButton (juce::TextButton& button);
    void markChosen (juce::TextButton& chosen, juce::TextButton& other);
    void showTempo (float bpm);
    void showKeyColour();
    juce::ValueTree getUiState() const;

    BeatsDataModel& beats;
    TransportModel& transport;
    ChordsDataModel& chords;
    DspDataModel& dsp;
    KeyTrainerDataModel* keyTrainer = nullptr;

    NumTextEditor timeField { "playTime", {}, 20.0f, 5, false };
    NumTextEditor barField { "bar", {}, 25.0f, 4, false };
    NumTextEditor beatField { "beat", {}, 25.0f, 2, false };
    NumTextEditor tempoField { "song tempo", {}, 22.0f, 5, true };
    juce::TextButton timeSigButton { "xOutlined" };
    juce::Label timeSigTop { "l", "4" }, timeSigBottom { "l", "4" };
    ComboBoxNoButton keyCombo { "key" };
    juce::TextButton timeModeButton { "Text" }, barModeButton { "Text" }, globalBpmButton { "Text" },
        instBpmButton { "Text" };
    juce::Label timeCaption { "l", "TIME" }, barCaption { "l", "BAR" }, beatCaption { "l", "BEAT" },
        timeSigCaption { "l", "TIME SIG" }, keyCaption { "l", "KEY" }, bpmCaption { "l", "BPM" };

    double lastPlayheadTime = 0.0;
    float speedFactor = 1.0f;
    bool showClockTime = false;
    bool showGlobalBpm = false;
    bool keyDiffersFromSong = false; ///< the key shown is not the song's own (a transposition)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeAndOverviewItem)
};
