/*
 * Holds the loaded mapping beside an edited copy of its notes and derives the editor's texts and
 * states by comparing the two. load() resets both, and toSave() joins them with the typed texts
 * into the record to store. The preset list is built from a store's mappings and is independent of
 * the draft.
 */
#include "drummidi/MappingEditorDraft.h"

#include "drummidi/MappingStore.h"

#include <algorithm>

namespace DrumMidi
{
void MappingEditorDraft::load (const Mapping& mapping)
{
    loaded = mapping;
    draftNotes = mapping.notes;
}

bool MappingEditorDraft::hasUnsavedChanges (const std::array<std::optional<juce::String>, numDrumClasses>& typed) const
{
    if (draftNotes != loaded.notes)
        return true;
    // The comparison is by text, so " 36 " equals a loaded 36, while "036" or an emptied box
    // counts as a change.
    for (size_t i = 0; i < typed.size(); ++i)
        if (typed[i].has_value() && typed[i]->trim() != juce::String (loaded.notes[i]))
            return true;
    return false;
}

juce::String MappingEditorDraft::wasText (int drumClass) const
{
    return isNoteChanged (drumClass) ? "was " + juce::String (loaded.notes[(size_t) drumClass]) : juce::String();
}

bool MappingEditorDraft::hasSharedNotes() const
{
    // Sorts a copy, which puts equal notes side by side: 36, 38, 36 becomes 36, 36, 38.
    auto sorted = draftNotes;
    std::sort (sorted.begin(), sorted.end());
    return std::adjacent_find (sorted.begin(), sorted.end()) != sorted.end();
}

Mapping MappingEditorDraft::toSave (const juce::String& name, const juce::String& description) const
{
    // Id, revision and builtIn stay as loaded; MappingStore::SaveUserPreset needs them to notice
    // that the preset changed elsewhere.
    auto m = loaded;
    m.notes = draftNotes;
    m.name = toStd (name.trim());
    m.description = toStd (description.trim());
    return m;
}

bool MappingEditorDraft::differsFromLoaded (const Mapping& other) const
{
    return other.id != loaded.id || other.revision != loaded.revision || other.name != loaded.name
           || other.notes != loaded.notes || other.description != loaded.description;
}

std::vector<PresetListItem> makePresetList (const MappingStore& store)
{
    auto all = store.GetAllMappings();
    std::stable_sort (all.begin(), all.end(),
                      [] (const Mapping& a, const Mapping& b)
                      {
                          if (a.builtIn != b.builtIn)
                              return a.builtIn;
                          // Two built-ins compare as equal, so the stable sort keeps their order.
                          if (a.builtIn)
                              return false;
                          return toJuce (a.name).compareIgnoreCase (toJuce (b.name)) < 0;
                      });

    std::vector<PresetListItem> items;
    bool customStarted = false;
    for (const auto& m : all)
    {
        PresetListItem item { m, toJuce (m.name), false };
        if (!m.builtIn)
        {
            item.startsCustomSection = !customStarted;
            customStarted = true;
            // Built-ins are searched too, and the id keeps a mapping from matching itself. Custom
            // mappings "Kit" and "kit" both get their file names.
            const bool nameTwice = std::any_of (all.begin(), all.end(),
                                                [&m] (const Mapping& other)
                                                {
                                                    return other.id != m.id
                                                           && toJuce (other.name).equalsIgnoreCase (toJuce (m.name));
                                                });
            if (nameTwice)
                item.text << " (" << store.GetPresetFile (m.id).getFileName() << ")";
        }
        items.push_back (std::move (item));
    }
    return items;
}

juce::String saveButtonTooltip (bool selectionFailed, bool builtIn)
{
    // A failed selection takes precedence, even for a built-in.
    if (selectionFailed)
        return "Retry making this saved mapping active.";
    if (builtIn)
        return "Use New to save a custom copy of a built-in mapping.";
    return "Save changes to this custom mapping.";
}
} // namespace DrumMidi
