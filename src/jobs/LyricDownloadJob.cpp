/*
 * Looks up the lyrics of one track as a job. RunLyricDownloadJob builds the job and hands it to
 * launchJob; computeResults then performs the lookup and fills three output parameters, which
 * reach the completion together with the returned status.
 */
#include "jobs/LyricDownloadJob.h"

LyricDownloadJob::LyricDownloadJob (const juce::String& jobName, LrcLibDownloader::Service serviceToUse,
                                    const juce::String& trackName, const juce::String& albumName,
                                    const juce::String& artistName, float durationSeconds, Completion completion)
    : JobWithCompletion (jobName, std::move (completion), LyricDownloadTask::finished, LyricDownloadTask::aborted)
    , service (std::move (serviceToUse))
    , track (trackName)
    , album (albumName)
    , artist (artistName)
    , duration (durationSeconds)
{
}

LyricDownloadTask::CallbackStatus LyricDownloadJob::computeResults (LrcLibDownloader::LyricType& type,
                                                                    juce::String& text, juce::String& message)
{
    juce::Logger::writeToLog ("Downloading Lyrics...");
    // A negative value marks the progress as indeterminate, as no fraction is reported during the
    // lookup.
    setProgress (-1.0);

    // The abort test captures this job, which holds because the downloader is a local that ends
    // before the job does.
    LrcLibDownloader downloader (service, [this] { return shouldAbort(); });
    const auto result = downloader.run (track, album, artist, duration);
    type = result.type;
    text = result.text;
    message = result.message;

    // The outputs are already filled here, so an aborted lookup still carries whatever the
    // downloader returned.
    return wasAborted() ? LyricDownloadTask::aborted : LyricDownloadTask::finished;
}

void RunLyricDownloadJob (const juce::String& track, const juce::String& album, const juce::String& artist,
                          float durationSeconds, const std::string& jobName, LyricDownloadJob::Completion completion,
                          bool runInBackground, LrcLibDownloader::Service service, ProgressMonitoredThreadPool* pool)
{
    // The job name also becomes the task name when the pool takes the job, so an empty one is
    // replaced.
    const auto name = jobName.empty() ? juce::String ("Lyric") : juce::String (jobName);
    launchJob (std::make_unique<LyricDownloadJob> (name, std::move (service), track, album, artist, durationSeconds,
                                                   std::move (completion)),
               runInBackground, pool);
}
