#pragma once

#include "jobs/JobWithCompletion.h"
#include "library/LrcLibDownloader.h"

#include <string>

class ProgressMonitoredThreadPool;

namespace LyricDownloadTask
{
/** 0: the request ran to its end; 1: the task was aborted (or the job never ran). */
enum CallbackStatus
{
    finished = 0,
    aborted = 1
};
} // namespace LyricDownloadTask

/** Runs one lyrics lookup (LrcLibDownloader) on a job-pool worker and hands the lyric type, the
    text and the message to its completion on the message thread.
*/
class LyricDownloadJob : public JobWithCompletion<LyricDownloadTask::CallbackStatus, LrcLibDownloader::LyricType,
                                                  juce::String, juce::String>
{
public:
    LyricDownloadJob (const juce::String& jobName, LrcLibDownloader::Service service, const juce::String& track,
                      const juce::String& album, const juce::String& artist, float durationSeconds,
                      Completion completion);

private:
    LyricDownloadTask::CallbackStatus computeResults (LrcLibDownloader::LyricType& type, juce::String& text,
                                                      juce::String& message) override;

    const LrcLibDownloader::Service service;
    const juce::String track, album, artist;
    const float duration;
};

/** Starts the lookup as a job named `jobName` ("Lyric" when empty), on the pool (the application's
    when none is given) or, without `runInBackground`, at once on this thread.
*/
void RunLyricDownloadJob (const juce::String& track, const juce::String& album, const juce::String& artist,
                          float durationSeconds, const std::string& jobName, LyricDownloadJob::Completion completion,
                          bool runInBackground, LrcLibDownloader::Service service,
                          ProgressMonitoredThreadPool* pool = nullptr);
