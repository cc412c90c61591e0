/*
 * Opens the audio output, follows devices as they come and go, and tells listeners which one is in
 * use. Opening goes through one guarded call that turns exceptions into error text, with a retry
 * in plain stereo. Change messages from the device manager lead to a comparison of the device
 * names and the current device with those last recorded, and then to a switch, a restore or a try
 * at the default device. The recorded device decides whether listeners are told, and the lost flag
 * makes the next message be handled even if nothing seems to have changed.
 */
#include "audio/AudioEngine.h"

#include "audio/AudioFormatRegistry.h"
#include "audio/LameEncoder.h"
#include "document/AppContext.h"
#include "document/ValueText.h"
#include "settings/AppSettings.h"

#include <exception>

namespace audio_engine_detail
{
void log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

std::unique_ptr<juce::XmlElement> readSavedDeviceState()
{
    // Null without a context or settings, which the callers treat the same as having no saved
    // state.
    if (auto* context = AppContext::getInstance())
        if (auto* settings = context->getAppSettings())
            return settings->getAudioDeviceState();

    return {};
}

/** The set bits of a channel mask, ascending, joined with ", ". */
juce::String channelNumbers (const juce::BigInteger& mask)
{
    juce::StringArray numbers;
    // An empty mask has a highest bit of -1, so the loop does not run and the text stays empty.
    // Bits 0, 1 and 3 give "0, 1, 3".
    for (int bit = 0; bit <= mask.getHighestBit(); ++bit)
        if (mask[bit])
            numbers.add (juce::String (bit));

    return numbers.joinIntoString (", ");
}

juce::String describeDevice (juce::AudioIODevice* device)
{
    return device != nullptr ? "\"" + device->getName() + "\"" : juce::String ("None");
}

// Goes by the device name alone: "USB Headphones" matches in any case, "Headset" does not.
bool namesHeadphones (const juce::String& name)
{
    return name.containsIgnoreCase ("headphone");
}
} // namespace audio_engine_detail

AudioEngine::AudioEngine (LvAudioDeviceManager::DeviceTypeFactory deviceTypes)
    : deviceTypeFactory (std::move (deviceTypes))
{
    AudioFormatRegistry::registerFormats (formatManager);
}

AudioEngine::~AudioEngine()
{
    // Closes the device and takes this object off the listener list while the manager still
    // exists.
    shutdown();
    deviceManager.reset();
}

juce::AudioIODevice* AudioEngine::getCurrentAudioDevice() const
{
    return deviceManager != nullptr ? deviceManager->getCurrentAudioDevice() : nullptr;
}

juce::String AudioEngine::initialiseDevice (int numInputs, int numOutputs, const juce::XmlElement* savedState,
                                            bool selectDefaultOnFailure, const juce::String& preferredDeviceName,
                                            const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetup)
{
    // The device opens at its own current rate, never at the rate it had when the state was saved.
    std::unique_ptr<juce::XmlElement> state;
    if (savedState != nullptr)
    {
        // Works on a copy, because the caller's element is const and has to keep its rate. With no
        // saved state the pointer stays null.
        state = std::make_unique<juce::XmlElement> (*savedState);
        state->removeAttribute ("audioDeviceRate");
    }

    // An exception comes back as a non-empty error text, so callers have one kind of failure to
    // test for, and none can escape past them.
    try
    {
        return deviceManager->initialise (numInputs, numOutputs, state.get(), selectDefaultOnFailure,
                                          preferredDeviceName, preferredSetup);
    }
    catch (const std::exception& e)
    {
        const auto line = "Exception while initializing audio device: " + juce::String (e.what());
        audio_engine_detail::log (line);
        return line;
    }
    catch (...)
    {
        const juce::String line ("Unknown exception while initializing audio device");
        audio_engine_detail::log (line);
        return line;
    }
}

