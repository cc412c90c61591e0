/*
 * Turns a song's value trees into flat lists of bars, sections, sheet parts and text lines, and
 * tells listeners when they change. Tree edits, a new audio length and certain option changes go
 * through requestRebuild, whose 30 ms timer folds a burst of changes into one rebuild. The
 * builders run in a fixed order: buildBars makes the bar list, and the later steps look up bars by
 * time and write metres, chords and closing lines into it. The last bar record is an end marker at
 * the song's length rather than a bar to draw, so loops over drawable bars stop one short of it.
 */
#include "songsheet/SongSheetDataModel.h"

#include "analysis/chords/vocabulary/ChordLabel.h"
#include "document/MusicTrackInfo.h"
#include "document/SectionsDataModel.h"
#include "models/BeatsDataModel.h"
#include "models/ChordsDataModel.h"

#include <algorithm>
#include <cmath>

namespace songsheet_model_detail
{
// Names of the song trees and the settings this model reads; local so that the shared name list
// stays as it is.
const juce::Identifier songName { "songName" }, artistNameMeta { "artistNameMeta" }, albumNameMeta { "albumNameMeta" };
// The beats tree holds a BeatTimings child with one child per bar line, while AvgBpm is a property
// of the beats tree itself.
const juce::Identifier beatTimings { "BeatTimings" }, bar { "bar" }, time { "time" }, avgBpm { "AvgBpm" };
const juce::Identifier key { "Key" }, chords { "Chords" };
const juce::Identifier startTime { "startTime" }, endTime { "endTime" }, markerText { "markerText" },
    markerColor { "markerColor" }, collapsed { "collapsed" };
const juce::Identifier sectionTimings { "SectionTimings" }, subSectionTimings { "SubSectionTimings" };
const juce::Identifier restoreCollapsed { "RestoreCollapsed" }, autoExpand { "AutoExpand" };
const juce::Identifier addedBar { "addedBar" }, snapping { "Snapping" }, zoomLevel { "ZoomLevel" };

const juce::Identifier keyShowStaff { "ShowStaff" }, keyShowNotes { "ShowNotes" }, keyShowLyrics { "ShowLyrics" },
    keyColorLyricsBG { "ColorLyricsBG" }, keyColorNotesBG { "ColorNotesBG" }, keyNotesAboveBar { "NotesAboveBar" },
    keyBarWidth { "BarWidth" }, keyChordHeight { "ChordHeight" }, keyLyricFontSize { "LyricFontSize" },
    keyNotation { "Notation" }, keyHideNcAtStart { "HideNcAtStart" }, keyShowBeatSlashes { "ShowBeatSlashes" },
    keyChordEveryBar { "ChordEveryBar" };

// A time this close to a bar line counts as lying on it, so markers slightly off the grid still
// land in the intended bar.
constexpr double snapSeconds = 0.05;
// Bar times are doubles, so lookups treat times within a millisecond as equal instead of comparing
// exactly.
constexpr double sameTimeSeconds = 0.001;

// Expects the hexadecimal ARGB text that juce::Colour::toString writes.
juce::Colour parseColour (const juce::var& value)
{
    return juce::Colour::fromString (value.toString());
}

/** A time-signature part as a number; an empty or non-numeric part counts as 4. */
int signaturePart (const juce::String& text)
{
    const auto trimmed = text.trim();
    // Signs, spaces inside the number and forms such as "3+2" fail this test and give 4.
    if (trimmed.isEmpty() || !trimmed.containsOnly ("0123456789"))
        return 4;
    // The lower limit turns "0" into 1, and the upper one keeps the value within the uint8_t that
    // a bar stores.
    return juce::jlimit (1, 99, trimmed.getIntValue());
}
} // namespace songsheet_model_detail

using namespace songsheet_model_detail;

//==============================================================================
bool SongSheetOptions::operator== (const SongSheetOptions& o) const noexcept
{
    // setOptions and loadOptions use this to drop changes that change nothing, so a new option
    // must be compared here too or its edits can go unnoticed.
    return showStaff == o.showStaff && showNotes == o.showNotes && showLyrics == o.showLyrics
           && colorLyricsBG == o.colorLyricsBG && colorNotesBG == o.colorNotesBG && notesAboveBar == o.notesAboveBar
           && barWidth == o.barWidth && chordHeight == o.chordHeight && lyricFontSize == o.lyricFontSize
           && notation == o.notation && hideNcAtStart == o.hideNcAtStart && showBeatSlashes == o.showBeatSlashes
           && chordEveryBar == o.chordEveryBar;
}

bool SongSheetOptions::needsRebuildComparedTo (const SongSheetOptions& o) const noexcept
{
    // A difference in one of these three asks for a new bar list; differences in the others only
    // reach listeners through optionsChanged.
    return chordEveryBar != o.chordEveryBar || showBeatSlashes != o.showBeatSlashes || hideNcAtStart != o.hideNcAtStart;
}

