#pragma once

#include "drummidi/DrumMapping.h"
#include "transcription/APitchActivationsToNotes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** The drum classes of the drum model's rows, in row order. */
struct DrumClass
{
    const char* label;
    int midiNote;          ///< General MIDI drum note
    float defaultPrior;
    int peakHalfWidth;     ///< frames on each side a peak must top
    int suppressionWindow; ///< frames within which a stronger hit of the class hides a weaker one (0: off)
    double timeCorrection; ///< seconds added to the frame time
};

using DrumMidi::numDrumClasses;

/** kick, snare, closed hi-hat, open hi-hat, low, mid and high tom, crash, ride. */
extern const std::array<DrumClass, numDrumClasses> drumClasses;

/** What the drum decoder reads besides its activations. */
struct DrumDecodingParams
{
    DecoderThresholds thresholds;                    ///< only onsetThreshold is read
    std::array<float, numDrumClasses> classPriors {}; ///< each within [0.001, 0.999]
    bool snareGhostFilter = true;                    ///< drop weak snare hits
    float noteDuration = 0.01f;                      ///< seconds from a hit's start to its end (at least 0.001)
    double audioDuration = 0.0;                      ///< hits at or after it are dropped when above 0
    int32_t hiHatExclusive = 1;                      ///< 1: a closed and an open hi-hat never sound together
};

/** A drum hit before it becomes a note event. */
struct DrumHitCandidate
{
    int32_t drumClass = 0;
    int32_t frame = 0;
    double time = 0.0;
    float onsetProbability = 0.0f;
};

/** Turns the drum model's onset and velocity activations (9 classes × frames of 512 samples at
    44.1 kHz) into drum hits: one note event per hit on its class's General MIDI note.
*/
class DrumDecoder : public APitchActivationsToNotes
{
public:
    static constexpr int hop = 512;
    static constexpr double rate = 44100.0;
    static constexpr double framePeriod = 0.011609977324263039;

    explicit DrumDecoder (const DrumDecodingParams& parameters);

    int getFrameCount() const override;
    void setActivations (const AAudioToPitch::OutputResults& results) override;
    void setThresholds (const DecoderThresholds& thresholds) override;
    DecoderThresholds* getParameters() override { return &params.thresholds; }
    DrumDecodingParams& getDrumParameters() noexcept { return params; }

    /** Hits in start order; an empty list when an activation is missing, has other than 9 rows or
        the two differ in frames, or when a prior is not finite or outside [0.001, 0.999].
    */
    NoteEventList::Ptr decode() override;

    /** The class's peak threshold for a prior and an onset threshold: the onset threshold weighted
        by the prior's odds, at least 0.06.
    */
    static float peakThreshold (float prior, float onsetThreshold);

    /** The frames where a row peaks: at or above the threshold and the largest within ±halfWidth
        frames; of a run of such frames in a row, the middle one of those holding its largest value.
    */
    static std::vector<int> pickPeaks (const float* values, int numFrames, float threshold, int halfWidth);

    /** Keeps, strongest first, the frames that no kept frame lies fewer than `window` frames from;
        the kept frames in ascending order. A window of 0 keeps every frame.
    */
    static std::vector<int> suppressNearbyPeaks (const float* values, int numFrames, std::vector<int> peaks, int window);

    /** Of closed and open hi-hat hits within one frame of each other only the one of larger
        margin (onset odds over prior odds) stays; the other classes pass unchanged, first.
    */
    static std::vector<DrumHitCandidate> applyHiHatRule (const std::vector<DrumHitCandidate>& candidates,
                                                         const std::array<float, numDrumClasses>& priors);

private:
    DrumDecodingParams params;
    std::shared_ptr<Block2d<float>> onset, velocity;
};

/** The drum hits between rangeStart and rangeEnd as a MIDI sequence on channel 10 (times from
    rangeStart plus timeOffset, seconds), their notes through the mapping; a non-empty name becomes
    a track name event. Hits on notes that are not drum class notes keep their own note and are
    counted in unmappedCount when it is given; hits on numbers that are no MIDI note are left out.
*/
std::shared_ptr<juce::MidiMessageSequence> NoteEventsToMidiSequence (const juce::String& name, const NoteEventList& list,
                                                                     double timeOffset, double rangeStart, double rangeEnd,
                                                                     const DrumMidi::Mapping& mapping,
                                                                     int64_t* unmappedCount = nullptr);
