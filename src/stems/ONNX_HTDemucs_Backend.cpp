/*
 * Separates a stereo song into stems by running an ONNX network over overlapping segments.
 * Process() opens the session lazily from the stored model path, normalises the whole song, then
 * feeds each segment as samples and as a spectrogram, adds the network's two answers per stem and
 * cross-fades the result into the stem buffers, which are scaled back at the end. The stem count
 * and segment geometry follow from the model chosen and fix all tensor shapes, so changing the
 * model drops the session. The run options outlive single sessions and carry the cancel request.
 */
#include "stems/ONNX_HTDemucs_Backend.h"

#include "stems/SharedOrtEnvironment.h"
#include "stems/ShortTimeTransforms.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>

namespace detail::htdemucs
{
constexpr const char* missingFilesText = "Your installation of Lyrevale appears to be corrupt or has missing files.";
constexpr const char* reinstallText = "Please re-install Lyrevale";
constexpr const char* gpuHelpText =
    "We do not officially support running on NVidia GPUs, however,\nif you want to install the necessary 3rd party "
    "software and \ngive it a try, you are welcome--just know we can't help you \nget everything set up "
    "correctly.\n\nTo run on an NVidia GPU, Lyrevale requires\n  + NVidia graphics card that supports CUDA\n  + "
    "CUDA version 11.6-11.8\n  + cuDNN version 8.9 for CUDA 11.x\n  + ONNX Runtime GPU dlls copied to Lyrevale "
    "directory:\n        onnxruntime_providers_cuda.dll\n        onnxruntime_providers_shared.dll";

// The tensor wraps the vector's memory without copying it, so the vector must outlive the tensor
// and must not be resized. The runtime wants the size in bytes, hence the multiplication.
OrtValuePtr makeTensor (const OrtMemoryInfo& info, std::vector<float>& data, const std::vector<int64_t>& shape)
{
    OrtValue* raw = nullptr;
    throwOnOrtError (getOrtApi().CreateTensorWithDataAsOrtValue (&info, data.data(), data.size() * sizeof (float),
                                                                 shape.data(), shape.size(),
                                                                 ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &raw));
    return OrtValuePtr (raw);
}

size_t product (const std::vector<int64_t>& shape)
{
    size_t n = 1;
    for (auto d : shape)
        n *= (size_t) d;
    return n;
}
} // namespace detail::htdemucs

ONNX_HTDemucs_Backend::ONNX_HTDemucs_Backend()
    : runOptions (createOrtRunOptions())
{
}

ONNX_HTDemucs_Backend::~ONNX_HTDemucs_Backend()
{
    // The session is released first, while the environment it was created in is still held by its
    // member.
    session.reset();
    runOptions.reset();
}

int ONNX_HTDemucs_Backend::getStemCountForNames (const std::vector<std::string>& names)
{
    return stemnames::countForNames (names);
}

std::vector<std::string> ONNX_HTDemucs_Backend::getStemNames (int count)
{
    return stemnames::forCount (count);
}

std::vector<std::string> ONNX_HTDemucs_Backend::getDefaultStemNames()
{
    return getStemNames (stemCount);
}

ONNX_HTDemucs_Backend::SegmentGeometry ONNX_HTDemucs_Backend::computeGeometry (int count, int installedMegabytes,
                                                                               float rate)
{
    SegmentGeometry g;
    g.overlap = (int) (rate * 0.1f);
    if (count == 4)
        g.segmentLength = 343980;
    else
        g.segmentLength = g.overlap + (installedMegabytes >= 7000 ? 352800 : 176400);
    // Rounds up to whole hops: 343980 samples give (343980 + 1023) / 1024 = 336 frames. For six
    // stems the overlap is added to the length, so the step from one segment to the next is
    // exactly 352800 or 176400 samples.
    g.segmentFrames = (g.segmentLength + hop - 1) / hop;
    return g;
}

