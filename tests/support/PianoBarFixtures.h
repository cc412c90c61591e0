#pragma once

#include "audio/DspDataModel.h"
#include "audio/SynthFactory.h"
#include "document/TransportModel.h"
#include "models/PianoBarChordSource.h"
#include "models/PianoBarDataModel.h"
#include "models/PianoBarPitchSource.h"
#include "support/FakeAudioIODevice.h"
#include "support/TestAppContext.h"

#include <functional>
#include <map>
#include <vector>

namespace lyrevale::test
{
/** The note-on numbers queued for the piano bar's chord synthesiser since the last call, space-separated. */
juce::String takeChordNotesOn (PianoBarDataModel& pianoBar);

/** A chord lane of markers (start, end, label) with a transposition, voicing the chords it knows
    by a fixed table: "C:maj" 48 60 64 67, "F:maj" 41 53 57 60, "A:min" 45 57 60 64, "G:7" 43 55 59
    62 65; any other label has no notes. Counts the look-ups.
*/
class FakeChordLane : public PianoBarChordSource
{
public:
    struct Marker
    {
        double start = 0.0;
        double end = 0.0;
        juce::String label;
    };

    std::vector<Marker> markers;
    int transposition = 0;
    int lookups = 0;

    int indexOfMarkerAtTime (double time, int hintIndex) override;
    bool getChordMarker (int index, juce::String& label, double& startTime) override;
    int getTransposition() override { return transposition; }
    void getChordNotes (const juce::String& label, std::vector<int>& notes) override;

    static std::vector<int> voicing (const juce::String& label);
};

/** Instrument groups of a pitch model: name, colour, MIDI notes present, drums, and the notes that
    sound at a time (a function of the time, none when not given).
*/
class FakePitchGroups : public PianoBarPitchSource
{
public:
    struct Group
    {
        juce::String name;
        juce::Colour colour;
        bool hasMidiNotes = true;
        bool isDrums = false;
        std::function<std::set<int> (double)> notesAt;
    };

    std::vector<Group> groups;
    juce::String editingInstrument;

    juce::String getEditingInstrument() const override { return editingInstrument; }
    int getNumGroups() const override { return (int) groups.size(); }
    juce::String getGroupName (int groupIndex) const override;
    int findGroupIndex (const juce::String& groupName) const override;
    juce::Colour getGroupColour (int groupIndex) const override;
    bool hasGroupMidiNotes (int groupIndex) const override;
    bool isDrumGroupByName (const juce::String& groupName) const override;
    void collectGroupNotes (const juce::String& groupName, double time, std::set<int>& notes) override;
};

/** The piano bar connected as the application connects it (DSP and transport models registered,
    the settings store's "PianoBar" tree bound), with a chord lane and pitch groups, and its
    synthesisers made over a device manager without a device, so nothing renders them unless a
    test calls the callbacks. The transport has a device, so it can play. Shuts the sound down
    before the models go.
*/
struct ConnectedPianoBar
{
    ConnectedPianoBar();
    ~ConnectedPianoBar();

    TestAppContext context;
    FakeAudioIODevice device;
    juce::AudioFormatManager formats;
    SynthFactory synthFactory;
    DspDataModel dsp;
    TransportModel transport;
    FakeChordLane lane;
    FakePitchGroups groups;
    juce::AudioDeviceManager withoutDevice;
    PianoBarDataModel pianoBar;
};
} // namespace lyrevale::test
