// A label-colour scheme file (".mset"): the screened parse, the import of its schemes over the
// built-in ones, and the colour lookups the marker lanes make with the imported labels.
#include "FuzzInput.h"
#include "document/Identifiers.h"
#include "document/MarkerLabelSet.h"
#include "document/MarkerLabelSets.h"
#include "document/SafeXml.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lyrevale::fuzz::silenceLogs();

    const auto file = lyrevale::fuzz::asFile (data, size, ".mset");
    const auto xml = SafeXml::parseFile (file, MarkerLabelSets::maxFileBytes);
    if (xml == nullptr)
        return 0;

    const auto tree = juce::ValueTree::fromXml (*xml);
    if (!MarkerLabelSets::isValidTree (tree))
        return 0;

    MarkerLabelSets sets;
    if (!sets.createLabelSets (MarkerLabelSets::getBuiltInDefaults()) || !sets.copyAllFrom (tree))
        std::abort();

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
    }
    return 0;
}
