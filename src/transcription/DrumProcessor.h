#pragma once

#include "stems/OnnxRuntimeApi.h"
#include "transcription/AAudioToPitch.h"
#include "transcription/DrumDecoder.h"
#include "transcription/LevelGate.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <vector>

/** What a drum transcription is asked to do (filled from the pitch data model). */
struct DrumTranscriptionSettings
{
    float gateThreshold = 0.0016f; ///< not read by the transcription
    LevelGateSettings gate;
    std::array<float, numDrumClasses> classPriors { 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.93f, 0.93f, 0.9f, 0.9f };
    float onsetThreshold = 0.5f; ///< the group's note-start value: decoder threshold and amplitude threshold
    float noteDuration = 0.01f;  ///< seconds every hit lasts
    int32_t hiHatExclusive = 1;
};

/** The SHA-256 (hexadecimal) of the only drum model file the program accepts: that of the model it
    ships. Empty while it ships none, so that no file is accepted.
*/
extern const char* const shippedDrumModelDigest;

/** Transcribes drums: the drum network (mono samples at 44.1 kHz in, onset and velocity
    probabilities for nine classes per 512-sample frame out) and the drum decoder. One per job;
    every message goes to the application log.
*/
class DrumProcessor
{
public:
    static constexpr double requiredRate = 44100.0;
    static constexpr int64_t shortestInput = 2'049;
    static constexpr int frameSamples = 512;

    /** Creates the session and run options; throws OrtException when the runtime cannot. The
        expected digest is the one loadFromFile() accepts.
    */
    explicit DrumProcessor (juce::String expectedModelDigest = shippedDrumModelDigest);
    ~DrumProcessor();

    /** A model file whose SHA-256 is the expected digest (any case), with the drum network's
        inputs and outputs; false (logged) otherwise.
    */
    bool loadFromFile (const juce::File& file);

    /** A model from memory with the drum network's inputs and outputs; false (logged) otherwise. */
    bool loadFromMemory (const void* bytes, size_t size);

    /** One input "audio" (float, one free dimension); outputs "onset" then "velocity" (float,
        [1 or free, 9, free]). False (logged) otherwise.
    */
    bool validateModel();

    bool isLoaded() const noexcept { return session != nullptr; }

    /** One inference over all samples into the results' "onset" and "velocity" (9 × n / 512 each,
        values clamped to 0..1). False without a session, for fewer than 2,049 samples, or when the
        network fails or answers with other shapes or values that are not finite (logged).
    */
    bool runModel (const float* samples, int64_t count, AAudioToPitch::OutputResults& results);

    /** The whole transcription: checks the input (44.1 kHz, at least 2,049 finite samples), gates
        and normalises it in place, pads it to whole frames for the network (cut back afterwards),
        runs the network and decodes the hits into the results. False (logged) when anything fails;
        the notes are only replaced on success.
    */
    bool transcribe (std::vector<float>& samples, double sampleRate, const DrumTranscriptionSettings& settings,
                     AAudioToPitch::OutputResults& results);

    /** loadFromFile(), then transcribe() when it succeeded. */
    bool loadAndTranscribe (std::vector<float>& samples, double sampleRate, const juce::File& file,
                            const DrumTranscriptionSettings& settings, AAudioToPitch::OutputResults& results);

    /** Asks a running inference to stop; any thread. */
    void abort();

    /** Brings the average level of the signal's active 0.1 s blocks (RMS at least 0.001) to −27 dB;
        a boost never lifts the peak above −1 dB. Returns the gain applied in dB (0 when no block is
        active and nothing changed).
    */
    static double normaliseLoudness (std::vector<float>& samples);

    /** What the network hears of a signal, in place: blocks of one frame that stay below a
        thousandth of the signal's peak silenced by the level gate, then the loudness normalised.
        The drum trainer checks its own preparation against this.
    */
    static void prepareInput (std::vector<float>& samples, const LevelGateSettings& gate = {});

private:
    OrtSessionOptionsPtr sessionOptions;
    OrtRunOptionsPtr runOptions;
    std::shared_ptr<OrtEnv> env;
    OrtSessionPtr session;
    juce::String expectedDigest;
};