// Each missing property takes the default given here, so an invalid or empty settings tree yields
// a complete set of defaults.
SongSheetOptions SongSheetOptions::fromSettings (const juce::ValueTree& s)
{
    SongSheetOptions o;
    o.showStaff = s.getProperty (keyShowStaff, true);
    o.showNotes = s.getProperty (keyShowNotes, false);
    o.showLyrics = s.getProperty (keyShowLyrics, true);
    o.colorLyricsBG = s.getProperty (keyColorLyricsBG, false);
    o.colorNotesBG = s.getProperty (keyColorNotesBG, false);
    o.notesAboveBar = s.getProperty (keyNotesAboveBar, false);
    o.barWidth = s.getProperty (keyBarWidth, 40);
    o.chordHeight = s.getProperty (keyChordHeight, 30);
    o.lyricFontSize = s.getProperty (keyLyricFontSize, 16);
    o.notation = s.getProperty (keyNotation, 0);
    o.hideNcAtStart = s.getProperty (keyHideNcAtStart, true);
    o.showBeatSlashes = s.getProperty (keyShowBeatSlashes, true);
    o.chordEveryBar = s.getProperty (keyChordEveryBar, true);
    return o;
}

// The null undo manager keeps option changes out of the undo history.
void SongSheetOptions::writeTo (juce::ValueTree& s) const
{
    s.setProperty (keyShowStaff, showStaff, nullptr);
    s.setProperty (keyShowNotes, showNotes, nullptr);
    s.setProperty (keyShowLyrics, showLyrics, nullptr);
    s.setProperty (keyColorLyricsBG, colorLyricsBG, nullptr);
    s.setProperty (keyColorNotesBG, colorNotesBG, nullptr);
    s.setProperty (keyNotesAboveBar, notesAboveBar, nullptr);
    s.setProperty (keyBarWidth, barWidth, nullptr);
    s.setProperty (keyChordHeight, chordHeight, nullptr);
    s.setProperty (keyLyricFontSize, lyricFontSize, nullptr);
    s.setProperty (keyNotation, notation, nullptr);
    s.setProperty (keyHideNcAtStart, hideNcAtStart, nullptr);
    s.setProperty (keyShowBeatSlashes, showBeatSlashes, nullptr);
    s.setProperty (keyChordEveryBar, chordEveryBar, nullptr);
}

//==============================================================================
SongSheetDataModel::SongSheetDataModel()
    : rebuildTimer ([this]
                    {
                        // Stopping comes first because rebuild may start the timer again while the
                        // beat grid is being edited; stopping afterwards would cancel that retry.
                        rebuildTimer.stopTimer();
                        rebuild();
                    })
{
}

SongSheetDataModel::~SongSheetDataModel()
{
    // The timer callback captures this, and the trees and connected objects hold this object as a
    // listener, so all of them are released before the members go.
    rebuildTimer.stopTimer();
    watchTrees (false);
    if (connections.songInfo != nullptr)
        connections.songInfo->removeListener (this);
    if (connections.audio != nullptr)
        connections.audio->removeListener (this);
}

void SongSheetDataModel::initialise (Connections newConnections)
{
    // The connections must be in place before loadOptions and the zoom lookup, which both read the
    // settings tree from them.
    connections = std::move (newConnections);
    if (connections.audio != nullptr)
        connections.audio->addListener (this);
    if (connections.songInfo != nullptr)
        connections.songInfo->addListener (this);

    loadOptions();

    // A stored 500 becomes 200, and the limited value is written back if it differs from the
    // current level. The identifier needs its namespace here because the member zoomLevel hides
    // it.
    const auto stored = juce::jlimit (10, 200, (int) connections.settings.getProperty (songsheet_model_detail::zoomLevel, 100));
    if (stored != zoomLevel)
    {
        zoomLevel = stored;
        if (connections.settings.isValid())
            connections.settings.setProperty (songsheet_model_detail::zoomLevel, zoomLevel, nullptr);
        listeners.call ([this] (Listener& l) { l.zoomLevelChanged (this); });
    }
}

void SongSheetDataModel::watchTrees (bool watch)
{
    // A ValueTree keeps its listeners in the ValueTree object, not in the data it shares, so the
    // loop goes over pointers to the members; listeners added to copies would vanish with them.
    for (auto* tree : { &sectionsTree, &timeSignaturesTree, &tonalTree, &notesTree, &lyricTree, &beatsTree })
    {
        if (watch)
            tree->addListener (this);
        else
            tree->removeListener (this);
    }
}

