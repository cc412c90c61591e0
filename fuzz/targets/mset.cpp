// A label-colour scheme file (".mset"): the screened parse and the tree the schemes are loaded from.
#include "FuzzInput.h"
#include "document/MarkerLabelSets.h"
#include "document/SafeXml.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = lyrevale::fuzz::asFile (data, size, ".mset");
    if (const auto xml = SafeXml::parseFile (file, MarkerLabelSets::maxFileBytes))
        MarkerLabelSets::isValidTree (juce::ValueTree::fromXml (*xml));
    return 0;
}
