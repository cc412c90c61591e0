#pragma once

#include "jobs/JobWithCompletion.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <regex>

class DirectoryCache;
class ProgressMonitoredThreadPool;

namespace DirectoryCacheTask
{
/** 0: the scan finished; 1: the scan was aborted or failed. */
enum CallbackStatus
{
    finished = 0,
    aborted = 1
};
} // namespace DirectoryCacheTask

/** Fills a shared DirectoryCache afresh, 100 entries at a time, as the job "dir cache"; an abort
    is seen after each slice. The completion runs on the message thread once the scan is over.
*/
class DirectoryCacheJob : public JobWithCompletion<DirectoryCacheTask::CallbackStatus>
{
public:
    static constexpr const char* jobName = "dir cache";
    static constexpr int itemsPerSlice = 100;

    DirectoryCacheJob (std::shared_ptr<DirectoryCache> cacheToFill, Completion completion);

private:
    DirectoryCacheTask::CallbackStatus computeResults() override;

    std::shared_ptr<DirectoryCache> cache;
};

/** Queues the job on the pool (the application's when none is given). */
void RunDirectoryCacheJob (std::shared_ptr<DirectoryCache> cache, DirectoryCacheJob::Completion completion,
                           ProgressMonitoredThreadPool* pool = nullptr);

/** Makes a new cache of the folder for the pattern and fills it, on the pool or, without
    runInBackground, here.
*/
void RunDirectoryCacheJobForFolder (const juce::File& folder, const std::regex& pattern, bool runInBackground,
                                    DirectoryCacheJob::Completion completion, ProgressMonitoredThreadPool* pool = nullptr);
