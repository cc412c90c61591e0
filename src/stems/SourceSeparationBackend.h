#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class ProgressMonitorTask;

/** Separated stems by name: each a stereo signal at 44,100 Hz as two equal halves, every left
    sample first, then every right sample.
*/
using StemBufferMap = std::map<std::string, std::shared_ptr<std::vector<float>>>;

/** The contract of a stem separation engine: which stems its model gives, which model it runs, and
    the separation of one stereo signal into named stem buffers.

    Process() runs on a job-pool worker; cancel() may come from any thread while it runs.
*/
class SourceSeparation_Backend
{
public:
    virtual ~SourceSeparation_Backend() = default;

    virtual std::vector<int> getSupportedStemCounts() = 0;

    /** 6 when a name is exactly "Piano" or "Guitar", else 4. */
    virtual int getStemCountForNames (const std::vector<std::string>& names) = 0;

    /** 4: "Drums", "Bass", "the rest", "Vocals"; 6: those and "Guitar", "Piano"; else empty. */
    virtual std::vector<std::string> getStemNames (int stemCount) = 0;

    virtual std::vector<std::string> getDefaultStemNames() = 0;

    virtual void setModelFile (const std::wstring& path) = 0;

    /** A model held in memory by the caller (which keeps it alive). */
    virtual void setModelData (const void* data, int numBytes) = 0;

    virtual void releaseModel() {}
    virtual void setQuality (int) {}
    virtual bool reservedQuery() = 0;

    /** Separates numSamples samples of the two channels into stems (filled by the call). The task
        may be empty. False when nothing usable came out (cancelled or failed).
    */
    virtual bool Process (const float* const* channels, int numSamples, StemBufferMap& stems,
                          std::shared_ptr<ProgressMonitorTask> task, bool useGpu) = 0;

    /** Asks a running Process() to stop soon. Any thread. */
    virtual void cancel() = 0;
};

namespace stemnames
{
/** "Drums", "Bass", "the rest", "Vocals" for 4; then "Guitar", "Piano" for 6; empty otherwise. */
std::vector<std::string> forCount (int stemCount);

/** 6 when a name is exactly "Piano"; else 6 when one is exactly "Guitar"; else 4. */
int countForNames (const std::vector<std::string>& names);
} // namespace stemnames