void ONNX_HTDemucs_Backend::dropSession()
{
    session.reset();
}

void ONNX_HTDemucs_Backend::setModelFile (const std::wstring& path)
{
    const int count = path.size() > 10 && path.find (L"assets1.dat") != std::wstring::npos ? 4 : 6;
    // An unchanged path keeps the open session. loadSession() relies on this when Process() hands
    // it modelPath itself: nothing is reassigned and only the geometry is refreshed.
    if (count != stemCount || path != modelPath)
    {
        stemCount = count;
        modelPath = path;
        modelData = nullptr;
        modelDataSize = 0;
        dropSession();
    }
    geometry = computeGeometry (stemCount, juce::SystemStats::getMemorySizeInMegabytes(), sampleRate);
}

void ONNX_HTDemucs_Backend::setModelData (const void* data, int numBytes)
{
    if (data != modelData)
    {
        // Only the pointer is stored, so the bytes remain the caller's, and the stem count of the
        // previous model stays in force.
        modelData = data;
        modelDataSize = numBytes;
        modelPath.clear();
        dropSession();
    }
    geometry = computeGeometry (stemCount, juce::SystemStats::getMemorySizeInMegabytes(), sampleRate);
}

void ONNX_HTDemucs_Backend::cancel()
{
    // The flag stays set in the run options after the run has failed, until Process() clears it
    // for a later run on the same session.
    throwOnOrtError (getOrtApi().RunOptionsSetTerminate (runOptions.get()));
}

bool ONNX_HTDemucs_Backend::loadSession (const std::wstring& path, bool useGpu)
{
    using namespace detail::htdemucs;
    setModelFile (path);

    const juce::File file (juce::String (path.c_str()));
    if (!file.existsAsFile())
    {
        const juce::String rule (juce::String::repeatedString ("=", 77));
        for (const auto& line : { juce::String(), rule, juce::String (missingFilesText), juce::String (reinstallText),
                                  rule, juce::String() })
            juce::Logger::writeToLog (line);
        if (showWarning)
            juce::MessageManager::callAsync (
                [warn = showWarning]
                { warn ("Error Missing files", juce::String (missingFilesText) + "\n\n" + reinstallText); });
        return false;
    }

    auto options = createOrtSessionOptions();
    configureOrtSessionAndRunOptions (*options, *runOptions);
    if (useGpu)
    {
        // Providers have to be added to the options before the session is created from them.
        const auto probe = appendCudaProviderIfAvailable (*options);
        if (probe.cudaListed && probe.notAppended)
        {
            // The session is still created, without CUDA. Recording false means that the next call
            // asking for the GPU sees a change, drops this session and tries the provider again.
            lastUseGpu = false;
            juce::Logger::writeToLog (juce::String ("Error attempting to use NVidia GPU.\n\n") + gpuHelpText);
        }
    }

    // Held as a member so that the environment lives at least as long as the session built on it.
    environment = getSharedOrtEnv();
    session = createOrtSession (*environment, file.getFullPathName().toStdString(), *options);
    return session != nullptr;
}