void SongSheetDataModel::setSongData (juce::ValueTree songRoot, juce::ValueTree sectionsTreeToUse,
                                      juce::ValueTree beatsTreeToUse, juce::ValueTree tonalTreeToUse,
                                      juce::ValueTree timeSignaturesTreeToUse, juce::ValueTree lyricTreeToUse,
                                      juce::ValueTree notesTreeToUse, double length)
{
    // Listening stops before the members are pointed at other trees and resumes after the rebuild,
    // so the swap itself causes no callbacks and the old trees are no longer watched.
    watchTrees (false);
    songData = songRoot;
    sectionsTree = sectionsTreeToUse;
    beatsTree = beatsTreeToUse;
    tonalTree = tonalTreeToUse;
    timeSignaturesTree = timeSignaturesTreeToUse;
    lyricTree = lyricTreeToUse;
    notesTree = notesTreeToUse;
    songLength = length;

    // The lists are emptied before songDataReset goes out, so listeners do not see the previous
    // song's bars beside the new trees.
    songHasChords = false;
    sections.clear();
    sheetParts.clear();
    bars.clear();
    noteLines.clear();
    lyricLines.clear();
    listeners.call ([this] (Listener& l) { l.songDataReset (this); });
    // Rebuilds at once instead of through the timer, so the lists are normally filled on return; a
    // beat grid edit in progress still postpones it.
    rebuild();
    watchTrees (true);
}

//==============================================================================
juce::String SongSheetDataModel::getSongTitle() const
{
    // The name in the song tree wins, then the document's name if a callback for it was given, and
    // otherwise the title is empty.
    const auto title = songData.getProperty (songsheet_model_detail::songName).toString();
    if (title.isNotEmpty())
        return title;
    return connections.documentSongName ? connections.documentSongName() : juce::String();
}

juce::String SongSheetDataModel::getArtist() const
{
    const auto artist = songData.getProperty (artistNameMeta).toString();
    // Without a song info source the tree's value is the final answer, even when it is empty.
    if (artist.isNotEmpty() || connections.songInfo == nullptr)
        return artist;
    const auto info = connections.songInfo->getTrackInfo();
    return info != nullptr ? info->tags.artist : juce::String();
}

juce::String SongSheetDataModel::getAlbum() const
{
    const auto album = songData.getProperty (albumNameMeta).toString();
    if (album.isNotEmpty() || connections.songInfo == nullptr)
        return album;
    const auto info = connections.songInfo->getTrackInfo();
    return info != nullptr ? info->tags.album : juce::String();
}

//==============================================================================
void SongSheetDataModel::setOptions (const SongSheetOptions& newOptions, bool save)
{
    // With save set, equal options still go on, so that they get written to the settings.
    if (!save && newOptions == options)
        return;

    // Has to be worked out before options is overwritten, since it compares the old set with the
    // new one.
    const auto needsRebuild = newOptions.needsRebuildComparedTo (options);
    options = newOptions;
    if (needsRebuild)
        requestRebuild();
    // Listeners hear of the new options at once, while a rebuild they need follows by timer; until
    // songSheetRebuilt the bars still reflect the old options.
    listeners.call ([this] (Listener& l) { l.optionsChanged (options); });

    if (save && connections.settings.isValid())
        options.writeTo (connections.settings);
}

void SongSheetDataModel::loadOptions()
{
    // Works like setOptions but writes nothing back, as the values have just come from the
    // settings.
    const auto stored = SongSheetOptions::fromSettings (connections.settings);
    if (stored == options)
        return;

    const auto needsRebuild = stored.needsRebuildComparedTo (options);
    options = stored;
    if (needsRebuild)
        requestRebuild();
    listeners.call ([this] (Listener& l) { l.optionsChanged (options); });
}

void SongSheetDataModel::setZoomLevel (int percent)
{
    // Limiting before the comparison means that asking for 250 while already at 200 changes
    // nothing and notifies nobody.
    const auto level = juce::jlimit (10, 200, percent);
    if (level == zoomLevel)
        return;

    zoomLevel = level;
    if (connections.settings.isValid())
        connections.settings.setProperty (songsheet_model_detail::zoomLevel, zoomLevel, nullptr);
    listeners.call ([this] (Listener& l) { l.zoomLevelChanged (this); });
}

//==============================================================================
int SongSheetDataModel::barIndexAt (double t) const
{
    if (bars.empty())
        return 0;

    // Times past the end are held to the song length, where the end marker lies.
    const auto u = std::min (songLength, t);
    const auto found = std::find_if (bars.begin(), bars.end(), [u] (const SongSheetBar& b)
                                     { return b.time >= u || std::abs (b.time - u) <= sameTimeSeconds; });
    // Reached when songLength has grown since the last rebuild, so the end marker still lies at
    // the old, shorter length.
    if (found == bars.end())
        return (int) bars.size() - 1;

    const auto i = (int) std::distance (bars.begin(), found);
    // The search stops at the first bar line at or after the time. With lines at 0, 2 and 4 s,
    // 2.0005 matches index 1 within the tolerance, while 3 stops at index 2 and steps back to 1. A
    // time before the first line gives 0.
    if (std::abs (found->time - u) <= sameTimeSeconds)
        return i;
    return std::max (0, i - 1);
}

