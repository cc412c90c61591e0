// The piano bar's sound: its synthesisers, attaching them to the audio device, the external
// keyboard, the device callbacks and the chords of an audio export (members of PianoBarDataModel).

#include "models/PianoBarDataModel.h"

#include "audio/SynthFactory.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"

//==============================================================================
void PianoBarDataModel::Callback::setSource (LvSynth* synth)
{
    const auto deviceRate = sampleRate.load();

    if (synth != nullptr && deviceRate > 0.0 && synth->getSampleRate() != deviceRate)
        synth->prepareToPlay (blockSize.load(), deviceRate);

    source.store (synth);
}

void PianoBarDataModel::Callback::audioDeviceIOCallbackWithContext (const float* const*, int,
                                                                    float* const* outputChannelData,
                                                                    int numOutputChannels, int numSamples,
                                                                    const juce::AudioIODeviceCallbackContext&)
{
    if (outputChannelData == nullptr || numOutputChannels <= 0 || numSamples <= 0)
        return;

    for (int channel = 0; channel < numOutputChannels; ++channel)
        if (outputChannelData[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[channel], numSamples);

    float* channels[2] {};
    int numChannels = 0;

    for (int channel = 0; channel < numOutputChannels && numChannels < 2; ++channel)
        if (outputChannelData[channel] != nullptr)
            channels[numChannels++] = outputChannelData[channel];

    if (numChannels == 0)
        return;

    if (auto* synth = source.load())
    {
        // Refers to the device's own channels: nothing is allocated on the audio thread.
        juce::AudioBuffer<float> buffer (channels, numChannels, numSamples);
        synth->getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    }

    if (owner.muteFlag.load())
    {
        for (int channel = 0; channel < numOutputChannels; ++channel)
            if (outputChannelData[channel] != nullptr)
                juce::FloatVectorOperations::clear (outputChannelData[channel], numSamples);

        return;
    }

    juce::FloatVectorOperations::multiply (channels[0], owner.panGainLeft.load(), numSamples);

    if (numChannels > 1)
        juce::FloatVectorOperations::multiply (channels[1], owner.panGainRight.load(), numSamples);
}

void PianoBarDataModel::Callback::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    sampleRate.store (device->getCurrentSampleRate());
    blockSize.store (device->getCurrentBufferSizeSamples());

    if (auto* synth = source.load())
        synth->prepareToPlay (blockSize.load(), sampleRate.load());
}

void PianoBarDataModel::Callback::audioDeviceStopped()
{
    if (auto* synth = source.load())
        synth->releaseResources();

    sampleRate.store (0.0);
    blockSize.store (0);
}

//==============================================================================
void PianoBarDataModel::setDeviceManager (juce::AudioDeviceManager& manager)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (deviceManager != nullptr)
        deviceManager->removeChangeListener (this);

    deviceManager = &manager;
    deviceManager->addChangeListener (this);
    createSynths();
}

void PianoBarDataModel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A sound shown (or played from the external keyboard) before any device was open, e.g. at a
    // start-up without the audio interface, sounds once the user or the player opens one.
    if (waitingForDevice && !audioAttached && (appliedShown || useExtController.get()))
        startAudio();
}

void PianoBarDataModel::loadInstrumentSound (LvSynth& synth, const juce::String& instrumentName)
{
    loadSynthSample (synth, instrumentName);
}

void PianoBarDataModel::createSynths()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The device must not render synthesisers that are about to be deleted.
    if (audioAttached)
        stopAudio();

    keyboardCallback.setSource (nullptr);
    chordCallback.setSource (nullptr);
    instrumentSynth = nullptr;

    // The samples are read through the audio engine's formats, which the synth factory points at.
    const auto* factory = getDataModelStore().tryGet<SynthFactory>();
    auto* formats = factory != nullptr ? factory->getFormatManager() : nullptr;
    if (formats == nullptr)
    {
        pianoSynth.reset();
        drumSynth.reset();
        chordSynth.reset();
        return;
    }

    pianoSynth = std::make_unique<LvSynth> (&keyboardState, *formats);
    drumSynth = std::make_unique<LvSynth> (&keyboardState, *formats);
    chordSynth = std::make_unique<LvSynth> (nullptr, *formats);
    chordCallback.setSource (chordSynth.get());

    selectInstrument (getEditingInstrument(), false);

    chordsExporting = false;
    const auto currentVolume = volume.get();
    const auto master = getMasterVolume();
    forEachSynth (
        [currentVolume, master] (LvSynth& synth)
        {
            synth.setVolume (currentVolume);
            synth.setMasterVolume (master);
        });

    if (appliedShown || useExtController.get())
        startAudio();
}

