#pragma once

#include "models/BeatSamplePositions.h"
#include "models/BeatTimings.h"
#include "models/TimeSignature.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

/** What the DSP processor needs of the metronome's click source: whether it plays, rendering the
    clicks of a stretch of output, taking a new beat grid or time-signature list by exchange, and
    being told that the song position jumped.

    The processor prepares it through juce::AudioSource::prepareToPlay and releases it through
    releaseResources; getNextAudioBlock is not used (render is). Everything but prepareToPlay and
    releaseResources runs on the audio thread and must not allocate, lock or free.
*/
class MetronomeSourceInterface : public juce::AudioSource
{
public:
    using TimeSignatureList = std::vector<TimeSignature>;

    /** Clicks are rendered only while enabled; any thread. */
    virtual bool isEnabled() const = 0;

    /** Adds the clicks of `count` output samples from sample `start` of the buffer (its first two
        channels, or one), whose first sample plays source position `position` (in samples at the
        processing rate) and which moves through the source at `speed` source samples per output sample.
    */
    virtual void render (juce::AudioBuffer<float>& buffer, int start, int count, double position, double speed) = 0;

    /** Exchanges the beat list and its sample positions with the given ones (the replaced ones are
        handed back to be freed on the message thread). The clicks end at the grid's closing bar
        line, or at the last position when the positions end before it.
    */
    virtual void swapBeats (BeatTimings::Ptr& beats, BeatSamplePositions::Ptr& beatPositions) = 0;

    /** Exchanges the time-signature list with the given one (the replaced one is handed back). */
    virtual void swapTimeSignatures (std::unique_ptr<TimeSignatureList>& timeSignatures) = 0;

    /** The song position jumped: the clicks follow from the next render's position. */
    virtual void requestResync() = 0;
};
