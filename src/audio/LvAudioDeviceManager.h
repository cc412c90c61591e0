#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <vector>

/** The application's audio device manager, with two sets of output channels: the main set that
    carries the song and the metronome set that can carry the click on other outputs.

    Both sets are kept in the "AudioSettings" settings tree ("mainOutChannels", "metroOutChannels",
    hexadecimal masks: bit i = device output channel i). For each set an index list gives, per
    channel of the set, its position in the audio callback's output array, which holds the device's
    active output channels in ascending order. Channels 0 to 255 are considered.

    A device may be opened on outputs other than the sets' (its default outputs, when it is chosen
    by name or opened by the engine's fallback): once it runs, the outputs of the sets that it has
    are switched on for it, so the song and the click stay where the user put them. Message thread.
*/
class LvAudioDeviceManager : public juce::AudioDeviceManager,
                             private juce::ChangeListener
{
public:
    /** Fills the list of device types the manager offers. */
    using DeviceTypeFactory = std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)>;

    /** Without a factory the manager offers the platform's device types (ALSA and JACK). */
    explicit LvAudioDeviceManager (DeviceTypeFactory deviceTypeFactory = {});
    ~LvAudioDeviceManager() override;

    /** Replaces the main set, then applies both sets to the device and stores them. */
    void setMainOutputChannels (const juce::BigInteger& channels, bool useDefaultOutputChannels);

    /** Replaces the metronome set, then applies both sets to the device and stores them. */
    void setMetronomeOutputChannels (const juce::BigInteger& channels, bool useDefaultOutputChannels);

    /** Reads both sets from the settings (main "3", metronome "0" when absent) and rebuilds the index lists. */
    void loadOutputChannelSets();

    /** Writes both sets to the settings as hexadecimal text of at least one digit. */
    void saveOutputChannelSets();

    const juce::BigInteger& getMainOutputChannels() const noexcept { return mainOutputChannels; }
    const juce::BigInteger& getMetronomeOutputChannels() const noexcept { return metronomeOutputChannels; }

    /** For each channel of the main set, its index among the device's active output channels.
        With an open device only the set's channels that it plays count; when it plays none of
        them, the song takes the device's first two outputs.
    */
    std::vector<int> getMainChannelIndices() const;

    /** For each channel of the metronome set, its index among the device's active output channels;
        with an open device, only the channels that it plays (none: the click goes with the song).
    */
    std::vector<int> getMetronomeChannelIndices() const;

    static constexpr int maxChannels = 256;

protected:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void keepChannelSetsOnDevice();
    void applyOutputChannelSets (bool useDefaultOutputChannels);
    void keepChannelSetsApart();
    void rebuildChannelIndices();

    std::vector<int> mainChannelIndices;
    std::vector<int> metronomeChannelIndices;
    juce::BigInteger mainOutputChannels;
    juce::BigInteger metronomeOutputChannels;
    DeviceTypeFactory deviceTypeFactory;

    /** The device and outputs last asked for by keepChannelSetsOnDevice while they are not in
        force, so a device that refuses or ignores them is asked once only.
    */
    juce::String lastOutputsAsked;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LvAudioDeviceManager)
};
