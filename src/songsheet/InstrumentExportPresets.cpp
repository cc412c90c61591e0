/*
 * Chooses export presets by track name and converts the list to and from its settings text. Lookup
 * and merging share findIndex, so an incoming preset changes the same entry that a track of that
 * name would use. Reading starts from the defaults and merges the stored entries over them, so a
 * default missing from the text is still present.
 */
#include "songsheet/InstrumentExportPresets.h"

#include "document/SafeXml.h"

namespace InstrumentExportPresets
{
namespace
{
const char* const treeType = "MusicXmlExport";
const char* const presetType = "InstrumentExportInfo";

/** The index of the most specific preset whose name `trackName` contains, or -1. */
int findIndex (const std::vector<InstrumentExportInfo>& presets, const juce::String& trackName)
{
    // For "Bass Guitar", "Guitar" is found first and the shorter "Bass" does not replace it,
    // although it comes later in the list.
    int best = -1;
    for (int i = 0; i < (int) presets.size(); ++i)
    {
        const auto& name = presets[(size_t) i].instrumentName;
        if (name.isEmpty() || !trackName.containsIgnoreCase (name))
            continue;
        // The strict comparison keeps the earlier of two names of equal length.
        if (best < 0 || name.length() > presets[(size_t) best].instrumentName.length())
            best = i;
    }
    return best;
}
} // namespace

std::vector<InstrumentExportInfo> defaults()
{
    // The numbers are staff, octave shift and sort order: "Guitar" is treble, shifted by 1, at
    // place 2.
    return { { "All", 2, 0, 0 },  { "Vocals", 0, 0, 0 },   { "Piano", 2, 0, 1 }, { "Guitar", 0, 1, 2 },
             { "Bass", 1, 1, 3 }, { "the rest", 2, 0, 4 }, { "Drums", 3, 0, 5 } };
}

InstrumentExportInfo unknown()
{
    // Same numbers as the default preset "the rest", under a name of its own.
    return { "Unknown", 2, 0, 4 };
}

InstrumentExportInfo find (const std::vector<InstrumentExportInfo>& presets, const juce::String& trackName)
{
    const auto index = findIndex (presets, trackName);
    return index >= 0 ? presets[(size_t) index] : unknown();
}

void merge (std::vector<InstrumentExportInfo>& presets, const std::vector<InstrumentExportInfo>& incoming)
{
    for (const auto& preset : incoming)
    {
        // The search includes presets appended earlier in this loop, so list order matters: after
        // "Synth" is appended, an incoming "Synth Lead" updates it.
        const auto index = findIndex (presets, preset.instrumentName);
        if (index < 0)
        {
            presets.push_back (preset);
            continue;
        }
        // The reference is taken after the append branch, since push_back may move the elements.
        // The stored name is kept.
        auto& stored = presets[(size_t) index];
        stored.staffLayout = preset.staffLayout;
        stored.octaveTranspose = preset.octaveTranspose;
        stored.sortOrder = preset.sortOrder;
    }
}

std::vector<InstrumentExportInfo> fromText (const juce::String& text)
{
    auto presets = defaults();
    if (text.trim().isEmpty())
        return presets;

    const auto xml = SafeXml::parse (text);
    if (xml == nullptr || !xml->hasTagName (treeType))
        return presets;

    std::vector<InstrumentExportInfo> stored;
    for (const auto* child : xml->getChildWithTagNameIterator (presetType))
    {
        InstrumentExportInfo preset;
        preset.instrumentName = child->getStringAttribute ("instrumentName").trim();
        if (preset.instrumentName.isEmpty())
            continue;
        // A stored 7 becomes 3 and -2 becomes 0; the shift and order below are taken unclamped.
        // The fallbacks for missing attributes differ from the struct's own initial values.
        preset.staffLayout = juce::jlimit (0, 3, child->getIntAttribute ("staffLayout", 0));
        preset.octaveTranspose = child->getIntAttribute ("octaveTranspose", 0);
        preset.sortOrder = child->getIntAttribute ("sortOrder", 99);
        stored.push_back (preset);
    }
    merge (presets, stored);
    return presets;
}

juce::String toText (const std::vector<InstrumentExportInfo>& presets)
{
    juce::XmlElement tree (treeType);
    for (const auto& preset : presets)
    {
        auto* child = tree.createNewChildElement (presetType);
        child->setAttribute ("instrumentName", preset.instrumentName);
        child->setAttribute ("staffLayout", preset.staffLayout);
        child->setAttribute ("octaveTranspose", preset.octaveTranspose);
        child->setAttribute ("sortOrder", preset.sortOrder);
    }
    // One line without an XML declaration, which fromText can read back.
    return tree.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}
} // namespace InstrumentExportPresets