// Returns the bar holding the time unless a bar line lies within 50 ms. With lines at 0, 2 and 4
// s, 3.96 gives index 2, but 3.9 stays at index 1 although the line at 4 is closer.
int SongSheetDataModel::nearestBarIndex (double t) const
{
    const auto r = barIndexAt (t);
    for (const auto candidate : { r, r + 1, r - 1 })
        if (juce::isPositiveAndBelow (candidate, (int) bars.size())
            && std::abs (bars[(size_t) candidate].time - t) <= snapSeconds)
            return candidate;
    return r;
}

int SongSheetDataModel::sectionIndexOfBar (int bar) const
{
    // 0 also stands for "no sections", so callers must check that the list is not empty before
    // using the result as an index.
    if (sections.empty())
        return 0;

    // Sections hold startBar up to but not including endBar; where two overlap, the first listed
    // wins.
    for (const auto& s : sections)
        if (bar >= s.startBar && bar < s.endBar)
            return s.index;

    // The end marker and anything beyond it count as the last section; other bars outside every
    // section fall back to the first.
    if (bar >= (int) bars.size() - 1)
        return (int) sections.size() - 1;
    return 0;
}

int SongSheetDataModel::sectionIndexAt (double t) const
{
    return sectionIndexOfBar (barIndexAt (std::max (t, 0.0)));
}

bool SongSheetDataModel::isBarShown (int bar) const
{
    if (sections.empty())
        return false;

    // A bar that no section holds is shown in a part of its own, which never collapses.
    const auto held = std::any_of (sections.begin(), sections.end(), [bar] (const SongSheetSection& s)
                                   { return bar >= s.startBar && bar < s.endBar; });
    if (!held && juce::isPositiveAndBelow (bar, (int) bars.size() - 1))
        return true;
    // Held bars follow their own section. The end marker is held by none, because no endBar goes
    // past it, and takes the last section's state.
    return !sections[(size_t) sectionIndexOfBar (bar)].collapsed;
}

//==============================================================================
bool SongSheetDataModel::isSectionCollapsed (int index) const
{
    // An index out of range counts as expanded, which includes the -1 of a run outside the
    // sections.
    return juce::isPositiveAndBelow (index, (int) sections.size()) && sections[(size_t) index].collapsed;
}

void SongSheetDataModel::setSectionCollapsed (int index, bool shouldCollapse)
{
    // Returning when the state already matches also avoids a needless tree write and listener
    // call.
    if (!juce::isPositiveAndBelow (index, (int) sections.size()) || sections[(size_t) index].collapsed == shouldCollapse)
        return;

    sections[(size_t) index].collapsed = shouldCollapse;
    // sheetParts holds copies of the sections, so the flag has to be changed in both lists.
    for (auto& part : sheetParts)
        if (part.index == index)
            part.collapsed = shouldCollapse;
    // Sections are built one per child in the same order, so the index also finds the marker. The
    // flag must be stored there because buildSections reads it back, and the next rebuild would
    // otherwise undo the change.
    auto marker = sectionTimings().getChild (index);
    if (marker.isValid())
        marker.setProperty (collapsed, shouldCollapse, nullptr);
    listeners.call ([this] (Listener& l) { l.sectionCollapseChanged (this); });
}

void SongSheetDataModel::expandAllSections()
{
    for (int i = 0; i < (int) sections.size(); ++i)
        setSectionCollapsed (i, false);
    // Drops the remembered section as well; -1 is the value getRestoreCollapsed gives when nothing
    // is stored.
    setRestoreCollapsed (-1);
}

void SongSheetDataModel::collapseAllSections()
{
    for (int i = 0; i < (int) sections.size(); ++i)
        setSectionCollapsed (i, true);
}

int SongSheetDataModel::getRestoreCollapsed() const
{
    return sectionsTree.getProperty (restoreCollapsed, -1);
}

void SongSheetDataModel::setRestoreCollapsed (int index)
{
    // A connected sections model does the writing; the tree is written directly only when there is
    // none.
    if (connections.sections != nullptr)
        connections.sections->setRestoreCollapsed (index);
    else if (sectionsTree.isValid() && getRestoreCollapsed() != index)
        sectionsTree.setProperty (restoreCollapsed, index, nullptr);
}

bool SongSheetDataModel::isAutoExpand() const
{
    // Stored as 0 or 1, and a tree without the property counts as on.
    return (int) sectionsTree.getProperty (autoExpand, 1) != 0;
}

