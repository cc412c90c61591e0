/*
 * Runs the note network over a recording and turns its output into notes. run picks a model, loads
 * it from memory, lets runWhole feed the samples through in overlapping chunks, decodes the joined
 * activations and moves the notes back by the latency. Each run owns its model; only a pointer to
 * it is published, under a lock, so that abort can stop it from another thread. Failures are
 * printed and reported as false, or as 0 by runChunk.
 */
#include "transcription/OVF_PitchProcessor.h"

#include "stems/SharedOrtEnvironment.h"

#include <algorithm>
#include <iostream>
#include <mutex>

namespace
{
/** The shape of a tensor value. */
std::vector<int64_t> tensorShape (const OrtValue* value)
{
    // The error status is held back until the info object has been released, since throwing
    // earlier would leak it.
    const auto& api = getOrtApi();
    OrtTensorTypeAndShapeInfo* info = nullptr;
    throwOnOrtError (api.GetTensorTypeAndShape (value, &info));
    size_t numDims = 0;
    std::vector<int64_t> dims;
    auto status = api.GetDimensionsCount (info, &numDims);
    if (status == nullptr)
    {
        dims.resize (numDims);
        status = api.GetDimensions (info, dims.data(), numDims);
    }
    api.ReleaseTensorTypeAndShapeInfo (info);
    throwOnOrtError (status);
    return dims;
}

// One lock for all processors in the program. It guards the pointer to the running model, not the
// inference, so abort never waits for a run to finish.
std::mutex& abortLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

// The run options exist from construction on, because both load methods configure them together
// with the session options.
OVF_OnnxModel::OVF_OnnxModel()
    : runOptions (createOrtRunOptions())
{
}

OVF_OnnxModel::~OVF_OnnxModel() = default;

bool OVF_OnnxModel::loadFromMemory (const void* bytes, size_t size)
{
    try
    {
        auto options = createOrtSessionOptions();
        configureOrtSessionAndRunOptions (*options, *runOptions);
        throwOnOrtError (getOrtApi().SetSessionGraphOptimizationLevel (options.get(), ORT_ENABLE_EXTENDED));

        // The environment must outlive the session, so the model keeps a share of it once the
        // session has been created.
        auto sharedEnv = getSharedOrtEnv();
        session = createOrtSession (*sharedEnv, bytes, size, *options);
        env = std::move (sharedEnv);
    }
    catch (const std::exception& e)
    {
        std::cerr << "ERROR Loading model: " << e.what() << std::endl;
        return false;
    }
    catch (...)
    {
        std::cerr << "ERROR Loading model: Unknown exception occurred." << std::endl;
        return false;
    }
    return session != nullptr;
}

// Differs from loading from memory in its source and in setting the run's log verbosity to 0. The
// wide path is converted to UTF-8 for the session.
bool OVF_OnnxModel::loadFromFile (const std::wstring& path)
{
    try
    {
        auto options = createOrtSessionOptions();
        configureOrtSessionAndRunOptions (*options, *runOptions);
        throwOnOrtError (getOrtApi().RunOptionsSetRunLogVerbosityLevel (runOptions.get(), 0));
        throwOnOrtError (getOrtApi().SetSessionGraphOptimizationLevel (options.get(), ORT_ENABLE_EXTENDED));

        auto sharedEnv = getSharedOrtEnv();
        session = createOrtSession (*sharedEnv, juce::String (path.c_str()).toStdString(), *options);
        env = std::move (sharedEnv);
    }
    catch (const std::exception& e)
    {
        std::cerr << "ERROR Loading model: " << e.what() << std::endl;
        return false;
    }
    return session != nullptr;
}

// Sets a flag that the runtime checks while running. The interrupted Run returns an error, which
// runChunk turns into 0 and runWhole into false. The flag stays set in these run options, so the
// model is not usable for another run afterwards.
void OVF_OnnxModel::abort()
{
    if (session == nullptr)
        return;
    if (auto* status = getOrtApi().RunOptionsSetTerminate (runOptions.get()))
        getOrtApi().ReleaseStatus (status);
}

// Fills one block per output name, covering the whole input. After a failure the results may hold
// activations from the chunks that did succeed.
bool OVF_OnnxModel::runWhole (const float* samples, int32_t count, AAudioToPitch::OutputResults& results)
{
    if (session == nullptr)
        return false;

    try
    {
        // Too short for the network: the activations stay zero and nothing runs.
        std::vector<float> silence;
        const float* buffer = samples;
        // A negative count is treated as an empty input.
        int64_t n = std::max (count, 0);
        const bool inputReplaced = n < shortestInput;
        if (inputReplaced)
        {
            silence.assign ((size_t) shortestInput, 0.0f);
            buffer = silence.data();
            n = shortestInput;
        }

        // Rounds up so that a partial last hop gets a column: with a hop of 384, 1000 samples need
        // 3 columns.
        const auto columns = (int) ((n + hop - 1) / hop);
        results.activations.clear();
        for (const auto& name : outputNames)
            results.activations[name] = std::make_shared<Block2d<float>> (numRows, columns);

        int64_t position = 0;
        int64_t previousEnd = 0;
        while (position < n)
        {
            // The first chunk of a real input runs however short it is; a short remainder later on
            // is skipped, and its columns keep their initial values. For replaced input the length
            // test covers the first chunk too.
            const auto chunk = std::min (n - position, chunkSamples);
            if ((position != 0 || inputReplaced) && chunk < shortestLaterChunk)
                break;

            const auto end = runChunk (buffer + position, chunk, position / hop, position == 0, results);
            if (end == 0)
                return false;

            // Input shorter than one chunk steps past its end, so the loop finishes after a single
            // pass. Longer input advances by less than a chunk, which gives the next one its
            // overlap.
            position += n < chunkSamples ? chunkSamples : chunkAdvance;
            // A chunk that ends at the same frame as the one before it brought nothing new, so
            // going on would gain nothing.
            if (end == previousEnd)
                break;
            previousEnd = end;
        }
        return true;
    }
    catch (const std::runtime_error& e)
    {
        const auto* what = e.what();
        std::cerr << "ERROR: " << (what != nullptr && *what != 0 ? what : "Unknown exception") << std::endl;
        return false;
    }
}

// Returns the frame after the chunk's last output frame, counted from the start of the recording.
// Since 0 means failure, the caller stops on it.
int64_t OVF_OnnxModel::runChunk (const float* chunk, int64_t count, int64_t chunkStartFrame, bool first,
                                 AAudioToPitch::OutputResults& results)
{
    try
    {
        const auto& api = getOrtApi();
        OrtMemoryInfo* rawMemory = nullptr;
        throwOnOrtError (api.CreateCpuMemoryInfo (OrtDeviceAllocator, OrtMemTypeCPU, &rawMemory));
        // Each raw handle gets an owner straight after creation, so a later throw still releases
        // it.
        const OrtMemoryInfoPtr memory (rawMemory);

        // Both tensors borrow the caller's memory; the runtime only reads its inputs.
        const int64_t inputShape[] = { count };
        OrtValue* rawInput = nullptr;
        throwOnOrtError (api.CreateTensorWithDataAsOrtValue (memory.get(), const_cast<float*> (chunk),
                                                             (size_t) count * sizeof (float), inputShape, 1,
                                                             ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &rawInput));
        const OrtValuePtr input (rawInput);

        // A second input of the network itself, independent of the decoder's threshold. The tensor
        // points at this local variable, which therefore has to stay alive until Run returns.
        float onsetThreshold = 0.1f;
        const int64_t thresholdShape[] = { 1 };
        OrtValue* rawThreshold = nullptr;
        throwOnOrtError (api.CreateTensorWithDataAsOrtValue (memory.get(), &onsetThreshold, sizeof (float),
                                                             thresholdShape, 1, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT,
                                                             &rawThreshold));
        const OrtValuePtr threshold (rawThreshold);

        const OrtValue* inputs[] = { input.get(), threshold.get() };
        OrtValue* rawOutputs[3] = { nullptr, nullptr, nullptr };
        throwOnOrtError (api.Run (session.get(), runOptions.get(), inputNames, inputs, 2, outputNamePointers, 3,
                                  rawOutputs));
        // The runtime allocates the outputs because the pointers passed in are null; from here on
        // they are released automatically.
        OrtValuePtr outputs[3] = { OrtValuePtr (rawOutputs[0]), OrtValuePtr (rawOutputs[1]), OrtValuePtr (rawOutputs[2]) };

        // A later chunk starts 300 frames before the end of the one before it; its first 150
        // frames (the network's warm-up) are dropped and the rest is written where it belongs.
        const int64_t skip = first ? 0 : skippedFrames;
        // A later chunk starting at frame 1000 with 150 frames skipped is written from column 1150
        // on, leaving the earlier columns to the chunk before it.
        const int64_t target = first ? 0 : chunkStartFrame + skip;
        int64_t written = 0;

        for (size_t i = 0; i < 3; ++i)
        {
            auto& block = *results.activations.at (outputNames[i]);
            const auto shape = tensorShape (outputs[i].get());
            if (shape.size() != 3)
                throw std::runtime_error ("the note model's output \"" + outputNames[i] + "\" is not [1, 88, frames]");

            const auto rows = std::min<int64_t> (shape[1], numRows);
            // The output's full width is the distance between rows in memory, even when fewer
            // frames are copied.
            const auto width = shape[2];
            float* data = nullptr;
            throwOnOrtError (api.GetTensorMutableData (outputs[i].get(), reinterpret_cast<void**> (&data)));

            written = width - skip;
            // The network may deliver more frames than there are columns left. With a width of
            // 1250, 150 skipped and 2000 columns, 1100 frames are available from column 1150 but
            // only 850 are copied. A negative count means that the chunk held nothing beyond its
            // warm-up.
            const auto copied = std::min<int64_t> (written, block.cols - target);
            if (copied > 0)
                for (int64_t r = 0; r < rows; ++r)
                    std::copy_n (data + r * width + skip, copied, block.getRow ((int) r) + target);
        }
        // Uses the width of the last output, so the three outputs are taken to be equally long.
        // The value is not limited to the block's columns.
        return target + written;
    }
    catch (const std::exception& e)
    {
        std::cout << e.what() << std::endl;
        return 0;
    }
}

OVF_PitchProcessor::OVF_PitchProcessor()
    : OVF_PitchProcessor (findEmbeddedTranscriptionModel)
{
}

OVF_PitchProcessor::OVF_PitchProcessor (ModelBytesSource source)
    : modelSource (std::move (source))
{
}

// This decoder has default parameters; run does not use it but builds its own.
std::shared_ptr<APitchActivationsToNotes> OVF_PitchProcessor::makeDecoder() const
{
    return std::make_shared<OVF_Decoder>();
}

// Names must match exactly, including case. Any other name, the empty one too, gets the default
// model.
const char* OVF_PitchProcessor::chooseModel (const std::wstring& modelName)
{
    if (modelName == L"grand piano")
        return TranscriptionModelNames::noteGrandPiano;
    if (modelName == L"guitar dist")
        return TranscriptionModelNames::noteGuitarDist;
    return TranscriptionModelNames::noteDefault;
}

// A note that would start before 0 is held at 0, so a start of 0.01 s moved by 0.05 s becomes 0.
// Only the times in seconds move; the frame numbers keep the decoder's values.
void OVF_PitchProcessor::shiftNotesBack (NoteEventList& list, float seconds)
{
    for (auto& event : list.events)
    {
        event->startTime = std::max (event->startTime - seconds, 0.0f);
        event->endTime = std::max (event->endTime - seconds, 0.0f);
    }
    list.refreshSnapshot();
}

// Holding the lock keeps the model alive during the call, because run must take the same lock to
// withdraw the pointer before its model is destroyed. With no model running, nothing happens.
void OVF_PitchProcessor::abort()
{
    const std::lock_guard<std::mutex> lock (abortLock());
    if (auto* model = runningModel.load())
        model->abort();
}

bool OVF_PitchProcessor::run (float* samples, int32_t count, double, float tempoBpm, const InstrumentProfile*,
                              const std::wstring& modelName, OutputResults& results)
{
    OVF_OnnxModel model;
    const auto* resourceName = chooseModel (modelName);
    // A null source gives empty bytes and so ends in the same error as an unknown model.
    const auto bytes = modelSource != nullptr ? modelSource (resourceName) : ModelBytes {};
    if (bytes.isEmpty())
    {
        std::cerr << "ERROR Loading model: the program holds no model \"" << resourceName << "\"." << std::endl;
        return false;
    }
    if (!model.loadFromMemory (bytes.data, bytes.size))
        return false;

    {
        // Published only after loading has succeeded, so abort never meets a model without a
        // session.
        const std::lock_guard<std::mutex> lock (abortLock());
        runningModel = &model;
    }
    const auto ran = model.runWhole (samples, count, results);
    {
        // Withdrawn on success and failure alike, before any return can destroy the local model.
        const std::lock_guard<std::mutex> lock (abortLock());
        runningModel = nullptr;
    }
    if (!ran)
        return false;

    OVF_Decoder::Parameters parameters;
    parameters.tempo = tempoBpm;
    OVF_Decoder decoder (OVF_OnnxModel::hop, (float) rate, parameters);
    // The decoder reads the blocks just written to the results, so the caller receives both the
    // activations and the notes made from them.
    decoder.setActivations (results);
    results.notes = decoder.decode();
    results.amplitudeThreshold = 0.1f;

    shiftNotesBack (*results.notes, (float) latencySamples / (float) rate);
    return true;
}