void PianoBarDataModel::startAudio()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (instrumentSynth == nullptr || audioAttached || deviceManager == nullptr)
        return;

    if (chordsExporting)
    {
        chordsExporting = false;
        chordSynth->setMasterVolume (getMasterVolume());
    }

    if (auto* device = deviceManager->getCurrentAudioDevice(); device == nullptr || !device->isOpen())
    {
        waitingForDevice = true;
        return;
    }

    waitingForDevice = false;

    selectInstrument (getEditingInstrument(), true);
    loadInstrumentSound (*chordSynth, "piano");

    deviceManager->addAudioCallback (&keyboardCallback);
    deviceManager->addAudioCallback (&chordCallback);

    if (useExtController.get())
        connectExternalMidi (true);

    sampleRate = instrumentSynth->getSampleRate();
    audioAttached = true;
}

void PianoBarDataModel::stopAudio()
{
    JUCE_ASSERT_MESSAGE_THREAD
    waitingForDevice = false;

    if (instrumentSynth == nullptr || !audioAttached || deviceManager == nullptr)
        return;

    keyboardState.allNotesOff (0);
    keyboardState.reset();
    instrumentSynth->allNotesOff (0, false);
    chordSynth->allNotesOff (0, false); // channel 0: every channel
    soundingChordNotes.clear();

    connectExternalMidi (false);

    deviceManager->removeAudioCallback (&keyboardCallback);
    deviceManager->removeAudioCallback (&chordCallback);
    audioAttached = false;
}

void PianoBarDataModel::selectInstrument (const juce::String& groupName, bool loadSamples)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto isDrumGroup = pitch != nullptr && pitch->isDrumGroupByName (groupName);
    auto* synth = isDrumGroup ? drumSynth.get() : pianoSynth.get();

    if (synth == nullptr)
        return;

    if (loadSamples)
        loadInstrumentSound (*synth, isDrumGroup ? "drums" : "piano");

    if (synth == instrumentSynth)
        return;

    const auto reconnectKeyboard = audioAttached && useExtController.get();

    if (reconnectKeyboard)
        connectExternalMidi (false);

    keyboardState.allNotesOff (0);

    if (instrumentSynth != nullptr)
    {
        instrumentSynth->allNotesOff (0, false);
        instrumentSynth->getCollector().setKeyboardLink (false);
        instrumentSynth->getCollector().cancelKeyboardUpdate();
    }

    // Nothing renders the new synthesiser yet, so its queues can be emptied from here.
    synth->getCollector().discardQueues();
    instrumentSynth = synth;
    keyboardCallback.setSource (synth);
    synth->getCollector().setKeyboardLink (true);
    sampleRate = synth->getSampleRate();

    if (reconnectKeyboard)
        connectExternalMidi (true);
}

void PianoBarDataModel::connectExternalMidi (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (deviceManager == nullptr)
        return;

    if (on)
    {
        const auto identifier = findExternalKeyboardIdentifier();

        // An empty identifier would make the device manager deliver every enabled input (the remote
        // control's too); without a chosen device the keyboard is simply not connected.
        if (identifier.isEmpty())
            return;

        deviceManager->setMidiInputDeviceEnabled (identifier, true);

        if (instrumentSynth != nullptr)
            deviceManager->addMidiInputDeviceCallback (identifier, &instrumentSynth->getMidiInputCollector());

        return;
    }

    if (audioAttached)
    {
        keyboardState.allNotesOff (0);
        keyboardState.reset();

        if (instrumentSynth != nullptr)
            instrumentSynth->allNotesOff (0, false);
    }

    const auto identifier = midiDeviceIdentifier.get();
    if (instrumentSynth != nullptr && identifier.isNotEmpty())
        deviceManager->removeMidiInputDeviceCallback (identifier, &instrumentSynth->getMidiInputCollector());
}

