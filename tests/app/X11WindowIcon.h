#pragma once

#include <juce_graphics/juce_graphics.h>

namespace lyrevale::test
{
/** The icon that the X display holds for a native window (its "_NET_WM_ICON" property, first
    image), read through a connection of the test's own; an invalid image when the window has none
    or no display can be opened. `windowHandle` is the peer's native handle.
*/
juce::Image readX11WindowIcon (void* windowHandle);
} // namespace lyrevale::test
