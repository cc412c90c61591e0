// A label-colour scheme file (".mset"): the screened parse, the import of a file of all schemes over
// the built-in ones or of one scheme into the scheme of its kind (as the scheme editor's "Import..."
// and "Quick Import" do), and the colour lookups the marker lanes make with the imported labels.
#include "FuzzInput.h"
#include "document/Identifiers.h"
#include "document/MarkerLabelSet.h"
#include "document/MarkerLabelSets.h"
#include "document/SafeXml.h"

#include <cstdlib>

namespace
{
// Every scheme keeps to the limits of a scheme read from a file, and every label can be looked up.
void checkSchemes (const MarkerLabelSets& sets)
{
    static const auto longText = juce::String::repeatedString ("la ", 80).trim();
    for (const auto& kind : { IDs::TimeSigLabelSet, IDs::SectionLabelSet, IDs::ChordLabelSet, IDs::NoteLabelSet })
    {
        const auto set = sets.getLabelSet (kind);
        if (set == nullptr)
            std::abort();
        const auto& scheme = set->getTree();
        if (scheme.getNumChildren() > MarkerLabelSets::maxLabelsPerScheme)
            std::abort();
        for (const auto& label : scheme)
        {
            const auto name = label[IDs::name].toString();
            if (name.length() > MarkerLabelSets::maxLabelLength)
                std::abort();
            set->getColourForLabel (name, juce::Colours::black, false);
        }
        set->getColourForLabel ("Verse 2", juce::Colours::black, true);
        set->getColourForLabel (longText, juce::Colours::black, true); // a lyric line of many words
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lyrevale::fuzz::silenceLogs();

    const auto file = lyrevale::fuzz::asFile (data, size, ".mset");
    const auto xml = SafeXml::parseFile (file, MarkerLabelSets::maxFileBytes);
    if (xml == nullptr)
        return 0;

    MarkerLabelSets sets;
    if (!sets.createLabelSets (MarkerLabelSets::getBuiltInDefaults()))
        std::abort();

    // One scheme: the file's root, or each scheme of a file of all, taken into the scheme of its kind.
    const auto schemeOfKind = [&sets] (const juce::String& tag)
    { return tag.isEmpty() ? MarkerLabelSet::Ptr() : sets.getLabelSet (tag); };
    if (const auto set = schemeOfKind (xml->getTagName()))
        set->loadFromXml (*xml);
    for (auto* child : xml->getChildIterator())
        if (const auto set = schemeOfKind (child->getTagName()))
            set->loadFromXml (*child);
    checkSchemes (sets);

    const auto tree = juce::ValueTree::fromXml (*xml);
    if (!MarkerLabelSets::isValidTree (tree))
        return 0;

    if (!sets.copyAllFrom (tree))
        std::abort();
    checkSchemes (sets);
    return 0;
}
