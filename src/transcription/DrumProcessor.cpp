/*
 * Checks and loads the drum network, conditions a mono signal for it, runs one inference over the
 * whole signal and hands the two output grids to DrumDecoder. A load method must succeed first: it
 * creates the session, and validateModel() checks the names and shapes that runModel() relies on.
 * transcribe() works in the caller's own buffer, gating and scaling it for good but padding it
 * only for the run. Runtime errors during loading and inference are caught, logged and returned as
 * false, while abort() reaches a running inference through the run options.
 */
#include "transcription/DrumProcessor.h"

#include "stems/SharedOrtEnvironment.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

// SHA-256 of resources/models/drum_transcription.onnx, the network the program embeds (tools/train_drums).
const char* const shippedDrumModelDigest = "60d7bb381260029a7ea85f189a34d1252b312f2ee8b8aa3299219c3ee469af93";

namespace
{
void log (const juce::String& message)
{
    juce::Logger::writeToLog (message);
}

/** The element type and dimensions of a model input or output. */
struct TensorSignature
{
    // These defaults are what signatureOf() returns for a value that is not a tensor; they match
    // no expected signature, so validateModel() rejects it.
    ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    std::vector<int64_t> dims;
};

TensorSignature signatureOf (OrtTypeInfo* typeInfo)
{
    // Takes ownership, so the type info is released on every path, also when a call below throws.
    // tensorInfo only points into it and is not released separately.
    const OrtTypeInfoPtr owner (typeInfo);
    const auto& api = getOrtApi();
    TensorSignature signature;

    const OrtTensorTypeAndShapeInfo* tensorInfo = nullptr;
    throwOnOrtError (api.CastTypeInfoToTensorInfo (typeInfo, &tensorInfo));
    if (tensorInfo == nullptr)
        return signature;

    throwOnOrtError (api.GetTensorElementType (tensorInfo, &signature.type));
    size_t numDims = 0;
    throwOnOrtError (api.GetDimensionsCount (tensorInfo, &numDims));
    signature.dims.resize (numDims);
    throwOnOrtError (api.GetDimensions (tensorInfo, signature.dims.data(), numDims));
    return signature;
}
} // namespace

DrumProcessor::DrumProcessor (juce::String expectedModelDigest)
    : sessionOptions (createOrtSessionOptions())
    , runOptions (createOrtRunOptions())
    , expectedDigest (std::move (expectedModelDigest))
{
    configureOrtSessionAndRunOptions (*sessionOptions, *runOptions);
    // Set after the shared configuration, so this level is the one that holds. Session options
    // take effect when a session is created, which is why this precedes either load method.
    throwOnOrtError (getOrtApi().SetSessionGraphOptimizationLevel (sessionOptions.get(), ORT_ENABLE_EXTENDED));
}

// Members are destroyed in reverse order of declaration, so the session goes before the
// environment it runs in.
DrumProcessor::~DrumProcessor() = default;

bool DrumProcessor::loadFromFile (const juce::File& file)
{
    if (!file.existsAsFile())
    {
        log ("Drum ONNX model not found: " + file.getFullPathName());
        return false;
    }

    juce::FileInputStream stream (file);
    const auto digest = stream.openedOk() ? juce::SHA256 (stream).toHexString().toLowerCase() : juce::String();
    // A file that cannot be opened has an empty digest. Testing expectedDigest for emptiness first
    // keeps that from matching an empty expectation.
    if (expectedDigest.isEmpty() || !digest.equalsIgnoreCase (expectedDigest))
    {
        log ("Drum ONNX model hash does not match the decoder contract: " + digest);
        return false;
    }

    try
    {
        auto sharedEnv = getSharedOrtEnv();
        session = createOrtSession (*sharedEnv, file.getFullPathName().toStdString(), *sessionOptions);
        // Assigned after the session: replacing an earlier session destroys it while the
        // environment it was created in is still held.
        env = std::move (sharedEnv);
        if (!validateModel())
        {
            session.reset();
            return false;
        }
        return true;
    }
    catch (const std::exception& e)
    {
        log ("Failed loading drum ONNX model: " + juce::String (e.what()));
        session.reset();
        return false;
    }
}

