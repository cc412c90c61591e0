#pragma once

#include "audio/AudioEngineListener.h"
#include "audio/LvAudioDeviceManager.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Owns the application's audio device manager and its audio format manager.

    Opens the audio device from the saved device state (without its saved sample rate), falls back
    to the system default when that fails, follows the device manager's change messages (a new or
    lost device, newly plugged headphones, the saved device coming back) and tells its listeners
    whenever the current device changes. Logs the device life cycle. Opening errors never throw out
    of the engine. Message thread only; the audio thread never calls it.
*/
class AudioEngine : public juce::ChangeListener
{
public:
    /** Told on the message thread whenever the current device changes (nullptr: the device is lost). */
    using Listener = AudioEngineListener;

    /** The format manager is filled at once; the device manager is made by the first opening.
        deviceTypes replaces the platform's device types (ALSA and JACK) when given.
    */
    explicit AudioEngine (LvAudioDeviceManager::DeviceTypeFactory deviceTypes = {});
    ~AudioEngine() override;

    /** Start-up: opens the device from the saved state (nullptr when none); the application does
        not act on the result.
    */
    bool initialiseAudioDevice (const juce::XmlElement* savedState);

    /** Creates the device manager if needed and opens the device (4 outputs, or 2 on the default
        device when that fails); true when a device is open.
    */
    bool openAudioDevice (const juce::XmlElement* savedState);

    /** Reopens the device from the saved "AudioDeviceState" setting; true when a device is open. */
    bool restoreAudioDevice();

    /** Closes the device and opens the system default; true when a device is open. */
    bool fallBackToDefaultDevice();

    /** The device stopped or failed: forgets it and tells the listeners (with nullptr). */
    void handleDeviceLost();

    /** Writes the description of the current device to the log. */
    void logDeviceInfo();

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Releases the device before the engine is deleted. */
    void shutdown();

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** The device manager, or nullptr before the first opening. */
    LvAudioDeviceManager* getDeviceManager() const noexcept { return deviceManager.get(); }

    /** The open device, or nullptr when none is open. */
    juce::AudioIODevice* getCurrentAudioDevice() const;

    /** Readers and writers by file extension, for the loaders and the export. */
    juce::AudioFormatManager& getFormatManager() noexcept { return formatManager; }

    /** True while there is no usable device (a failed opening, a lost device). */
    bool isDeviceLost() const noexcept { return deviceLost; }

    /** The current device's name contains "headphone", ignoring case. */
    bool isHeadphoneDevice() const;

    /** Some output device of the current device type has "headphone" in its name, ignoring case. */
    bool hasHeadphoneDevice() const;

    /** The "audioOutputDeviceName" of the saved device state; empty when there is none. */
    static juce::String getSavedOutputDeviceName();

    /** The default quality option of an export format: 0 for "mp3", 5 for "flac", 9 for "ogg"
        (one leading dot allowed, case ignored), 0 for anything else.
    */
    static int getDefaultQualityIndex (juce::String extension);

private:
    juce::String initialiseDevice (int numInputs, int numOutputs, const juce::XmlElement* savedState,
                                   bool selectDefaultOnFailure, const juce::String& preferredDeviceName,
                                   const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetup);
    juce::String initialiseWithFallback (int numInputs, int numOutputs, const juce::XmlElement* savedState,
                                         bool selectDefaultOnFailure, const juce::String& preferredDeviceName,
                                         const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetup);
    void createDeviceManagerIfNeeded();
    void announceChangedDevice();
    bool isLastDevice (juce::AudioIODevice* device) const;
    void setLastDevice (juce::AudioIODevice* device);
    void announceDevice();
    void reactToDeviceChange();

    juce::ListenerList<Listener> listeners;
    juce::AudioIODevice* lastDevice = nullptr;
    juce::String lastDeviceName;
    std::unique_ptr<LvAudioDeviceManager> deviceManager;
    juce::AudioFormatManager formatManager;
    bool deviceLost = false;
    juce::StringArray knownDeviceNames;
    LvAudioDeviceManager::DeviceTypeFactory deviceTypeFactory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioEngine)
};
