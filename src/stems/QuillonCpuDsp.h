#pragma once

#include "analysis/dsp/FftSetup.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/** The processor signal path around a spectral stem network.

    Analyze() turns one 8-second stereo chunk (352,800 samples per channel at 44.1 kHz, channel 0
    then channel 1) into the network's input features, [1, 690, 8196]: per frame and bin of a
    4096-point transform, channel 0 real and imaginary, then channel 1. It keeps the chunk's own
    2048-point spectrum. Synthesize() multiplies that spectrum by the network's complex masks,
    [1, stems, 690, 4100], and overlap-adds one stereo waveform per stem into output(),
    [1, stems, 2, 352800].

    The work is split over up to four workers pinned to the performance cores. One thread calls
    Analyze, then Synthesize, chunk after chunk; the DSP is not locked.
*/
class QuillonCpuDsp
{
public:
    static constexpr int chunkLength = 352800;
    static constexpr int frameCount = 690;
    static constexpr int hop = 512;
    static constexpr int featureSize = 4096;
    static constexpr int maskSize = 2048;
    static constexpr int featureRowLength = 4 * (featureSize / 2 + 1); // 8196
    static constexpr int maskRowLength = 4 * (maskSize / 2 + 1);       // 4100
    static constexpr int accumulationLength = (frameCount - 1) * hop + maskSize;
    static constexpr int synthesisOffset = maskSize / 2;
    static constexpr float outputGain = 4.0f;
    static constexpr int maxWorkers = 4;

    using CancelQuery = std::function<bool()>;

    /** Reads the model's DSP metadata (a JSON object with "version" 2, "profile" "p1" or "p2",
        "input_name", "output_name" and "stems" 3 or 6) and checks it against the model's only input
        and output. Throws std::runtime_error with a message beginning "Quillon DSP: ".
    */
    QuillonCpuDsp (const std::string& metadata, const std::string& inputName, const std::vector<int64_t>& inputDims,
                   const std::string& outputName, const std::vector<int64_t>& outputDims);
    ~QuillonCpuDsp();

    /** Fills features() and the kept spectrum from 2 x 352,800 samples. False when cancelled
        (the buffers are then partly written); throws on a waveform of another size.
    */
    bool Analyze (const std::vector<float>& waveform, const CancelQuery& isCancelled);

    /** Fills output() from the network's masks. False when cancelled (rows already finished stay
        in the output); throws when the mask's shape or count is not the model's.
    */
    bool Synthesize (const float* mask, size_t count, const int64_t* shape, size_t rank,
                     const CancelQuery& isCancelled);

    /** Frees the features, spectrum, output and accumulation buffers; they grow again on next use. */
    void ReleaseBuffers();

    std::vector<float>& features() noexcept { return featureBuffer; }
    const std::vector<float>& mixtureSpectrum() const noexcept { return spectrum; }
    const std::vector<float>& output() const noexcept { return outputBuffer; }
    const std::vector<int64_t>& waveformInputShape() const noexcept { return inputShape; }
    const std::vector<int64_t>& waveformOutputShape() const noexcept { return outputShape; }

    int getStemCount() const noexcept { return stems; }
    int getWorkerCount() const noexcept { return workerCount; }

    /** Uses another number of workers (clamped to 1 .. 4); the results do not depend on it. */
    void setWorkerCount (int count);

    /** The workers the DSP uses: the performance cores, or else the hardware threads, 1 to 4. */
    static int chooseWorkerCount (int performanceCores, unsigned hardwareThreads);

    /** The analysis frames [first, end) of one worker out of count. */
    static std::pair<int, int> analysisFrames (int worker, int count);

    /** Runs fn (worker index) on count workers, worker 0 on the calling thread, each pinned to
        the performance cores while it runs; true when every worker returned true. An exception of
        a worker reaches the caller once every worker has finished.
    */
    static bool runDspWorkers (int count, const std::function<bool (int)>& fn);

private:
    struct Scratch
    {
        AlignedFloatBuffer input, output, work;
        std::vector<float> accumulation;
    };

    bool transformFrames (Scratch&, int size, int firstFrame, int endFrame, const std::vector<float>& waveform,
                          std::vector<float>& destination, const CancelQuery&) const;
    bool synthesizeRows (Scratch&, int worker, const float* mask, const CancelQuery&);

    FftSetupPtr featureFft, maskFft;
    std::vector<Scratch> scratch;
    int workerCount = 1;
    int stems = 0;
    std::vector<int64_t> inputShape, outputShape, maskShape;
    std::vector<float> coefficients;
    std::vector<float> featureBuffer, spectrum, outputBuffer;
};
