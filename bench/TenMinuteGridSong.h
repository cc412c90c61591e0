/*
 * Turns the generated ten-minute grid into the property trees of a saved song and loads them into
 * two linked models, so that benchmarks start from state that came through the normal loading
 * path. The trees live only during construction; afterwards the models hold everything, and bar
 * line times are read back from the loaded grid.
 */
#pragma once

#include "TenMinuteBeatGrid.h"
#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"
#include "models/ExactBeatGridRecord.h"

/** The beats and time-signature models holding the ten-minute grid as a saved song holds it (the
    grid's text, its bar list, the song length and two 4/4 markers).
*/
struct TenMinuteGridSong
{
    TenMinuteGridSong()
    {
        const auto grid = makeTenMinuteBeatGrid();
        const auto timings = makeBeatTimingsFromGrid (grid);

        juce::ValueTree beatsTree (IDs::Beats);
        /* The song ends one second before the last bar entry, so that entry lies past the end of
           the audio. */
        beatsTree.setProperty (IDs::audioLength, (double) timings->bars.back().time - 1.0, nullptr);
        beatsTree.setProperty (IDs::ExactBeatGrid, serializeExactBeatGrid (*grid), nullptr);
        juce::ValueTree barTree (IDs::BeatTimings);

        for (const auto& entry : timings->bars)
            barTree.appendChild (
                juce::ValueTree (IDs::BarBeat,
                                 { { IDs::time, (double) entry.time }, { IDs::bar, entry.bar }, { IDs::beat, 1 } }),
                nullptr);

        beatsTree.appendChild (barTree, nullptr);

        juce::ValueTree timeSigsTree (IDs::TimeSigs);
        timeSigsTree.appendChild (TimeSignatureDataModel::createMarker ({ grid->getBarLineTime (0), 4, 4, 0, false }),
                                  nullptr);
        timeSigsTree.appendChild (
            TimeSignatureDataModel::createMarker ({ grid->getBarLineTime (150), 4, 4, 150, false }), nullptr);

        /* Both links are set before loadState, so each model can reach the other while the trees
           load. */
        beats.setTimeSignatureModel (&timeSignatures);
        timeSignatures.setBeatsModel (&beats);
        beats.setSampleRate (44100.0f);
        beats.loadState (beatsTree, timeSigsTree, nullptr);
    }

    /* Members are destroyed in reverse order, beats before timeSignatures, so this link is cut
       while both still exist. */
    ~TenMinuteGridSong() { beats.setTimeSignatureModel (nullptr); }

    double barLine (size_t index) const { return beats.getBeatTimings()->exactGrid->getBarLineTime (index); }

    TimeSignatureDataModel timeSignatures;
    BeatsDataModel beats;
};
