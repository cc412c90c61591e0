#include "document/AnalysisSignalBuilder.h"

#include "analysis/dsp/ParallelTasks.h"
#include "audio/FiniteSamples.h"
#include "audio/LargePageAdvice.h"
#include "audio/ResamplerState.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <numeric>
#include <thread>

namespace analysis_signal_detail
{
/** Converts the mono input that `readBlock` delivers from its start (it returns how many samples it
    wrote, 0 at the end) and writes outputs firstOutput.. up to endOutput of `signal`, after throwing
    away the first `discard` outputs, which only fill the filter's history. Returns false when the
    input ran out before every output was reached; those outputs are left as they were.
*/
bool convertSpan (double sampleRate, const std::function<int (float*, int)>& readBlock, double* signal,
                  int firstOutput, int endOutput, int discard)
{
    ResamplerState resampler;
    if (endOutput <= firstOutput || !resampler.init (1, sampleRate, AnalysisSignalBuilder::analysisRate, 4))
        return true;

    std::vector<float> input ((size_t) AnalysisSignalBuilder::blockSize);
    std::vector<float> output ((size_t) AnalysisSignalBuilder::blockSize);
    auto produced = firstOutput - discard;

    while (produced < endOutput)
    {
        auto available = readBlock (input.data(), AnalysisSignalBuilder::blockSize);
        if (available <= 0)
            return false;

        auto offset = 0;
        auto gotAny = false;
        do
        {
            auto in = (std::uint32_t) (available - offset);
            auto out = (std::uint32_t) juce::jmin ((int) output.size(), endOutput - produced);
            resampler.process (0, input.data() + offset, in, output.data(), out);

            for (std::uint32_t i = 0; i < out; ++i)
                if (produced + (int) i >= firstOutput)
                    signal[produced + (int) i] = output[i];

            produced += (int) out;
            offset += (int) in;
            gotAny = gotAny || out > 0;
            if (in == 0 && out == 0)
                break;
        } while (offset < available && produced < endOutput);

        // A converter that takes input and gives nothing back is done.
        if (!gotAny)
            return true;
    }

    return true;
}

/** Converts the mono blocks that `readBlock` delivers (it returns how many it wrote, 0 at the end)
    into the analysis signal, in one pass.
*/
std::shared_ptr<std::vector<double>> resampleToAnalysisRate (juce::int64 numSamples, double sampleRate,
                                                             const std::function<int (float*, int)>& readBlock,
                                                             bool reportEarlyEnd)
{
    const auto length = AnalysisSignalBuilder::getAnalysisLength (numSamples, sampleRate);
    auto signal = std::make_shared<std::vector<double>> ((size_t) length + 4, 0.0);

    if (length > 0 && !convertSpan (sampleRate, readBlock, signal->data(), 0, length, 0) && reportEarlyEnd)
        std::cout << "STOP" << std::endl;

    AnalysisSignalBuilder::normalise (*signal);
    return signal;
}

/** One piece of a conversion split across threads: the input it reads from, the outputs it writes
    and how many outputs before them it computes only to fill the filter's history.
*/
struct Piece
{
    int firstInput = 0;
    int firstOutput = 0;
    int endOutput = 0;
    int discard = 0;
};

/** Splits a conversion into pieces that give exactly the samples of one pass. The converter's output
    k depends only on the input within one filter length before input position k × ratio, and its
    filter phase repeats every `period` outputs (the reduced output rate); a piece that starts on a
    phase boundary, a whole number of periods early enough to have filled the filter, therefore
    computes the same values as the single pass. One piece when the song is short, the rates share
    no short period or the machine has one core.
*/
std::vector<Piece> planPieces (juce::int64 numSamples, double sampleRate, int length)
{
    const auto threads = parallelTaskLimit();
    const auto inRate = (juce::int64) sampleRate;
    const auto outRate = (juce::int64) AnalysisSignalBuilder::analysisRate;
    if (threads < 2 || inRate < 1 || numSamples > std::numeric_limits<int>::max())
        return { { 0, 0, length, 0 } };

    const auto divisor = std::gcd (inRate, outRate);
    const auto inputPeriod = inRate / divisor, outputPeriod = outRate / divisor;

    ResamplerState probe;
    if (!probe.init (1, sampleRate, AnalysisSignalBuilder::analysisRate, 4))
        return { { 0, 0, length, 0 } };
    const auto filterLength = (juce::int64) probe.getInputLatency() * 2;

    // Pieces of at least half a minute of input, each a whole number of periods.
    const auto minimumInput = juce::jmax (inputPeriod, (juce::int64) (sampleRate * 30.0));
    const auto periods = (juce::int64) length / outputPeriod;
    const auto count = (int) juce::jlimit ((juce::int64) 1, (juce::int64) threads, numSamples / minimumInput);
    if (count < 2 || periods < count || inputPeriod > minimumInput)
        return { { 0, 0, length, 0 } };

    const auto leadPeriods = (filterLength + inputPeriod - 1) / inputPeriod;
    std::vector<Piece> pieces;
    for (int i = 0; i < count; ++i)
    {
        const auto startPeriod = periods * i / count;
        const auto endPeriod = periods * (i + 1) / count;
        const auto lead = juce::jmin (leadPeriods, startPeriod);

        Piece piece;
        piece.firstInput = (int) ((startPeriod - lead) * inputPeriod);
        piece.firstOutput = (int) (startPeriod * outputPeriod);
        piece.endOutput = i + 1 == count ? length : (int) (endPeriod * outputPeriod);
        piece.discard = (int) (lead * outputPeriod);
        pieces.push_back (piece);
    }
    return pieces;
}
} // namespace analysis_signal_detail

