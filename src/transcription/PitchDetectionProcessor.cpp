/*
 * Feeds mono samples through the network in overlapping windows and turns the stitched activations
 * into notes. run() loads a model that lives for one call, shows it to abort() through
 * runningModel under runningLock, transcribes, withdraws it, and hands the activations to a
 * decoder. While windows are being stitched the blocks are laid out as frames × bins, because a
 * window's frames then form one contiguous stretch of memory. The decoder reads bins × frames, so
 * a successful transcription ends by transposing them.
 */
#include "transcription/PitchDetectionProcessor.h"

#include "stems/SharedOrtEnvironment.h"
#include "transcription/LevelGate.h"

#include <algorithm>
#include <iostream>

namespace
{
struct ContourOutput
{
    // Serves both as the output name requested from the network and as the key in the activations
    // map, which the decoder looks up by the same text.
    const char* name;
    int bins;
};

// runWindow() matches names, result tensors and bin counts by index, so the order here must agree
// with its three-element arrays. A bin count sizes the block and also divides a tensor's element
// count into frames.
constexpr ContourOutput contourOutputs[] = { { "contour", 264 }, { "note", 88 }, { "onset", 88 } };

/** Bins × frames from frames × bins. */
void transpose (Block2d<float>& block)
{
    Block2d<float> transposed (block.cols, block.rows);
    for (int r = 0; r < block.rows; ++r)
        for (int c = 0; c < block.cols; ++c)
            transposed.at (c, r) = block.at (r, c);
    block = std::move (transposed);
}
} // namespace

PitchDetectionModel::PitchDetectionModel()
    : runOptions (createOrtRunOptions())
{
}

PitchDetectionModel::~PitchDetectionModel() = default;

bool PitchDetectionModel::loadFromMemory (const void* bytes, size_t size)
{
    auto options = createOrtSessionOptions();
    configureOrtSessionAndRunOptions (*options, *runOptions);
    auto sharedEnv = getSharedOrtEnv();
    session = createOrtSession (*sharedEnv, bytes, size, *options);
    // The old session, if there was one, has been replaced by now, so it never outlives its
    // environment. For the same reason env is declared before session in the class: members are
    // destroyed in reverse order.
    env = std::move (sharedEnv);
    return session != nullptr;
}

bool PitchDetectionModel::loadFromFile (const std::wstring& path)
{
    auto options = createOrtSessionOptions();
    configureOrtSessionAndRunOptions (*options, *runOptions);
    auto sharedEnv = getSharedOrtEnv();
    // toStdString() yields UTF-8, so the session factory must read the path in that encoding.
    session = createOrtSession (*sharedEnv, juce::String (path.c_str()).toStdString(), *options);
    env = std::move (sharedEnv);
    return session != nullptr;
}

void PitchDetectionModel::abort()
{
    if (session == nullptr)
        return;
    // The flag stays set on the run options that all windows of this model share, so an abort that
    // falls between two windows stops the next one. A status returned here is released and
    // otherwise ignored.
    if (auto* status = getOrtApi().RunOptionsSetTerminate (runOptions.get()))
        getOrtApi().ReleaseStatus (status);
}