void SongSheetDataModel::setAutoExpand (bool shouldAutoExpand)
{
    if (connections.sections != nullptr)
        connections.sections->setAutoExpand (shouldAutoExpand);
    else if (sectionsTree.isValid())
        sectionsTree.setProperty (autoExpand, shouldAutoExpand ? 1 : 0, nullptr);
}

//==============================================================================
void SongSheetDataModel::requestRebuild()
{
    // While updates are suspended a request is only remembered. A timer started before the
    // suspension is stopped too, and endSuspendUpdates starts it again.
    if (suspendCount > 0)
    {
        rebuildPending = true;
        rebuildTimer.stopTimer();
        return;
    }

    // A running timer is left alone, so the first request of a burst sets the moment and steady
    // editing cannot keep pushing the rebuild back.
    if (!rebuildTimer.isTimerRunning())
        rebuildTimer.startTimer (30);
}

void SongSheetDataModel::endSuspendUpdates()
{
    // Suspensions nest, and a surplus call is ignored so that the count cannot go below zero.
    if (suspendCount <= 0)
        return;

    if (--suspendCount == 0 && rebuildPending)
    {
        rebuildPending = false;
        if (!rebuildTimer.isTimerRunning())
            rebuildTimer.startTimer (30);
    }
}

void SongSheetDataModel::rebuild()
{
    // The beat grid is not read in the middle of an edit. The request is put off, and since the
    // timer leads back here, this is tried again until the edit has ended.
    if (connections.beats != nullptr && connections.beats->isGridEditInProgress())
    {
        requestRebuild();
        return;
    }

    // This rebuild also covers any request still waiting on the timer.
    rebuildTimer.stopTimer();
    averageBpm = (float) (double) beatsTree.getProperty (avgBpm, 100.0);
    keyName = tonalTree.getProperty (songsheet_model_detail::key, "C").toString();

    // Bars come first because the later steps find their place by bar time; buildBars also clears
    // old chords and bar ends, so the later steps write into fresh records.
    buildBars();
    if (!bars.empty())
    {
        buildTimeSignatures();
        buildChords();
        buildSections();
        // buildSections has already emptied the text lines, so a song without sections has none.
        if (!sections.empty())
            buildTextLines();
    }
    else
    {
        // Sections and parts refer to bars by index, so they cannot outlive an empty bar list.
        sections.clear();
        sheetParts.clear();
        lyricLines.clear();
        noteLines.clear();
    }

    listeners.call ([this] (Listener& l) { l.songSheetRebuilt (this); });
}

int SongSheetDataModel::beatSlotsFor (int numerator, int denominator)
{
    // Halves and quarters get one slot per beat, so 3/4 has 3.
    if (denominator == 2 || denominator == 4)
        return std::max (1, numerator);

    // Sixteenths are counted in eighths, and every other denominator is treated as eighths: 6/8
    // gives 2 slots and 12/8 gives 4. 1/16 halves to 0 and gets a single slot.
    const auto m = denominator == 16 ? numerator / 2 : numerator;
    if (m < 1)
        return 1;

    // Beat groups of compound and irregular metres. From 17 eighths on a bar counts one slot per
    // four eighths, so that no bar is left without room.
    static constexpr int table[] { 0, 1, 1, 1, 2, 2, 2, 2, 4, 4, 5, 5, 4, 7, 7, 5, 4 };
    // Also keeps the index inside the table, whose last entry is for 16. A bar of 20 eighths gets
    // 5 slots.
    if (m >= 17)
        return std::max (1, m / 4);
    return table[m];
}

void SongSheetDataModel::buildBars()
{
    const auto list = beatsTree.getChildWithName (songsheet_model_detail::beatTimings);
    const auto count = list.getNumChildren();

    // The beat model's exact grid places the bar lines when it belongs to this song's bar list.
    BeatTimings::Ptr snapshot;
    if (connections.beats != nullptr)
    {
        auto timings = connections.beats->getBeatTimings();
        if (timings != nullptr && timings->hasExactGrid()
            && (int) timings->exactGrid->getNumBarLines() == count && count > 0
            && std::abs (timings->exactGrid->getBarLineTime (0) - (double) list.getChild (0).getProperty (songsheet_model_detail::time, 0.0)) < 0.01)
            snapshot = timings;
    }

    // resize keeps the records of the previous build, so the loop has to reset the fields that the
    // builders fill in, including old chords and closing lines.
    bars.resize ((size_t) count);
    for (int j = 0; j < count; ++j)
    {
        const auto child = list.getChild (j);
        auto& b = bars[(size_t) j];
        b.barNumber = child.getProperty (songsheet_model_detail::bar, 0);
        b.time = child.getProperty (songsheet_model_detail::time, 0.0);
        b.numerator = 4;
        b.denominator = 4;
        b.beatSlots = 4;
        b.barEnd = 0;
        b.chords.clear();
        b.beatTimings = snapshot;
        // Records the line's index within the grid, which stays valid when bars are later inserted
        // in front.
        b.gridBar = j;
        b.beforeGrid = false;
        if (snapshot != nullptr)
            b.time = snapshot->exactGrid->getBarLineTime ((size_t) j);
    }

    if (bars.empty())
        return;

    continueBarsPastTheGrid();
    leadBarsUpToTheGrid();
    // Must follow both extension steps: they take bar lengths from the grid's own line times,
    // which moving the last record to the song's end would distort.
    bars.back().time = songLength;
    bars.back().barEnd = 3;
}