int AnalysisSignalBuilder::getAnalysisLength (juce::int64 numSamples, double sampleRate)
{
    if (!(sampleRate > 0.0) || numSamples <= 0)
        return 0;

    return juce::roundToInt ((double) numSamples * analysisRate / sampleRate);
}

void AnalysisSignalBuilder::gateNearSilence (std::vector<double>& signal)
{
    const auto size = signal.size();
    for (size_t first = 0; first < size; first += (size_t) silenceGateBlock)
    {
        const auto end = std::min (size, first + (size_t) silenceGateBlock);
        auto loudest = 0.0;
        for (auto i = first; i < end; ++i)
            loudest = std::max (loudest, std::abs (signal[i]));

        if (loudest < silenceGateLevel)
            std::fill (signal.begin() + (std::ptrdiff_t) first, signal.begin() + (std::ptrdiff_t) end, 0.0);
    }
}

void AnalysisSignalBuilder::normalise (std::vector<double>& signal)
{
    if (signal.empty())
        return;

    // Before any scaling: a song of dither or stray least-significant-bit ticks must not be
    // blown up to full scale and heard as music.
    gateNearSilence (signal);

    const auto [low, high] = std::minmax_element (signal.begin(), signal.end());
    const auto peak = std::max (std::abs (*low), *high);
    if (!(peak > 0.0) || !std::isfinite (peak))
        return;

    const auto scale = 0.99 / peak;
    for (auto& value : signal)
        value *= scale;
}

