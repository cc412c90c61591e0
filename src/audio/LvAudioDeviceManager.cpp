#include "audio/LvAudioDeviceManager.h"

#include "document/AppContext.h"
#include "document/Identifiers.h"
#include "settings/AppSettings.h"

namespace device_manager_detail
{
juce::ValueTree getAudioSettingsTree()
{
    if (auto* context = AppContext::getInstance())
        if (auto* settings = context->getAppSettings())
            return settings->audioSettings;

    return {};
}

/** A stored mask, limited to the channels the manager considers. */
juce::BigInteger parseChannelMask (const juce::String& text)
{
    juce::BigInteger mask;
    mask.parseString (text, 16);
    mask.setRange (LvAudioDeviceManager::maxChannels, juce::jmax (0, mask.getHighestBit() + 1), false);
    return mask;
}
/** For each channel of the set that the device plays, its position in the callback's output array
    (the active channels, ascending).
*/
std::vector<int> positionsAmongActive (const juce::BigInteger& set, const juce::BigInteger& active)
{
    std::vector<int> positions;
    int position = 0;
    for (int channel = 0; channel <= active.getHighestBit(); ++channel)
    {
        if (!active[channel])
            continue;
        if (set[channel])
            positions.push_back (position);
        ++position;
    }
    return positions;
}
} // namespace device_manager_detail

LvAudioDeviceManager::LvAudioDeviceManager (DeviceTypeFactory factory)
    : deviceTypeFactory (std::move (factory))
{
    // Registered before anyone else, so the outputs are put right before others look at the device.
    addChangeListener (this);
}

LvAudioDeviceManager::~LvAudioDeviceManager()
{
    removeChangeListener (this);
}

void LvAudioDeviceManager::changeListenerCallback (juce::ChangeBroadcaster*)
{
    keepChannelSetsOnDevice();
}

void LvAudioDeviceManager::keepChannelSetsOnDevice()
{
    auto* device = getCurrentAudioDevice();
    if (device == nullptr || !device->isOpen())
        return;

    const auto numOutputs = juce::jmin (maxChannels, device->getOutputChannelNames().size());
    const auto active = device->getActiveOutputChannels();

    juce::BigInteger wanted;
    bool mainOnDevice = false;
    bool missing = false;
    for (int channel = 0; channel < numOutputs; ++channel)
    {
        if (!mainOutputChannels[channel] && !metronomeOutputChannels[channel])
            continue;

        wanted.setBit (channel);
        mainOnDevice = mainOnDevice || mainOutputChannels[channel];
        missing = missing || !active[channel];
    }

    // Sets that belong to another device leave this one on its own outputs.
    if (!mainOnDevice || !missing)
    {
        lastOutputsAsked.clear();
        return;
    }

    const auto asking = device->getName() + ":" + wanted.toString (16);
    if (asking == lastOutputsAsked)
        return;
    lastOutputsAsked = asking;

    const auto previous = getAudioDeviceSetup();
    auto setup = previous;
    setup.outputChannels = active | wanted;
    setup.useDefaultOutputChannels = false;

    // A device that cannot play those outputs goes back to the ones it had.
    if (setAudioDeviceSetup (setup, false).isNotEmpty())
        setAudioDeviceSetup (previous, false);
}

void LvAudioDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    if (deviceTypeFactory != nullptr)
        deviceTypeFactory (types);
    else
        juce::AudioDeviceManager::createAudioDeviceTypes (types);
}

void LvAudioDeviceManager::setMainOutputChannels (const juce::BigInteger& channels, bool useDefaultOutputChannels)
{
    mainOutputChannels = channels;
    applyOutputChannelSets (useDefaultOutputChannels);
}

void LvAudioDeviceManager::setMetronomeOutputChannels (const juce::BigInteger& channels, bool useDefaultOutputChannels)
{
    metronomeOutputChannels = channels;
    applyOutputChannelSets (useDefaultOutputChannels);
}

void LvAudioDeviceManager::loadOutputChannelSets()
{
    const auto tree = device_manager_detail::getAudioSettingsTree();
    mainOutputChannels = device_manager_detail::parseChannelMask (tree.getProperty (IDs::mainOutChannels, "3"));
    metronomeOutputChannels = device_manager_detail::parseChannelMask (tree.getProperty (IDs::metroOutChannels, "0"));

    // Stored sets may share a channel (a settings file written by hand); it stays in the main set only.
    keepChannelSetsApart();
    rebuildChannelIndices();
}

void LvAudioDeviceManager::saveOutputChannelSets()
{
    auto tree = device_manager_detail::getAudioSettingsTree();
    if (!tree.isValid())
        return;

    tree.setProperty (IDs::mainOutChannels, mainOutputChannels.toString (16, 1), nullptr);
    tree.setProperty (IDs::metroOutChannels, metronomeOutputChannels.toString (16, 1), nullptr);
}

void LvAudioDeviceManager::keepChannelSetsApart()
{
    for (int channel = 0; channel < maxChannels; ++channel)
        if (mainOutputChannels[channel] && metronomeOutputChannels[channel])
            metronomeOutputChannels.clearBit (channel);
}

void LvAudioDeviceManager::applyOutputChannelSets (bool useDefaultOutputChannels)
{
    keepChannelSetsApart();
    rebuildChannelIndices();

    auto setup = getAudioDeviceSetup();
    setup.outputChannels = mainOutputChannels;
    setup.outputChannels |= metronomeOutputChannels;
    setup.useDefaultOutputChannels = useDefaultOutputChannels;
    setAudioDeviceSetup (setup, true);

    saveOutputChannelSets();
}

std::vector<int> LvAudioDeviceManager::getMainChannelIndices() const
{
    auto* device = getCurrentAudioDevice();
    if (device == nullptr || !device->isOpen())
        return mainChannelIndices;

    auto indices = device_manager_detail::positionsAmongActive (mainOutputChannels, device->getActiveOutputChannels());
    if (indices.empty())
        return { 0, 1 };
    return indices;
}

std::vector<int> LvAudioDeviceManager::getMetronomeChannelIndices() const
{
    auto* device = getCurrentAudioDevice();
    if (device == nullptr || !device->isOpen())
        return metronomeChannelIndices;

    return device_manager_detail::positionsAmongActive (metronomeOutputChannels, device->getActiveOutputChannels());
}

void LvAudioDeviceManager::rebuildChannelIndices()
{
    mainChannelIndices.clear();
    metronomeChannelIndices.clear();

    // The callback receives the active output channels in ascending order, so a channel's index in
    // its array is the count of used channels below it.
    int position = 0;
    for (int channel = 0; channel < maxChannels; ++channel)
    {
        const auto inMain = mainOutputChannels[channel];
        const auto inMetronome = metronomeOutputChannels[channel];

        if (inMain)
            mainChannelIndices.push_back (position);
        if (inMetronome)
            metronomeChannelIndices.push_back (position);
        if (inMain || inMetronome)
            ++position;
    }
}
