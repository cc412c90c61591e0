#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MetronomeDataModel;

/** The "Metronome Options" window's content: the click subdivision and the click sounds of the
    first beat, the other beats and the subdivisions.
*/
class MetronomeOptionsComponent : public juce::Component
{
public:
    explicit MetronomeOptionsComponent (MetronomeDataModel& metronome);
    ~MetronomeOptionsComponent() override;

    juce::ComboBox& getSubdivisionBox() noexcept { return subdivisionBox; }

private:
    juce::GroupComponent soundsGroup { "grp", "Sounds" };
    juce::Label subdivisionCaption { "label", "Subdivisions:" }, beat1Caption { "label", "Beat 1:" },
        otherBeatsCaption { "label", "Other Beats:" }, subdivisionSoundCaption { "label", "Subdivisions:" };
    juce::ComboBox subdivisionBox, beat1SoundBox, otherBeatsSoundBox, subdivisionSoundBox;
    MetronomeDataModel& metronome;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeOptionsComponent)
};