void SongSheetDataModel::continueBarsPastTheGrid()
{
    // A beat grid can stop before the song does while its chords, lyrics and notes go on. Rather
    // than piling everything after the grid's last bar line into the last bar, bars of the last
    // bar's length go on from that line up to the last chord, lyric or note that starts after it.
    if (bars.size() < 2)
        return;

    // A last bar shorter than a beat at the fastest tempo is a sliver of the grid, not a bar
    // length to go on with: it would make thousands of bars.
    constexpr double shortestBarSeconds = 0.25;
    const auto gridEnd = bars.back().time;
    const auto length = gridEnd - bars[bars.size() - 2].time;
    // Nothing is added when the grid already reaches to within 50 ms of the song's end.
    if (length < shortestBarSeconds || gridEnd >= songLength - snapSeconds)
        return;

    // Stays at -1 when there are no chords, lyrics or notes.
    auto lastStart = -1.0;
    for (const auto& marker : tonalTree.getChildWithName (songsheet_model_detail::chords))
        lastStart = std::max (lastStart, (double) marker.getProperty (startTime, 0.0));
    for (const auto* lines : { &lyricTree, &notesTree })
        for (const auto& marker : *lines)
            lastStart = std::max (lastStart, (double) marker.getProperty (startTime, 0.0));
    lastStart = std::min (lastStart, songLength);

    // The grid's closing record opens the first of these bars, and each bar gets a record that
    // closes it. A chord starting less than 50 ms before a bar line belongs to the bar after it,
    // as everywhere on the sheet.
    for (auto start = gridEnd; start < songLength - snapSeconds && lastStart > start - snapSeconds; start += length)
    {
        // Copying the last record carries over its beat timings and grid index. With the grid
        // ending at 100 s, bars of 2 s, a 110 s song and the last marker at 103, records are added
        // at 102 and 104, and buildBars then moves the final one to 110.
        auto closing = bars.back();
        closing.barNumber = bars.back().barNumber + 1;
        closing.time = start + length;
        bars.push_back (closing);
    }
}

void SongSheetDataModel::leadBarsUpToTheGrid()
{
    // A song may begin with an intro that has no beats. Its chords end before the grid's first bar
    // line and would belong to no bar: bars of the first bar's length lead up to that line from the
    // earliest of them. They count back from the grid's first bar number, so the song's own numbers
    // stay as they are, and carry no grid of their own.
    if (bars.size() < 2)
        return;

    constexpr double shortestBarSeconds = 0.25;
    const auto firstLine = bars.front().time;
    const auto length = bars[1].time - firstLine;
    // As at the grid's end, a sliver of a first bar would lead to a huge number of bars.
    if (length < shortestBarSeconds)
        return;

    // The no-chord stretch an analysis puts before the first chord needs no bars.
    auto earliest = firstLine;
    // Chords sounding past the first line are left out here, because buildChords puts them into
    // the first bar anyway.
    for (const auto& marker : tonalTree.getChildWithName (songsheet_model_detail::chords))
        if ((double) marker.getProperty (endTime, 0.0) <= firstLine + snapSeconds
            && marker.getProperty (markerText, "N").toString() != "N")
            earliest = std::min (earliest, std::max (0.0, (double) marker.getProperty (startTime, 0.0)));

    // A chord starting less than 50 ms before a bar line belongs to the bar after it.
    const auto numBars = (int) std::ceil ((firstLine - earliest - snapSeconds) / length);
    // With the first line at 5 s, 2 s bars and the earliest chord at 1 s, 3.95 / 2 rounds up to 2
    // bars, at 1 and 3 s. Without such a chord the result is 0. For a chord at 0 s it is 3, and
    // the first bar then starts at -1 s.
    if (numBars < 1)
        return;

    std::vector<SongSheetBar> lead ((size_t) numBars, bars.front());
    for (int k = 0; k < numBars; ++k)
    {
        auto& b = lead[(size_t) k];
        // Two bars ahead of bar number 1 are numbered -1 and 0.
        b.barNumber = bars.front().barNumber - (numBars - k);
        b.time = firstLine - (numBars - k) * length;
        b.beatTimings = nullptr;
        b.gridBar = 0;
        b.beforeGrid = true;
    }
    // All later indices shift by numBars, which does no harm because metres, chords and sections
    // are matched by time afterwards.
    bars.insert (bars.begin(), lead.begin(), lead.end());
}

