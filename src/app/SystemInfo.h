#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The description of the machine that every log starts with. Lines end in "\r\n". */
class SystemInfo
{
public:
    /** Device, processor and its instruction sets, region and languages, file-system roots, free
        space in the home folder, then the display report.
    */
    static juce::String logSystemInfo();

    /** One block per display (numbered from 1, the main one marked) with its total and user areas,
        DPI and scale, then the desktop's orientation.
    */
    static juce::String getDisplayReport (const juce::Array<juce::Displays::Display>& displays,
                                          juce::Desktop::DisplayOrientation orientation);

    /** The report for the desktop as it is now. */
    static juce::String getDisplayReport();
};
