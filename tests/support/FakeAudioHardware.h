#pragma once

#include "audio/LvAudioDeviceManager.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

namespace lyrevale::test
{
/** One output device of the fake hardware. */
struct FakeDeviceShape
{
    juce::String name;
    int numOutputs = 2;
    juce::Array<double> sampleRates { 44100.0, 48000.0, 96000.0 };
    double ownSampleRate = 48000.0; ///< the rate the device runs at when asked for none
    juce::Array<int> bufferSizes { 256, 512, 1024 };
    int defaultBufferSize = 512;
    juce::String openError;   ///< when not empty, opening fails with this text
    int maxOpenOutputs = 256; ///< opening more outputs than this at once fails
    juce::Array<int> refusedBufferSizes; ///< offered, but opening at one of them fails
};

class FakeAudioDevice;
class FakeAudioDeviceType;

/** Audio hardware for tests: output devices that can be plugged in and out while a test runs, seen
    through a device type of its own ("Fake Audio") that an engine or device manager is given
    instead of the platform's types. Devices do not run a thread: renderBlock() runs one callback
    of the started device on the calling thread.

    The hardware must outlive every engine and device manager made over it. Message thread.
*/
class FakeAudioHardware
{
public:
    explicit FakeAudioHardware (std::vector<FakeDeviceShape> devices = {});
    ~FakeAudioHardware();

    /** A factory that gives a device manager one fake device type over this hardware. */
    LvAudioDeviceManager::DeviceTypeFactory makeDeviceTypes();

    /** Adds a device (after the others) and tells the device types' listeners. */
    void plugIn (FakeDeviceShape device);

    /** Removes a device and tells the device types' listeners; an open device of that name fails from then on. */
    void unplug (const juce::String& name);

    /** Which device is the system default (index into the plugged devices). */
    void setDefaultDeviceIndex (int index) { defaultIndex = index; }

    juce::StringArray getDeviceNames() const;
    const FakeDeviceShape* findDevice (const juce::String& name) const;
    int getDefaultDeviceIndex() const;

    /** Every successful opening, in order. */
    struct Opening
    {
        juce::String deviceName;
        juce::BigInteger outputChannels;
        double sampleRate = 0.0;
        int bufferSize = 0;
    };
    std::vector<Opening> openings;

    /** The started device, or nullptr. */
    FakeAudioDevice* getRunningDevice() const noexcept { return runningDevice; }

    /** Runs one callback of the started device with a block of numSamples; false when none runs.
        The output it produced stays in getLastOutput().
    */
    bool renderBlock (int numSamples);
    const juce::AudioBuffer<float>& getLastOutput() const noexcept { return lastOutput; }

    static const juce::String typeName;

private:
    friend class FakeAudioDevice;
    friend class FakeAudioDeviceType;

    void notifyTypes();

    std::vector<FakeDeviceShape> devices;
    std::vector<FakeAudioDeviceType*> types;
    FakeAudioDevice* runningDevice = nullptr;
    int defaultIndex = 0;
    juce::AudioBuffer<float> lastOutput;
};
} // namespace lyrevale::test
