#include "X11WindowIcon.h"

// The X headers come last: their macros (None, Bool, Status, ...) clash with the framework's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace lyrevale::test
{
juce::Image readX11WindowIcon (void* windowHandle)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr || windowHandle == nullptr)
    {
        if (display != nullptr)
            XCloseDisplay (display);
        return {};
    }

    const auto window = (::Window) (juce::pointer_sized_uint) windowHandle;
    const auto iconAtom = XInternAtom (display, "_NET_WM_ICON", False);

    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    juce::Image icon;

    if (XGetWindowProperty (display, window, iconAtom, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count,
                            &remaining, &data) == Success &&
        data != nullptr && format == 32 && count >= 2)
    {
        // 32-bit properties arrive as an array of longs: width, height, then ARGB pixels by rows.
        const auto* values = reinterpret_cast<const unsigned long*> (data);
        const auto width = (int) values[0], height = (int) values[1];

        if (width > 0 && height > 0 && count >= 2 + (unsigned long) (width * height))
        {
            icon = juce::Image (juce::Image::ARGB, width, height, true);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    icon.setPixelAt (
                        x, y, juce::Colour ((juce::uint32) (values[2 + (size_t) (y * width + x)] & 0xffffffffu)));
        }
    }

    if (data != nullptr)
        XFree (data);
    XCloseDisplay (display);
    return icon;
}
} // namespace lyrevale::test
