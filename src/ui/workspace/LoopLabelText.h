#pragma once

#include <juce_core/juce_core.h>

class TransportModel;
class PhraseTrainerDataModel;
class KeyTrainerDataModel;

/** The progress text on the loop bar: the phrase trainer's tempo, repeats and steps left, else the
    key trainer's key, repeats and passes left, else the looper's repeats left, else nothing.
*/
class LoopLabelText
{
public:
    /** What the text is made of, read from the transport and the two trainers. */
    struct State
    {
        int looperNumRepeats = 0;
        int looperCurrentLoop = 0;

        bool phraseEnabled = false;
        bool phraseFinished = false;
        double phraseCurrentBpm = 0.0;
        double songAverageBpm = 0.0;
        int phraseNumRepeats = 0;
        int phraseRepeat = 0;
        int phraseNumSteps = 1;

        bool keyEnabled = false;
        bool keyFinished = false;
        juce::String keyName;
        int keyPosition = 0;
        int numKeys = 0;
        int keyRepeatSetting = 0;
        int keyRepeat = 1;
        int sequenceRepeatSetting = 0;
        int sequenceRepeat = 1;
    };

    /** The current state of the models (a trainer may be absent). */
    static State read (const TransportModel& transport, const PhraseTrainerDataModel* phraseTrainer,
                       const KeyTrainerDataModel* keyTrainer);

    /** True when the bar shows a label: the looper counts repeats or a trainer is on. */
    static bool isShown (const State& state);

    static juce::String makeText (const State& state);
};