bool PitchDetectionModel::transcribe (float* samples, int32_t count,
                                      std::map<std::string, std::shared_ptr<Block2d<float>>>& activations)
{
    if (session == nullptr)
        return false;

    try
    {
        const int64_t n = std::max (count, 0);
        // Gating comes before any window is filled, since later windows read straight from this
        // array.
        applyBlockLevelGate (samples, n, hop, 0.0005f);

        // Rounds up, so a partial hop still gets a frame: 257 samples give (257 + 255) / 256 = 2
        // frames.
        const auto frameRows = (int) ((n + hop - 1) / hop);
        activations.clear();
        for (const auto& output : contourOutputs)
            activations[output.name] = std::make_shared<Block2d<float>> (frameRows, output.bins);

        if (n > 0)
        {
            // Only the first and the last window go through this buffer; the others are read in place.
            juce::HeapBlock<float> buffer ((size_t) windowSamples + 8, true);
            // Rounds the address up to a multiple of 32 bytes. The shift is at most 31 bytes,
            // which the 8 spare floats (32 bytes) cover.
            auto* window = reinterpret_cast<float*> ((reinterpret_cast<uintptr_t> (buffer.get()) + 31) & ~(uintptr_t) 31);

            std::fill_n (window, windowSamples, 0.0f);
            // The zeros in front fill exactly the 15 frames that runWindow() skips, so the first
            // frame kept starts at sample 0. A short recording leaves zeros behind it as well.
            std::copy_n (samples, std::min<int64_t> (n, firstWindowSamples), window + leadingZeros);

            // From offset 0, success moves the offset forward, so 0 can only mean that nothing was
            // stored.
            int64_t offset = runWindow (window, 0, frameRows, activations);
            if (offset == 0 && frameRows > 0)
                return false;

            // Sample 32,256 is frame 126. After skipping 15 frames this window continues at frame
            // 141, where a first window that kept 141 frames ended. Later windows advance by those
            // same 141 frames.
            for (int64_t start = firstAdvance; start < n; start += windowAdvance)
            {
                const float* input = samples + start;
                if (n - start < windowSamples)
                {
                    std::fill_n (window, windowSamples, 0.0f);
                    std::copy_n (samples + start, n - start, window);
                    input = window;
                }

                const auto next = runWindow (input, offset, frameRows, activations);
                if (next == 0)
                    return false;
                // An unchanged offset means the rows are already full. With 33,000 samples there
                // are 129 rows, all filled by the first window, yet 32,256 < 33,000 still starts a
                // second one, which adds nothing.
                if (next == offset)
                    break;
                offset = next;
            }
        }

        for (auto& [name, block] : activations)
            transpose (*block);
        return true;
    }
    catch (const std::runtime_error& e)
    {
        const auto* what = e.what();
        std::cout << "ERROR: " << (what != nullptr && *what != 0 ? what : "Unknown exception") << std::endl;
        return false;
    }
}

// Returns the row where the next window continues, frameOffset itself when nothing was added, or 0
// when the inference fails.
int64_t PitchDetectionModel::runWindow (const float* window, int64_t frameOffset, int64_t frameRows,
                                        std::map<std::string, std::shared_ptr<Block2d<float>>>& activations)
{
    const auto& api = getOrtApi();
    OrtMemoryInfo* rawMemory = nullptr;
    throwOnOrtError (api.CreateCpuMemoryInfo (OrtDeviceAllocator, OrtMemTypeCPU, &rawMemory));
    const OrtMemoryInfoPtr memory (rawMemory);

    const int64_t shape[] = { 1, windowSamples, 1 };
    OrtValue* rawInput = nullptr;
    // The tensor wraps the caller's samples without copying them, so window must stay valid until
    // Run returns. The const_cast is there because the API takes a non-const pointer.
    throwOnOrtError (api.CreateTensorWithDataAsOrtValue (memory.get(), const_cast<float*> (window),
                                                         (size_t) windowSamples * sizeof (float), shape, 3,
                                                         ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &rawInput));
    const OrtValuePtr input (rawInput);

    const char* inputNames[] = { "input_2" };
    const char* outputNames[] = { contourOutputs[0].name, contourOutputs[1].name, contourOutputs[2].name };
    const OrtValue* inputs[] = { input.get() };
    // Null entries make the runtime allocate the outputs; the smart pointers below take ownership
    // of them.
    OrtValue* rawOutputs[3] = { nullptr, nullptr, nullptr };

    if (auto* status = api.Run (session.get(), runOptions.get(), inputNames, inputs, 1, outputNames, 3, rawOutputs))
    {
        std::cout << api.GetErrorMessage (status) << std::endl;
        api.ReleaseStatus (status);
        return 0;
    }
    OrtValuePtr outputs[3] = { OrtValuePtr (rawOutputs[0]), OrtValuePtr (rawOutputs[1]), OrtValuePtr (rawOutputs[2]) };
    if (outputs[2] == nullptr)
        return frameOffset;

    int64_t copied = 0;
    for (size_t i = 0; i < 3; ++i)
    {
        OrtTensorTypeAndShapeInfo* info = nullptr;
        throwOnOrtError (api.GetTensorTypeAndShape (outputs[i].get(), &info));
        size_t elements = 0;
        const auto status = api.GetTensorShapeElementCount (info, &elements);
        // Released before the status is checked, so that a throw does not leak it.
        api.ReleaseTensorTypeAndShapeInfo (info);
        throwOnOrtError (status);

        const auto bins = contourOutputs[i].bins;
        // The element count is frames × bins: 45,408 contour values / 264 = 172 frames, of which
        // 172 - 31 = 141 are kept.
        const auto frames = (int64_t) elements / bins;
        const auto keep = frames - unusedFrames;
        // Limited to the rows still free, so the last window cannot write past the block. The
        // value left by the last output, "onset", decides the returned offset.
        copied = std::min (frameRows - frameOffset, keep);
        if (copied <= 0)
            continue;

        float* data = nullptr;
        throwOnOrtError (api.GetTensorMutableData (outputs[i].get(), reinterpret_cast<void**> (&data)));
        auto& block = *activations.at (contourOutputs[i].name);
        std::copy_n (data + skippedFrames * bins, copied * bins, block.getRow ((int) frameOffset));
    }
    return frameOffset + std::max<int64_t> (copied, 0);
}

