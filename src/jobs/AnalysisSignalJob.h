#pragma once

#include "audio/ReferenceCountedBuffer.h"
#include "jobs/JobWithCompletion.h"

#include <functional>
#include <memory>
#include <vector>

class AnalysisSignalFollower;
class AudioDataModel;

/** Makes a song's analysis signal (mono, 11025 Hz) from its loaded audio on the job pool, so that the
    message thread does not wait for it, and hands it to its completion on the message thread.
*/
class AnalysisSignalJob : public JobWithCompletion<bool, std::shared_ptr<std::vector<double>>>
{
public:
    static constexpr const char* jobName = "Analysis signal";

    /** The buffer is only read; it must not change while the job runs (a loaded song's never does).
        With a follower of the buffer's ended load, the job waits for the signal it makes instead. */
    AnalysisSignalJob (ReferenceCountedBuffer::Ptr audio, double sampleRate, Completion completion,
                       std::shared_ptr<AnalysisSignalFollower> follower = {});

protected:
    bool computeResults (std::shared_ptr<std::vector<double>>& signal) override;

private:
    const ReferenceCountedBuffer::Ptr buffer;
    const double rate;
    const std::shared_ptr<AnalysisSignalFollower> follower;
};

/** Has the song's analysis signal made without keeping the message thread: when it is missing and
    the song's audio is loaded into memory, an AnalysisSignalJob makes it on the application's job
    pool (or waits there for the one made beside the song's load), installs it in the audio model and then calls whenReady on the message thread; otherwise
    (it is there or made beside the load already, no job pool, stems) it is taken or made here as getAnalysisSignal (true) makes it and
    whenReady is called before this returns. Nothing is called when the model is deleted or loads
    another song meanwhile. Message thread.
*/
void requestAnalysisSignal (AudioDataModel& audio, std::function<void()> whenReady);
