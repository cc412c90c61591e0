/*
 * Stands in for a machine's output devices, so that a device manager can list, open and run them
 * without a sound card. The hardware holds the list of device shapes; the types it makes read that
 * list afresh, and each device checks it again on opening. Starting a device makes it the running
 * one, and renderBlock then pulls a block through its callback on the caller's thread. Plugging
 * and unplugging change the list first and notify the types' listeners afterwards. Types and
 * devices keep references to the hardware, so it must outlive them.
 */
#include "support/FakeAudioHardware.h"

#include <algorithm>

namespace lyrevale::test
{
const juce::String FakeAudioHardware::typeName { "Fake Audio" };

/** An output device of the fake hardware: opens with the channels and rate asked for (within what
    it has), calls its callback only from FakeAudioHardware::renderBlock.
*/
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice (FakeAudioHardware& owner, const FakeDeviceShape& deviceSpec)
        : juce::AudioIODevice (deviceSpec.name, FakeAudioHardware::typeName)
        , hardware (owner)
        , device (deviceSpec)
        , currentRate (deviceSpec.ownSampleRate)
        , currentBufferSize (deviceSpec.defaultBufferSize)
    {
    }

    // Closing also stops, so the callback hears of the end and the hardware keeps no pointer to a
    // deleted device.
    ~FakeAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override
    {
        juce::StringArray names;
        for (int i = 0; i < device.numOutputs; ++i)
            names.add ("Out " + juce::String (i + 1));
        return names;
    }

    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return device.sampleRates; }
    juce::Array<int> getAvailableBufferSizes() override { return device.bufferSizes; }
    int getDefaultBufferSize() override { return device.defaultBufferSize; }

    // Returns the error text, empty on success. Any earlier opening is closed first, so a refused
    // request leaves the device closed.
    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputChannels, double sampleRate,
                       int bufferSize) override
    {
        close();

        auto outputs = outputChannels;
        // Drops channels the device lacks: a request for outputs 0 to 7 on a two-output device
        // keeps 0 and 1. An empty request has highest bit -1, which makes the range empty.
        outputs.setRange (device.numOutputs, juce::jmax (0, outputs.getHighestBit() + 1), false);

        // The first matching refusal wins, so a set openError is reported even for an unplugged
        // device. The channel limit applies to the trimmed request.
        if (device.openError.isNotEmpty())
            lastError = device.openError;
        else if (hardware.findDevice (getName()) == nullptr)
            lastError = "The device is not connected";
        else if (outputs.countNumberOfSetBits() > device.maxOpenOutputs)
            lastError = "Too many output channels";
        else if (device.refusedBufferSizes.contains (bufferSize))
            lastError = "The buffer size is not supported";
        else
            lastError.clear();

        if (lastError.isNotEmpty())
            return lastError;

        activeOutputs = outputs;
        // A rate or buffer size of zero or less selects the device's own.
        currentRate = sampleRate > 0.0 ? sampleRate : device.ownSampleRate;
        currentBufferSize = bufferSize > 0 ? bufferSize : device.defaultBufferSize;
        opened = true;
        // Logs successful openings only, with the values in effect rather than those asked for.
        hardware.openings.push_back ({ getName(), activeOutputs, currentRate, currentBufferSize });
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        // A second start is ignored while a callback is set; stop first to change callbacks.
        if (!opened || newCallback == nullptr || callback != nullptr)
            return;

        // Told before it is stored, so the callback can prepare from the device's rate and buffer
        // size before any block reaches it.
        newCallback->audioDeviceAboutToStart (this);
        callback = newCallback;
        hardware.runningDevice = this;
    }

    void stop() override
    {
        if (callback == nullptr)
            return;

        auto* previous = callback;
        // Cleared before the callback is told, so a stop called from audioDeviceStopped returns at
        // once.
        callback = nullptr;
        // Another device may have started since, and it must stay the running one.
        if (hardware.runningDevice == this)
            hardware.runningDevice = nullptr;
        previous->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return lastError; }
    int getCurrentBufferSizeSamples() override { return currentBufferSize; }
    double getCurrentSampleRate() override { return currentRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return currentBufferSize; }
    int getInputLatencyInSamples() override { return 0; }

    void render (int numSamples, juce::AudioBuffer<float>& output)
    {
        // Active channels are packed: with outputs 0 and 3 active, the buffer has two channels and
        // the second carries output 3.
        const auto numChannels = activeOutputs.countNumberOfSetBits();
        output.setSize (numChannels, numSamples);
        // Resizing does not zero the samples, and a callback may write nothing.
        output.clear();
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (nullptr, 0, output.getArrayOfWritePointers(), numChannels,
                                                        numSamples, {});
    }