namespace analysis_signal_detail
{
/** The conversion of fromBuffer and followingLoad: `waitForLoaded (end)` returns how many samples
    may be read, once at least `end` are loaded or no more will be; `stopped` says to give up.
*/
std::shared_ptr<std::vector<double>> fromLoadedSamples (const ReferenceCountedBuffer& buffer, double sampleRate,
                                                        bool readsClearedAsSilence,
                                                        const std::function<int (int)>& waitForLoaded,
                                                        const std::function<bool()>& stopped)
{
    // The length follows the whole song; only samples that are loaded are ever read.
    const auto& audio = buffer.audio;
    const auto length = AnalysisSignalBuilder::getAnalysisLength (buffer.getNumSamples(), sampleRate);

    // The song mixed to mono, from `first` up to `end` (loaded samples only); returns how many were written.
    const auto readMono = [&] (float* destination, int first, int end)
    {
        if (stopped())
            return 0;

        const auto count = juce::jmin (end, waitForLoaded (end)) - first;
        if (count <= 0 || audio.getNumChannels() == 0)
            return 0;

        if (readsClearedAsSilence && audio.hasBeenCleared())
        {
            juce::FloatVectorOperations::clear (destination, count);
        }
        else if (audio.getNumChannels() == 1)
        {
            juce::FloatVectorOperations::copy (destination, audio.getReadPointer (0, first), count);
        }
        else
        {
            juce::FloatVectorOperations::add (destination, audio.getReadPointer (0, first),
                                              audio.getReadPointer (1, first), count);
            juce::FloatVectorOperations::multiply (destination, 0.5f, count);
        }

        // A sample that is no number or infinite (a damaged float file) is silence: through the
        // converter's filter it would spoil its neighbours and the scaling of the whole signal.
        silenceNonFinite (destination, (size_t) count);
        return count;
    };

    const auto pieces = planPieces (buffer.getNumSamples(), sampleRate, length);
    if (pieces.size() <= 1)
    {
        auto position = 0;
        auto signal = resampleToAnalysisRate (
            buffer.getNumSamples(), sampleRate,
            [&] (float* destination, int maxSamples)
            {
                const auto count = readMono (destination, position, position + maxSamples);
                position += juce::jmax (0, count);
                return count;
            },
            !stopped());
        return stopped() ? nullptr : signal;
    }

    auto signal = std::make_shared<std::vector<double>>();
    signal->reserve ((size_t) length + 4);
    adviseLargePages (signal->data(), signal->capacity() * sizeof (double));
    signal->resize ((size_t) length + 4, 0.0);
    std::atomic<bool> endedEarly { false };

    const auto convertPiece = [&] (const Piece& piece)
    {
        auto position = piece.firstInput;
        const auto full = convertSpan (
            sampleRate,
            [&] (float* destination, int maxSamples)
            {
                const auto count = readMono (destination, position, position + maxSamples);
                position += juce::jmax (0, count);
                return count;
            },
            signal->data(), piece.firstOutput, piece.endOutput, piece.discard);
        if (!full && piece.endOutput == length)
            endedEarly = true;
    };

    runTasksInParallel ((int) pieces.size(), [&] (int i) { convertPiece (pieces[(size_t) i]); });

    if (stopped())
        return nullptr;

    if (endedEarly)
        std::cout << "STOP" << std::endl;

    AnalysisSignalBuilder::normalise (*signal);
    return signal;
}
} // namespace analysis_signal_detail

std::shared_ptr<std::vector<double>> AnalysisSignalBuilder::fromBuffer (const ReferenceCountedBuffer& buffer,
                                                                        double sampleRate)
{
    const auto loaded = buffer.getNumSamplesLoaded();
    return analysis_signal_detail::fromLoadedSamples (
        buffer, sampleRate, true, [loaded] (int) { return loaded; }, [] { return false; });
}

std::shared_ptr<std::vector<double>> AnalysisSignalBuilder::followingLoad (const ReferenceCountedBuffer& buffer,
                                                                           double sampleRate,
                                                                           const std::atomic<bool>& loadEnded,
                                                                           const std::atomic<bool>& stop)
{
    // The loader writes the samples while this reads them, so the buffer's cleared flag (which its
    // writes change) is not read: a cleared buffer holds zeros anyway.
    const auto total = buffer.getNumSamples();
    return analysis_signal_detail::fromLoadedSamples (
        buffer, sampleRate, false,
        [&] (int end)
        {
            for (;;)
            {
                // The end flag is read before the count, so that a load that ended is seen whole.
                const auto ended = loadEnded.load() || stop.load();
                const auto loaded = buffer.getNumSamplesLoaded();
                if (ended || loaded >= juce::jmin (end, total))
                    return loaded;
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        },
        [&] { return stop.load(); });
}

std::shared_ptr<std::vector<double>> AnalysisSignalBuilder::fromMixer (const MultiMixer& mixer, double sampleRate)
{
    auto reader = mixer.createIndependentCopy();
    const auto total = reader->getTotalLength();
    reader->setNextReadPosition (0);
    reader->prepareToPlay (blockSize, sampleRate);

    juce::AudioBuffer<float> stereo (2, blockSize);
    juce::int64 position = 0;

    auto signal = analysis_signal_detail::resampleToAnalysisRate (
        total, sampleRate,
        [&] (float* destination, int maxSamples)
        {
            const auto count = (int) juce::jmin ((juce::int64) maxSamples, total - position);
            if (count <= 0)
                return 0;

            reader->mixNextBlock (juce::AudioSourceChannelInfo (&stereo, 0, count));
            juce::FloatVectorOperations::add (destination, stereo.getReadPointer (0), stereo.getReadPointer (1), count);
            juce::FloatVectorOperations::multiply (destination, 0.5f, count);
            position += count;
            return count;
        },
        false);

    reader->releaseResources();
    return signal;
}
