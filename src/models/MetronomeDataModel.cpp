#include "models/MetronomeDataModel.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "models/BeatsDataModel.h"
#include "models/TimeSignatureDataModel.h"
#include "settings/AppSettings.h"

#include <cmath>
#include <optional>

namespace detail::metronome
{
// A whole decimal number with an optional sign and nothing else (blanks around it allowed), with
// values beyond the int range held at its ends; nothing for any other text.
std::optional<int> readWholeNumber (const juce::String& token)
{
    const auto text = token.trim();
    auto digits = text;
    auto negative = false;

    if (text.startsWithChar ('-') || text.startsWithChar ('+'))
    {
        negative = text.startsWithChar ('-');
        digits = text.substring (1);
    }

    if (digits.isEmpty() || !digits.containsOnly ("0123456789"))
        return std::nullopt;

    int64_t value = 0;

    for (auto c : digits)
        value = juce::jmin ((int64_t) std::numeric_limits<int>::max(), value * 10 + (c - '0'));

    return (int) (negative ? -value : value);
}

// A song's number, or the default when it holds none or one that is not finite ("nan" and "inf"
// read as numbers): such a click gain or pan would make the whole output NaN.
template<typename Type>
Type readFinite (const juce::ValueTree& song, const juce::Identifier& property, Type defaultValue)
{
    const auto value = (Type) song.getProperty (property, defaultValue);
    return std::isfinite (value) ? value : defaultValue;
}
} // namespace detail::metronome

MetronomeDataModel::MetronomeDataModel (juce::ValueTree stateTree)
    : state (std::move (stateTree))
{
    metronomeEnabled.referTo (state, IDs::MetronomeEnabled, nullptr, false);
    metronomeAutoOnPlay.referTo (state, IDs::MetronomeAutoOnPlay, nullptr, false);
    metronomeVolume.referTo (state, IDs::MetronomeVolume, nullptr, 1.0f);
    metronomePan.referTo (state, IDs::MetronomePan, nullptr, 1.0);
    metronomeBpm.referTo (state, IDs::MetronomeBPM, nullptr, 110.0f);

    state.addListener (this);
}

MetronomeDataModel::~MetronomeDataModel()
{
    if (transport != nullptr)
        transport->removeListener (this);

    state.removeListener (this);
}

juce::ValueTree& MetronomeDataModel::getSettingsTree() const
{
    return getAppSettings().appSettings;
}

void MetronomeDataModel::connectModels()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto& settings = getSettingsTree();

    countInEnabled = (bool) settings.getProperty (IDs::CountIn, false);
    countInNumBars = (int) settings.getProperty (IDs::CountInNumBars, 1);

    // The settings keep whatever was stored; only the model's own value is held to 1..8.
    subdivisions = juce::jlimit (1, 8, (int) settings.getProperty (IDs::MetroSubdivisions, 1));
    state.setProperty (IDs::MetroSubdivisions, subdivisions, nullptr);

    readBeatSounds (settings.getProperty (IDs::MetroSnds, "0,1,2,5").toString(), beatSounds);

    auto& store = getDataModelStore();
    auto& newBeats = store.get<BeatsDataModel>();
    auto& newTransport = store.get<TransportModel>();

    beats = &newBeats;
    transport = &newTransport;
    transport->addListener (this);
    playState = (int) transport->playState.get();
}

void MetronomeDataModel::readBeatSounds (const juce::String& text, std::array<int, 4>& sounds)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ",\n", "");

    for (int i = 0; i < juce::jmin (4, tokens.size()); ++i)
        if (const auto number = detail::metronome::readWholeNumber (tokens[i]))
            sounds[(size_t) i] = juce::jlimit (0, maxSoundNumber, *number);
}

