// A colour theme file (".theme"): the screened read and the merge into a theme tree, whose colours
// are then parsed as the look-and-feel parses them.
#include "FuzzInput.h"
#include "document/Identifiers.h"
#include "ui/lookandfeel/ThemeFile.h"

#include <juce_graphics/juce_graphics.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lyrevale::fuzz::silenceLogs();
    const auto file = lyrevale::fuzz::asFile (data, size, ".theme");

    std::unique_ptr<juce::XmlElement> element;
    if (ThemeFile::read (file, element).failed())
        return 0;

    juce::ValueTree theme (ThemeFile::themeType);
    for (const auto* name : { "Surface 0", "On Surface", "Control Primary", "Playhead", "Bar Line Color" })
    {
        juce::ValueTree colour (ThemeFile::colourType);
        colour.setProperty (IDs::name, name, nullptr);
        colour.setProperty (IDs::color, "ff000000", nullptr);
        theme.appendChild (colour, nullptr);
    }

    ThemeFile::mergeInto (theme, *element);
    for (const auto& colour : theme)
        (void) juce::Colour::fromString (colour[IDs::color].toString());
    (void) theme[IDs::UiFontName].toString();
    return 0;
}