void SongSheetDataModel::buildTimeSignatures()
{
    const auto k = timeSignaturesTree.getNumChildren();
    // Without markers the bars keep the 4/4 that buildBars gave them.
    if (k == 0)
        return;

    const auto last = (int) bars.size() - 1;
    std::vector<int> bounds ((size_t) k + 1);
    // The first signature applies from the first bar whatever its own start time, and each lasts
    // until the next. Two markers, the second at bar 8, in a list of 20 records give the bounds 0,
    // 8 and 19, so the end marker is left out.
    bounds[0] = 0;
    for (int j = 1; j < k; ++j)
        bounds[(size_t) j] = nearestBarIndex (timeSignaturesTree.getChild (j).getProperty (startTime, 0.0));
    bounds[(size_t) k] = last;

    for (int j = 0; j < k; ++j)
    {
        const auto text = timeSignaturesTree.getChild (j).getProperty (markerText).toString();
        const auto n = signaturePart (text.upToFirstOccurrenceOf ("/", false, false));
        // Text without a slash is read as a count of quarters, so "3" means 3/4.
        const auto d = text.containsChar ('/') ? signaturePart (text.fromFirstOccurrenceOf ("/", false, false)) : 4;
        const auto slots = beatSlotsFor (n, d);

        for (int i = bounds[(size_t) j]; i < bounds[(size_t) j + 1]; ++i)
        {
            auto& b = bars[(size_t) i];
            b.numerator = (uint8_t) n;
            b.denominator = (uint8_t) d;
            b.beatSlots = slots;
        }
    }
}

// Walks bars and chords side by side with one index, so the chord list has to be in time order.
void SongSheetDataModel::buildChords()
{
    const auto chordList = tonalTree.getChildWithName (songsheet_model_detail::chords);
    const auto count = chordList.getNumChildren();
    songHasChords = count > 0;

    const auto transpose = connections.chords != nullptr ? connections.chords->getTotalTranspose() : 0;
    int c = 0;

    for (size_t i = 0; i + 1 < bars.size(); ++i)
    {
        const auto t = bars[i].time;
        const auto tn = bars[i + 1].time;
        auto& bar = bars[i];

        while (c < count)
        {
            const auto marker = chordList.getChild (c);
            const auto start = (double) marker.getProperty (startTime, 0.0);
            const auto end = (double) marker.getProperty (endTime, 0.0);

            // Skips chords that end no later than 50 ms into the bar, including one that the step
            // back below offers again after it has ended.
            if (end <= t + snapSeconds)
            {
                ++c;
                continue;
            }
            // A chord starting less than 50 ms before the next line is left for the next bar.
            if (start > tn - snapSeconds)
                break;

            const auto label = marker.getProperty (markerText, "N").toString();
            // A chord held over from an earlier bar is placed at this bar's start. With lines at
            // 0, 2, 4 and 6 s, a chord from 0 to 6 appears in all three bars when chordEveryBar is
            // on, and only in the first when it is off.
            bar.chords.push_back ({ juce::String (transposeChordLabel (label.toStdString(), transpose)),
                                    std::max (start, t), parseColour (marker.getProperty (markerColor)) });
            ++c;
        }

        // The chord that sounds over the bar line is looked at again for the next bar.
        if (options.chordEveryBar && c > 0)
            --c;
    }
}

juce::ValueTree SongSheetDataModel::sectionTimings() const
{
    // The result shares its data with the song tree, so setting a property on one of its children
    // edits the song. If neither name exists it is invalid and has no children.
    auto timings = sectionsTree.getChildWithName (songsheet_model_detail::sectionTimings);
    if (!timings.isValid())
        timings = sectionsTree.getChildWithName (subSectionTimings);
    return timings;
}