private:
    FakeAudioHardware& hardware;
    // A copy, because plugging or unplugging can move or erase the shape in the hardware's list.
    const FakeDeviceShape device;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger activeOutputs;
    double currentRate = 0.0;
    int currentBufferSize = 0;
    bool opened = false;
    juce::String lastError;
};

/** The device type through which a device manager sees the fake hardware. */
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeAudioDeviceType (FakeAudioHardware& owner)
        : juce::AudioIODeviceType (FakeAudioHardware::typeName)
        , hardware (owner)
    {
        // Registered so that plugging and unplugging reach this type's listeners; the destructor
        // takes it out again.
        hardware.types.push_back (this);
    }

    ~FakeAudioDeviceType() override
    {
        auto& types = hardware.types;
        types.erase (std::remove (types.begin(), types.end(), this), types.end());
    }

    // Nothing to scan, as names are read from the hardware at each call.
    void scanForDevices() override {}

    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : hardware.getDeviceNames();
    }

    int getDefaultDeviceIndex (bool forInput) const override
    {
        return forInput ? -1 : hardware.getDefaultDeviceIndex();
    }

    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        if (device == nullptr || asInput)
            return -1;
        return hardware.getDeviceNames().indexOf (device->getName());
    }

    bool hasSeparateInputsAndOutputs() const override { return true; }

    // The caller owns the device. An unknown name gives nullptr, and the input name is ignored.
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String&) override
    {
        if (auto* device = hardware.findDevice (outputDeviceName))
            return new FakeAudioDevice (hardware, *device);
        return nullptr;
    }

    // Opens the base class's protected notification to the hardware.
    void notifyListeners() { callDeviceChangeListeners(); }

private:
    FakeAudioHardware& hardware;
};

FakeAudioHardware::FakeAudioHardware (std::vector<FakeDeviceShape> initialDevices)
    : devices (std::move (initialDevices))
{
}

FakeAudioHardware::~FakeAudioHardware()
{
    // Every manager made over this hardware must have gone first.
    jassert (types.empty());
}

LvAudioDeviceManager::DeviceTypeFactory FakeAudioHardware::makeDeviceTypes()
{
    // Each call adds a new type owned by the list. The lambda captures this hardware by pointer,
    // so it must not outlive it.
    return [this] (juce::OwnedArray<juce::AudioIODeviceType>& list) { list.add (new FakeAudioDeviceType (*this)); };
}

void FakeAudioHardware::plugIn (FakeDeviceShape device)
{
    devices.push_back (std::move (device));
    notifyTypes();
}

void FakeAudioHardware::unplug (const juce::String& name)
{
    // An open device is not closed here; it keeps its own shape, and its next open is refused.
    devices.erase (std::remove_if (devices.begin(), devices.end(), [&] (const auto& d) { return d.name == name; }),
                   devices.end());
    notifyTypes();
}

void FakeAudioHardware::notifyTypes()
{
    // Walks a copy, because a listener that creates a type adds to the registry during the loop.
    for (auto* type : std::vector<FakeAudioDeviceType*> (types))
        type->notifyListeners();
}

juce::StringArray FakeAudioHardware::getDeviceNames() const
{
    juce::StringArray names;
    for (const auto& device : devices)
        names.add (device.name);
    return names;
}

// The pointer is into the device list and holds only until the next plugIn or unplug.
const FakeDeviceShape* FakeAudioHardware::findDevice (const juce::String& name) const
{
    for (const auto& device : devices)
        if (device.name == name)
            return &device;
    return nullptr;
}

int FakeAudioHardware::getDefaultDeviceIndex() const
{
    // Clamped to the devices present: index 3 with two devices gives 1. The empty list is handled
    // apart, as it has no valid range.
    return devices.empty() ? -1 : juce::jlimit (0, (int) devices.size() - 1, defaultIndex);
}

bool FakeAudioHardware::renderBlock (int numSamples)
{
    // With no device running, lastOutput keeps the previous block.
    if (runningDevice == nullptr)
        return false;

    runningDevice->render (numSamples, lastOutput);
    return true;
}
} // namespace lyrevale::test