juce::String AudioEngine::initialiseWithFallback (int numInputs, int numOutputs, const juce::XmlElement* savedState,
                                                  bool selectDefaultOnFailure, const juce::String& preferredDeviceName,
                                                  const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetup)
{
    auto error = initialiseDevice (numInputs, numOutputs, savedState, selectDefaultOnFailure, preferredDeviceName,
                                   preferredSetup);

    // A failed request for 4 outputs is tried again with 2, without the saved state or the
    // preferred device. A request that was for 2 already is not repeated.
    if (error.isNotEmpty() && numOutputs != 2)
        error = initialiseDevice (0, 2, nullptr, true, {}, nullptr);

    return error;
}

void AudioEngine::createDeviceManagerIfNeeded()
{
    // Returning early keeps one manager for the life of the engine and registers the listener only
    // once.
    if (deviceManager != nullptr)
        return;

    deviceManager = std::make_unique<LvAudioDeviceManager> (deviceTypeFactory);
    deviceManager->addChangeListener (this);
}

bool AudioEngine::initialiseAudioDevice (const juce::XmlElement* savedState)
{
    return openAudioDevice (savedState);
}

bool AudioEngine::openAudioDevice (const juce::XmlElement* savedState)
{
    createDeviceManagerIfNeeded();

    deviceManager->loadOutputChannelSets();

    audio_engine_detail::log ("Initializing audio device...");
    const auto error = initialiseWithFallback (0, 4, savedState, true, {}, nullptr);
    audio_engine_detail::log ("    ...audio device initialized");

    if (error.isNotEmpty())
    {
        audio_engine_detail::log ("Error initializing audio device");
        audio_engine_detail::log (error);
        // With the flag set, the next change message is not dismissed as no change, which gives
        // the engine another chance to find a device.
        deviceLost = true;
        return false;
    }

    // The device is announced by the change message that the opening sent.
    return getCurrentAudioDevice() != nullptr;
}

bool AudioEngine::restoreAudioDevice()
{
    audio_engine_detail::log ("Restoring audio device...");
    const auto savedState = audio_engine_detail::readSavedDeviceState();

    createDeviceManagerIfNeeded();

    deviceManager->loadOutputChannelSets();
    // No inputs are requested; 4 outputs are the first choice, with stereo as the fallback.
    const auto error = initialiseWithFallback (0, 4, savedState.get(), true, {}, nullptr);

    if (error.isNotEmpty())
    {
        audio_engine_detail::log ("Error restoring audio device");
        audio_engine_detail::log (error);
        deviceLost = true;
        return false;
    }

    audio_engine_detail::log ("    ...audio device restored");
    // Announces at once instead of waiting for the change message. The device is then on record,
    // so a message that arrives later does not announce it a second time.
    announceChangedDevice();
    // Opening can end without an error and still leave no device, so success is judged by the
    // device itself.
    deviceLost = getCurrentAudioDevice() == nullptr;
    return !deviceLost;
}

bool AudioEngine::fallBackToDefaultDevice()
{
    audio_engine_detail::log ("Falling back to default audio device...");

    createDeviceManagerIfNeeded();

    // Closes whatever is open first; passing no saved state then leaves the choice to the default.
    deviceManager->closeAudioDevice();
    const auto error = initialiseWithFallback (0, 4, nullptr, true, {}, nullptr);

    if (error.isNotEmpty())
    {
        audio_engine_detail::log ("Error falling back to default audio device");
        audio_engine_detail::log (error);
        deviceLost = true;
        return false;
    }

    announceChangedDevice();
    audio_engine_detail::log ("    ...default audio device opened");
    deviceLost = getCurrentAudioDevice() == nullptr;
    return !deviceLost;
}

// Two null pointers count as the same, so a continuing lack of a device is not announced again and
// again.
bool AudioEngine::isLastDevice (juce::AudioIODevice* device) const
{
    // A replaced device object may be allocated where the old one was, so the name is compared too.
    return device == lastDevice && (device == nullptr || device->getName() == lastDeviceName);
}

void AudioEngine::setLastDevice (juce::AudioIODevice* device)
{
    lastDevice = device;
    // The name is copied while the device is alive. Later the stored pointer may refer to a
    // deleted device, which is why isLastDevice asks only its argument for a name.
    lastDeviceName = device != nullptr ? device->getName() : juce::String();
}

