#pragma once

#include "audio/DspDataModel.h"
#include "audio/MetronomeAudioSource.h"
#include "models/BeatsDataModel.h"
#include "models/MetronomeDataModel.h"
#include "models/TimeSignatureDataModel.h"

/** The message-thread half of the metronome: follows the metronome settings, the playback speed,
    the beat grid and the time signatures, sets the click source's plain settings directly and sends
    it the beats to click through the DSP bridge.

    A song whose grid is a bar list without exact beats gets its beats expanded here, by the same
    rule that draws the grid's beat lines (the time signature in force decides the beats of each
    bar), so the clicks fall where the grid shows beats and the source clicks every grid alike.
    Message thread only.
*/
class MetronomeController : public BeatsDataModel::Listener,
                            public DspDataModel::Listener,
                            public TimeSignatureDataModel::Listener,
                            public MetronomeDataModel::Listener
{
public:
    /** The beats to click and their sample positions at the working rate. */
    struct ClickGrid
    {
        BeatTimings::Ptr timings;
        BeatSamplePositions::Ptr positions;
    };

    /** Finds "Metronome", "Dsp", "Bars" and "TimeSignatures" in the data-model store (the store's
        error when one is missing), registers with them and gives the source the metronome's
        volume, subdivision and click sounds.
    */
    explicit MetronomeController (MetronomeAudioSource& source);
    ~MetronomeController() override;

    /** What the source clicks for a grid: an exact grid as it is. A bar list becomes an exact grid
        of its beats: an entry alone in its bar on the bar's first beat is a bar line, followed by
        the beats of the time signature in force there (within 0.00001 s), evenly spaced up to the
        next entry; entries that share a bar number (lists with one entry per beat) are that bar's
        beats themselves, as is an entry alone in its bar on a later beat (a pickup of one beat),
        and the bar of such a list ends one beat after its last entry; the positions then stop at
        that entry, so the clicks end on it. Nothing without two bar lines.
    */
    static ClickGrid makeClickGrid (const BeatTimings::Ptr& timings, BeatSamplePositions::Ptr exactPositions,
                                    const std::vector<TimeSignature>& timeSignatures);

    // BeatsDataModel::Listener
    void beatTimingsChanged (BeatTimings::Ptr timings, bool isPreview, bool refreshOnly) override;

    // DspDataModel::Listener
    void dspPropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    // TimeSignatureDataModel::Listener
    void timeSignaturesChanged (juce::ValueTree& timeSigsTree, juce::UndoManager* undo) override;

    // MetronomeDataModel::Listener
    void metronomeStateChanged (bool on, bool freeRunning) override;
    void metronomeTempoChanged (float bpm, float speed) override;
    void metronomeTimeSignatureChanged (int beatsPerBar, int beatUnit) override;
    void metronomeVolumeChanged (float volume) override;
    void metronomePanChanged (double pan) override;
    void metronomeSoundChanged (int index, int sound) override;
    void metronomeSubdivisionsChanged (int subdivisions) override;

private:
    void sendBeats (const BeatTimings::Ptr& timings, bool coalesce);

    MetronomeAudioSource& source;
    MetronomeDataModel& metronome;
    DspDataModel& dsp;
    BeatsDataModel& beats;
    TimeSignatureDataModel& timeSignatures;

    BeatTimings::Ptr lastSentTimings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeController)
};
