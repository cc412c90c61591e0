/*
 * Records load requests with tasks it does not start, and lets the test drive the listeners. A
 * load goes from LoadPrimaryAudio or LoadStems through deliverSource to finish, with source and
 * audioLength carrying the state between the last two.
 */
#include "support/ScriptedAudioModel.h"

#include "jobs/ProgressMonitorTask.h"

namespace lyrevale::test
{
void ScriptedAudioModel::announceNoAudio()
{
    source.reset();
    audioLength = 0.0;
    listeners.call ([] (Listener& l)
                    { l.onPrimaryAudioSourceChanged (nullptr, 0.0, false, AudioLoadStatus::NoAudio); });
}

std::shared_ptr<ProgressMonitorTask> ScriptedAudioModel::LoadPrimaryAudio (const juce::String& file,
                                                                           bool runInBackground)
{
    // The name changes after the announcement, so a listener asking for it during the call still
    // reads the previous one. clearAudio does it the other way round.
    announceNoAudio();
    audioFilename = file;
    // An empty name gives a null task, yet the request is still recorded.
    auto task = file.isEmpty() ? nullptr : std::make_shared<ProgressMonitorTask> ("Load Audio");
    requests.push_back ({ false, file, {}, runInBackground, task });
    return task;
}

std::shared_ptr<ProgressMonitorTask> ScriptedAudioModel::LoadStems (const juce::String& name,
                                                                    const std::vector<juce::File>& files,
                                                                    bool runInBackground, bool)
{
    announceNoAudio();
    audioFilename = name;
    auto task = std::make_shared<ProgressMonitorTask> ("Loading Stems");
    requests.push_back ({ true, name, files, runInBackground, task });
    return task;
}

void ScriptedAudioModel::clearAudio()
{
    ++clears;
    audioFilename.clear();
    announceNoAudio();
}

void ScriptedAudioModel::deliverSource (double lengthSeconds, bool isStemMixer)
{
    // Passing false makes the source refer to samples without copying, so it must not outlive this
    // model. Its 16 samples are unrelated to lengthSeconds.
    source = std::make_shared<juce::MemoryAudioSource> (samples, false);
    audioLength = lengthSeconds;
    listeners.call ([this, lengthSeconds, isStemMixer] (Listener& l)
                    { l.onPrimaryAudioSourceChanged (source, lengthSeconds, isStemMixer, AudioLoadStatus::Started); });
}

void ScriptedAudioModel::finish (AudioLoadStatus status)
{
    if (status != AudioLoadStatus::Finished)
        announceNoAudio();
    const auto length = status == AudioLoadStatus::Finished ? audioLength : 0.0;
    listeners.call ([this, status, length] (Listener& l) { l.onAudioFileFinishedLoading (status, source, length); });
}
} // namespace lyrevale::test
