/*
 * Turns the state of the looper and the two trainers into one line of text. Reading copies the
 * models' values into a plain struct, and the other two functions work from that struct alone, so
 * they need no models. The phrase trainer takes precedence over the key trainer, and that one over
 * the looper.
 */
#include "ui/workspace/LoopLabelText.h"

#include "document/TransportModel.h"
#include "models/KeyTrainerDataModel.h"
#include "models/PhraseTrainerDataModel.h"

#include <algorithm>
#include <cmath>

namespace LoopLabelTextDetail
{
// Counts the running repeat as still to come: with a setting of 4, current 1 gives 4 and current 4
// gives 1. It does not go below 1 when the count has run past the setting. A setting of 0 has no
// end to count to and gives "-".
juce::String remaining (int setting, int current)
{
    return setting != 0 ? juce::String (std::max (1, setting + 1 - current)) : juce::String ("-");
}

// Counts held in float properties are whole numbers; rounding keeps 2.9999 from reading as 2.
int wholeNumber (float value) { return (int) std::lround (value); }
} // namespace LoopLabelTextDetail

LoopLabelText::State LoopLabelText::read (const TransportModel& transport,
                                          const PhraseTrainerDataModel* phraseTrainer,
                                          const KeyTrainerDataModel* keyTrainer)
{
    State state;
    state.looperNumRepeats = transport.looperNumRepeats.get();
    state.looperCurrentLoop = transport.looperCurrentLoop.get();

    // Without a trainer its fields keep their defaults, in which it is disabled, so the text
    // passes over it.
    if (phraseTrainer != nullptr)
    {
        state.phraseEnabled = phraseTrainer->enabled.get();
        state.phraseFinished = phraseTrainer->finished;
        state.phraseCurrentBpm = phraseTrainer->currentBpm;
        state.songAverageBpm = phraseTrainer->songAvgBpm;
        state.phraseNumRepeats = LoopLabelTextDetail::wholeNumber (phraseTrainer->numRepeats.get());
        state.phraseRepeat = phraseTrainer->repeatCount;
        state.phraseNumSteps = phraseTrainer->getNumSteps();
    }

    if (keyTrainer != nullptr)
    {
        state.keyEnabled = keyTrainer->enabled.get();
        state.keyFinished = keyTrainer->finished;
        state.numKeys = (int) keyTrainer->transpositions.size();
        state.keyPosition = keyTrainer->position;

        // The position may lie outside the list, for instance when the list is empty; the key name
        // then stays empty.
        if (state.keyPosition >= 0 && state.keyPosition < state.numKeys)
            state.keyName = KeyTrainerDataModel::formatKeySequence (
                                { keyTrainer->transpositions[(size_t) state.keyPosition] }, keyTrainer->referenceKey)
                                .trim();

        state.keyRepeatSetting = keyTrainer->repeatKey.get();
        state.keyRepeat = keyTrainer->keyRepeat;
        state.sequenceRepeatSetting = keyTrainer->repeatSequence.get();
        state.sequenceRepeat = keyTrainer->sequenceRepeat;
    }

    return state;
}

// Tests the same three conditions as makeText, so a label counts as shown exactly when there is
// text for it.
bool LoopLabelText::isShown (const State& state)
{
    return state.looperNumRepeats != 0 || state.phraseEnabled || state.keyEnabled;
}

juce::String LoopLabelText::makeText (const State& state)
{
    using LoopLabelTextDetail::remaining;

    if (state.phraseEnabled)
    {
        if (state.phraseFinished)
            return "Finished";

        // A song without a tempo plays at its own speed: the trainer's tempo is then all of it.
        const auto percent = state.songAverageBpm > 0.0 ? state.phraseCurrentBpm * 100.0 / state.songAverageBpm : 100.0;
        // Example: 90 bpm in a song averaging 120, with 4 repeats at the first and 8 steps at loop
        // 3, reads "T: 90 (75%)    Rpt: 4    L: 5". The steps left are a plain difference, without
        // the 1 that the repeats add, and stay at 1 or more.
        return "T: " + juce::String (std::lround (state.phraseCurrentBpm)) + " (" + juce::String (std::lround (percent)) +
               "%)    Rpt: " + remaining (state.phraseNumRepeats, state.phraseRepeat) +
               "    L: " + juce::String (std::max (1, state.phraseNumSteps - state.looperCurrentLoop));
    }

    if (state.keyEnabled)
    {
        if (state.keyFinished)
            return "Finished";

        // The position counts from 0 and is shown from 1: position 2 of 12 keys reads "(3/12)".
        auto text = "Key: " + state.keyName + " (" + juce::String (state.keyPosition + 1) + "/" +
                    juce::String (state.numKeys) + ")    Rpt: " + remaining (state.keyRepeatSetting, state.keyRepeat);

        // Unlike the key's repeats, which show "-" for a setting of 0, the passes are left out
        // altogether.
        if (state.sequenceRepeatSetting != 0)
            text << "    Seq: " << remaining (state.sequenceRepeatSetting, state.sequenceRepeat);

        return text;
    }

    // With 4 repeats set, loop 1 reads "L: 4" and loop 4 reads "L: 1".
    if (state.looperNumRepeats != 0)
        return "L: " + juce::String (std::max (1, state.looperNumRepeats + 1 - state.looperCurrentLoop));

    return {};
}