PitchDetectionProcessor::PitchDetectionProcessor()
    : PitchDetectionProcessor (findEmbeddedTranscriptionModel)
{
}

PitchDetectionProcessor::PitchDetectionProcessor (ModelBytesSource source)
    : modelSource (std::move (source))
{
}

std::shared_ptr<APitchActivationsToNotes> PitchDetectionProcessor::makeDecoder() const
{
    // This decoder has default parameters and no activations; run() builds its own with the
    // profile's thresholds.
    return std::make_shared<PitchGramsToNoteEvents>();
}

void PitchDetectionProcessor::abort()
{
    // The lock is held through the call because the model is a local of run(), which must take the
    // same lock to withdraw it before it is destroyed.
    const std::lock_guard<std::mutex> lock (runningLock);
    if (runningModel != nullptr)
        runningModel->abort();
}

bool PitchDetectionProcessor::run (float* samples, int32_t count, double, float tempoBpm,
                                   const InstrumentProfile* profile, const std::wstring& modelName,
                                   OutputResults& results)
{
    PitchDetectionModel model;
    if (modelName.empty())
    {
        const auto bytes = modelSource != nullptr ? modelSource (TranscriptionModelNames::pitchContour) : ModelBytes {};
        if (bytes.isEmpty())
        {
            std::cout << "ERROR: the program holds no model \"" << TranscriptionModelNames::pitchContour << "\"."
                      << std::endl;
            return false;
        }
        model.loadFromMemory (bytes.data, bytes.size);
    }
    else
    {
        model.loadFromFile (modelName);
    }

    if (!model.isLoaded())
        return false;
    {
        // Published after loading, so abort() never touches a session that is still being
        // assigned. Until then it finds null and does nothing.
        const std::lock_guard<std::mutex> lock (runningLock);
        runningModel = &model;
    }
    const auto transcribed = model.transcribe (samples, count, results.activations);
    {
        // Withdrawn before the result is looked at, so a failed transcription leaves no pointer to
        // the dying model either.
        const std::lock_guard<std::mutex> lock (runningLock);
        runningModel = nullptr;
    }
    if (!transcribed)
        return false;

    PitchGramsToNoteEvents::Parameters parameters;
    if (profile != nullptr)
        static_cast<DecoderThresholds&> (parameters) = copyDecoderThresholds (*profile);
    parameters.tempoBpm = tempoBpm;
    // -1 stands for the model's own limit. decode() does not know that meaning: a highestPitch of
    // -1 would leave it no rows to search.
    if (parameters.lowestPitch == -1)
        parameters.lowestPitch = parameters.modelLowestPitch;
    if (parameters.highestPitch == -1)
        parameters.highestPitch = parameters.modelHighestPitch;

    PitchGramsToNoteEvents decoder (PitchDetectionModel::hop, (float) rate, parameters);
    decoder.setActivations (results);
    results.notes = decoder.decode();
    return true;
}
