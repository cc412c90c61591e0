#pragma once

#include "analysis/beats/DbnBeatTracker.h"
#include "analysis/dsp/Block2d.h"
#include "stems/OnnxRuntimeApi.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/** What one beat computation produced: the beat times in seconds (null until decoded), the network's
    outputs by name ("beats_act": one beat activation per spectrogram frame; "downbeats_act": one
    downbeat activation per frame, from networks that have a "downbeats" output) and, with the
    latter, how strongly the network hears a downbeat at each decoded beat (one value per beat).
*/
struct BeatComputationResult
{
    std::shared_ptr<std::vector<double>> beats;
    std::map<std::string, std::shared_ptr<std::vector<float>>> outputs;
    std::shared_ptr<std::vector<float>> downbeatStrengths;
};

/** Result of detectBeats(): the beats (null when the network gave none) or the reason for a failure,
    and the downbeat strength at each beat when the network gives downbeats (else null).
*/
struct BeatDetectionOutcome
{
    std::shared_ptr<std::vector<double>> beats;
    juce::Result result = juce::Result::ok();
    std::shared_ptr<std::vector<float>> downbeatStrengths;
};

/** The first stage of beat detection: a log-frequency spectrogram of the audio goes through the
    embedded beat activation network (ONNX Runtime, in the shared environment), and the DBN tracker
    decodes its per-frame activations into beat times.

    The program uses one instance (getInstance()), loaded on first use by the beat detection job.
    Loading writes the session and the tracker, and every computation writes the sample rate, so
    two computations on one instance must not overlap: detectBeats() holds the instance's
    computation lock for its whole run, and is the entry for code that may run beside other beat
    analyses. The other operations take no lock.

    ONNX Runtime failures are thrown as OrtException by the operations below; detectBeats() is the
    entry that catches them (and every other analysis exception) and reports them as a failure.
*/
class BeatActivationModel
{
public:
    using StopQuery = std::function<bool()>;

    /** Bands of the network's input: 12 per octave from 29.1 Hz (MIDI note 22) upwards. */
    static constexpr int networkBands = 81;

    /** A frame none of whose log-compressed bands reaches this level is silent (a magnitude of
        about 0.1 % of a full-scale band): its beat activation is 0, so silence before, between or
        after the music never holds beats, whatever the network makes of it. Music that the
        analysis signal has scaled to its peak stays far above it.
    */
    static constexpr float silentFrameLevel = 0.05f;

    /** Length of the blocks whose level evenOutLevel() follows, in seconds. */
    static constexpr double levelBlockSeconds = 0.046;

    /** Span of audio, in seconds, whose mean power is a block's level in evenOutLevel(). */
    static constexpr double levelWindowSeconds = 3.0;

    /** The most evenOutLevel() raises a quiet passage: 40 dB. */
    static constexpr double maximumLevelBoost = 100.0;

    /** The samples with passages quieter than the level the song mostly plays at raised to it, by
        at most maximumLevelBoost, and scaled back to the samples' own peak. A soft intro or a quiet
        bridge then reaches the network at the level of the rest of the song; a song of one level
        reads as it was, and digital silence (which the analysis signal gates on its recorded
        level) stays silent.
    */
    static std::vector<float> evenOutLevel (const float* samples, uint32_t numSamples, double sampleRate);

    /** Sets the activation of every silent frame (see silentFrameLevel) to 0. */
    static void silenceQuietFrames (const float* frames, int numFrames, int numBands, std::vector<float>& activations);

    /** Creates the run options; throws OrtException when the runtime cannot. */
    BeatActivationModel();
    ~BeatActivationModel();

    BeatActivationModel (const BeatActivationModel&) = delete;
    BeatActivationModel& operator= (const BeatActivationModel&) = delete;

    /** The process-wide instance, created on first use and never destroyed (see getInstance). */
    static BeatActivationModel& getInstance();

