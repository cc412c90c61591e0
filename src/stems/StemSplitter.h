#pragma once

#include "stems/OnnxRuntimeEngine.h"
#include "stems/SourceSeparationBackend.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/** Turns a whole song into stems with a model that separates fixed-length chunks.

    The song is cut into overlapping chunks (its ends padded by mirroring when it is long enough),
    each chunk goes through the model, and the chunk outputs are weighted by a window with linear
    edges and added up; dividing by the summed weights makes the overlaps cross-fade with unit gain.
    Progress is reported per chunk and the cancel query is polled before, inside and after every
    chunk. Every failure is a result with a message, never an exception.

    A splitter is only a configuration: separate() may be called from one thread at a time per
    splitter, and allocates and frees its own buffers.
*/
class StemSplitter
{
public:
    struct Configuration
    {
        int sampleRate = 44100;
        int channels = 2;
        int chunkSize = 352800; // chunk length when the model does not declare one
        double overlapSeconds = 4.0;
        bool normalize = false; // by the song's mean and deviation, with finiteness checks
        std::vector<std::string> stemNames { "bass", "drums", "other", "vocals", "guitar", "piano" };
    };

    /** The geometry of one run. */
    struct ChunkPlan
    {
        int chunkLength = 0, overlap = 0, hop = 0, fadeLength = 0, padding = 0, stems = 0;
        bool padded = false;
        int64_t paddedLength = 0, chunkCount = 0, outputValueCount = 0;
        std::vector<int64_t> inputShape, outputShape;
    };

    struct SeparationResult
    {
        bool success = false, cancelled = false;
        std::string message;
        StemBufferMap stems; // channels × numSamples values each, channel after channel
        int channels = 0, numSamples = 0, chunks = 0;
        double elapsedMs = 0.0;
    };

    using ProgressFunction = std::function<void (const juce::String& text, int percent)>;
    using CancelQuery = std::function<bool()>;

    StemSplitter();
    explicit StemSplitter (Configuration configuration);

    const Configuration& getConfiguration() const noexcept { return config; }

    /** The chunk plan for a model of this input shape and a song of numSamples samples. */
    ChunkPlan planChunks (const std::vector<int64_t>& modelInputShape, int numSamples) const;

    /** Separates numChannels × numSamples values (channel after channel) at sampleRate. Either
        function may be empty; the progress function is called on this thread.
    */
    SeparationResult separate (const StemInference& inference, const std::vector<float>& samples, int numChannels,
                               int numSamples, double sampleRate, const ProgressFunction& progress = {},
                               const CancelQuery& cancel = {}) const;

private:
    struct SourceView
    {
        const float* samples = nullptr;
        size_t numValues = 0;
        int numChannels = 0, numSamples = 0;
        double sampleRate = 0.0;
    };

    struct SeparationCoreResult
    {
        bool success = false, cancelled = false;
        std::string message;
        std::vector<std::vector<float>> accumulated; // per stem: channels × P, channel after channel
        std::vector<float> weightSum;                // P
        int channels = 0, sourceSamples = 0, padding = 0, outputSamples = 0, chunks = 0;
        int64_t paddedLength = 0;
        double elapsedMs = 0.0;
    };

    SeparationCoreResult separateSourceToResult (const StemInference& inference, const SourceView& source,
                                                 const ProgressFunction& progress, const CancelQuery& cancel) const;

    Configuration config;
};
