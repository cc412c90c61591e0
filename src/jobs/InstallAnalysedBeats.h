#pragma once

#include "models/ExactBeatTimes.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

/** Makes analysed beat times the song's beat grid, in the current transaction of the shown song's
    undo manager (directly when no song is shown), so that one undo takes the whole change back.

    beatTimes: the analysed beats in seconds, ascending. allowedBeatsPerBar: the numerators the bar
    estimate may choose from (1 .. 16, in order of preference). The hint trees hold markers whose
    "startTime" tells where chords change (first) and sections start (second); either may be empty.

    With exact beat times (the analysed beats padded by extendBeatTimes) the beats model lays an
    exact grid over them by the song's time signatures. Without them the bars are estimated from
    the plain beats and installed as a bar list, and the first time signature takes the estimated
    numerator in the same undoable step.

    Returns true when a new grid was installed; false, changing nothing, for fewer than two beat
    times, when no grid could be built, or when the beats hold fewer than two bar lines. Throws the
    store's DataModelNotFound when the beats or time-signature model is not registered. Message
    thread.
*/
bool installAnalysedBeats (std::shared_ptr<std::vector<double>> beatTimes, const std::vector<int>& allowedBeatsPerBar,
                           const juce::ValueTree& firstHintMarkers, const juce::ValueTree& secondHintMarkers,
                           ExactBeatTimes::Ptr exactBeatTimes);

/** As above, recording the change in the given undo manager (none: not undoable) instead of the
    shown song's. downbeatStrengths, when given, holds the beat network's downbeat strength at each
    analysed beat (one per beat time) and lets the network decide the beats per bar where it hears
    them clearly (estimateBarPhase).
*/
bool installAnalysedBeats (std::shared_ptr<std::vector<double>> beatTimes, const std::vector<int>& allowedBeatsPerBar,
                           const juce::ValueTree& firstHintMarkers, const juce::ValueTree& secondHintMarkers,
                           ExactBeatTimes::Ptr exactBeatTimes, juce::UndoManager* undo,
                           const std::vector<float>* downbeatStrengths = nullptr);
