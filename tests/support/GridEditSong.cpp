/*
 * Loads fixed beat grids into one song's models and reads bar lines back, from exact beats when
 * there are any and otherwise from the plain bar list. Each load ends by emptying the undo
 * history, so a test's first undo step is its own edit. The round trip copies both trees into one
 * document, writes it, and loads what it reads into a second song.
 */
#include "support/GridEditSong.h"

#include "document/Identifiers.h"
#include "document/SongFile.h"
#include "support/TemporaryFolder.h"

namespace lyrevale::test
{
std::vector<double> getBarLineTimes (const BeatsDataModel& beats)
{
    std::vector<double> times;
    const auto timings = beats.getBeatTimings();

    if (const auto& grid = timings->exactGrid)
        for (size_t i = 0; i < grid->getNumBarLines(); ++i)
            times.push_back (grid->getBarLineTime (i));
    else
        for (const auto& entry : timings->bars)
            times.push_back ((double) entry.time);

    return times;
}

GridEditSong::GridEditSong()
    : beats (models.beats)
    , timeSignatures (models.timeSignatures)
{
    context.shownSongUndoManager = &undo;
}

GridEditSong::~GridEditSong()
{
    // The context is declared before the undo manager and so outlives it; without this reset it
    // would keep a pointer to a destroyed object.
    context.shownSongUndoManager = nullptr;
}

void GridEditSong::loadMixedMetre()
{
    // Five bars of 4 beats at 0.5 s last 10 s, which puts bar 5 at 10.3 s; five bars of 3 add 7.5
    // s, up to 17.8 s.
    models.loadExactGrid (makeMetreGrid (0.3, 0.5, { 4, 4, 4, 4, 4, 3, 3, 3, 3, 3 }), 17.5,
                          { { 0.0, 4, 4, 0, false }, { 0.0, 3, 4, 5, false } });
    undo.clearUndoHistory();
}

void GridEditSong::loadFourFour()
{
    models.loadExactGrid (makeRegularGrid (0.3, 0.5, 4, 10), 19.5, { { 0.0, 4, 4, 0, false } });
    undo.clearUndoHistory();
}

void GridEditSong::loadBarList()
{
    models.loadBarList ({ 0.0, 2.0, 4.0, 6.0, 8.0, 10.0, 12.0, 14.0, 16.0, 18.0, 20.0 }, 19.0,
                        { { 0.0, 4, 4, 0, false }, { 10.0, 3, 4, 5, false } });
    undo.clearUndoHistory();
}

juce::ValueTree GridEditSong::marker (int index)
{
    return timeSignatures.getTree().getChild (index);
}

bool saveAndReopen (GridEditSong& song, GridEditSong& reopened)
{
    TemporaryFolder folder;
    juce::ValueTree data (IDs::SongData);
    // A tree node can have one parent, so the document gets copies and the models keep their own
    // trees.
    data.appendChild (song.beats.getStateForSaving().createCopy(), nullptr);
    data.appendChild (song.timeSignatures.getTree().createCopy(), nullptr);
    SongFile::stampVersion (data);
    const auto file = folder / "Song.song";

    if (!SongFile::write (data, file, SongFile::documentLineWrap).wasOk())
        return false;

    juce::ValueTree read;

    if (!SongFile::load (file, read).wasOk())
        return false;

    SongFile::normalise (read, nullptr);
    reopened.models.load (read.getChildWithName (IDs::Beats), read.getChildWithName (IDs::TimeSigs));
    return true;
}
} // namespace lyrevale::test
