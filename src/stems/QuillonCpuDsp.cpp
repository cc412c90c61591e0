/*
 * Turns a two-channel audio chunk into spectra for a neural model, and the model's mask back into
 * a two-channel waveform for each stem. Analyze fills featureBuffer and spectrum with windowed
 * forward FFTs; Synthesize multiplies that spectrum by the mask, transforms back and overlap-adds
 * into outputBuffer, so an Analyze has to come first. Both share their work out through
 * runDspWorkers: a worker has its own scratch entry and writes rows that no other worker touches,
 * so the buffers need no lock. Cancelling returns false, while wrong sizes throw.
 */
#include "stems/QuillonCpuDsp.h"

#include "stems/PerformanceCores.h"
#include "stems/QuillonDspConfig.h"
#include "stems/StemDspCoefficients.h"

#include <algorithm>
#include <future>
#include <stdexcept>
#include <thread>

namespace detail::quillondsp
{
[[noreturn]] void fail (const std::string& reason)
{
    throw std::runtime_error ("Quillon DSP: " + reason);
}
} // namespace detail::quillondsp

QuillonCpuDsp::QuillonCpuDsp (const std::string& metadata, const std::string& inputName,
                              const std::vector<int64_t>& inputDims, const std::string& outputName,
                              const std::vector<int64_t>& outputDims)
{
    using detail::quillondsp::fail;

    const auto config = parseQuillonDspConfig (metadata, inputName, outputName);
    const bool profile2 = config.profile2;
    // Set before the dimension check, which compares the mask's second dimension with it.
    stems = config.stems;

    if (inputDims != std::vector<int64_t> { 1, frameCount, featureRowLength } ||
        outputDims != std::vector<int64_t> { 1, stems, frameCount, maskRowLength })
        fail ("model tensor dimensions do not match metadata");

    coefficients = generateCoefficientTable (profile2);
    // The tables are computed at run time, so their digest has to match the one expected for this
    // profile before they are used on audio.
    if (coefficientTableDigest (coefficients) != expectedCoefficientDigest (profile2))
        fail ("generated coefficient checksum mismatch");

    featureFft.reset (newFftSetup (featureSize, fftKindReal));
    maskFft.reset (newFftSetup (maskSize, fftKindReal));
    if (featureFft == nullptr || maskFft == nullptr)
        fail ("FFT plan allocation failed");

    workerCount = chooseWorkerCount (findPerformanceCores().count, std::thread::hardware_concurrency());
    // One entry for each possible worker, so setWorkerCount can raise the count without
    // allocating.
    scratch.resize ((size_t) maxWorkers);
    for (auto& s : scratch)
    {
        // The mask transform borrows these buffers too, so maskSize must not exceed featureSize.
        s.input = makeAlignedFloatBuffer (featureSize);
        s.output = makeAlignedFloatBuffer (featureSize);
        s.work = makeAlignedFloatBuffer (featureSize);
        if (s.input == nullptr || s.output == nullptr || s.work == nullptr)
            fail ("FFT scratch allocation failed");
    }

    inputShape = { 1, 2, chunkLength };
    outputShape = { 1, stems, 2, chunkLength };
    maskShape = outputDims;
}

QuillonCpuDsp::~QuillonCpuDsp() = default;

// No known performance cores (0) leaves the choice to the hardware threads. That number may itself
// be 0 when the system cannot tell, and the clamp then gives one worker.
int QuillonCpuDsp::chooseWorkerCount (int performanceCores, unsigned hardwareThreads)
{
    const int wanted = performanceCores > 0 ? performanceCores : (int) std::min (hardwareThreads, 64u);
    return std::clamp (wanted, 1, maxWorkers);
}

// synthesizeRows uses workerCount as its stride while it runs, so a change during Analyze or
// Synthesize would skip rows or do them twice.
void QuillonCpuDsp::setWorkerCount (int count)
{
    workerCount = std::clamp (count, 1, maxWorkers);
}

// Neighbouring workers share a boundary, so the half-open ranges cover each frame once even when
// the division leaves a remainder. Ten frames over three workers would give 0-3, 3-6 and 6-10.
std::pair<int, int> QuillonCpuDsp::analysisFrames (int worker, int count)
{
    return { worker * frameCount / count, (worker + 1) * frameCount / count };
}

