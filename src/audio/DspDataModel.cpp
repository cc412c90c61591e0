#include "audio/DspDataModel.h"

#include <cmath>

DspDataModel::DspDataModel (juce::ValueTree tree)
    : state (std::move (tree))
{
    speed.referTo (state, IDs::speed, nullptr, 1.0f);
    pitchScale.referTo (state, IDs::pitch_scale, nullptr, 1.0f);
    tuningSemitones.referTo (state, IDs::tuning_semitones, nullptr, 0);
    tuningCents.referTo (state, IDs::tuning_cents, nullptr, 0);
    tuningOctaves.referTo (state, IDs::tuning_octaves, nullptr, 0);
    songVolume.referTo (state, IDs::songVolume, nullptr, 1.0f);
    songMuted.referTo (state, IDs::songMuted, nullptr, false);
    masterVolume.referTo (state, IDs::masterVolume, nullptr, 1.0f);
    isoPan.referTo (state, IDs::isoPan, nullptr, 0.0f);
    isoEQ.referTo (state, IDs::isoEQ, nullptr, 0.0f);
    isoEnabled.referTo (state, IDs::isoEnabled, nullptr, false);
    centreFrequencyHz.referTo (state, IDs::centreFrequencyHz, nullptr, 0.0);

    state.addListener (this);
}

DspDataModel::~DspDataModel()
{
    state.removeListener (this);
}

void DspDataModel::setSpeed (float newSpeed, juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    speed.setValue (newSpeed >= 0.1f ? juce::jmin (newSpeed, 2.0f) : 0.1f, undo);
}

void DspDataModel::setSongVolume (float volume, juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    songVolume.setValue (juce::jlimit (0.0f, 2.0f, volume), undo);
}

void DspDataModel::setIsoPan (float pan, juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    isoPan.setValue (juce::jlimit (-1.0f, 1.0f, pan), undo);
}

void DspDataModel::setPitch (int octaves, int semitones, int cents)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedValueSetter<bool> deriving (updating, true);

    if (cents < -50)
    {
        cents += 100;
        --semitones;
    }
    else if (cents > 50)
    {
        cents -= 100;
        ++semitones;
    }

    tuningCents = cents;
    tuningSemitones = semitones;
    tuningOctaves = octaves;

    const auto totalCents = (float) (1200 * octaves + 100 * semitones + cents);
    pitchScale = std::pow (2.0f, totalCents / 1200.0f);
}

void DspDataModel::setTuningFromPitchScale (float ratio)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedValueSetter<bool> deriving (updating, true);

    auto total = (int) (std::log2 ((double) ratio) * 1200.0);
    auto octaves = 0;

    // Only upward shifts are split into octaves; a downward one stays in semitones.
    if (total >= 1200)
    {
        octaves = total / 1200;
        total %= 1200;
    }

    auto semitones = 0;
    auto cents = total;

    if (total > 50)
    {
        semitones = (total - 51) / 100 + 1;
        cents = (total - 51) % 100 - 49;
    }
    else if (total < -50)
    {
        semitones = -((-total - 51) / 100 + 1);
        cents = 49 - (-total - 51) % 100;
    }

    pitchScale = ratio;
    tuningOctaves = octaves;
    tuningSemitones = semitones;
    tuningCents = cents;
}

void DspDataModel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != state)
        return;

    if (!updating)
    {
        if (property == IDs::pitch_scale)
        {
            pitchScale.forceUpdateOfCachedValue();
            setTuningFromPitchScale (pitchScale.get());
        }
        else if (property == IDs::tuning_semitones || property == IDs::tuning_cents || property == IDs::tuning_octaves)
        {
            tuningOctaves.forceUpdateOfCachedValue();
            tuningSemitones.forceUpdateOfCachedValue();
            tuningCents.forceUpdateOfCachedValue();
            setPitch (tuningOctaves.get(), tuningSemitones.get(), tuningCents.get());
        }
    }

    listeners.call ([&tree, &property] (Listener& l) { l.dspPropertyChanged (tree, property); });
}
