/*
 * Holds the table of built-in drum mappings, looks mappings up by ID and checks those a user
 * supplies. The built-ins are made once and shared by the lookup and by ValidateState, which
 * reserves their IDs before it checks the user presets. Validation reports the first problem it
 * meets as a failed result and changes nothing.
 */
#include "drummidi/DrumMapping.h"

#include <set>

namespace DrumMidi
{
// The keys and the names below share one order, and the note lists of the built-ins follow it too:
// in the General MIDI row, 36 belongs to the kick and 42 to the closed hi-hat. Reordering one
// means reordering all.
const std::array<const char*, numDrumClasses> DrumClassKeys { "kick",    "snare",    "closed_hi_hat",
                                                              "open_hi_hat", "low_tom", "mid_tom",
                                                              "high_tom", "crash",    "ride" };

const std::array<const char*, numDrumClasses> DrumClassNames { "Kick",    "Snare",   "Closed Hi-Hat",
                                                               "Open Hi-Hat", "Low Tom", "Mid Tom",
                                                               "High Tom", "Crash",  "Ride" };

namespace detail
{
Mapping builtIn (const char* id, const char* name, std::array<int, numDrumClasses> notes, const char* description)
{
    Mapping m;
    m.id = id;
    m.name = name;
    m.notes = notes;
    m.builtIn = true;
    m.description = description;
    return m;
}

std::vector<Mapping> makeBuiltIns()
{
    // The literal with the dash is split before "80s" because a hex escape takes in every hex
    // digit that follows it; joined, the 8 and 0 would become part of the escape.
    return {
        builtIn ("builtin.general-midi", "General MIDI", { 36, 38, 42, 46, 43, 47, 50, 49, 51 },
                 "Original nine-class GM mapping."),
        builtIn ("builtin.bfd3", "BFD3", { 24, 26, 30, 34, 31, 35, 38, 72, 60 },
                 "BFD3: closed/open hi-hat tip, Floor/Mid/High Tom hits, Crash 1 hit and Ride 1 bow."),
        builtIn ("builtin.superior-drummer-3", "Superior Drummer 3", { 36, 38, 42, 46, 43, 47, 48, 49, 51 },
                 "Toontrack standard mapping: Floor Tom 1, Rack Toms 2/1, Cymbal 2 crash and ride bow tip. "
                 "Library-specific or e-drum remaps may differ."),
        builtIn ("builtin.addictive-drums-2", "Addictive Drums 2", { 36, 38, 49, 57, 65, 69, 71, 77, 60 },
                 "AD2 Standard keymap, sticks: closed hi-hat 1 tip, open D, Tom 4/2/1 open hits, Cymbal 1 hit "
                 "and Ride 1 tip. Not the GM input preset."),
        builtIn ("builtin.ezdrummer-3", "EZdrummer 3", { 36, 38, 42, 46, 43, 47, 48, 49, 51 },
                 "EZdrummer 3 standard mapping: closed tip/open edge 2 hi-hat, Floor Tom 1, Rack Toms 2/1, "
                 "Crash 2 and ride bow tip. Custom input maps may differ."),
        builtIn ("builtin.abbey-road-50s-80s", "Abbey Road 50s\xe2\x80\x93" "80s", { 36, 38, 42, 78, 41, 45, 47, 55, 51 },
                 "Native Instruments Abbey Road Drum VSTi 50s, 60s, 70s and 80s; closed hi-hat, primary crash "
                 "and ride bow."),
        builtIn ("builtin.ssd55", "SSD5.5", { 36, 38, 42, 71, 41, 47, 48, 55, 51 },
                 "Qualified acoustic kits; electronic templates without all nine classes are excluded."),
        builtIn ("builtin.modo-drum", "MODO DRUM", { 36, 38, 42, 46, 43, 47, 50, 49, 51 }, ""),
    };
}
} // namespace detail

const std::vector<Mapping>& GetBuiltInMappings()
{
    // Built at the first call and kept until the program ends, so references and pointers to
    // built-in mappings stay valid.
    static const std::vector<Mapping> mappings = detail::makeBuiltIns();
    return mappings;
}

// Compares IDs exactly and searches the built-ins first, so one of them wins over a preset with
// the same ID. The result points at the stored mapping itself, not a copy, and is nullptr for an
// unknown ID; a pointer to a preset must not be kept across changes to userPresets.
const Mapping* State::Find (const std::string& id) const
{
    for (const auto& m : GetBuiltInMappings())
        if (m.id == id)
            return &m;
    for (const auto& m : userPresets)
        if (m.id == id)
            return &m;
    return nullptr;
}

bool isSameName (const juce::String& a, const juce::String& b)
{
    // Outer spaces and case do not count: " Kit A" and "kit a" are the same name.
    return a.trim().equalsIgnoreCase (b.trim());
}

juce::Result ValidateMapping (const Mapping& mapping)
{
    // Trimmed only for this test, so a name of spaces alone fails while the stored name keeps its
    // spaces.
    if (toJuce (mapping.name).trim().isEmpty())
        return juce::Result::fail ("A mapping name is required.");
    if (mapping.revision < 1)
        return juce::Result::fail ("Mapping revision must be positive.");
    for (auto note : mapping.notes)
        if (note < 0 || note > 127)
            return juce::Result::fail ("MIDI notes must be integers from 0 to 127.");
    return juce::Result::ok();
}

juce::Result ValidateState (const State& state)
{
    // Starts with the built-in IDs, so that one insert per preset finds a clash with a built-in as
    // well as with an earlier preset.
    std::set<std::string> ids;
    for (const auto& m : GetBuiltInMappings())
        ids.insert (m.id);

    for (const auto& preset : state.userPresets)
    {
        const auto valid = ValidateMapping (preset);
        if (valid.failed())
            return valid;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test. The prefix has 5 characters, so "user." alone is refused and "user.a"
        // passes.
        if (preset.id.rfind ("user.", 0) != 0 || preset.id.size() <= 5 || preset.builtIn)
            return juce::Result::fail ("User mappings must have a nonempty user. ID and cannot replace built-ins.");
        // insert reports false in `second` when the ID was already in the set.
        if (!ids.insert (preset.id).second)
            return juce::Result::fail ("Duplicate mapping ID: " + toJuce (preset.id));
    }
    return juce::Result::ok();
}
} // namespace DrumMidi