// The expected digest plays no part here; the model only has to load and pass validateModel(). As
// in loadFromFile(), a failure from session creation on leaves no session, not even an earlier
// one.
bool DrumProcessor::loadFromMemory (const void* bytes, size_t size)
{
    if (bytes == nullptr || size == 0)
    {
        log ("Embedded drum ONNX model data is empty");
        return false;
    }

    try
    {
        auto sharedEnv = getSharedOrtEnv();
        session = createOrtSession (*sharedEnv, bytes, size, *sessionOptions);
        env = std::move (sharedEnv);
        if (!validateModel())
        {
            session.reset();
            return false;
        }
        return true;
    }
    catch (const std::exception& e)
    {
        log ("Failed loading embedded drum ONNX model: " + juce::String (e.what()));
        session.reset();
        return false;
    }
}

// Only inspects the session and leaves it in place on failure; the load methods discard it when
// this returns false.
bool DrumProcessor::validateModel()
{
    if (session == nullptr)
        return false;

    const auto fail = [] (const char* message) {
        log (message);
        return false;
    };

    try
    {
        const auto& api = getOrtApi();
        size_t numInputs = 0, numOutputs = 0;
        throwOnOrtError (api.SessionGetInputCount (session.get(), &numInputs));
        throwOnOrtError (api.SessionGetOutputCount (session.get(), &numOutputs));
        if (numInputs != 1 || numOutputs != 2)
            return fail ("Drum ONNX model has an unexpected input/output count");

        // The runtime allocates the names with this allocator. It is the runtime's own default one
        // and must not be released here.
        OrtAllocator* allocator = nullptr;
        throwOnOrtError (api.GetAllocatorWithDefaultOptions (&allocator));

        const auto nameOf = [&] (bool input, size_t index) {
            char* name = nullptr;
            if (input)
                throwOnOrtError (api.SessionGetInputName (session.get(), index, allocator, &name));
            else
                throwOnOrtError (api.SessionGetOutputName (session.get(), index, allocator, &name));
            return takeOrtAllocatedString (name);
        };

        if (nameOf (true, 0) != "audio")
            return fail ("Drum ONNX input must be named 'audio'");

        OrtTypeInfo* inputType = nullptr;
        throwOnOrtError (api.SessionGetInputTypeInfo (session.get(), 0, &inputType));
        const auto input = signatureOf (inputType);
        // A free dimension is reported as -1. A model with a fixed input length is refused, since
        // the signal is passed in one piece whatever its length.
        if (input.type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || input.dims.size() != 1 || input.dims[0] != -1)
            return fail ("Drum ONNX input must be a rank-one float tensor");

        if (nameOf (false, 0) != "onset" || nameOf (false, 1) != "velocity")
            return fail ("Drum ONNX outputs must be named 'onset' and 'velocity'");

        for (size_t i = 0; i < 2; ++i)
        {
            OrtTypeInfo* outputType = nullptr;
            throwOnOrtError (api.SessionGetOutputTypeInfo (session.get(), i, &outputType));
            const auto output = signatureOf (outputType);
            const auto& d = output.dims;
            // The rank is tested before d is indexed. The leading dimension may be free or 1, but
            // the nine class rows must be fixed.
            if (output.type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || d.size() != 3 || (d[0] != -1 && d[0] != 1)
                || d[1] != numDrumClasses || d[2] != -1)
                return fail ("Drum ONNX output schema is incompatible");
        }
        return true;
    }
    catch (const std::exception& e)
    {
        log ("Failed validating drum ONNX model: " + juce::String (e.what()));
        return false;
    }
}