void AudioEngine::announceDevice()
{
    audio_engine_detail::log ("-- Audio Device change - new audio device: " +
                              audio_engine_detail::describeDevice (lastDevice));
    logDeviceInfo();
    // The pointer is captured by value, so every listener gets the same device even if one of them
    // causes another change during the call.
    listeners.call ([device = lastDevice] (Listener& l) { l.OnAudioDeviceChanged (device); });
}

void AudioEngine::announceChangedDevice()
{
    auto* current = getCurrentAudioDevice();
    if (isLastDevice (current))
        return;

    setLastDevice (current);
    announceDevice();
}

// Records the loss and tells the listeners, without trying another device; the flag leaves that to
// the next change message.
void AudioEngine::handleDeviceLost()
{
    setLastDevice (nullptr);
    deviceLost = true;
    listeners.call ([] (Listener& l) { l.OnAudioDeviceChanged (nullptr); });
}

void AudioEngine::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (deviceManager == nullptr)
        return;

    try
    {
        reactToDeviceChange();
    }
    catch (const std::exception& e)
    {
        audio_engine_detail::log ("Exception in audio device change callback: " + juce::String (e.what()));
        // After an exception the record is matched to the device that is really open, so the next
        // message is compared with the true state.
        setLastDevice (getCurrentAudioDevice());
        deviceLost = lastDevice == nullptr;
    }
    catch (...)
    {
        audio_engine_detail::log ("Unknown exception in audio device change callback");
        setLastDevice (getCurrentAudioDevice());
        deviceLost = lastDevice == nullptr;
    }
}

// Looks for newly arrived devices first, then compares the current device with the recorded one.
// That second step also picks up a switch made by the first, or by the device manager itself.
void AudioEngine::reactToDeviceChange()
{
    juce::StringArray names;
    // Passing false asks for output names. With no device type the list stays empty.
    if (auto* type = deviceManager->getCurrentDeviceTypeObject())
        names = type->getDeviceNames (false);
    else
        audio_engine_detail::log ("Audio device change callback: no current device type");

    // The first list is taken as already known, so devices present from the start do not count as
    // newly connected.
    if (knownDeviceNames.isEmpty())
        knownDeviceNames = names;

    // All three must hold to ignore the message: a device in use, the same names, and the same
    // device as recorded.
    if (!deviceLost && names == knownDeviceNames && isLastDevice (getCurrentAudioDevice()))
        return;

    // Only a longer list is searched for arrivals, for example when 2 names become 3.
    if (names.size() > knownDeviceNames.size())
    {
        for (const auto& name : names)
        {
            if (knownDeviceNames.contains (name))
                continue;

            if (audio_engine_detail::namesHeadphones (name))
            {
                // The engine stops listening while it opens the device itself, and the comparison
                // further down picks up the result. initialiseDevice lets no exception out, so the
                // listener is put back even on failure.
                deviceManager->removeChangeListener (this);
                initialiseDevice (0, 2, nullptr, true, name, nullptr);
                deviceManager->addChangeListener (this);
                break;
            }

            // The saved device is reopened with its full saved state, unlike headphones, which get
            // plain stereo. restoreAudioDevice announces it, so the check below finds it already
            // recorded.
            if (name == getSavedOutputDeviceName())
            {
                audio_engine_detail::log ("Reconnected saved audio device");
                restoreAudioDevice();
                break;
            }
        }
    }

    // Updated only after the search, which needs the old list to tell which names are new.
    knownDeviceNames = names;

    if (auto* current = getCurrentAudioDevice(); !isLastDevice (current))
    {
        if (current != nullptr)
        {
            setLastDevice (current);
        }
        else
        {
            // The device vanished and the device manager found nothing in its place: try the default.
            setLastDevice (nullptr);
            deviceManager->removeChangeListener (this);
            // Calls the guarded opening twice, first for 4 outputs and then for 2, with the
            // default device in both cases.
            if (initialiseDevice (0, 4, nullptr, true, {}, nullptr).isNotEmpty())
                initialiseDevice (0, 2, nullptr, true, {}, nullptr);
            deviceManager->addChangeListener (this);
            setLastDevice (getCurrentAudioDevice());
        }

        // Also reached when the default could not be opened; listeners then get a null device.
        announceDevice();
    }

    deviceLost = lastDevice == nullptr;
}

