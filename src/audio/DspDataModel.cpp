#include "audio/DspDataModel.h"

#include "audio/StoredLevel.h"

#include <cmath>

namespace dsp_data_model_detail
{
// Writes a cached value when it differs or the tree does not hold the property yet.
template<typename Type>
void writeIfChanged (juce::CachedValue<Type>& cached, Type value, juce::UndoManager* undo)
{
    if (cached.get() != value || !cached.getValueTree().hasProperty (cached.getPropertyID()))
        cached.setValue (value, undo);
}

// The song's value of a property, or the given default when the song has none.
template<typename Type>
Type readFromSong (const juce::ValueTree& song, const juce::Identifier& property, Type defaultValue)
{
    if (!song.hasProperty (property))
        return defaultValue;
    return juce::VariantConverter<Type>::fromVar (song[property]);
}

bool isUsableRatio (double ratio)
{
    return std::isfinite (ratio) && ratio > 0.0;
}

// The song's level and balance keep to their faders' ranges; one that is no number takes the default.
float limitSongVolume (float volume)
{
    return limitStoredLevel (volume, 0.0f, 2.0f, 1.0f);
}

float limitIsoPan (float pan)
{
    return limitStoredLevel (pan, -1.0f, 1.0f, 0.0f);
}
} // namespace dsp_data_model_detail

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

//==============================================================================
float DspDataModel::limitSpeed (float value) noexcept
{
    // NaN fails every comparison, so it takes the lower limit with the values below it.
    if (!(value >= minimumSpeed))
        return minimumSpeed;
    return juce::jmin (value, maximumSpeed);
}

void DspDataModel::setSpeed (float newSpeed, juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    dsp_data_model_detail::writeIfChanged (speed, limitSpeed (newSpeed), undo);
}

void DspDataModel::setSongVolume (float volume, juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    dsp_data_model_detail::writeIfChanged (songVolume, dsp_data_model_detail::limitSongVolume (volume), undo);
}

void DspDataModel::setIsoPan (float pan, juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    dsp_data_model_detail::writeIfChanged (isoPan, dsp_data_model_detail::limitIsoPan (pan), undo);
}

//==============================================================================
float DspDataModel::pitchScaleFromTuning (int octaves, int semitones, int cents)
{
    const auto totalCents = (float) (1200 * octaves + 100 * semitones + cents);
    return std::pow (2.0f, totalCents / 1200.0f);
}

DspDataModel::Tuning DspDataModel::tuningFromPitchScale (double ratio)
{
    if (!dsp_data_model_detail::isUsableRatio (ratio))
        return {};

    // The ratio is stored as a float, so a whole number of cents comes back a hair off it; the
    // nearest cent keeps +3 semitones at 3 semitones and 0 cents where truncating gave 2.99.
    auto total = juce::roundToInt (std::log2 (ratio) * 1200.0);

    Tuning tuning;

    // Only upward shifts are split into octaves; a downward one stays in semitones.
    if (total >= 1200)
    {
        tuning.octaves = total / 1200;
        total %= 1200;
    }

    tuning.cents = total;

    if (total > 50)
    {
        tuning.semitones = (total - 51) / 100 + 1;
        tuning.cents = (total - 51) % 100 - 49;
    }
    else if (total < -50)
    {
        tuning.semitones = -((-total - 51) / 100 + 1);
        tuning.cents = 49 - (-total - 51) % 100;
    }

    return tuning;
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
    dsp_data_model_detail::writeIfChanged (pitchScale, pitchScaleFromTuning (octaves, semitones, cents), nullptr);
}

void DspDataModel::setTuningFromPitchScale (float ratio)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedValueSetter<bool> deriving (updating, true);

    if (!dsp_data_model_detail::isUsableRatio (ratio))
        ratio = 1.0f;

    const auto tuning = tuningFromPitchScale (ratio);
    pitchScale = ratio;
    tuningOctaves = tuning.octaves;
    tuningSemitones = tuning.semitones;
    tuningCents = tuning.cents;
}

//==============================================================================
void DspDataModel::restoreFromSong (const juce::ValueTree& songDsp)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using dsp_data_model_detail::limitIsoPan;
    using dsp_data_model_detail::limitSongVolume;
    using dsp_data_model_detail::readFromSong;
    using dsp_data_model_detail::writeIfChanged;

    updating = false;

    writeIfChanged (speed, readFromSong (songDsp, IDs::speed, 1.0f), nullptr);
    writeIfChanged (pitchScale, readFromSong (songDsp, IDs::pitch_scale, 1.0f), nullptr);
    writeIfChanged (tuningSemitones, readFromSong (songDsp, IDs::tuning_semitones, 0), nullptr);
    writeIfChanged (tuningCents, readFromSong (songDsp, IDs::tuning_cents, 0), nullptr);
    writeIfChanged (tuningOctaves, readFromSong (songDsp, IDs::tuning_octaves, 0), nullptr);
    // A hand-edited or damaged song may hold any number; the player takes the level as its gain.
    writeIfChanged (songVolume, limitSongVolume (readFromSong (songDsp, IDs::songVolume, 1.0f)), nullptr);
    writeIfChanged (songMuted, readFromSong (songDsp, IDs::songMuted, false), nullptr);
    writeIfChanged (masterVolume, readFromSong (songDsp, IDs::masterVolume, 1.0f), nullptr);
    writeIfChanged (isoPan, limitIsoPan (readFromSong (songDsp, IDs::isoPan, 0.0f)), nullptr);
    writeIfChanged (isoEQ, readFromSong (songDsp, IDs::isoEQ, 0.0f), nullptr);
    writeIfChanged (centreFrequencyHz, readFromSong (songDsp, IDs::centreFrequencyHz, 440.0), nullptr);
    writeIfChanged (isoEnabled, readFromSong (songDsp, IDs::isoEnabled, false), nullptr);
}

//==============================================================================
void DspDataModel::refreshCachedValue (const juce::Identifier& property)
{
    auto refresh = [&property] (auto& cached)
    {
        if (cached.getPropertyID() == property)
            cached.forceUpdateOfCachedValue();
    };

    refresh (speed);
    refresh (pitchScale);
    refresh (tuningSemitones);
    refresh (tuningCents);
    refresh (tuningOctaves);
    refresh (songVolume);
    refresh (songMuted);
    refresh (masterVolume);
    refresh (isoPan);
    refresh (isoEQ);
    refresh (isoEnabled);
    refresh (centreFrequencyHz);
}

void DspDataModel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != state)
        return;

    // The tree may tell this model before it tells the cached values (direct writes, undo and redo).
    refreshCachedValue (property);

    if (property == IDs::speed)
    {
        // A speed of 0, below 0 or not a number would stall the audio thread: whoever wrote it, the
        // model puts the nearest usable speed in its place, and only that one is announced.
        const auto written = speed.get();
        const auto usable = limitSpeed (written);
        if (!(usable == written))
        {
            speed = usable;
            return;
        }
    }

    if (!updating)
    {
        if (property == IDs::pitch_scale)
            setTuningFromPitchScale (pitchScale.get());
        else if (property == IDs::tuning_semitones || property == IDs::tuning_cents || property == IDs::tuning_octaves)
            setPitch (tuningOctaves.get(), tuningSemitones.get(), tuningCents.get());
    }

    listeners.call ([&tree, &property] (Listener& l) { l.dspPropertyChanged (tree, property); });
}
