/*
 * Raises the playback speed of a looped passage tempo by tempo. setEnabled, restart and
 * advanceOnLoop move three values together: the target tempo in currentBpm, the pass counter in
 * repeatCount and the transport's looper step; applyTempo then divides the target by the song's
 * average tempo and gives the ratio to the DSP model. The settings live in the state tree, and
 * changes to them reach the listeners through valueTreePropertyChanged, which loadState silences
 * until all values are in. Before connectModels the model pointers are null and the speed and
 * looper steps are skipped.
 */
#include "models/PhraseTrainerDataModel.h"

#include "audio/DspDataModel.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/TransportModel.h"

#include <cmath>

namespace detail::phrasetrainer
{
// The limit itself is excluded: 119.5 and 120 count as the same tempo, 119 and 120 do not.
bool withinOneBpm (double a, double b)
{
    return std::abs (a - b) < 1.0;
}

// A song's number within a range, or the default when it holds none or one that is not finite:
// "nan" and "inf" read as numbers, and no clamp holds NaN back.
float readLimited (const juce::ValueTree& song, const juce::Identifier& property, float defaultValue, float lowest,
                   float highest)
{
    const auto value = (float) song.getProperty (property, defaultValue);
    return std::isfinite (value) ? juce::jlimit (lowest, highest, value) : defaultValue;
}
} // namespace detail::phrasetrainer

PhraseTrainerDataModel::PhraseTrainerDataModel (juce::ValueTree stateTree)
    : state (std::move (stateTree))
{
    // The null undo manager keeps the trainer's settings out of any undo history. Tempos the tree
    // does not hold read as 0 here, below the minimum of 1 that loadState and the tempo setters
    // apply.
    startBpm.referTo (state, IDs::PhraseStartBpm, nullptr, 0.0f);
    endBpm.referTo (state, IDs::PhraseEndBpm, nullptr, 0.0f);
    numRepeats.referTo (state, IDs::PhraseNumRepeats, nullptr, 0.0f);
    incBpm.referTo (state, IDs::PhraseIncBpm, nullptr, 0.0f);
    preTempo.referTo (state, IDs::PhrasePreTempo, nullptr, 1.0f);
    enabled.referTo (state, IDs::PhraseTrainerEnabled, nullptr, false);

    state.addListener (this);
}

PhraseTrainerDataModel::~PhraseTrainerDataModel()
{
    if (beats != nullptr)
        beats->removeListener (this);

    state.removeListener (this);
}

void PhraseTrainerDataModel::connectModels()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& store = getDataModelStore();
    // All three models are looked up before any member is set, so a failing lookup does not leave
    // the trainer half connected.
    auto& newTransport = store.get<TransportModel>();
    auto& newDsp = store.get<DspDataModel>();
    auto& newBeats = store.get<BeatsDataModel>();

    transport = &newTransport;
    dsp = &newDsp;
    beats = &newBeats;
    beats->addListener (this);
    // Takes the average that is already there; avgBpmChanged keeps the copy current from then on.
    songAvgBpm = beats->avgBpm.get();
}

float PhraseTrainerDataModel::limitToSongTempo (float bpm) const
{
    // Written as a negation so that NaN also becomes 1. With a song average of 100, 250 comes out
    // as 200 and 0.5 as 1.
    if (!(bpm >= 1.0f))
        return 1.0f;

    // Without a song tempo there is nothing to relate the limit to (it would be 0).
    if (songAvgBpm > 0.0)
        return juce::jmin (bpm, (float) (2.0 * songAvgBpm));

    return bpm;
}

