/*
 * Holds one process-wide function pointer and builds the audio device selector through it, trying
 * the installed function first and JUCE's own component second.
 */
#include "document/AudioDeviceSelectorFactory.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace AudioDeviceSelectorFactoryDetail
{
AudioDeviceSelectorFactory::Function& installed()
{
    // A function-local static is set up on first use, so install works even during another file's
    // static initialisation.
    static AudioDeviceSelectorFactory::Function factory = nullptr;
    return factory;
}
} // namespace AudioDeviceSelectorFactoryDetail

void AudioDeviceSelectorFactory::install (Function factory) noexcept
{
    AudioDeviceSelectorFactoryDetail::installed() = factory;
}

std::unique_ptr<juce::Component> AudioDeviceSelectorFactory::create (juce::AudioDeviceManager& deviceManager,
                                                                      int maxOutputChannels)
{
    if (auto* factory = AudioDeviceSelectorFactoryDetail::installed())
        if (auto selector = factory (deviceManager, maxOutputChannels))
            return selector;

    // Also reached when the installed function returns nullptr, so the caller gets a component
    // either way.
    return std::make_unique<juce::AudioDeviceSelectorComponent> (deviceManager, 0, 0, 0, maxOutputChannels, true,
                                                                 false, true, false);
}