void AudioEngine::logDeviceInfo()
{
    using audio_engine_detail::log;

    // Asking a device for its details may throw. Catching that here lets announceDevice go on to
    // its listeners.
    try
    {
        const auto typeName = deviceManager != nullptr ? deviceManager->getCurrentAudioDeviceType() : juce::String();
        log ("Current audio device type: " + (typeName.isNotEmpty() ? typeName : juce::String ("<none>")));

        if (auto* device = getCurrentAudioDevice())
        {
            log ("Current audio device:   \"" + device->getName() + "\"");
            log ("Sample rate:            " + ValueText::formatShortest (device->getCurrentSampleRate()) + " Hz");
            log ("Output Latency:         " + juce::String (device->getOutputLatencyInSamples()) + " samples");
            log ("Input Latency:          " + juce::String (device->getInputLatencyInSamples()) + " samples");
            log ("Block size:             " + juce::String (device->getCurrentBufferSizeSamples()) + " samples");
            log ("Bit depth:              " + juce::String (device->getCurrentBitDepth()));
            log ("Input channel names:    " + device->getInputChannelNames().joinIntoString (", "));
            log ("Active input channels:  " + audio_engine_detail::channelNumbers (device->getActiveInputChannels()));
            log ("Output channel names:   " + device->getOutputChannelNames().joinIntoString (", "));
            log ("Active output channels: " + audio_engine_detail::channelNumbers (device->getActiveOutputChannels()));
        }
        else
        {
            log ("No audio device open");
        }
    }
    catch (...)
    {
        log ("ERROR: failed to output audio device info");
    }

    log ({});
}

void AudioEngine::shutdown()
{
    // Comes before the null test, so the encoder is released even if no device was ever opened.
    releaseLameEncoderFormat();

    if (deviceManager == nullptr)
        return;

    // Must come before the closing: otherwise the engine could take its own shutdown for a lost
    // device and open the default.
    deviceManager->removeChangeListener (this);

    // MIDI inputs come through the ALSA sequencer; without one none can be open, and asking for the
    // device list would only make ALSA complain.
    if (juce::File ("/dev/snd/seq").exists())
        for (const auto& input : juce::MidiInput::getAvailableDevices())
            if (deviceManager->isMidiInputDeviceEnabled (input.identifier))
                deviceManager->setMidiInputDeviceEnabled (input.identifier, false);

    deviceManager->closeAudioDevice();
}

bool AudioEngine::isHeadphoneDevice() const
{
    auto* device = getCurrentAudioDevice();
    return device != nullptr && audio_engine_detail::namesHeadphones (device->getName());
}

bool AudioEngine::hasHeadphoneDevice() const
{
    if (deviceManager == nullptr)
        return false;

    // Looks through all listed outputs, whether open or not, whereas isHeadphoneDevice judges only
    // the one in use.
    if (auto* type = deviceManager->getCurrentDeviceTypeObject())
        for (const auto& name : type->getDeviceNames (false))
            if (audio_engine_detail::namesHeadphones (name))
                return true;

    return false;
}

// Empty without a saved state.
juce::String AudioEngine::getSavedOutputDeviceName()
{
    if (auto state = audio_engine_detail::readSavedDeviceState())
        return state->getStringAttribute ("audioOutputDeviceName");

    return {};
}

// Accepts the extension with or without its dot and in any case: ".FLAC" is cut to "FLAC" and
// gives 5. An unknown extension gives 0, the same as mp3.
int AudioEngine::getDefaultQualityIndex (juce::String extension)
{
    if (extension.startsWithChar ('.'))
        extension = extension.substring (1);

    if (extension.equalsIgnoreCase ("mp3"))
        return 0;
    if (extension.equalsIgnoreCase ("flac"))
        return 5;
    if (extension.equalsIgnoreCase ("ogg"))
        return 9;

    return 0;
}
