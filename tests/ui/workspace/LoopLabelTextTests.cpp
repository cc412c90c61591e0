/*
 * Checks the short text that tells how far a practice loop has come. The text is made from a plain
 * State, so the first test fills States by hand and compares the results without any models. The
 * second fills one through LoopLabelText::read from live models and passes it on to makeText, the
 * path that joins the two halves.
 */
#include "ui/workspace/LoopLabelText.h"

#include "TimelineRig.h"

#include <gtest/gtest.h>

#include <functional>

TEST (LoopLabelText, TellsThePhraseTrainersTheKeyTrainersOrTheLoopersProgress)
{
    using State = LoopLabelText::State;

    // Fills a complete state and lets each case change one value, so the case shows that value's
    // effect alone. 96.4 of 120 BPM is 80.3%, shown as "96 (80%)"; an average of 0 gives 100%
    // instead of being divided by.
    const auto phrase = [] (std::function<void (State&)> change)
    {
        State s;
        s.phraseEnabled = true;
        s.phraseCurrentBpm = 96.4;
        s.songAverageBpm = 120.0;
        s.phraseNumRepeats = 3;
        s.phraseRepeat = 2;
        s.phraseNumSteps = 5;
        s.looperCurrentLoop = 1;
        change (s);
        return s;
    };

    // keyPosition counts from zero, so 2 reads as 3 of 12. A repeat setting of 0 shows a dash, and
    // the "Seq" part appears once a sequence setting is given.
    const auto key = [] (std::function<void (State&)> change)
    {
        State s;
        s.keyEnabled = true;
        s.keyName = "Eb";
        s.keyPosition = 2;
        s.numKeys = 12;
        s.keyRepeatSetting = 2;
        s.keyRepeat = 1;
        change (s);
        return s;
    };

    // The looper tells the loops left, the current one included, and stays at 1 past the end: 4
    // repeats give 4 at loop 1, 1 at loop 4 and still 1 at loop 9.
    const auto looper = [] (int repeats, int current)
    {
        State s;
        s.looperNumRepeats = repeats;
        s.looperCurrentLoop = current;
        return s;
    };

    // When several are on, the phrase trainer wins over the key trainer, and the key trainer over
    // the looper's repeats.
    const std::pair<State, const char*> cases[] = {
        { State {}, "" },
        { looper (4, 1), "L: 4" },
        { looper (4, 4), "L: 1" },
        { looper (4, 9), "L: 1" },
        { phrase ([] (State&) {}), "T: 96 (80%)    Rpt: 2    L: 4" },
        { phrase ([] (State& s) { s.phraseNumRepeats = 0; }), "T: 96 (80%)    Rpt: -    L: 4" },
        { phrase ([] (State& s) { s.looperCurrentLoop = 7; }), "T: 96 (80%)    Rpt: 2    L: 1" },
        { phrase ([] (State& s) { s.songAverageBpm = 0.0; }), "T: 96 (100%)    Rpt: 2    L: 4" },
        { phrase ([] (State& s) { s.phraseFinished = true; }), "Finished" },
        { phrase ([] (State& s) { s.keyEnabled = true; }), "T: 96 (80%)    Rpt: 2    L: 4" },
        { key ([] (State&) {}), "Key: Eb (3/12)    Rpt: 2" },
        { key ([] (State& s) { s.keyRepeatSetting = 0; }), "Key: Eb (3/12)    Rpt: -" },
        { key ([] (State& s) {
              s.sequenceRepeatSetting = 2;
              s.sequenceRepeat = 2;
          }),
          "Key: Eb (3/12)    Rpt: 2    Seq: 1" },
        { key ([] (State& s) { s.keyFinished = true; }), "Finished" },
        { key ([] (State& s) { s.looperNumRepeats = 3; }), "Key: Eb (3/12)    Rpt: 2" },
    };

    for (const auto& [state, text] : cases)
    {
        EXPECT_EQ (LoopLabelText::makeText (state), juce::String (text));
        // Shown must mean exactly that the text is not empty, or a blank label could appear.
        EXPECT_EQ (LoopLabelText::isShown (state), juce::String (text).isNotEmpty());
    }
}

TEST (LoopLabelText, ReadsTheTrainersAsTheyStand)
{
    lyrevale::test::TimelineRig rig;
    auto& models = rig.models;
    models.transport.looperNumRepeats = 3;
    models.transport.looperCurrentLoop = 1;
    EXPECT_EQ (LoopLabelText::makeText (LoopLabelText::read (models.transport, &models.phraseTrainer,
                                                             &models.keyTrainer)),
               "L: 3");

    // The looper's counts stay set, so this also checks that the key trainer comes first with
    // values read from the models.
    models.keyTrainer.setEnabled (true);
    const auto state = LoopLabelText::read (models.transport, &models.phraseTrainer, &models.keyTrainer);
    EXPECT_TRUE (state.keyEnabled);
    EXPECT_GT (state.numKeys, 0);
    EXPECT_TRUE (LoopLabelText::makeText (state).startsWith ("Key: " + state.keyName + " (1/"))
        << LoopLabelText::makeText (state);
    // Needed besides the check above, which builds its expected text from keyName and would also
    // pass with an empty one.
    EXPECT_TRUE (state.keyName.isNotEmpty());
}
