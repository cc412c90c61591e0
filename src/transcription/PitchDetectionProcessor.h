#pragma once

#include "stems/OnnxRuntimeApi.h"
#include "transcription/AAudioToPitch.h"
#include "transcription/PitchGramsToNoteEvents.h"
#include "transcription/TranscriptionModels.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

/** The pitch-contour network's session for one run: windows of 43,844 samples at 22,050 Hz in,
    "contour" (264 bins), "note" and "onset" (88 bins) per frame of 256 samples out.
*/
class PitchDetectionModel
{
public:
    static constexpr int hop = 256;
    static constexpr int windowSamples = 43'844;
    static constexpr int leadingZeros = 3'840;   ///< 15 frames of silence before the first window
    static constexpr int firstWindowSamples = windowSamples - leadingZeros; ///< 40,004
    static constexpr int firstAdvance = 32'256;
    static constexpr int windowAdvance = 36'096; ///< 141 frames
    static constexpr int skippedFrames = 15;     ///< the network's first frames of a window, not used
    static constexpr int unusedFrames = 31;      ///< the first 15 and the last 16 frames of a window

    /** Creates the run options; throws OrtException when the runtime cannot. */
    PitchDetectionModel();
    ~PitchDetectionModel();

    /** A session from model bytes in the shared environment; throws OrtException when the runtime
        cannot make one.
    */
    bool loadFromMemory (const void* bytes, size_t size);

    /** The same from a model file. */
    bool loadFromFile (const std::wstring& path);

    bool isLoaded() const noexcept { return session != nullptr; }

    /** Level-gates the samples in place and runs the network over them window by window into the
        activations (bins × ceil(n / 256) frames each, replacing what was there). No samples give
        activations of 0 frames. False without a session or when a window fails to run (its
        message on the standard output).
    */
    bool transcribe (float* samples, int32_t count, std::map<std::string, std::shared_ptr<Block2d<float>>>& activations);

    /** Asks a running inference to stop; any thread. */
    void abort();

private:
    int64_t runWindow (const float* window, int64_t frameOffset, int64_t frameRows,
                       std::map<std::string, std::shared_ptr<Block2d<float>>>& activations);

    OrtRunOptionsPtr runOptions;
    std::shared_ptr<OrtEnv> env;
    OrtSessionPtr session;
};

/** The second note transcriber: the pitch-contour network at 22,050 Hz and its decoder, with
    pitch bends from the contour on request.
*/
class PitchDetectionProcessor : public AAudioToPitch
{
public:
    static constexpr double rate = 22050.0;

    /** Takes its model from the program's embedded ones. */
    PitchDetectionProcessor();

    /** Takes its model from the given source (tests). */
    explicit PitchDetectionProcessor (ModelBytesSource modelSource);

    int getLatencySamples() const override { return 0; }
    double getSampleRate() const override { return rate; }
    int getNumPitchBins() const override { return 88; }
    int getHopSize() const override { return PitchDetectionModel::hop; }
    double getFramePeriod() const override { return 0.011609977324263039; }
    std::shared_ptr<APitchActivationsToNotes> makeDecoder() const override;

    /** Runs the network over mono samples at 22,050 Hz (gated in place) and decodes the notes with
        the profile's thresholds when one is given. modelName is a model file path; empty takes the
        embedded model. False when no model could be loaded or a window failed.
    */
    bool run (float* samples, int32_t count, double sampleRate, float tempoBpm, const InstrumentProfile* profile,
              const std::wstring& modelName, OutputResults& results) override;

    /** Asks a running inference to stop; any thread. */
    void abort() override;

private:
    ModelBytesSource modelSource;
    std::mutex runningLock;
    PitchDetectionModel* runningModel = nullptr; ///< the model of the run in progress, under runningLock
};
