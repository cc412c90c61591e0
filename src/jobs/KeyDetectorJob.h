#pragma once

#include "jobs/JobWithCompletion.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

/** Estimates a song's key from its chord track and hands a "Key" tree (one property "Key", the key
    name such as "A" or "F#m") with the key name and an aborted flag to its completion on the message
    thread.

    The job works on a copy of the chord track made when it was started, never on the song's model.
    A track without chords gives the estimator's key for no chords.
*/
class KeyDetectorJob : public JobWithCompletion<bool, juce::ValueTree, std::string>
{
public:
    /** chordTrack: a "Chords" tree of "Marker" children that nothing else changes any more. */
    KeyDetectorJob (juce::ValueTree chordTrack, Completion completion);

    static constexpr const char* jobName = "Detect Key";

protected:
    bool computeResults (juce::ValueTree& keyTree, std::string& keyName) override;

private:
    const juce::ValueTree chords;
};

/** What the caller of the key job receives on the message thread: the "Key" tree, the key name and
    true when the job was stopped (or never ran, or its song was closed or replaced meanwhile: the
    tree is then an empty "Key" tree and the name empty).
*/
using KeyDetectorCompletion = std::function<void (const juce::ValueTree&, const std::string&, bool)>;

/** Starts the key job on the chord track of the application's chord model (copied now) on the
    application's pool (runInBackground) or runs it here. The samples, time range and numbers are
    accepted for the callers' sake and change nothing. Throws the store's DataModelNotFound when no
    chord model is registered. Message thread.
*/
void RunKeyDetectorJob (std::shared_ptr<const std::vector<double>> samples, double startTime, double endTime,
                        int option, double value, bool runInBackground, KeyDetectorCompletion completion);

/** RunKeyDetectorJob for a song folder (each "\\" read as "/"), which the estimate does not read either. */
void RunKeyDetectorJobForFolder (const juce::String& folder, double startTime, double endTime, int option,
                                 double value, bool runInBackground, KeyDetectorCompletion completion);

/** Starts the key job on a given chord track (copied now), as RunKeyDetectorJob does. */
void RunKeyDetectorJobOnChords (const juce::ValueTree& chordTrack, bool runInBackground,
                                KeyDetectorCompletion completion);
