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
} // namespace device_manager_detail

LvAudioDeviceManager::LvAudioDeviceManager (DeviceTypeFactory factory, DeviceTypeFactory heldBackFactory)
    : deviceTypeFactory (std::move (factory))
    , heldBackTypeFactory (std::move (heldBackFactory))
{
}

LvAudioDeviceManager::~LvAudioDeviceManager() = default;

void LvAudioDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::OwnedArray<juce::AudioIODeviceType> heldBack;

    if (deviceTypeFactory != nullptr)
    {
        deviceTypeFactory (types);
        if (heldBackTypeFactory != nullptr)
            heldBackTypeFactory (heldBack);
    }
    else
    {
        // The framework scans every type it is given at once, JACK's by asking its server.
        juce::AudioDeviceManager::createAudioDeviceTypes (types);
        for (int i = types.size(); --i >= 0;)
            if (types.getUnchecked (i)->getTypeName() == "JACK")
                heldBack.add (types.removeAndReturn (i));
    }

    while (!heldBack.isEmpty())
    {
        std::unique_ptr<juce::AudioIODeviceType> type (heldBack.removeAndReturn (0));
        if (includedTypeName.isNotEmpty() && type->getTypeName() == includedTypeName)
            types.add (type.release());
        else
            heldBackTypes.push_back (std::move (type));
    }

    typesMade = true;
}

void LvAudioDeviceManager::addHeldBackTypes (const std::function<bool (const juce::AudioIODeviceType&)>& wanted)
{
    // The framework makes the start-up types only while it has none, so they come first.
    if (!typesMade)
        getAvailableDeviceTypes();

    for (auto it = heldBackTypes.begin(); it != heldBackTypes.end();)
    {
        if (!wanted (**it))
        {
            ++it;
            continue;
        }

        auto type = std::move (*it);
        it = heldBackTypes.erase (it);

        // Other types were scanned with the first opening; the device lists expect this one scanned too.
        type->scanForDevices();
        addAudioDeviceType (std::move (type));
    }
}

void LvAudioDeviceManager::addDeviceTypesOnRequest()
{
    addHeldBackTypes ([] (const juce::AudioIODeviceType&) { return true; });
}

void LvAudioDeviceManager::includeDeviceType (const juce::String& typeName)
{
    if (typeName.isEmpty())
        return;

    includedTypeName = typeName;
    if (typesMade)
        addHeldBackTypes ([&typeName] (const juce::AudioIODeviceType& type) { return type.getTypeName() == typeName; });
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