void PhraseTrainerDataModel::loadState (const juce::ValueTree& songTrainers)
{
    // Writes the cached values directly instead of calling setEnabled, so neither the playback
    // speed nor the looper step moves while a song loads.
    JUCE_ASSERT_MESSAGE_THREAD

    {
        const juce::ScopedValueSetter<bool> quiet (loading, true);
        enabled = false;

        const auto songEnabled = (bool) songTrainers.getProperty (IDs::PhraseTrainerEnabled, false);
        using detail::phrasetrainer::readLimited;
        auto start = readLimited (songTrainers, IDs::PhraseStartBpm, 1.0f, 1.0f, 300.0f);
        auto end = readLimited (songTrainers, IDs::PhraseEndBpm, 1.0f, 1.0f, 300.0f);
        const auto increment = readLimited (songTrainers, IDs::PhraseIncBpm, 5.0f, 1.0f, 300.0f);
        const auto repeats = juce::jlimit (0, 100, (int) songTrainers.getProperty (IDs::PhraseNumRepeats, 3));
        const auto speedBefore = readLimited (songTrainers, IDs::PhrasePreTempo, 1.0f, 0.15f, 2.0f);

        if (songAvgBpm > 0.0)
        {
            // Applied after the fixed range: with an average of 80, a stored 400 is first cut to
            // 300, then to 160.
            start = juce::jmin (start, (float) (2.0 * songAvgBpm));
            end = juce::jmin (end, (float) (2.0 * songAvgBpm));
        }

        startBpm = juce::jmin (start, end);
        endBpm = juce::jmax (end, startBpm.get());
        incBpm = increment;
        numRepeats = (float) repeats;
        preTempo = speedBefore;
        enabled = songEnabled;

        currentBpm = 0.0;
        repeatCount = 0;
    }

    // Called after loading is back to false, when every value and counter is in place.
    listeners.call ([this] (Listener& l) { l.phraseTrainerRestored (*this); });

    // The names are copied first because a listener may change the tree while the announcements
    // run.
    juce::Array<juce::Identifier> properties;

    for (int i = 0; i < state.getNumProperties(); ++i)
        properties.add (state.getPropertyName (i));

    // Takes the ordinary callback path, so the enabled flag is also announced through
    // phraseTrainerEnabledChanged.
    for (const auto& property : properties)
        valueTreePropertyChanged (state, property);
}

void PhraseTrainerDataModel::setLooperStep (int step)
{
    if (transport != nullptr)
        transport->looperCurrentLoop.setValue (step, nullptr);
}

void PhraseTrainerDataModel::moveLooperStep (int steps)
{
    if (transport != nullptr)
        transport->looperCurrentLoop.setValue (transport->looperCurrentLoop.get() + steps, nullptr);
}

void PhraseTrainerDataModel::setEnabled (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (on == enabled.get())
        return;

    if (on)
    {
        // Remembered before anything changes the speed; switching off hands this value back to the
        // DSP model.
        preTempo = dsp != nullptr ? dsp->speed.get() : 1.0f;
        finished = false;
        currentBpm = startBpm.get();
        repeatCount = 1;
        setLooperStep (0);
        applyTempo();
    }
    else if (dsp != nullptr)
    {
        dsp->setSpeed (preTempo.get(), nullptr);
    }

    // Written last, so listeners told of the change already find the counters, the start tempo and
    // preTempo set.
    enabled = on;
}

void PhraseTrainerDataModel::restart()
{
    // Has to run with the trainer switched on for the speed to follow, since applyTempo does
    // nothing while enabled is false.
    finished = false;
    currentBpm = startBpm.get();
    repeatCount = 1;
    setLooperStep (0);
    applyTempo();
}

void PhraseTrainerDataModel::setStartAndEndBpm (float start, float end)
{
    const auto limitedStart = limitToSongTempo (start);
    const auto limitedEnd = limitToSongTempo (end);

    // A start above the end is pulled down to it, not swapped: 140 and 100 store 100 for both.
    startBpm = juce::jmin (limitedStart, limitedEnd);
    endBpm = juce::jmax (startBpm.get(), limitedEnd);
}

void PhraseTrainerDataModel::setStartBpm (float start)
{
    startBpm = juce::jmin (limitToSongTempo (start), endBpm.get());
}

void PhraseTrainerDataModel::setEndBpm (float end)
{
    endBpm = juce::jmax (limitToSongTempo (end), startBpm.get());
}

void PhraseTrainerDataModel::setIncBpm (float increment)
{
    incBpm = increment;
}

void PhraseTrainerDataModel::setNumRepeats (int newNumRepeats)
{
    numRepeats = (float) newNumRepeats;
    // Lowering the count in mid-tempo ends that tempo at the next loop: on pass 5, a new count of
    // 3 sets the counter to 3, and advanceOnLoop then steps up.
    repeatCount = newNumRepeats == 0 ? 0 : juce::jmin (repeatCount, newNumRepeats);
}

