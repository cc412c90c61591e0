#pragma once

#include "audio/DspDataModel.h"
#include "models/ChordsDataModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The "Pitch" box of the Tools tab: the playback pitch in semitones, cents and octaves (bound to
    the DSP model's tree), the chords' extra transposition for transposing instruments or a capo
    ("Ins trans"), whether pitch changes transpose the chord names, and "Auto Pitch", which retunes
    the song to A = 440 Hz from the analysed tuning. Message thread only.
*/
class PitchModifyComponent : public juce::Component, private ChordsDataModel::Listener, private DspDataModel::Listener
{
public:
    PitchModifyComponent (DspDataModel& dsp, ChordsDataModel& chordsModel, int width);
    ~PitchModifyComponent() override;

    juce::Slider& getSemitonesBox() noexcept { return semitonesBox; }

    void resized() override;

private:
    void transposeChanged (int pitchTranspose, int userTranspose, int octaveTranspose,
                           bool pitchChangesTranspose) override;
    void dspPropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void lookAndFeelChanged() override;
    void styleCaptions();
    void showPitch();
    void bindPitchBox (juce::Slider& box, const juce::Identifier& property);

    DspDataModel& dsp;
    ChordsDataModel& chordsModel;

    /** The chords' pitch transposition as last announced. */
    int lastPitchTranspose = 0;

    juce::GroupComponent pitchGroup { "new group", "Pitch" };
    juce::Slider semitonesBox, centsBox, octavesBox, instrumentTransposeBox;
    juce::ToggleButton pitchTransposesToggle { "Pitch Transposes" };
    juce::TextButton autoPitchButton { "Auto Pitch" };
    juce::Label semitonesCaption { "l", "semitones:" }, centsCaption { "l", "cents:" },
        octavesCaption { "l", "octaves:" }, instrumentCaption { "l", "Ins trans:" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchModifyComponent)
};
