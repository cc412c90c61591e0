#pragma once

#include <juce_core/juce_core.h>

/** Opens a file, a folder or an address with the desktop's opener ("xdg-open"), started with the
    target as one argument of its own and no shell between, so that a name holding "$(...)",
    backquotes or ';' is only a name. A target starting with '-' is refused (it would be read as an
    option). False when the opener could not be started.
*/
namespace DesktopOpener
{
bool open (const juce::String& target);
}
