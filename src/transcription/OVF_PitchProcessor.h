#pragma once

#include "stems/OnnxRuntimeApi.h"
#include "transcription/AAudioToPitch.h"
#include "transcription/OVF_Decoder.h"
#include "transcription/TranscriptionModels.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

/** Runs the note network ("onset", "velocity" and "note" over 88 pitches, one frame per 384
    samples at 16 kHz) over a whole song in long overlapping chunks. Lives for one run.
*/
class OVF_OnnxModel
{
public:
    static constexpr int hop = 384;
    static constexpr int numRows = 88;
    static constexpr int64_t chunkSamples = 6'720'000;  ///< 420 s at 16 kHz
    static constexpr int64_t chunkAdvance = 6'604'800;  ///< chunks overlap by 115,200 samples (300 frames)
    static constexpr int64_t shortestLaterChunk = 115'200;
    static constexpr int skippedFrames = 150;           ///< a later chunk's first frames, not written
    static constexpr int32_t shortestInput = 2'048;

    /** Creates the run options; throws OrtException when the runtime cannot. */
    OVF_OnnxModel();
    ~OVF_OnnxModel();

    /** A session from model bytes in the shared environment; false (with "ERROR Loading model: "
        and the reason on the standard error stream) when it cannot be made.
    */
    bool loadFromMemory (const void* bytes, size_t size);

    /** The same from a model file. */
    bool loadFromFile (const std::wstring& path);

    bool isLoaded() const noexcept { return session != nullptr; }

    /** Runs the model over all samples into the results' activations (88 rows × ceil(n / 384)
        frames each, replacing what was there). Input shorter than 2,048 samples is not run: its
        activations stay zero. Chunks of 420 s overlap by 300 frames; a later chunk's first 150
        frames are dropped and the rest written at the frames they belong to. False without a
        session or when a chunk fails (its message in the log).
    */
    bool runWhole (const float* samples, int32_t count, AAudioToPitch::OutputResults& results);

    /** Asks a running inference to stop; any thread. */
    void abort();

private:
    int64_t runChunk (const float* chunk, int64_t count, int64_t chunkStartFrame, bool first,
                      AAudioToPitch::OutputResults& results);

    OrtRunOptionsPtr runOptions;
    std::shared_ptr<OrtEnv> env;
    OrtSessionPtr session;
    const char* inputNames[2] = { "input", "onset_thresh" };
    const char* outputNamePointers[3] = { "onset", "velocity", "note" };
    std::vector<std::string> outputNames { "onset", "velocity", "note" };
};

/** The note transcriber of every note group that is not a drum group: the note network at 16 kHz
    and its decoder. The job hands it mono audio with getLatencySamples() zero samples in front,
    level-gated and normalised.
*/
class OVF_PitchProcessor : public AAudioToPitch
{
public:
    static constexpr int latencySamples = 768;
    static constexpr double rate = 16000.0;

    /** Takes its models from the program's embedded ones. */
    OVF_PitchProcessor();

    /** Takes its models from the given source (tests). */
    explicit OVF_PitchProcessor (ModelBytesSource modelSource);

    int getLatencySamples() const override { return latencySamples; }
    double getSampleRate() const override { return rate; }
    int getNumPitchBins() const override { return OVF_OnnxModel::numRows; }
    int getHopSize() const override { return OVF_OnnxModel::hop; }
    double getFramePeriod() const override { return 0.024; }
    std::shared_ptr<APitchActivationsToNotes> makeDecoder() const override;

    /** The resource name of the model for a model name: "grand piano" and "guitar dist" have models
        of their own, every other name the default one.
    */
    static const char* chooseModel (const std::wstring& modelName);

    /** Loads the chosen model, runs it, decodes the notes into the results (amplitude threshold 0.1)
        and moves them back by the latency. profile is not read. False when the model cannot be
        loaded or run.
    */
    bool run (float* samples, int32_t count, double sampleRate, float tempoBpm, const InstrumentProfile* profile,
              const std::wstring& modelName, OutputResults& results) override;

    /** Moves every note earlier by `seconds` (times below 0 become 0) and sorts the list again, as
        notes moved to 0 can change places.
    */
    static void shiftNotesBack (NoteEventList& list, float seconds);

    /** Asks a running inference to stop; any thread. */
    void abort() override;

private:
    ModelBytesSource modelSource;
    std::atomic<OVF_OnnxModel*> runningModel { nullptr };
};
