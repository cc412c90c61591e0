#pragma once

#include "stems/GpuRuntimePack.h"
#include "stems/OnnxRuntimeEngine.h"
#include "stems/SourceSeparationBackend.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** The separation backend the application installs: the stem engine's models run by the stem
    splitter over the whole song, on the graphics card when asked and possible, else on the
    processor.

    Two model families: the 4-stem selection, whose model gives "Bass", "Drums" and "Vocals" (the
    fourth stem, "the rest", is what the mixture holds beyond them), and the 6-stem selection,
    whose model gives all six. A graphics-card failure (load, interface, warm-up or run) falls back
    to the processor model within the same Process() call.

    Process() runs on one job-pool worker at a time; cancel() may come from any thread.
*/
class Quillon_Backend : public SourceSeparation_Backend
{
public:
    Quillon_Backend();
    ~Quillon_Backend() override;

    std::vector<int> getSupportedStemCounts() override { return { 4, 6 }; }
    int getStemCountForNames (const std::vector<std::string>& names) override;
    std::vector<std::string> getStemNames (int stemCount) override;
    std::vector<std::string> getDefaultStemNames() override;

    /** 4 stems for a file named "assets4", "assets3fmx" or "assets3f32" (any extension), else 6; the
        loaded model is released when the file or the count changes.
    */
    void setModelFile (const std::wstring& path) override;

    /** Models held in memory are not supported: forgets the file and releases the model. */
    void setModelData (const void* data, int numBytes) override;

    void releaseModel() override;

    /** 0 (short overlaps) or 1 (half-chunk overlaps); other values are limited to that range. */
    void setQuality (int quality) override;

    bool reservedQuery() override { return false; }

    bool Process (const float* const* channels, int numSamples, StemBufferMap& stems,
                  std::shared_ptr<ProgressMonitorTask> task, bool useGpu) override;

    void cancel() override;

    int getQuality() const noexcept { return quality; }
    int getStemCount() const noexcept { return stemCount; }
    const std::wstring& getModelPath() const noexcept { return modelPath; }

    /** The names of the model's outputs in output order (before "the rest" is made for 4 stems). */
    std::vector<std::string> getModelStemNames() const;

    /** The engine, for its session builder and device-binding seams and its state. */
    OnnxRuntimeEngine& getEngine() noexcept { return engine; }

    /** What turning the GPU setting off touches, and where GPU support is looked for. */
    void setGpuFallback (GpuFallbackActions actions, GpuRuntimePackLayout layout);

    /** The graphics-card model beside a processor model: "assets6f16.dat" for "assets3.dat" and
        "assets3f16.dat" for "assets4.dat".
    */
    static juce::File graphicsCardModelFor (const juce::File& processorModel, int stemCount);

    /** mix − Bass − Drums − Vocals as "the rest" (non-finite values become 0) for 4 stems; nothing
        to do for other counts. False with a log line when the stems or the mix do not fit.
    */
    static bool synthesizeResidual (int stemCount, const std::vector<float>& mix, int numSamples, StemBufferMap& stems);

private:
    struct LoadOutcome;

    OnnxRuntimeResult loadProcessorModel (const juce::File& file, bool knownFile);
    bool stemCountMatches (const StemInference& inference);
    bool isCancelled (const std::shared_ptr<ProgressMonitorTask>& task) const;

    OnnxRuntimeEngine engine;
    OnnxRuntimeRunContext runContext;
    std::wstring modelPath;
    bool lastUseGpu = false;
    int quality = 1;
    int stemCount = 6;

    GpuFallbackActions gpuFallbackActions;
    GpuRuntimePackLayout gpuLayout;
};