int PhraseTrainerDataModel::getNumSteps() const
{
    const double start = startBpm.get();
    const double end = endBpm.get();
    const double increment = incBpm.get();

    // The negated comparison also catches a NaN increment, which would never bring the loop below
    // to the end tempo.
    if (detail::phrasetrainer::withinOneBpm (start, end) || !(incBpm.get() > 0.001f))
        return 1;

    auto steps = 1;
    auto tempo = start;

    // Follows the same rounding as a step up in advanceOnLoop. From 100 to 112 by 5 the tempos are
    // 100, 105, 110 and 112, so 4; from 100 to 110.5 the 110 is taken as the end, so 3.
    while (!detail::phrasetrainer::withinOneBpm (tempo, end))
    {
        if (++steps >= 1000)
            return 999;

        tempo = juce::jmin (tempo + increment, end);

        if (detail::phrasetrainer::withinOneBpm (tempo, end))
            tempo = end;
    }

    return steps;
}

bool PhraseTrainerDataModel::advanceOnLoop (int direction)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto repeats = (int) numRepeats.get();

    if (repeats == 0 && direction == 0)
        return false;

    if (direction == 0)
    {
        // With 3 repeats the counter goes from 1 to 2 and 3 on the first two loop repeats; the
        // third falls through and becomes a step up.
        if (repeatCount < repeats)
        {
            ++repeatCount;
            return false;
        }

        direction = 1;
    }

    const auto start = startBpm.get();
    const auto end = endBpm.get();
    double next = 0.0;
    int stepMove = 0;

    if (direction != -1)
    {
        // A requested step up at the end tempo finishes the trainer as well; tempo, looper step
        // and speed stay as they are.
        if (detail::phrasetrainer::withinOneBpm (currentBpm, end))
        {
            finished = true;
            return true;
        }

        repeatCount = 1;
        next = (float) (currentBpm + incBpm.get());

        if (detail::phrasetrainer::withinOneBpm (next, end) || next > end)
            next = end;

        stepMove = 1;
    }
    else
    {
        repeatCount = 1;

        // Less than 1 BPM above the start there is no step to take back, so the tempo returns to
        // the start and the looper step stays.
        if ((float) currentBpm - start >= 1.0f)
        {
            next = currentBpm - incBpm.get();
            stepMove = -1;
        }
        else
        {
            next = start;
        }
    }

    // Holds the tempo in range when a step overshoots or the limits were edited since the last
    // one: from 103 down by 5 with a start of 100, 98 becomes 100.
    currentBpm = next < start ? (double) start : juce::jmin (next, (double) end);
    moveLooperStep (stepMove);
    applyTempo();
    return false;
}

void PhraseTrainerDataModel::applyTempo()
{
    if (!enabled.get() || dsp == nullptr || beats == nullptr)
        return;

    // A song without a tempo has no ratio to play at; the speed stays as it is.
    const double averageBpm = beats->avgBpm.get();

    if (!(averageBpm > 0.0))
        return;

    // A target of 90 in a song averaging 120 plays at 0.75.
    auto speed = (float) (currentBpm / averageBpm);

    if (std::abs (speed - 1.0f) < 1.0e-5f)
        speed = 1.0f;

    dsp->setSpeed (speed, nullptr);
}

void PhraseTrainerDataModel::notifyStepChanged()
{
    listeners.call ([] (Listener& l) { l.phraseTrainerStepChanged(); });
}

void PhraseTrainerDataModel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != state || loading)
        return;

    listeners.call ([&tree, &property] (Listener& l) { l.phraseTrainerPropertyChanged (tree, property); });

    if (property == IDs::PhraseTrainerEnabled)
    {
        // The cached value listens to the tree by itself and may be told later than this callback,
        // so it is refreshed before it is read.
        enabled.forceUpdateOfCachedValue();
        const auto isEnabled = enabled.get();
        listeners.call ([isEnabled] (Listener& l) { l.phraseTrainerEnabledChanged (isEnabled); });
    }
}
