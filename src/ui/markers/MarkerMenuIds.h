#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The item ids of a marker lane's context menu. The editing items share the framework's standard
    command ids; the section, chord and note items are ids of the application's command table.
    Ranges: a label of the lane's scheme adds 0..99 to its first id, an existing marker 0..999.
*/
struct MarkerMenuIds
{
    static constexpr int addMarker = 1;
    static constexpr int deleteSelection = 2;
    static constexpr int editProperties = 3;
    static constexpr int deleteAll = 4;
    static constexpr int copyMarkers = 5;
    static constexpr int pasteOver = 6;
    static constexpr int tidySelected = 9;
    static constexpr int saveToLabFile = 10;
    static constexpr int addChord = 11;
    static constexpr int convertToBars = 47;
    static constexpr int addMidiMessage = 50;
    static constexpr int addOscMessage = 51;

    static constexpr int addWithLabel = 100;
    static constexpr int replaceWithLabel = 200;
    static constexpr int maxLabelItems = 100;
    static constexpr int insertCopyOfMarker = 1000;
    static constexpr int replaceFromMarker = 2000;
    static constexpr int maxMarkerItems = 1000;

    static constexpr int del = juce::StandardApplicationCommandIDs::del;
    static constexpr int cut = juce::StandardApplicationCommandIDs::cut;
    static constexpr int copy = juce::StandardApplicationCommandIDs::copy;
    static constexpr int paste = juce::StandardApplicationCommandIDs::paste;

    static constexpr int zoomToFitSection = 0x300076;
    static constexpr int zoomToFitNotes = 0x300077;

    /** The first of the two view-scrolling ids handed to the application with the click time. */
    static constexpr int viewScrollingAtTime = 0x301077;

    static constexpr int copyChordsInSection = 0x301402;
    static constexpr int copyChordsToNamedSections = 0x301403;
    static constexpr int pasteChordsToSection = 0x301404;
    static constexpr int simplifySelectedChords = 0x301405;
    static constexpr int simplifyChordsOptions = 0x301406;
    static constexpr int copyNotesInSection = 0x30140d;
    static constexpr int copyNotesToNamedSections = 0x30140e;
    static constexpr int pasteNotesToSection = 0x30140f;
    static constexpr int copyMidiInSection = 0x302218;
    static constexpr int copyMidiToNamedSections = 0x302219;
    static constexpr int pasteMidiToSection = 0x302220;
    static constexpr int copyMidiInSubSection = 0x302221;
    static constexpr int copyMidiToNamedSubSections = 0x302222;
    static constexpr int pasteMidiToSubSection = 0x302223;
};