    /** Loads the model unless one is loaded already; later calls do nothing. Throws like loadModelFromMemory(). */
    void LoadModel (const void* modelBytes, int numBytes);

    /** Loads the network embedded in the program, unless one is loaded already. */
    void loadEmbeddedModel();

    /** Builds the session (replacing any earlier one) and the tracker; true on success.
        ONNX Runtime failures throw OrtException.
    */
    bool loadModelFromMemory (const void* modelBytes, int numBytes);

    bool isLoaded() const noexcept { return loaded; }

    /** Beat times in seconds from the first sample, or null: when no model is loaded (with a message
        on the standard error stream), for a sample rate other than 11025, 22050 or 44100 Hz, or
        when the network gave no output. Audio shorter than one spectrogram hop gives an empty list.
        shouldStop, when given, is asked while decoding; a stop gives an empty list.
    */
    std::shared_ptr<std::vector<double>> computeBeats (const std::vector<float>& samples, double sampleRate,
                                                       const StopQuery& shouldStop = {});

    /** Spectrogram, network and decoding for mono samples; false when no model is loaded or the
        sample rate is not supported.
    */
    bool computeActivations (const float* samples, uint32_t numSamples, double sampleRate,
                             BeatComputationResult& result, const StopQuery& shouldStop = {});

    /** Network and decoding for a frame-major spectrogram of networkBands columns, read in place;
        false when no model is loaded.
    */
    bool computeActivationsFromSpectrogram (const float* frames, int numFrames, int numBands,
                                            BeatComputationResult& result, const StopQuery& shouldStop = {});

    /** The strongest downbeat activation within one frame of each beat (times in seconds at
        framesPerSecond); 0 for a beat outside the activations.
    */
    static std::vector<float> downbeatStrengthsAtBeats (const std::vector<float>& downbeatActivations,
                                                        const std::vector<double>& beats, double framesPerSecond);

    /** Runs the tracker over the activations, filling beats with times in seconds; logProbabilityPerFrame,
        when given, receives the decode's (see DbnBeatTracker::process()). */
    void decodeBeats (const std::vector<float>& activations, std::vector<double>& beats,
                      const StopQuery& shouldStop = {}, double* logProbabilityPerFrame = nullptr) const;

    /** Loads the embedded network when needed and computes the beats, turning every exception of the
        runtime or the analysis into a failed result with its reason. This is the entry for jobs.

        Waits for any other detection on this instance to end first, asking shouldStop while it
        waits, and asks it again between the spectrogram, the network and the decoding: a stop
        gives an empty beat list. Any thread.
    */
    BeatDetectionOutcome detectBeats (const std::vector<float>& samples, double sampleRate,
                                      const StopQuery& shouldStop = {});

    /** What the network reads for mono samples: the log-compressed log-frequency spectrogram of the
        samples with their level evened out (evenOutLevel()), one row of networkBands bands per
        frame; null for an unsupported sample rate. Any thread.
    */
    static std::shared_ptr<Block2d<float>> computeNetworkInput (const float* samples, uint32_t numSamples,
                                                                double sampleRate);

    /** The spectrogram hop for a supported sample rate (all give the same frame rate), or 0. */
    static int getHopForSampleRate (double sampleRate) noexcept;

    /** Frames per second of the activations the tracker was built for (44100 / 512). */
    double getFramesPerSecond() const noexcept { return fps; }

    /** The tracker, or nullptr before the first load. */
    const DbnBeatTracker* getTracker() const noexcept { return tracker.get(); }

private:
    OrtRunOptionsPtr runOptions;
    std::shared_ptr<OrtEnv> env;
    OrtSessionPtr session;
    std::unique_ptr<DbnBeatTracker> tracker;
    double sampleRate = 44100.0;
    int32_t hop = 512;
    double fps = 44100.0 / 512.0;
    bool loaded = false;
    bool hasDownbeatOutput = false;
    std::timed_mutex computationLock;

    static void storeEmptyResult (BeatComputationResult& result);
};