juce::Array<juce::MidiDeviceInfo> PianoBarDataModel::listSystemMidiInputs()
{
    // MIDI inputs come through the ALSA sequencer; without one there are none, and asking would
    // only make ALSA complain.
    if (!juce::File ("/dev/snd/seq").exists())
        return {};

    return juce::MidiInput::getAvailableDevices();
}

juce::String PianoBarDataModel::findExternalKeyboardIdentifier()
{
    const auto stored = midiDeviceIdentifier.get();
    const auto name = midiDeviceName.get();
    if (name.isEmpty() || listMidiInputs == nullptr)
        return stored;

    const auto inputs = listMidiInputs();
    for (const auto& input : inputs)
        if (input.identifier == stored && input.name == name)
            return stored;

    // The stored identifier is gone or now names another device: the keyboard is known by its name.
    for (const auto& input : inputs)
    {
        if (input.name == name)
        {
            juce::Logger::writeToLog ("MIDI keyboard \"" + name + "\" found as " + input.identifier + " (was " + stored
                                      + ")");
            midiDeviceIdentifier = input.identifier;
            return input.identifier;
        }
    }

    return stored;
}

void PianoBarDataModel::allNotesOff()
{
    keyboardState.allNotesOff (0);

    if (instrumentSynth != nullptr)
        instrumentSynth->allNotesOff (0, false);

    if (chordSynth != nullptr)
        chordSynth->allNotesOff (0, false);

    soundingChordNotes.clear();
}

//==============================================================================
void PianoBarDataModel::prepareChordSynth (int blockSize, int exportSampleRate)
{
    sampleRate = exportSampleRate;

    // The export plays from its first block on: the chord that playback or an earlier export played
    // last is not sounding, so the export's first chord is struck even when it is that one.
    lastChordIndex = -1;

    if (chordSynth == nullptr)
        return;

    // The export writes the song before the master volume, which only sets how loud the user
    // listens: its chords too, until the sound is attached again.
    chordsExporting = true;
    chordSynth->setMasterVolume (1.0f);

    loadInstrumentSound (*chordSynth, "piano");
    chordSynth->prepareToPlay (blockSize, exportSampleRate);
}

void PianoBarDataModel::queueChordsInSpan (double startTime, double endTime)
{
    playNewChordAt (startTime, startTime);
    playNewChordAt (endTime, startTime);
}

void PianoBarDataModel::renderChordsForExport (int startSample, int endSample, int destStartSample, int numSamples,
                                               juce::AudioBuffer<float>& output)
{
    if (chordSynth == nullptr || sampleRate <= 0.0 || numSamples <= 0)
        return;

    queueChordsInSpan (startSample / sampleRate, endSample / sampleRate);

    exportBuffer.setSize (output.getNumChannels(), numSamples, false, false, true);
    chordSynth->getNextAudioBlock (juce::AudioSourceChannelInfo (exportBuffer));

    if (!exportBuffer.hasBeenCleared())
    {
        exportBuffer.applyGain (0, 0, numSamples, panGainLeft.load());

        if (exportBuffer.getNumChannels() > 1)
            exportBuffer.applyGain (1, 0, numSamples, panGainRight.load());
    }

    for (int channel = 0; channel < output.getNumChannels(); ++channel)
        output.addFrom (channel, destStartSample, exportBuffer, channel, 0, numSamples);
}

//==============================================================================
void PianoBarDataModel::releaseSynths()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopAudio();

    if (instrumentSynth != nullptr)
    {
        instrumentSynth->getCollector().setKeyboardLink (false);
        instrumentSynth->getCollector().cancelKeyboardUpdate();
    }

    keyboardCallback.setSource (nullptr);
    chordCallback.setSource (nullptr);
    pianoSynth.reset();
    drumSynth.reset();
    chordSynth.reset();

    if (deviceManager != nullptr)
        deviceManager->removeChangeListener (this);

    deviceManager = nullptr;
    instrumentSynth = nullptr;
}

void PianoBarDataModel::shutdownAudio()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (dsp != nullptr)
        dsp->removeListener (this);

    releaseSynths();

    if (transport != nullptr)
        transport->removeListener (this);

    pitch = nullptr;
}
