#pragma once

namespace juce
{
class AudioIODevice;
} // namespace juce

/** Observer of the audio engine's output device (the engine's `AudioEngine::Listener`).

    The engine calls it on the message thread whenever its device changes: with the new device, or
    with nullptr when no device is available any more. Models reach the engine through AppContext
    (addAudioEngineListener), so they need not know the engine itself.
*/
class AudioEngineListener
{
public:
    virtual ~AudioEngineListener() = default;

    virtual void OnAudioDeviceChanged (juce::AudioIODevice* device) = 0;
};