void MetronomeDataModel::loadState (const juce::ValueTree& songMetronome)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto wasOn = metronomeEnabled.get();
    metronomeEnabled = (bool) songMetronome.getProperty (IDs::MetronomeEnabled, false);
    metronomeAutoOnPlay = (bool) songMetronome.getProperty (IDs::MetronomeAutoOnPlay, false);
    metronomeVolume = detail::metronome::readFinite (songMetronome, IDs::MetronomeVolume, 1.0f);
    metronomePan = detail::metronome::readFinite (songMetronome, IDs::MetronomePan, 0.0);
    metronomeBpm = detail::metronome::readFinite (songMetronome, IDs::MetronomeBPM, 110.0f);

    auto& settings = getSettingsTree();
    const auto applicationSubdivisions = (int) settings.getProperty (IDs::MetroSubdivisions, 1);
    subdivisions =
        juce::jlimit (1, 8, (int) songMetronome.getProperty (IDs::MetroSubdivisions, applicationSubdivisions));
    state.setProperty (IDs::MetroSubdivisions, subdivisions, nullptr);
    listeners.call ([this] (Listener& l) { l.metronomeSubdivisionsChanged (subdivisions); });
    settings.setProperty (IDs::MetroSubdivisions, subdivisions, nullptr);

    countInActive = false;

    // Listeners hear every loaded value, also those that did not change.
    juce::Array<juce::Identifier> properties;

    for (int i = 0; i < state.getNumProperties(); ++i)
        properties.add (state.getPropertyName (i));

    for (const auto& property : properties)
        valueTreePropertyChanged (state, property);

    // A song saved with the metronome on opens with it on: the clicks, its switch and the menu's
    // tick must all hear of it, or the switch shows it off while the menu ticks it and the first
    // click on the switch does nothing.
    if (metronomeEnabled.get() != wasOn)
    {
        auto* timeSignatures = getDataModelStore().tryGet<TimeSignatureDataModel>();
        announceSwitch (playState != (int) PlayState::playing ? timeSignatures : nullptr);
    }
}

void MetronomeDataModel::setEnabled (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (on == metronomeEnabled.get())
        return;

    metronomeEnabled = on;
    metronomeEnabled.forceUpdateOfCachedValue();

    // A count-in has set the bar it counts in. The playhead then stands just before the beat it
    // counts towards, which at a change of time signature still lies in the bar before.
    const auto* timeSignatures = playState != (int) PlayState::playing && !countInActive
                                     ? &getDataModelStore().get<TimeSignatureDataModel>()
                                     : nullptr;
    announceSwitch (timeSignatures);
}

void MetronomeDataModel::announceSwitch (const TimeSignatureDataModel* barSource)
{
    const auto on = metronomeEnabled.get();
    listeners.call ([on] (Listener& l) { l.metronomeEnabledChanged (on); });

    if (barSource != nullptr)
    {
        TimeSignature timeSignature;
        barSource->getTimeSignatureAt (transport != nullptr ? transport->playheadTime.get() : 0.0, timeSignature);

        // Only a new bar length is announced, and with the beat unit it replaces.
        if (timeSignature.numerator != beatsPerBar)
        {
            beatsPerBar = timeSignature.numerator;
            listeners.call ([this] (Listener& l) { l.metronomeTimeSignatureChanged (beatsPerBar, beatUnit); });
        }

        beatUnit = timeSignature.denominator;
    }

    const auto freeRunning = playState != (int) PlayState::playing && !startingPlayback;
    listeners.call ([on, freeRunning] (Listener& l) { l.metronomeStateChanged (on, freeRunning); });
}

void MetronomeDataModel::setAutoOnPlay (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    metronomeAutoOnPlay = on;

    if (transport != nullptr && transport->playState.get() == PlayState::playing)
        setEnabled (metronomeAutoOnPlay.get());
}

void MetronomeDataModel::startCountIn (float bpm, int newBeatsPerBar)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (newBeatsPerBar != beatsPerBar)
    {
        beatsPerBar = newBeatsPerBar;
        listeners.call ([this] (Listener& l) { l.metronomeTimeSignatureChanged (beatsPerBar, beatUnit); });
    }

    metronomeBpm = bpm;
    countInActive = true;
    setEnabled (true);
}

void MetronomeDataModel::setBeatsPerBar (int newBeatsPerBar)
{
    if (newBeatsPerBar == beatsPerBar)
        return;

    beatsPerBar = newBeatsPerBar;
    listeners.call ([this] (Listener& l) { l.metronomeTimeSignatureChanged (beatsPerBar, beatUnit); });
}

void MetronomeDataModel::setSubdivision (int numSubdivisions)
{
    JUCE_ASSERT_MESSAGE_THREAD
    subdivisions = numSubdivisions;
    state.setProperty (IDs::MetroSubdivisions, numSubdivisions, nullptr);
    listeners.call ([numSubdivisions] (Listener& l) { l.metronomeSubdivisionsChanged (numSubdivisions); });
    getSettingsTree().setProperty (IDs::MetroSubdivisions, numSubdivisions, nullptr);
}

int MetronomeDataModel::getBeatSound (int index) const
{
    return juce::isPositiveAndBelow (index, (int) beatSounds.size()) ? beatSounds[(size_t) index] : 0;
}

