#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The application commands of the "Song Sheet" menu, by number (the command table in the
    application layer names and enables them); the sheet only lists them in its menus.
*/
namespace SongSheetCommandIds
{
constexpr juce::CommandID exportPdf = 0x100023;
constexpr juce::CommandID exportText = 0x100024;
constexpr juce::CommandID exportMusicXml = 0x100025;
constexpr juce::CommandID options = 0x20001d;
/** "Song Info...": a double click on the sheet's title opens the song's information. */
constexpr juce::CommandID songInfo = 0x200100;
constexpr juce::CommandID expandAll = 0x200101;
constexpr juce::CommandID collapseAll = 0x200102;
constexpr juce::CommandID autoExpand = 0x200103;
constexpr juce::CommandID firstZoom = 0x200110;
constexpr int numZoomLevels = 12;
constexpr std::array<int, numZoomLevels> zoomLevels { 150, 120, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10 };
} // namespace SongSheetCommandIds
