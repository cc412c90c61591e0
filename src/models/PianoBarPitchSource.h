#pragma once

#include <juce_graphics/juce_graphics.h>

#include <set>

/** What the piano bar reads of the pitch model: the instrument group being edited, the instrument
    groups with their colours, whether a group holds MIDI notes or is transcribed as drums, and the
    notes of a group that sound at a time. The pitch model provides it; the piano bar works without
    one (no lit keys, the piano sound). Message thread only.
*/
class PianoBarPitchSource
{
public:
    virtual ~PianoBarPitchSource() = default;

    /** The "EditingInstrument": the name of the group whose notes the editor works on, or empty. */
    virtual juce::String getEditingInstrument() const = 0;

    virtual int getNumGroups() const = 0;

    /** The "GroupName" of a group; empty for an index out of range. */
    virtual juce::String getGroupName (int groupIndex) const = 0;

    /** The index of the group of that name, or -1. */
    virtual int findGroupIndex (const juce::String& groupName) const = 0;

    /** The display colour of a group. */
    virtual juce::Colour getGroupColour (int groupIndex) const = 0;

    /** Whether the group holds transcribed MIDI notes. */
    virtual bool hasGroupMidiNotes (int groupIndex) const = 0;

    /** Whether the group of that name is transcribed as drums. */
    virtual bool isDrumGroupByName (const juce::String& groupName) const = 0;

    /** Replaces `notes` with the MIDI notes of the group that sound at the time (seconds). */
    virtual void collectGroupNotes (const juce::String& groupName, double time, std::set<int>& notes) = 0;
};
