/*
 * Resolves the selected mapping and joins its warnings into one text, which is shown only when it
 * differs from the previous call's.
 */
#include "drummidi/DescribeExportMapping.h"

#include "document/UserDialogs.h"

namespace DrumMidi
{
Mapping describeExportMapping (MappingStore& store, SelectionSettings selection)
{
    static juce::String lastWarning;

    juce::StringArray warnings;
    const auto mapping = ResolveSelectedMapping (store, selection, &warnings);
    const auto text = warnings.joinIntoString (" ");
    if (text.isNotEmpty() && text != lastWarning)
        getUserDialogs().showNotice ("Drum Mapping", text + "\n\nThis export uses \"" + toJuce (mapping.name) + "\".",
                                     {});
    // Stored even when empty, so that the same warning can appear again later.
    lastWarning = text;
    return mapping;
}
} // namespace DrumMidi
