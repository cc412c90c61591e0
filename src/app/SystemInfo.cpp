/*
 * Builds a plain-text report on the machine: processor, region and language, file system roots,
 * free space and displays. logSystemInfo only returns the text and leaves writing it to the
 * caller. It ends with the display report, which can also be had alone, either for the current
 * desktop or for displays handed in as arguments.
 */
#include "app/SystemInfo.h"

#include <clocale>
#include <string>

namespace detail
{
juce::String yesNo (bool value)
{
    return value ? "yes" : "no";
}

/** What one of the framework's region or language queries gives, with the C library's locale as it
    was before. The framework reads them by switching the whole process to the user's locale and does
    not switch back, which would leave every later number the C library reads or writes (a typed
    value, an option passed to a decoder) with the user's decimal separator.
*/
juce::String keepingTheLocale (juce::String (*query)())
{
    // Copied into a string because the C library may overwrite the returned text at the next
    // setlocale call, which the query can make. A null locale only asks for the current setting
    // and changes nothing.
    const std::string before (std::setlocale (LC_ALL, nullptr));
    auto result = query();
    // Restored only after the result is held in its own string. The locale belongs to the whole
    // process, so other threads can see the user's locale while the query runs.
    std::setlocale (LC_ALL, before.c_str());
    return result;
}

juce::String areaText (juce::Rectangle<int> area)
{
    // Position first, then size: an area at 1920, 0 that is 1280 wide and 1024 high gives "1920 0
    // 1280 1024".
    return juce::String (area.getX()) + " " + juce::String (area.getY()) + " " + juce::String (area.getWidth()) + " " +
           juce::String (area.getHeight());
}

juce::String orientationText (juce::Desktop::DisplayOrientation orientation)
{
    switch (orientation)
    {
        case juce::Desktop::upright:
            return "Upright";
        case juce::Desktop::upsideDown:
            return "Upside-down";
        case juce::Desktop::rotatedClockwise:
            return "Rotated Clockwise";
        case juce::Desktop::rotatedAntiClockwise:
            return "Rotated Anti-clockwise";
        // A value that is not exactly one of the four single orientations, such as a combination
        // of them, also ends up here.
        case juce::Desktop::allOrientations:
        default:
            return "All";
    }
}
} // namespace detail

juce::String SystemInfo::logSystemInfo()
{
    using Stats = juce::SystemStats;
    const juce::String eol ("\r\n");
    juce::String text;

    text << "Device type:      " << Stats::getDeviceDescription() << eol;
    text << "CPU vendor:       " << Stats::getCpuVendor() << eol;
    text << "CPU model:        " << Stats::getCpuModel() << eol;
    text << "CPU has SSE:      " << detail::yesNo (Stats::hasSSE()) << eol;
    text << "CPU has SSE2:     " << detail::yesNo (Stats::hasSSE2()) << eol;
    text << "CPU has SSE3:     " << detail::yesNo (Stats::hasSSE3()) << eol;
    text << "CPU has SSSE3:    " << detail::yesNo (Stats::hasSSSE3()) << eol;
    text << "CPU has SSE4.1:   " << detail::yesNo (Stats::hasSSE41()) << eol;
    text << "CPU has SSE4.2:   " << detail::yesNo (Stats::hasSSE42()) << eol;
    text << "CPU has AVX2:     " << detail::yesNo (Stats::hasAVX2()) << eol;
    text << "CPU has Neon:     " << detail::yesNo (Stats::hasNeon()) << eol;
    // The three queries are passed as functions, not called here, so that each runs between the
    // saving and the restoring of the locale.
    text << "User region:      " << detail::keepingTheLocale (Stats::getUserRegion) << eol;
    text << "User language:    " << detail::keepingTheLocale (Stats::getUserLanguage) << eol;
    text << "Display language: " << detail::keepingTheLocale (Stats::getDisplayLanguage) << eol;

    juce::Array<juce::File> roots;
    juce::File::findFileSystemRoots (roots);
    juce::StringArray rootNames;
    // Collected in a list first, so that the separator stands only between names and not after the
    // last one.
    for (const auto& root : roots)
        rootNames.add (root.getFullPathName());
    text << "File System roots: " << rootNames.joinIntoString (", ") << eol;

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // This is the space on the volume that holds the home folder, as a readable size and not as a
    // count of bytes.
    text << "Free space in home folder: " << juce::File::descriptionOfSizeInBytes (home.getBytesFreeOnVolume()) << eol;

    text << getDisplayReport();
    return text;
}

juce::String SystemInfo::getDisplayReport (const juce::Array<juce::Displays::Display>& displays,
                                           juce::Desktop::DisplayOrientation orientation)
{
    const juce::String eol ("\r\n");
    juce::String text;
    int number = 0;
    for (const auto& display : displays)
    {
        // The number is raised before it is printed, so displays count from 1 in list order; the
        // first one reads "Display 1 (main):" if it is the main display.
        text << "Display " << ++number << (display.isMain ? " (main)" : "") << ":" << eol;
        text << "  Total area: " << detail::areaText (display.totalArea) << eol;
        text << "  User area:  " << detail::areaText (display.userArea) << eol;
        text << "  DPI: " << display.dpi << eol;
        text << "  Scale: " << display.scale << eol;
    }
    // Written once after the loop, since it applies to the desktop as a whole; with an empty list
    // it is the only line of the report.
    text << "Orientation: " << detail::orientationText (orientation) << eol;
    return text;
}

juce::String SystemInfo::getDisplayReport()
{
    auto& desktop = juce::Desktop::getInstance();
    // Only this overload reads the live desktop; the formatting is left to the other one, which
    // works from its arguments alone.
    return getDisplayReport (desktop.getDisplays().displays, desktop.getCurrentOrientation());
}