bool ONNX_HTDemucs_Backend::Process (const float* const* channels, int numSamples, StemBufferMap& stems,
                                     std::shared_ptr<ProgressMonitorTask>, bool useGpu)
{
    using namespace detail::htdemucs;
    if (channels == nullptr || channels[0] == nullptr || channels[1] == nullptr || numSamples < 1)
        return false;

    // The execution provider is fixed when a session is created, so switching between processor
    // and GPU needs a new one.
    if (useGpu != lastUseGpu)
    {
        lastUseGpu = useGpu;
        dropSession();
    }
    if (session == nullptr)
    {
        if (modelPath.empty() || !loadSession (modelPath, useGpu))
            return false;
    }
    else
    {
        // Without this, a session kept after cancel() would fail again on its next run.
        throwOnOrtError (getOrtApi().RunOptionsUnsetTerminate (runOptions.get()));
    }

    const auto names = getStemNames (stemCount);
    const auto total = (size_t) numSamples * 2;
    // Each buffer is planar: numSamples values for the left channel, then as many for the right.
    // One that already has the right size is reused without clearing, because the segments
    // together overwrite every sample.
    for (const auto& name : names)
        if (auto& buffer = stems[name]; buffer == nullptr || buffer->size() != total)
            buffer = std::make_shared<std::vector<float>> (total, 0.0f);

    // Normalisation by the mixture's mean and deviation; a one-sample song has no spread to divide by.
    const float* left = channels[0];
    const float* right = channels[1];
    double sumLeft = 0.0, sumRight = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        sumLeft += left[i];
        sumRight += right[i];
    }
    // One mean and one deviation serve both channels, which keeps the stereo balance. The sums are
    // kept in double so that long songs do not lose precision.
    const auto mean = (float) ((sumLeft / numSamples + sumRight / numSamples) * 0.5);
    double squaresLeft = 0.0, squaresRight = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        squaresLeft += ((double) left[i] - mean) * ((double) left[i] - mean);
        squaresRight += ((double) right[i] - mean) * ((double) right[i] - mean);
    }
    const double degrees = std::max (1, numSamples - 1);
    // The floor of 1e-5 keeps the division below defined for silent or constant input.
    const auto deviation =
        std::max ((float) ((std::sqrt (squaresLeft / degrees) + std::sqrt (squaresRight / degrees)) * 0.5), 1e-5f);

    std::vector<float> normalised (total);
    for (int i = 0; i < numSamples; ++i)
    {
        normalised[(size_t) i] = (left[i] - mean) / deviation;
        normalised[(size_t) numSamples + (size_t) i] = (right[i] - mean) / deviation;
    }

    const int S = stemCount, L = geometry.segmentLength, T = geometry.segmentFrames, overlap = geometry.overlap;
    // A 4096-point transform of real samples has 2049 bins; the network takes the lowest 2048.
    const int B = fftSize / 2;
    const std::vector<int64_t> mixShape { 1, 2, L }, spectroShape { 1, 4, B, T }, xShape { 1, S, 4, B, T },
        xtShape { 1, S, 2, L };

    std::vector<float> mix (product (mixShape)), spectro (product (spectroShape)), x (product (xShape)),
        xt (product (xtShape));
    OrtMemoryInfo* rawInfo = nullptr;
    throwOnOrtError (getOrtApi().CreateCpuMemoryInfo (OrtArenaAllocator, OrtMemTypeDefault, &rawInfo));
    const OrtMemoryInfoPtr memoryInfo (rawInfo);
    // The tensors are made once and alias these four vectors, so refilling mix and spectro in the
    // loop is enough to feed the next segment, and results appear directly in x and xt.
    const auto mixTensor = makeTensor (*memoryInfo, mix, mixShape);
    const auto spectroTensor = makeTensor (*memoryInfo, spectro, spectroShape);
    auto xTensor = makeTensor (*memoryInfo, x, xShape);
    auto xtTensor = makeTensor (*memoryInfo, xt, xtShape);

    // The padding brings every segment to hop * (T + 3) samples. For L = 343980 and T = 336 it is
    // 1536 on the left and 1620 on the right, 347136 = 1024 * 339 in total.
    const int extraLeft = hop / 2 * 3;
    const int extraRight = hop * T + extraLeft - L;
    const auto planeSize = (size_t) B * (size_t) T;
    std::vector<float> chunk ((size_t) L);

    // A song shorter than the overlap still gets its one segment.
    for (int64_t p = 0; p == 0 || p < (int64_t) numSamples - overlap; p += L - overlap)
    {
        const int end = (int) std::min<int64_t> (numSamples, p + L);
        const int n = end - (int) p;

        for (int c = 0; c < 2; ++c)
        {
            float* row = mix.data() + (size_t) c * (size_t) L;
            const float* from = normalised.data() + (size_t) c * (size_t) numSamples + (size_t) p;
            std::copy (from, from + n, row);
            // Clears what the previous segment left behind when the last one is shorter than L.
            std::fill (row + n, row + L, 0.0f);

            const auto spectrum = stft (row, L, fftSize, hop, true, "reflect", extraLeft, extraRight);
            float* realPlane = spectro.data() + (size_t) (2 * c) * planeSize;
            float* imagPlane = spectro.data() + (size_t) (2 * c + 1) * planeSize;
            for (int b = 0; b < B; ++b)
                for (int t = 2; t < T + 2; ++t)
                {
                    const auto v = spectrum.values[(size_t) t * (size_t) spectrum.numBins + (size_t) b];
                    realPlane[(size_t) b * (size_t) T + (size_t) (t - 2)] = v.real();
                    imagPlane[(size_t) b * (size_t) T + (size_t) (t - 2)] = v.imag();
                }
        }

        const char* inputNames[] = { "mix", "cmplx_spectro" };
        const char* outputNames[] = { "x", "xt" };
        const OrtValue* inputs[] = { mixTensor.get(), spectroTensor.get() };
        OrtValue* outputs[] = { xTensor.get(), xtTensor.get() };
        // A cancelled run throws here, and the stem buffers then hold partial results still on the
        // normalised scale.
        throwOnOrtError (
            getOrtApi().Run (session.get(), runOptions.get(), inputNames, inputs, 2, outputNames, 2, outputs));

        for (int s = 0; s < S; ++s)
            for (int c = 0; c < 2; ++c)
            {
                Stft spectrum;
                spectrum.numFrames = T + 4;
                spectrum.numBins = B;
                // The two frames cut off at each end before the run come back as zeros, so that
                // the inverse transform sees the same frame layout. For s = 1 and c = 1 the planes
                // read below are 6 and 7.
                spectrum.values.assign ((size_t) (T + 4) * (size_t) B, {});
                const float* realPlane = x.data() + ((size_t) s * 4 + (size_t) (2 * c)) * planeSize;
                const float* imagPlane = realPlane + planeSize;
                for (int b = 0; b < B; ++b)
                    for (int t = 0; t < T; ++t)
                        spectrum.values[(size_t) (t + 2) * (size_t) B + (size_t) b] = {
                            realPlane[(size_t) b * (size_t) T + (size_t) t],
                            imagPlane[(size_t) b * (size_t) T + (size_t) t]
                        };

                const auto samples = istft (spectrum, fftSize, hop, true, "hann", -1, extraLeft, extraRight);
                const float* time = xt.data() + ((size_t) s * 2 + (size_t) c) * (size_t) L;
                for (int i = 0; i < L; ++i)
                    chunk[(size_t) i] = (i < (int) samples.size() ? samples[(size_t) i] : 0.0f) + time[i];

                float* dest = stems[names[(size_t) s]]->data() + (size_t) c * (size_t) numSamples + (size_t) p;
                int i = 0;
                if (p > 0)
                    for (const int f = std::min (n, overlap); i < f; ++i)
                    {
                        // The new segment's weight rises from 0 as the old one's falls, and the
                        // two add up to one: with an overlap of 4410, i = 2205 gives half of each.
                        const float t = (float) i / (float) overlap;
                        dest[i] = (1.0f - t) * dest[i] + t * chunk[(size_t) i];
                    }
                // Continues where the fade stopped, or from the start for the first segment, and
                // leaves out the zero padding beyond n.
                std::copy (chunk.begin() + i, chunk.begin() + n, dest + i);
            }
    }

    // Has to wait until the last segment is joined, since each cross-fade reads back earlier
    // output that must still be normalised.
    for (const auto& name : names)
        for (auto& v : *stems[name])
            v = v * deviation + mean;
    return true;
}
