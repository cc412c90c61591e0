#pragma once

#include "songsheet/SongSheetDataModel.h"

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <utility>

/** A song's trees for the song sheet, built by hand: bars evenly spaced, chords, sections, time
    signatures, lyrics and notes, each a marker list the way the song file holds them. */
struct SongSheetFixture
{
    juce::ValueTree root { "SongData" }, sections { "Sections" }, beats { "Beats" }, tonal { "Tonal" },
        timeSigs { "TimeSigs" }, lyric { "Lyric" }, notes { "Markers" };
    double length = 0.0;

    static juce::ValueTree marker (double start, double end, const juce::String& text, const juce::String& colour = "ff3366cc")
    {
        juce::ValueTree m ("Marker");
        m.setProperty ("startTime", start, nullptr);
        m.setProperty ("endTime", end, nullptr);
        m.setProperty ("markerText", text, nullptr);
        m.setProperty ("markerColor", colour, nullptr);
        return m;
    }

    /** `count` bars of `seconds` each from time `start`; the list closes with the song end. */
    void setBars (int count, double seconds, double start = 0.0)
    {
        auto list = beats.getOrCreateChildWithName ("BeatTimings", nullptr);
        list.removeAllChildren (nullptr);
        for (int i = 0; i <= count; ++i)
        {
            juce::ValueTree bar ("BarBeat");
            bar.setProperty ("bar", i + 1, nullptr);
            bar.setProperty ("time", start + i * seconds, nullptr);
            list.appendChild (bar, nullptr);
        }
        length = start + count * seconds;
        beats.setProperty ("AvgBpm", 4.0 * 60.0 / seconds, nullptr);
    }

    void addChord (double start, double end, const juce::String& text)
    {
        tonal.getOrCreateChildWithName ("Chords", nullptr).appendChild (marker (start, end, text), nullptr);
    }

    void addSection (double start, double end, const juce::String& name, const juce::String& list = "SectionTimings")
    {
        sections.getOrCreateChildWithName (list, nullptr).appendChild (marker (start, end, name), nullptr);
    }

    void addTimeSignature (double start, const juce::String& text)
    {
        timeSigs.appendChild (marker (start, start, text), nullptr);
    }

    /** Twelve bars of grid from 6 s, numbered from 1, after an intro of three chords without beats,
        all in one "Verse".
    */
    void makeLateStartingGrid()
    {
        setBars (12, 2.0, 6.0);
        const char* labels[] { "E:min", "D:7", "C:maj7", "G", "A:min", "F" };
        for (int i = 0; i < 15; ++i)
            addChord (i * 2.0, i * 2.0 + 2.0, labels[i % 6]);
        addSection (0.0, 30.0, "Verse");
    }

    void bind (SongSheetDataModel& model) const
    {
        model.setSongData (root, sections, beats, tonal, timeSigs, lyric, notes, length);
    }
};

/** Counts the model's notifications. */
struct SongSheetCounter : SongSheetDataModel::Listener
{
    int resets = 0, rebuilds = 0, options = 0, collapses = 0, zooms = 0, children = 0;
    void songDataReset (SongSheetDataModel*) override { ++resets; }
    void songSheetRebuilt (SongSheetDataModel*) override { ++rebuilds; }
    void songTreeChildChanged (SongSheetDataModel*, juce::ValueTree, bool) override { ++children; }
    void optionsChanged (const SongSheetOptions&) override { ++options; }
    void sectionCollapseChanged (SongSheetDataModel*) override { ++collapses; }
    void zoomLevelChanged (SongSheetDataModel*) override { ++zooms; }
};