// The waveform holds channel 0 whole, then channel 1, chunkLength samples each. After false the
// buffers have their full size but may be only partly rewritten. With several workers isCancelled
// is called from several threads at once and must allow that.
bool QuillonCpuDsp::Analyze (const std::vector<float>& waveform, const CancelQuery& isCancelled)
{
    if (waveform.size() != (size_t) 2 * chunkLength)
        detail::quillondsp::fail ("unexpected audio buffer size");

    featureBuffer.resize ((size_t) frameCount * featureRowLength);
    spectrum.resize ((size_t) frameCount * maskRowLength);

    return runDspWorkers (workerCount,
                          [&] (int w)
                          {
                              const auto [first, end] = analysisFrames (w, workerCount);
                              auto& s = scratch[(size_t) w];
                              return transformFrames (s, featureSize, first, end, waveform, featureBuffer,
                                                      isCancelled) &&
                                     transformFrames (s, maskSize, first, end, waveform, spectrum, isCancelled);
                          });
}

// Writes a row per frame with four floats per bin: real and imaginary part of channel 0, then of
// channel 1. The size selects both the FFT plan and the window, and any size other than
// featureSize is treated as the mask transform.
bool QuillonCpuDsp::transformFrames (Scratch& s, int size, int firstFrame, int endFrame,
                                     const std::vector<float>& waveform, std::vector<float>& destination,
                                     const CancelQuery& isCancelled) const
{
    const auto* setup = size == featureSize ? featureFft.get() : maskFft.get();
    const float* window =
        coefficients.data() + (size == featureSize ? stemdsp::featureWindowOffset : stemdsp::maskWindowOffset);
    const int bins = size / 2 + 1;
    const int rowLength = 4 * bins;

    for (int channel = 0; channel < 2; ++channel)
    {
        const float* samples = waveform.data() + (size_t) channel * chunkLength;
        for (int j = firstFrame; j < endFrame; ++j)
        {
            if (isCancelled && isCancelled())
                return false;

            // Frame j is centred on sample j * hop, so the early frames start at a negative
            // position.
            const int start = j * hop - size / 2;
            float* __restrict input = s.input.get();
            if (start >= 0 && start + size <= chunkLength)
            {
                const float* __restrict frame = samples + start;
                for (int k = 0; k < size; ++k)
                    input[k] = frame[k] * window[k];
            }
            else
            {
                // The first and last frames reach over the ends: mirrored about the edge samples.
                for (int k = 0; k < size; ++k)
                {
                    // Sample -3 becomes 3 and sample chunkLength becomes chunkLength - 2, so the
                    // edge sample is not repeated. A single reflection at each end suffices only
                    // while a frame overhangs by less than the chunk's length.
                    int t = start + k;
                    if (t < 0)
                        t = -t;
                    if (t >= chunkLength)
                        t = 2 * chunkLength - t - 2;
                    input[k] = samples[t] * window[k];
                }
            }

            fftTransformOrdered (setup, s.input.get(), s.output.get(), s.work.get(), fftForward);

            float* row = destination.data() + (size_t) j * rowLength + 2 * channel;
            // The transform packs its two purely real bins into the first pair: output[0] is bin 0
            // and output[1] is bin size / 2. Here they become complex bins with a zero imaginary
            // part, which makes size / 2 + 1 bins in a row.
            row[0] = s.output[0];
            row[1] = 0.0f;
            for (int n = 1; n < size / 2; ++n)
            {
                row[4 * n] = s.output[(size_t) 2 * n];
                row[4 * n + 1] = s.output[(size_t) 2 * n + 1];
            }
            row[4 * (size / 2)] = s.output[1];
            row[4 * (size / 2) + 1] = 0.0f;
        }
    }
    return true;
}

bool QuillonCpuDsp::Synthesize (const float* mask, size_t count, const int64_t* shape, size_t rank,
                                const CancelQuery& isCancelled)
{
    // The rank is compared before std::equal, so no more than maskShape.size() entries of shape
    // are read.
    const bool shapeMatches =
        shape != nullptr && rank == maskShape.size() && std::equal (maskShape.begin(), maskShape.end(), shape);
    if (mask == nullptr || !shapeMatches || count != (size_t) frameCount * maskRowLength * (size_t) stems)
        detail::quillondsp::fail ("unexpected neural mask tensor");
    // An empty spectrum means that no Analyze has run since construction or ReleaseBuffers.
    if (spectrum.size() != (size_t) frameCount * maskRowLength)
        detail::quillondsp::fail ("no analysed chunk to synthesize");

    outputBuffer.resize ((size_t) stems * 2 * chunkLength);
    // Sized before the workers start, and needed again after ReleaseBuffers has emptied them.
    for (auto& s : scratch)
        s.accumulation.resize ((size_t) accumulationLength);

    return runDspWorkers (workerCount,
                          [&] (int w) { return synthesizeRows (scratch[(size_t) w], w, mask, isCancelled); });
}