bool DrumProcessor::runModel (const float* samples, int64_t count, AAudioToPitch::OutputResults& results)
{
    if (session == nullptr || samples == nullptr || count < shortestInput)
        return false;

    try
    {
        const auto& api = getOrtApi();
        OrtMemoryInfo* rawMemory = nullptr;
        throwOnOrtError (api.CreateCpuMemoryInfo (OrtDeviceAllocator, OrtMemTypeCPU, &rawMemory));
        const OrtMemoryInfoPtr memory (rawMemory);

        const int64_t shape[] = { count };
        OrtValue* rawInput = nullptr;
        // The tensor wraps the caller's samples without copying them, so they must stay in place
        // until the run ends. The cast is there because the API takes a non-const pointer; the run
        // only reads its input.
        throwOnOrtError (api.CreateTensorWithDataAsOrtValue (memory.get(), const_cast<float*> (samples),
                                                             (size_t) count * sizeof (float), shape, 1,
                                                             ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &rawInput));
        const OrtValuePtr input (rawInput);

        const char* inputNames[] = { "audio" };
        const char* outputNames[] = { "onset", "velocity" };
        const OrtValue* inputs[] = { input.get() };
        OrtValue* rawOutputs[2] = { nullptr, nullptr };
        // Null entries make the runtime allocate the outputs, which the next line takes over. An
        // abort() during the run comes back as an error status and so ends in the catch block.
        throwOnOrtError (api.Run (session.get(), runOptions.get(), inputNames, inputs, 1, outputNames, 2, rawOutputs));
        const OrtValuePtr outputs[2] = { OrtValuePtr (rawOutputs[0]), OrtValuePtr (rawOutputs[1]) };
        if (outputs[0] == nullptr || outputs[1] == nullptr)
            return false;

        const auto frames = count / frameSamples;
        // From here on the earlier activations are gone, even if a check below fails. After a
        // failure on the second output the results hold a new onset grid alone, so callers must go
        // by the return value.
        results.activations.clear();

        for (size_t i = 0; i < 2; ++i)
        {
            int isTensor = 0;
            throwOnOrtError (api.IsTensor (outputs[i].get(), &isTensor));
            if (isTensor == 0)
                return false;

            OrtTensorTypeAndShapeInfo* info = nullptr;
            throwOnOrtError (api.GetTensorTypeAndShape (outputs[i].get(), &info));
            ONNXTensorElementDataType type {};
            size_t numDims = 0, elements = 0;
            std::vector<int64_t> dims;
            // Errors are collected rather than thrown at once, so that the shape info is released
            // before throwOnOrtError() can leave the loop.
            auto status = api.GetTensorElementType (info, &type);
            if (status == nullptr)
                status = api.GetDimensionsCount (info, &numDims);
            if (status == nullptr)
            {
                dims.resize (numDims);
                status = api.GetDimensions (info, dims.data(), numDims);
            }
            if (status == nullptr)
                status = api.GetTensorShapeElementCount (info, &elements);
            api.ReleaseTensorTypeAndShapeInfo (info);
            throwOnOrtError (status);

            // The frame count must match the input exactly: 2,560 samples need 5 frames and 45
            // elements. This also keeps the copy below within the block.
            if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || dims != std::vector<int64_t> { 1, numDrumClasses, frames }
                || (int64_t) elements != numDrumClasses * frames)
            {
                log ("Drum ONNX inference returned an unexpected tensor shape");
                return false;
            }

            float* data = nullptr;
            throwOnOrtError (api.GetTensorMutableData (outputs[i].get(), reinterpret_cast<void**> (&data)));
            auto block = std::make_shared<Block2d<float>> (numDrumClasses, (int) frames);
            for (size_t k = 0; k < elements; ++k)
            {
                // Tested before clamping, which would turn an infinity into a plausible 0 or 1 and
                // let a NaN through.
                if (!std::isfinite (data[k]))
                {
                    log ("Drum ONNX inference returned a non-finite probability");
                    return false;
                }
                block->data[k] = std::clamp (data[k], 0.0f, 1.0f);
            }
            results.activations[outputNames[i]] = std::move (block);
        }
        return true;
    }
    catch (const std::exception& e)
    {
        log ("Drum ONNX inference failed: " + juce::String (e.what()));
        return false;
    }
}

double DrumProcessor::normaliseLoudness (std::vector<float>& samples)
{
    constexpr size_t blockSize = 4'410;
    double activeSum = 0.0;
    size_t activeBlocks = 0;
    float peak = 0.0f;

    for (size_t start = 0; start < samples.size(); start += blockSize)
    {
        const auto end = std::min (start + blockSize, samples.size());
        double squares = 0.0;
        for (size_t i = start; i < end; ++i)
        {
            squares += (double) samples[i] * samples[i];
            peak = std::max (peak, std::abs (samples[i]));
        }
        // Divides by the block's real length, so a shorter last block is not measured as quieter
        // than it is.
        const auto meanSquare = squares / (double) (end - start);
        if (std::sqrt (meanSquare) >= 0.001)
        {
            activeSum += meanSquare;
            ++activeBlocks;
        }
    }

    // Also covers an empty signal, and keeps the division and logarithm below away from zero.
    if (activeBlocks == 0)
        return 0.0;

    auto gain = -27.0 - 20.0 * std::log10 (std::sqrt (activeSum / (double) activeBlocks));
    // Limits boosts only. An active level of -40 dB asks for +13 dB, but a peak of 0.5 (-6.02 dB)
    // leaves room for 5.02 dB, which brings it to about 0.89. A peak already above -1 dB makes the
    // boost 0 rather than a cut.
    if (gain > 0.0 && peak > 0.0f)
        gain = std::min (gain, std::max (-1.0 - 20.0 * std::log10 ((double) peak), 0.0));

    const auto factor = (float) std::pow (10.0, gain * 0.05);
    for (auto& s : samples)
        s *= factor;
    return gain;
}

