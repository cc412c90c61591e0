#pragma once

#include "stems/OnnxRuntimeApi.h"
#include "stems/SourceSeparationBackend.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

/** A separation backend for hybrid waveform/spectrogram networks: the network takes one segment of
    the normalised stereo mixture as samples ("mix", [1, 2, L]) and as a complex spectrogram
    ("cmplx_spectro", [1, 4, 2048, T]) and gives per stem a complex spectrogram ("x",
    [1, S, 4, 2048, T]) and samples ("xt", [1, S, 2, L]). The spectrogram is turned back into
    samples and added to "xt", and the segments are joined with linear cross-fades.

    The session runs in the process-wide ONNX Runtime environment. Process() runs on one job-pool
    worker at a time; cancel() may come from any thread and makes a running session run fail (with
    an exception, which the processor catches).
*/
class ONNX_HTDemucs_Backend : public SourceSeparation_Backend
{
public:
    /** How the song is cut for the network. */
    struct SegmentGeometry
    {
        int overlap = 4410, segmentLength = 343980, segmentFrames = 336;
    };

    /** Shows a warning to the user; called on the message thread. */
    using WarningFunction = std::function<void (const juce::String& title, const juce::String& message)>;

    static constexpr int fftSize = 4096, hop = 1024;

    ONNX_HTDemucs_Backend();
    ~ONNX_HTDemucs_Backend() override;

    std::vector<int> getSupportedStemCounts() override { return { stemCount == 4 ? 4 : 6 }; }
    int getStemCountForNames (const std::vector<std::string>& names) override;
    std::vector<std::string> getStemNames (int count) override;
    std::vector<std::string> getDefaultStemNames() override;

    /** 4 stems when the path is longer than 10 characters and contains "assets1.dat", else 6. */
    void setModelFile (const std::wstring& path) override;
    void setModelData (const void* data, int numBytes) override;
    bool reservedQuery() override { return false; }

    bool Process (const float* const* channels, int numSamples, StemBufferMap& stems,
                  std::shared_ptr<ProgressMonitorTask> task, bool useGpu) override;

    void cancel() override;

    int getStemCount() const noexcept { return stemCount; }
    const SegmentGeometry& getGeometry() const noexcept { return geometry; }

    /** Where the missing-files notice goes (nothing is shown without one). */
    void setWarningFunction (WarningFunction function) { showWarning = std::move (function); }

    /** The segments for a stem count and an installed memory in megabytes. */
    static SegmentGeometry computeGeometry (int stemCount, int installedMegabytes, float sampleRate = 44100.0f);

private:
    bool loadSession (const std::wstring& path, bool useGpu);
    void dropSession();

    OrtRunOptionsPtr runOptions;
    std::shared_ptr<OrtEnv> environment;
    OrtSessionPtr session;
    std::wstring modelPath;
    const void* modelData = nullptr;
    int modelDataSize = 0;
    bool lastUseGpu = false;
    int stemCount = 4;
    float sampleRate = 44100.0f;
    SegmentGeometry geometry;
    WarningFunction showWarning;
};