void MetronomeDataModel::setBeatSound (int index, int sound)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!juce::isPositiveAndBelow (index, (int) beatSounds.size()))
        return;

    beatSounds[(size_t) index] = sound;

    juce::String text;

    for (auto number : beatSounds)
        text << number << ",";

    getSettingsTree().setProperty (IDs::MetroSnds, text, nullptr);
    listeners.call ([index, sound] (Listener& l) { l.metronomeSoundChanged (index, sound); });
}

void MetronomeDataModel::setVolume (float volume)
{
    if (volume != metronomeVolume.get())
        metronomeVolume = volume;
}

void MetronomeDataModel::setPan (double pan)
{
    if (pan != metronomePan.get())
        metronomePan = pan;
}

void MetronomeDataModel::setCountInEnabled (bool enabled)
{
    countInEnabled = enabled;
    getSettingsTree().setProperty (IDs::CountIn, enabled, nullptr);
    listeners.call ([enabled] (Listener& l) { l.metronomeCountInChanged (enabled); });
}

void MetronomeDataModel::setCountInNumBars (int numBars)
{
    countInNumBars = numBars;
    getSettingsTree().setProperty (IDs::CountInNumBars, numBars, nullptr);
}

void MetronomeDataModel::setSpeed (float newSpeed)
{
    speed = newSpeed;
    const auto bpm = metronomeBpm.get();
    listeners.call ([bpm, newSpeed] (Listener& l) { l.metronomeTempoChanged (bpm, newSpeed); });
}

void MetronomeDataModel::setShowBpm (bool shouldShow)
{
    showBpm = shouldShow;
    listeners.call ([shouldShow] (Listener& l) { l.metronomeShowBpmChanged (shouldShow); });
}

void MetronomeDataModel::updateTempoAt (double time)
{
    if (beats == nullptr)
        return;

    int bar = 0, beat = 0;
    float tempo = 0.0f;
    beats->getBarBeatAt (time, bar, beat, tempo);

    // A song without a grid gives 0, which is kept as it is.
    metronomeBpm = tempo;
}

void MetronomeDataModel::onPlaybackStarted()
{
    countInActive = false;
    updateTempoAt (transport != nullptr ? transport->playheadTime.get() : 0.0);

    // Switched on for the playback that is starting, the clicks follow the song's beats at once:
    // told to run free first, they could click once on a tempo of their own before the grid takes over.
    if (metronomeAutoOnPlay.get())
    {
        const juce::ScopedValueSetter<bool> starting (startingPlayback, true);
        setEnabled (true);
    }

    if (metronomeEnabled.get())
        listeners.call ([] (Listener& l) { l.metronomeStateChanged (true, false); });
}

void MetronomeDataModel::playheadTimeChanged (double time)
{
    updateTempoAt (time);
}

void MetronomeDataModel::followBeatGrid()
{
    if (!countInActive && transport != nullptr)
        updateTempoAt (transport->playheadTime.get());
}

void MetronomeDataModel::playStateChanged (int newState)
{
    // The reactions still see the previous state; the new one is stored last.
    if (newState == (int) PlayState::playing)
    {
        onPlaybackStarted();
    }
    else if (newState == (int) PlayState::stopped)
    {
        setEnabled (false);
        countInActive = false;
        listeners.call ([] (Listener& l) { l.metronomeStateChanged (false, false); });
    }

    playState = newState;
}

void MetronomeDataModel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != state)
        return;

    if (property == IDs::MetronomeAutoOnPlay)
    {
        metronomeAutoOnPlay.forceUpdateOfCachedValue();
        const auto value = metronomeAutoOnPlay.get();
        listeners.call ([value] (Listener& l) { l.metronomeAutoOnPlayChanged (value); });
    }
    else if (property == IDs::MetronomeBPM)
    {
        metronomeBpm.forceUpdateOfCachedValue();
        const auto bpm = metronomeBpm.get();
        const auto currentSpeed = speed;
        listeners.call ([bpm, currentSpeed] (Listener& l) { l.metronomeTempoChanged (bpm, currentSpeed); });
    }
    else if (property == IDs::MetronomeVolume)
    {
        metronomeVolume.forceUpdateOfCachedValue();
        const auto volume = metronomeVolume.get();
        listeners.call ([volume] (Listener& l) { l.metronomeVolumeChanged (volume); });
    }
    else if (property == IDs::MetronomePan)
    {
        metronomePan.forceUpdateOfCachedValue();
        const auto pan = metronomePan.get();
        listeners.call ([pan] (Listener& l) { l.metronomePanChanged (pan); });
    }
}
