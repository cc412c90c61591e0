#pragma once

#include "audio/BlockRingFifo.h"
#include "models/BeatSamplePositions.h"
#include "models/BeatTimings.h"
#include "models/TimeSignature.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** One change that the message thread sends to the audio thread: a new playback source, a
    repositioning of the source, or a parameter value.

    The poster creates it on the message thread; the processor applies it on the audio thread, sets
    `done`, swaps any payload it replaces into the command and hands the command back, so that the
    command and what it carries back are freed on the message thread. Booleans travel as 0.0 / 1.0,
    integers as their float value and times as seconds.
*/
class DspCommand : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DspCommand>;
    using TimeSignatureList = std::vector<TimeSignature>;

    enum class Kind : int32_t
    {
        SwapSource = 0,
        SetParameter = 2,
        Reposition = 3
    };

    /** The parameter numbers of SetParameter. Numbers not listed here have no effect. */
    enum class Parameter : int32_t
    {
        None = 0,
        SongVolume = 1,               ///< linear gain of the song
        MasterVolume = 2,             ///< linear master gain, ramped over the next block
        TimeRatio = 3,                ///< playback speed, 1.0 = normal
        PitchScale = 4,               ///< frequency ratio, 1.0 = unchanged
        Position = 6,                 ///< seconds; value2 1.0 while scrubbing
        Pan = 7,                      ///< -1 left to +1 right
        PlayState = 9,                ///< the transport's play state as a number
        Looping = 10,                 ///< 0.0 / 1.0
        LoopRange = 11,               ///< start, end in seconds
        InnerLoopRange = 12,          ///< start, end in seconds
        MetronomeBeats = 15,          ///< `beats` and `beatPositions`
        MetronomeTimeSignatures = 16, ///< `timeSignatures`
        Scrubbing = 17,               ///< 0.0 / 1.0
        SongMuted = 18                ///< 0.0 / 1.0
    };

    DspCommand() = default;
    ~DspCommand() override;

    static Ptr makeParameter (Parameter parameter, float value, float value2 = 0.0f);
    static Ptr makeSwapSource (std::shared_ptr<juce::PositionableAudioSource> newSource);
    static Ptr makeReposition();
    static Ptr makeMetronomeBeats (BeatTimings::Ptr beatList, BeatSamplePositions::Ptr positions);
    static Ptr makeMetronomeTimeSignatures (std::unique_ptr<TimeSignatureList> list);

    bool isParameter (Parameter parameter) const noexcept { return kind == Kind::SetParameter && type == parameter; }

    Kind kind = Kind::SwapSource;
    Parameter type = Parameter::None;
    float value = 0.0f;
    float value2 = 0.0f;

    /** Position: the number the communicator gave the request (0 for none), which the processor
        reports once it plays from there.
    */
    uint64_t serial = 0;

    /** Set by the audio thread once the command has been applied. */
    std::atomic<bool> done { false };

    /** SwapSource: the new source; after processing, the source it replaced. */
    std::shared_ptr<juce::PositionableAudioSource> source;

    /** MetronomeBeats: the beat list and the beat sample positions; after processing, the replaced ones. */
    BeatTimings::Ptr beats;
    BeatSamplePositions::Ptr beatPositions;

    /** MetronomeTimeSignatures: the list; after processing, the replaced one. */
    std::unique_ptr<TimeSignatureList> timeSignatures;

    JUCE_DECLARE_NON_COPYABLE (DspCommand)
};

/** The queue of both directions between the message thread and the audio thread. */
using DspCommandFifo = BlockRingFifo<DspCommand::Ptr>;
