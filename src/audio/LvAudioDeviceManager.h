#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <vector>

/** The application's audio device manager, with two sets of output channels: the main set that
    carries the song and the metronome set that can carry the click on other outputs.

    Both sets are kept in the "AudioSettings" settings tree ("mainOutChannels", "metroOutChannels",
    hexadecimal masks: bit i = device output channel i). For each set an index list gives, per
    channel of the set, its position in the audio callback's output array, which holds the device's
    active output channels in ascending order. Channels 0 to 255 are considered. Message thread.
*/
class LvAudioDeviceManager : public juce::AudioDeviceManager
{
public:
    /** Fills the list of device types the manager offers. */
    using DeviceTypeFactory = std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)>;

    /** Without factories the manager offers the platform's device types: ALSA from the start, JACK
        once it is asked for (addDeviceTypesOnRequest) or a saved device state names it. With a
        factory it offers that factory's types, and those of heldBackTypeFactory once asked for.
    */
    explicit LvAudioDeviceManager (DeviceTypeFactory deviceTypeFactory = {},
                                   DeviceTypeFactory heldBackTypeFactory = {});
    ~LvAudioDeviceManager() override;

    /** Offers the device types held back at start-up, each scanned for its devices here, once.
        Scanning for JACK's devices asks its server, and a server that hangs would stall the window:
        so that happens only when the audio settings page, which calls this before it lists the
        types, asks for it. Message thread.
    */
    void addDeviceTypesOnRequest();

    /** A saved device state of this type is about to be opened: a type held back at start-up is
        offered from the first opening on, or at once when the manager has made its types already.
        Message thread.
    */
    void includeDeviceType (const juce::String& typeName);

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

    /** For each channel of the main set, its index among the device's active output channels. */
    const std::vector<int>& getMainChannelIndices() const noexcept { return mainChannelIndices; }

    /** For each channel of the metronome set, its index among the device's active output channels. */
    const std::vector<int>& getMetronomeChannelIndices() const noexcept { return metronomeChannelIndices; }

    static constexpr int maxChannels = 256;

protected:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

private:
    void addHeldBackTypes (const std::function<bool (const juce::AudioIODeviceType&)>& wanted);
    void applyOutputChannelSets (bool useDefaultOutputChannels);
    void keepChannelSetsApart();
    void rebuildChannelIndices();

    std::vector<int> mainChannelIndices;
    std::vector<int> metronomeChannelIndices;
    juce::BigInteger mainOutputChannels;
    juce::BigInteger metronomeOutputChannels;
    DeviceTypeFactory deviceTypeFactory;
    DeviceTypeFactory heldBackTypeFactory;
    std::vector<std::unique_ptr<juce::AudioIODeviceType>> heldBackTypes;
    juce::String includedTypeName;
    bool typesMade = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LvAudioDeviceManager)
};
