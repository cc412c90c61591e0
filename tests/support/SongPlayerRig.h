#pragma once

#include "audio/AudioEngine.h"
#include "audio/DspCommunicator.h"
#include "audio/DspDataModel.h"
#include "audio/SongAudioPlayer.h"
#include "document/AudioDataModel.h"
#include "document/AudioThumbnailDataModel.h"
#include "document/TransportModel.h"
#include "models/BeatsDataModel.h"
#include "models/MetronomeDataModel.h"
#include "models/TimeSignatureDataModel.h"
#include "support/FakeAudioHardware.h"
#include "support/TestAppContext.h"

#include <memory>

namespace lyrevale::test
{
/** The application's playback chain on fake hardware: the models the player and the metronome use,
    an audio engine over one fake output device, the song player on it and the DSP bridge. Blocks
    are rendered on the test's thread through the device; the bridge's queues are serviced between
    blocks as its timer would.
*/
class SongPlayerRig
{
public:
    /** The context as the application answers it: the engine, its device and the player. */
    struct Context : public TestAppContext
    {
        explicit Context (SongPlayerRig& owner)
            : rig (owner)
        {
        }

        bool addAudioEngineListener (AudioEngineListener* listener) override;
        void removeAudioEngineListener (AudioEngineListener* listener) override;
        juce::AudioIODevice* getCurrentAudioDevice() override;
        SongAudioPlayer* getSongAudioPlayer() override { return rig.player.get(); }
        DspCommunicator* getDspCommunicator() override { return rig.communicator.get(); }
        bool isSongPlayerPrepared() override { return rig.player != nullptr && rig.player->isPrepared(); }
        bool isSongPlayerAtEnd() override { return rig.player == nullptr || rig.player->isAtEnd(); }

        SongAudioPlayer& getPlayer() { return *rig.player; }

        SongPlayerRig& rig;
    };

    /** A device named "Speakers" with the given rate, block size and outputs. */
    static FakeDeviceShape makeSpeakers (double rate = 44100.0, int blockSize = 512, int numOutputs = 2);

    explicit SongPlayerRig (FakeDeviceShape device = makeSpeakers());

    /** Over other device types (a real driver): the engine opens their default device. */
    explicit SongPlayerRig (LvAudioDeviceManager::DeviceTypeFactory deviceTypes);
    ~SongPlayerRig();

    /** Installs the audio (stereo, 44.1 kHz) as the song's and lets the player use it. */
    void loadSong (juce::AudioBuffer<float> audio);

    /** Runs one device block (the device's own block size when 0) and returns the device output. */
    const juce::AudioBuffer<float>& renderBlock (int numSamples = 0);

    /** Renders blocks until at least numSamples were rendered; the output of all of them. */
    juce::AudioBuffer<float> render (int numSamples, int blockSize = 0);

    /** What the bridge's timer does: returned commands freed, waiting ones sent. */
    void serviceBridge();

    /** Gives the stretcher's worker time to have the next block ready, as a device's period would;
        renderBlock does this first.
    */
    void waitForTheWorker();

    void play() { transport.setPlayState ((int) PlayState::playing); }
    void pause() { transport.setPlayState ((int) PlayState::stopped); }

    Context context { *this };
    FakeAudioHardware hardware;
    std::unique_ptr<AudioEngine> engine;

    DspDataModel dsp;
    TransportModel transport;
    MetronomeDataModel metronome;
    AudioDataModel audio;
    AudioThumbnailDataModel thumbnails;
    BeatsDataModel beats;
    TimeSignatureDataModel timeSignatures;

    std::unique_ptr<SongAudioPlayer> player;
    std::unique_ptr<DspCommunicator> communicator;

private:
    void build (LvAudioDeviceManager::DeviceTypeFactory deviceTypes);
};
} // namespace lyrevale::test
