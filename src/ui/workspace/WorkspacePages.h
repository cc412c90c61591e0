#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The panels of other parts of the program that the workspace's tab hosts show, each made by a
    function the application supplies. The bottom panel keeps its four pages whatever is supplied
    (their order is what the View commands and the stored active tab count by): a page without a
    factory stays empty. A side-bar page without a factory is left out.
*/
struct WorkspacePages
{
    using Factory = std::function<std::unique_ptr<juce::Component>()>;

    // Bottom panel: "Tools", "Mixer/Stems", "Pitches", "Analyzers"
    Factory tools, mixer, pitches, analyzers;

    /** Hands the bottom-panel scale (1.0, 1.2 or 1.5) to one of the bottom pages (may be empty). */
    std::function<void (juce::Component& page, float scale)> setPageScale;

    // Side bar: "Browser", "Playlist", "Song Info"
    Factory browser, playlist, songInfo;

    /** The song sheet viewer (main viewer 3); without one the song sheet cannot be shown. */
    Factory songSheetViewer;

    /** The on-screen piano's keyboard bar over the main viewer; without one nothing is shown. */
    Factory pianoBar;
};