void DrumProcessor::prepareInput (std::vector<float>& samples, const LevelGateSettings& gate)
{
    float peak = 0.0f;
    for (const auto s : samples)
        peak = std::max (peak, std::abs (s));
    // Gating comes first, so that what it silences no longer counts towards the average level that
    // sets the gain.
    applyBlockLevelGate (samples.data(), (int64_t) samples.size(), frameSamples, 0.001f * peak, gate);
    normaliseLoudness (samples);
}

bool DrumProcessor::transcribe (std::vector<float>& samples, double sampleRate, const DrumTranscriptionSettings& settings,
                                AAudioToPitch::OutputResults& results)
{
    if (sampleRate != requiredRate || (int64_t) samples.size() < shortestInput)
    {
        log ("Drum transcription requires at least 2049 mono samples at exactly 44.1 kHz");
        return false;
    }
    // Must precede prepareInput(): one NaN or infinity would reach the level sums and, through the
    // gain, every sample.
    if (!std::all_of (samples.begin(), samples.end(), [] (float s) { return std::isfinite (s); }))
    {
        log ("Drum transcription input contains a non-finite sample");
        return false;
    }

    prepareInput (samples, settings.gate);

    const auto count = samples.size();
    if (count % frameSamples != 0)
    {
        // For 2,049 samples the remainder is 1, so 511 zeros make 2,560 samples or 5 frames. They
        // are added after the loudness step, so they do not dilute its last block.
        const auto padding = frameSamples - count % frameSamples;
        if (count > samples.max_size() - padding)
            throw std::length_error ("Drum inference padding exceeds the addressable sample count");
        samples.resize (count + padding, 0.0f);
    }
    const auto ran = runModel (samples.data(), (int64_t) samples.size(), results);
    // Done before the result is tested, so the caller gets its original length back after a failed
    // run too.
    samples.resize (count);
    if (!ran)
        return false;

    DrumDecodingParams params;
    params.thresholds.lowestPitch = 21;
    params.thresholds.highestPitch = 108;
    params.thresholds.onsetThreshold = settings.onsetThreshold;
    params.thresholds.frameThreshold = 0.3f;
    params.thresholds.velocityCutFactor = -2.0f;
    params.thresholds.minNoteFrames = 5;
    params.classPriors = settings.classPriors;
    params.snareGhostFilter = true;
    params.noteDuration = settings.noteDuration;
    // Uses the length before padding: 2,049 samples last about 0.0465 s.
    params.audioDuration = (double) count / sampleRate;
    params.hiHatExclusive = settings.hiHatExclusive;

    DrumDecoder decoder (params);
    decoder.setActivations (results);
    // Reached only after a successful run. Priors the decoder refuses give an empty list here, and
    // the method still returns true.
    results.notes = decoder.decode();
    results.hiddenNotes = std::make_shared<NoteEventList>();
    results.amplitudeThreshold = settings.onsetThreshold;
    results.isDrum = true;
    results.hiHatExclusive = settings.hiHatExclusive;
    results.drumPriors = settings.classPriors;
    results.drumTimingValid = true;
    results.durationSeconds = (double) count / sampleRate;
    return true;
}

bool DrumProcessor::loadAndTranscribe (std::vector<float>& samples, double sampleRate, const juce::File& file,
                                       const DrumTranscriptionSettings& settings, AAudioToPitch::OutputResults& results)
{
    // Each call hashes the file and creates a new session, even when one is already loaded.
    return loadFromFile (file) && transcribe (samples, sampleRate, settings, results);
}

void DrumProcessor::abort()
{
    // A failure is released and dropped, as there is no caller to report it to. The terminate flag
    // stays set in runOptions and this class does not clear it, so later runs of the same object
    // stop as well.
    if (auto* status = getOrtApi().RunOptionsSetTerminate (runOptions.get()))
        getOrtApi().ReleaseStatus (status);
}