void SongSheetDataModel::buildSections()
{
    const auto timings = sectionTimings();
    const auto count = timings.getNumChildren();
    sections.resize ((size_t) count);
    lyricLines.clear();
    noteLines.clear();

    for (int i = 0; i < count; ++i)
    {
        const auto marker = timings.getChild (i);
        auto& s = sections[(size_t) i];
        s.name = marker.getProperty (markerText).toString();
        s.index = i;
        s.startTime = marker.getProperty (startTime, 0.0);
        s.endTime = marker.getProperty (endTime, 0.0);
        // Both edges go through the same snapping, so a section ending where the next one starts
        // shares that bar index and leaves no gap.
        s.startBar = nearestBarIndex (s.startTime);
        s.endBar = nearestBarIndex (s.endTime);
        s.colour = parseColour (marker.getProperty (markerColor));
        s.collapsed = marker.getProperty (collapsed, false);
        // Marks the section's last bar; the max covers a section that ends at bar 0.
        bars[(size_t) std::max (s.endBar - 1, 0)].barEnd = 2;
    }

    // The last listed section closes the sheet for now; the step below takes this back if bars
    // follow all sections.
    if (!sections.empty())
        bars[(size_t) std::max (sections.back().endBar - 1, 0)].barEnd = 3;

    // Bars after every section are shown after them, so the song's own last bar closes the sheet
    // and the last section ends like the others.
    const auto last = (int) bars.size() - 1;
    const auto reachesEnd = std::any_of (sections.begin(), sections.end(), [last] (const SongSheetSection& s)
                                         { return s.endBar >= last; });
    if (!sections.empty() && !reachesEnd && last >= 1)
    {
        // With 20 records and the last section ending at bar 16, bar 15 goes back to 2 and bar 18,
        // the last before the end marker, gets 3.
        bars[(size_t) std::max (sections.back().endBar - 1, 0)].barEnd = 2;
        bars[(size_t) last - 1].barEnd = 3;
    }

    buildSheetParts();
}

void SongSheetDataModel::buildSheetParts()
{
    sheetParts.clear();
    if (sections.empty())
        return;

    // Runs of bars (the end marker excluded) that no section holds.
    const auto last = (int) bars.size() - 1;
    // One flag per drawable bar; overlapping sections simply set the same flag twice.
    std::vector<bool> held ((size_t) std::max (last, 0), false);
    for (const auto& s : sections)
        for (int i = std::max (0, s.startBar); i < std::min (s.endBar, last); ++i)
            held[(size_t) i] = true;

    std::vector<SongSheetSection> runs;
    for (int i = 0; i < last;)
    {
        if (held[(size_t) i])
        {
            ++i;
            continue;
        }
        auto end = i;
        while (end < last && !held[(size_t) end])
            ++end;

        SongSheetSection run;
        // No section has index -1, so collapsing a section never touches a run.
        run.index = -1;
        run.startBar = i;
        run.endBar = end;
        run.startTime = bars[(size_t) i].time;
        // The run stops at the end marker at the latest, so this record exists and its time closes
        // the run.
        run.endTime = bars[(size_t) end].time;
        runs.push_back (run);
        i = end;
    }

    // Each run goes before the first listed section that starts at or after its end.
    size_t next = 0;
    // With ten drawable bars and sections over 2 to 4 and 6 to 8, the parts are the run 0 to 2,
    // the first section, the run 4 to 6, the second section and the run 8 to 10.
    for (const auto& s : sections)
    {
        while (next < runs.size() && runs[next].endBar <= s.startBar)
            sheetParts.push_back (runs[next++]);
        sheetParts.push_back (s);
    }
    // Runs that no section follows go at the end.
    while (next < runs.size())
        sheetParts.push_back (runs[next++]);
}

void SongSheetDataModel::buildTextLines()
{
    // Lyrics and notes have the same marker layout, direct children with text, start time and
    // colour, so one routine fills both lists in tree order.
    const auto fill = [] (std::vector<SongSheetTextMarker>& lines, const juce::ValueTree& tree)
    {
        lines.clear();
        lines.reserve ((size_t) tree.getNumChildren());
        for (const auto& marker : tree)
            lines.push_back ({ marker.getProperty (markerText).toString(), marker.getProperty (startTime, 0.0),
                               parseColour (marker.getProperty (markerColor)) });
    };
    fill (lyricLines, lyricTree);
    fill (noteLines, notesTree);
}

//==============================================================================
void SongSheetDataModel::onPrimaryAudioSourceChanged (std::shared_ptr<juce::PositionableAudioSource>,
                                                      double lengthSeconds, bool, AudioLoadStatus)
{
    // Loading audio of the same length needs no rebuild; another length moves the end marker and
    // may change how many bars go on past the grid.
    if (lengthSeconds != songLength)
    {
        songLength = lengthSeconds;
        requestRebuild();
    }
}

void SongSheetDataModel::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // None of the builders reads these two properties, so changing them leaves the sheet as it is.
    if (property == addedBar || property == snapping)
        return;
    requestRebuild();
}

void SongSheetDataModel::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    requestRebuild();
    // The rebuild is still waiting on its timer here, so listeners learn of the new child while
    // the lists show the old state.
    listeners.call ([this, &child] (Listener& l) { l.songTreeChildChanged (this, child, true); });
}

void SongSheetDataModel::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    requestRebuild();
    listeners.call ([this, &child] (Listener& l) { l.songTreeChildChanged (this, child, false); });
}
