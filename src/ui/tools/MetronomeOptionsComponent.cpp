/*
 * Fills four combo boxes from the metronome model and writes each choice straight back to it, with
 * no OK or Cancel step. Item ids carry the values: a subdivision uses its own number and a sound
 * uses its id plus one, because JUCE reserves id 0 for "nothing selected". The stored values are
 * selected first and the change handlers attached afterwards, while the selection messages are
 * still pending.
 */
#include "ui/tools/MetronomeOptionsComponent.h"

#include "audio/MetronomeAudioSource.h"
#include "models/MetronomeDataModel.h"
#include "ui/lookandfeel/AppLookAndFeel.h"

namespace detail::metronomeoptions
{
void makeOptionsComboBox (juce::ComboBox& box)
{
    box.setName ("cb");
    box.setEditableText (false);
    box.setWantsKeyboardFocus (false);
    box.setJustificationType (juce::Justification::centredLeft);
    box.setTextWhenNothingSelected ({});
    box.setTextWhenNoChoicesAvailable ("(no choices)");
}

// "None" takes item id 1 and so stands for sound 0. A click with id 4 becomes item 5, and the
// change handler subtracts the one again.
void fillSoundBox (juce::ComboBox& box)
{
    box.addItem ("None", 1);

    for (const auto& click : MetronomeAudioSource::getClickTable())
        box.addItem (click.name, click.id + 1);
}
} // namespace detail::metronomeoptions

MetronomeOptionsComponent::MetronomeOptionsComponent (MetronomeDataModel& model)
    : metronome (model)
{
    using namespace detail::metronomeoptions;
    setSize (220, 192);

    for (auto* box : { &subdivisionBox, &beat1SoundBox, &otherBeatsSoundBox, &subdivisionSoundBox })
        makeOptionsComboBox (*box);

    // The ids are the values handed to setSubdivision, not positions: a stored 4 selects "16ths"
    // although it is third in the list.
    subdivisionBox.addItem ("none", 1);
    subdivisionBox.addItem ("8ths", 2);
    subdivisionBox.addItem ("16ths", 4);
    subdivisionBox.addItem ("triplets", 3);
    subdivisionBox.setBounds (108, 14, 90, 20);
    addAndMakeVisible (subdivisionBox);

    soundsGroup.setBounds (10, 46, 200, 108);
    addAndMakeVisible (soundsGroup);
    // These positions are relative to soundsGroup, which becomes the parent of the three boxes
    // below.
    beat1SoundBox.setBounds (98, 30, 90, 20);
    otherBeatsSoundBox.setBounds (98, 54, 90, 20);
    subdivisionSoundBox.setBounds (98, 78, 90, 20);

    for (auto* box : { &beat1SoundBox, &otherBeatsSoundBox, &subdivisionSoundBox })
    {
        fillSoundBox (*box);
        soundsGroup.addAndMakeVisible (box);
    }

    const std::pair<juce::Label*, juce::ComboBox*> captions[] = { { &subdivisionCaption, &subdivisionBox },
                                                                  { &beat1Caption, &beat1SoundBox },
                                                                  { &otherBeatsCaption, &otherBeatsSoundBox },
                                                                  { &subdivisionSoundCaption, &subdivisionSoundBox } };

    for (const auto& [caption, box] : captions)
    {
        if (auto* lf = dynamic_cast<AppLookAndFeel*> (&getLookAndFeel()))
            lf->styleSliderLabel (*caption, nullptr, true);

        // An attached label joins its box's parent, so three captions land inside soundsGroup
        // without being added there. The true places each caption to the left of its box.
        caption->attachToComponent (box, true);
    }

    subdivisionBox.setSelectedId (metronome.subdivisions, juce::sendNotificationAsync);
    // The sound slots are 1 for the first beat, 2 for the other beats and 3 for subdivisions; the
    // handlers below must use the same numbers.
    beat1SoundBox.setSelectedId (metronome.getBeatSound (1) + 1, juce::sendNotificationAsync);
    otherBeatsSoundBox.setSelectedId (metronome.getBeatSound (2) + 1, juce::sendNotificationAsync);
    subdivisionSoundBox.setSelectedId (metronome.getBeatSound (3) + 1, juce::sendNotificationAsync);

    // A stored value that no item offers shows as no choice; that is no choice to store either (it
    // arrives as the selection's change message when the window opens).
    subdivisionBox.onChange = [this] {
        if (const auto id = subdivisionBox.getSelectedId(); id != 0)
            metronome.setSubdivision (id);
    };

    const std::pair<juce::ComboBox*, int> soundBoxes[] = { { &beat1SoundBox, 1 },
                                                           { &otherBeatsSoundBox, 2 },
                                                           { &subdivisionSoundBox, 3 } };

    // The pointer and the slot number are copied into each handler, because the array and the loop
    // variables are gone when a choice is made.
    for (const auto& [box, index] : soundBoxes)
        box->onChange = [this, box = box, index = index] {
            if (const auto id = box->getSelectedId(); id != 0)
                metronome.setBeatSound (index, id - 1);
        };
}

MetronomeOptionsComponent::~MetronomeOptionsComponent() = default;
