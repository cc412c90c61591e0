#pragma once

#include "support/BeatGridFixtures.h"
#include "support/TestAppContext.h"

#include <juce_data_structures/juce_data_structures.h>

namespace lyrevale::test
{
/** The bar-line times of the installed grid: the exact grid's when it has one, else the bar list's. */
std::vector<double> getBarLineTimes (const BeatsDataModel& beats);

/** A song whose beat grid tests edit: the beats and time-signature models, the song's undo manager
    (installed as the shown song's) and an application context that answers dialogs.
*/
struct GridEditSong
{
    GridEditSong();
    ~GridEditSong();

    /** Exact beats 0.5 s apart; five 4/4 bars from 0.3 s, then five 3/4 bars (a 3/4 marker at
        bar 5, 10.3 s); closing line 17.8 s, song 17.5 s.
    */
    void loadMixedMetre();

    /** Exact beats 0.5 s apart; ten 4/4 bars from 0.3 s (closing line 20.3 s), song 19.5 s. */
    void loadFourFour();

    /** Bar lines every 2 s from 0 to 20 s without exact beats, song 19 s, 4/4 with 3/4 from bar 5. */
    void loadBarList();

    /** The time-signature marker at an index. */
    juce::ValueTree marker (int index);

    TestAppContext context;
    juce::UndoManager undo;
    BeatGridModels models;
    BeatsDataModel& beats;
    TimeSignatureDataModel& timeSignatures;
};

/** Saves a song's grid as the song document saves it, and opens the file into another song as a
    song is opened. False when the file could not be written or read.
*/
bool saveAndReopen (GridEditSong& song, GridEditSong& reopened);
} // namespace lyrevale::test
