#pragma once

#include "stems/SourceSeparationBackend.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <string>

/** The front end of stem separation that the separation job runs: it owns one backend, hands it
    the song's two channels (from a buffer, or decoded from a reader to 44,100 Hz stereo), maps the
    outcome to a status and keeps exceptions from leaving the job.

    Statuses: 0 separated, 1 cancelled (the task asked to abort before or after the run), 2 the
    input could not be read, 3 the backend failed or threw. The process functions run on a
    job-pool worker; the backend's cancel() may be called from any thread meanwhile.
*/
class SourceSeparationProcessor
{
public:
    enum Status
    {
        separated = 0,
        cancelled = 1,
        unreadable = 2,
        failed = 3,
    };

    /** Shows a warning to the user; called on the message thread. */
    using WarningFunction = std::function<void (const juce::String& title, const juce::String& message)>;

    SourceSeparationProcessor() = default;
    ~SourceSeparationProcessor();

    /** Replaces the backend; the previous one is destroyed. Not while a separation runs. */
    void setBackend (std::unique_ptr<SourceSeparation_Backend> newBackend);

    SourceSeparation_Backend* getBackend() const noexcept { return backend.get(); }

    /** Where processFilePath() reports a file it cannot read (nothing is shown without one). */
    void setWarningFunction (WarningFunction function) { showWarning = std::move (function); }

    /** Separates the buffer's first two channels (a mono buffer as both). stemCount, modelFolder,
        outputName and formats are carried for the caller and not used here.
    */
    int processBuffer (const juce::AudioBuffer<float>& buffer, int stemCount, const std::string& modelFolder,
                       bool useGpu, const std::string& outputName, juce::AudioFormatManager& formats,
                       StemBufferMap& stems, std::shared_ptr<ProgressMonitorTask> task);

    /** Decodes the reader to 44,100 Hz stereo and separates it; the separation's own status. */
    int processFile (std::unique_ptr<juce::AudioFormatReader> reader, int stemCount, const std::string& modelFolder,
                     bool useGpu, const std::string& outputName, juce::AudioFormatManager& formats,
                     StemBufferMap& stems, std::shared_ptr<ProgressMonitorTask> task);

    /** As processFile() for a file by path, without a task; 2 with a warning when it cannot be read. */
    int processFilePath (const juce::String& path, int stemCount, const std::string& modelFolder, bool useGpu,
                         const std::string& outputName, juce::AudioFormatManager& formats, StemBufferMap& stems);

    /** The reader's audio as a stereo buffer at targetRate (its own rate when 0), resampled with
        speexdsp (quality 4) when the rates differ; a mono reader gives two equal channels.
    */
    static juce::AudioBuffer<float> decodeReader (std::unique_ptr<juce::AudioFormatReader> reader, double targetRate,
                                                  double& rateUsed);

private:
    std::unique_ptr<SourceSeparation_Backend> backend;
    WarningFunction showWarning;
};
