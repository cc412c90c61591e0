/*
 * Refreshes a DirectoryCache slice by slice inside a job, looks for an abort request between
 * slices, and returns a status that the completion frame delivers.
 */
#include "jobs/DirectoryCacheJob.h"

#include "library/DirectoryCache.h"

#include <iostream>

// Failure and drop share the aborted status, so the completion cannot tell an exception from a job
// that never ran.
DirectoryCacheJob::DirectoryCacheJob (std::shared_ptr<DirectoryCache> cacheToFill, Completion completion)
    : JobWithCompletion (jobName, std::move (completion), DirectoryCacheTask::aborted, DirectoryCacheTask::aborted)
    , cache (std::move (cacheToFill))
{
}

DirectoryCacheTask::CallbackStatus DirectoryCacheJob::computeResults()
{
    try
    {
        setProgress (-1.0);
        if (cache == nullptr)
            return DirectoryCacheTask::aborted;

        auto scan = cache->refresh();
        // The check follows only a slice that left work over: 250 entries in slices of 100 are
        // checked after 100 and after 200.
        while (!cache->scanDirectory (*scan, itemsPerSlice))
            if (shouldAbort())
                return DirectoryCacheTask::aborted;

        // An abort requested during the last slice gets past the loop, so it is asked for once
        // more here.
        return wasAborted() ? DirectoryCacheTask::aborted : DirectoryCacheTask::finished;
    }
    catch (...)
    {
        std::cout << "ERROR: Caught exception in DirectoyCacheJob" << std::endl;
        return DirectoryCacheTask::aborted;
    }
}

void RunDirectoryCacheJob (std::shared_ptr<DirectoryCache> cache, DirectoryCacheJob::Completion completion,
                           ProgressMonitoredThreadPool* pool)
{
    launchJob (std::make_unique<DirectoryCacheJob> (std::move (cache), std::move (completion)), true, pool);
}

void RunDirectoryCacheJobForFolder (const juce::File& folder, const std::regex& pattern, bool runInBackground,
                                    DirectoryCacheJob::Completion completion, ProgressMonitoredThreadPool* pool)
{
    launchJob (std::make_unique<DirectoryCacheJob> (std::make_shared<DirectoryCache> (folder, pattern),
                                                    std::move (completion)),
               runInBackground, pool);
}
