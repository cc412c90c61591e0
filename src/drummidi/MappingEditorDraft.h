#pragma once

#include "drummidi/DrumMapping.h"

#include <optional>

namespace DrumMidi
{
class MappingStore;

/** What the drum mapping editor shows, worked out without any component: the mapping loaded, the
    notes as edited, and the texts and states of the controls that follow from them.
*/
struct MappingEditorDraft
{
    /** The mapping as last loaded; before the first load a fresh record with empty texts. */
    Mapping loaded;
    std::array<int, numDrumClasses> draftNotes = Mapping().notes;

    /** Takes a mapping as loaded, dropping the edits. */
    void load (const Mapping& mapping);

    /** A note or a text typed into an open note box (trimmed, compared with the loaded note's
        digits) differs from the loaded mapping. `typed` holds, per class, the text of a note box
        that is open for typing.
    */
    bool hasUnsavedChanges (const std::array<std::optional<juce::String>, numDrumClasses>& typed = {}) const;

    /** "was 36" beside a changed note, else empty. */
    juce::String wasText (int drumClass) const;
    bool isNoteChanged (int drumClass) const { return draftNotes[(size_t) drumClass] != loaded.notes[(size_t) drumClass]; }

    /** Two classes share a note (a notice, not an error). */
    bool hasSharedNotes() const;

    /** The mapping a save stores: the loaded one with the draft notes and the trimmed texts. */
    Mapping toSave (const juce::String& name, const juce::String& description) const;

    /** Whether a mapping differs from the loaded one in what the editor shows. */
    bool differsFromLoaded (const Mapping& other) const;
};

/** One entry of the editor's preset box. */
struct PresetListItem
{
    Mapping mapping;
    juce::String text;  ///< the name, and for a custom mapping whose name another has, its file name
    bool startsCustomSection = false;
};

/** The store's mappings for the preset box: built-ins in their order, then custom mappings by
    name ignoring case.
*/
std::vector<PresetListItem> makePresetList (const MappingStore& store);

/** The tooltip of the Save Changes button. */
juce::String saveButtonTooltip (bool selectionFailed, bool builtIn);
} // namespace DrumMidi
