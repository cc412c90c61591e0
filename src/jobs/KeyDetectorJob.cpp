/*
 * Estimates the key from the chord track, not from audio: the entry points that take samples or a
 * folder read the chords model instead. The job works on its own copy of the chords and fills a
 * key tree and a key name. A wrapper around the caller's completion then checks that the song is
 * still shown before it passes the result on.
 */
#include "jobs/KeyDetectorJob.h"

#include "analysis/chords/VrdnKeyFromChords.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "jobs/SongJobGuard.h"
#include "models/ChordsDataModel.h"

// The bool status means aborted, so failing and being dropped both report true.
KeyDetectorJob::KeyDetectorJob (juce::ValueTree chordTrack, Completion completionToCall)
    : JobWithCompletion (jobName, std::move (completionToCall), true, true)
    , chords (std::move (chordTrack))
{
}

bool KeyDetectorJob::computeResults (juce::ValueTree& keyTree, std::string& keyName)
{
    // If the estimate throws, the frame swaps this tree for an invalid one and reports true with
    // an empty name.
    keyTree = juce::ValueTree (IDs::Key);
    juce::Logger::writeToLog ("Analyzing Key...");

    const VrdnKeyFromChords estimator;
    keyName = VrdnKeyFromChords::keyName (estimator.estimateKey (chords));
    keyTree.setProperty (IDs::Key, juce::String (keyName), nullptr);

    setProgress (1.0);
    // The estimate is not interrupted: an abort during it changes only this flag, and the key
    // found is still handed over. An inline run has no task and returns false.
    return wasAborted();
}

void RunKeyDetectorJobOnChords (const juce::ValueTree& chordTrack, bool runInBackground,
                                KeyDetectorCompletion completion)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (completion != nullptr);
    // To the log rather than the standard output, which the analysis entry keeps for its results.
    juce::Logger::writeToLog ("Analyzing for Key...");

    // The guard is made at launch and travels with the completion, so the check at delivery
    // concerns the song shown when the job was started.
    auto deliver = [guard = SongJobGuard(), completion = std::move (completion)] (juce::ValueTree keyTree,
                                                                                    std::string keyName, bool aborted)
    {
        // A result for a song no longer shown is replaced by a bare key tree without its property,
        // an empty name and the aborted flag.
        if (!guard.isSongStillShown())
            completion (juce::ValueTree (IDs::Key), {}, true);
        else
            completion (keyTree, keyName, aborted);
    };

    // ValueTree copies share their nodes, so only createCopy() keeps the worker from reading
    // chords that the message thread may be editing.
    launchJob (std::make_unique<KeyDetectorJob> (chordTrack.createCopy(), std::move (deliver)), runInBackground);
}

void RunKeyDetectorJob (std::shared_ptr<const std::vector<double>> samples, double startTime, double endTime,
                        int option, double value, bool runInBackground, KeyDetectorCompletion completion)
{
    juce::ignoreUnused (samples, startTime, endTime, option, value);
    // The chords are taken as they stand at this call; later changes to the model do not reach the
    // job.
    const auto& chordsModel = getDataModelStore().get<ChordsDataModel>();
    RunKeyDetectorJobOnChords (chordsModel.chords, runInBackground, std::move (completion));
}

void RunKeyDetectorJobForFolder (const juce::String& folder, double startTime, double endTime, int option,
                                 double value, bool runInBackground, KeyDetectorCompletion completion)
{
    const auto storedFolder = folder.replaceCharacter ('\\', '/');
    juce::ignoreUnused (storedFolder, startTime, endTime, option, value);
    // The key comes from the chords model here too, not from anything in the folder.
    const auto& chordsModel = getDataModelStore().get<ChordsDataModel>();
    RunKeyDetectorJobOnChords (chordsModel.chords, runInBackground, std::move (completion));
}