// A row is one channel of one stem, and a worker takes every workerCount-th row from its own
// number on. With 4 stems and 3 workers, worker 1 takes rows 1, 4 and 7; row 7 is stem 3, channel
// 1.
bool QuillonCpuDsp::synthesizeRows (Scratch& s, int worker, const float* mask, const CancelQuery& isCancelled)
{
    const float* synthesisWindow = coefficients.data() + stemdsp::synthesisWindowOffset;
    const float* envelope = coefficients.data() + stemdsp::envelopeOffset;
    constexpr int bins = maskSize / 2 + 1;

    for (int r = worker; r < 2 * stems; r += workerCount)
    {
        const int stem = r / 2, channel = r % 2;
        // The buffer serves the worker's next row and next chunk too, so old sums would leak into
        // this one.
        std::fill (s.accumulation.begin(), s.accumulation.end(), 0.0f);

        for (int i = 0; i < frameCount; ++i)
        {
            if (isCancelled && isCancelled())
                return false;

            const float* x = spectrum.data() + (size_t) i * maskRowLength + 2 * channel;
            const float* m = mask + ((size_t) stem * frameCount + (size_t) i) * maskRowLength + 2 * channel;
            // Bins 0 and 1024 are real in the packed layout: their imaginary parts are dropped.
            s.input[0] = x[0] * m[0] - x[1] * m[1];
            s.input[1] = x[4 * (bins - 1)] * m[4 * (bins - 1)] - x[4 * (bins - 1) + 1] * m[4 * (bins - 1) + 1];
            for (int n = 1; n < bins - 1; ++n)
            {
                const float xr = x[4 * n], xi = x[4 * n + 1];
                const float mr = m[4 * n], mi = m[4 * n + 1];
                // Complex product of spectrum and mask: (1 + 2i) * (3 + 4i) gives -5 + 10i, so a
                // mask can turn the phase as well as scale the level.
                s.input[(size_t) 2 * n] = xr * mr - xi * mi;
                s.input[(size_t) 2 * n + 1] = xr * mi + xi * mr;
            }

            fftTransformOrdered (maskFft.get(), s.input.get(), s.output.get(), s.work.get(), fftBackward);

            // Frames overlap when hop is shorter than maskSize, hence the addition instead of a
            // plain store.
            float* __restrict accumulation = s.accumulation.data() + (size_t) i * hop;
            const float* __restrict frame = s.output.get();
            for (int k = 0; k < maskSize; ++k)
                accumulation[k] += synthesisWindow[k] * frame[k];
        }

        float* __restrict out = outputBuffer.data() + (size_t) r * chunkLength;
        // Sums and envelope are read from the same offset, because each sum has to be divided by
        // the envelope value of its own position.
        const float* __restrict accumulated = s.accumulation.data() + synthesisOffset;
        const float* __restrict norm = envelope + synthesisOffset;
        for (int t = 0; t < chunkLength; ++t)
            out[t] = accumulated[t] / norm[t] * outputGain;
    }
    return true;
}

// Synthesize throws after this until Analyze has filled the spectrum again.
void QuillonCpuDsp::ReleaseBuffers()
{
    featureBuffer = {};
    spectrum = {};
    outputBuffer = {};
    for (auto& s : scratch)
        s.accumulation = {};
}

// Runs fn for workers 0 to count - 1, with worker 0 on the calling thread, and returns true only
// if all of them did. It waits for each task even after a failure, because the tasks hold
// references to fn and to the caller's data.
bool QuillonCpuDsp::runDspWorkers (int count, const std::function<bool (int)>& fn)
{
    // Found once, on the first call and before worker 0 pins the calling thread; later changes of
    // affinity are not noticed. A mask of 0 leaves the threads unpinned.
    static const uint64_t performanceMask = findPerformanceCores().affinityMask;
    const auto pinned = [&fn] (int w)
    {
        const ScopedCoreAffinity affinity (performanceMask);
        return fn (w);
    };

    std::vector<std::future<bool>> tasks;
    for (int w = 1; w < count; ++w)
        tasks.push_back (std::async (std::launch::async, pinned, w));

    bool ok = false;
    std::exception_ptr firstError;
    try
    {
        ok = pinned (0);
    }
    catch (...)
    {
        firstError = std::current_exception();
    }

    for (auto& task : tasks)
    {
        try
        {
            // get() stands first so that it is called even when ok is already false; otherwise a
            // task's exception would be lost.
            ok = task.get() && ok;
        }
        catch (...)
        {
            if (firstError == nullptr)
                firstError = std::current_exception();
            ok = false;
        }
    }

    // Only one exception can leave: worker 0's if it threw, otherwise that of the lowest-numbered
    // worker that did.
    if (firstError != nullptr)
        std::rethrow_exception (firstError);
    return ok;
}
