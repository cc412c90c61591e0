#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The application commands the timeline lanes invoke or list, under the ids of the application's
    command table (which the app layer checks), and the lanes' way of invoking them through the
    application's command manager.
*/
struct TimelineCommands
{
    static constexpr juce::CommandID toggleLoop = 0x300050;
    static constexpr juce::CommandID zoomToFitLoop = 0x300078;
    static constexpr juce::CommandID halveBpm = 0x301020;
    static constexpr juce::CommandID doubleBpm = 0x301021;
    static constexpr juce::CommandID shiftBeatsLeft = 0x301022;
    static constexpr juce::CommandID shiftBeatsRight = 0x301023;
    static constexpr juce::CommandID modifyBarsInLoop = 0x301026;
    static constexpr juce::CommandID editBarTimes = 0x301024;
    static constexpr juce::CommandID editAsFixedBpm = 0x301025;

    // The View commands that show and hide the marker lanes, by lane kind 0..6 (time signature,
    // sections, chords, notes, controller messages, sub-sections, lyrics).
    static constexpr juce::CommandID timeSignatureTrack = 0x200007;
    static constexpr juce::CommandID sectionTrack = 0x200008;
    static constexpr juce::CommandID chordTrack = 0x200009;
    static constexpr juce::CommandID noteTrack = 0x20000a;
    static constexpr juce::CommandID extControlTrack = 0x20000b;
    static constexpr juce::CommandID subSectionTrack = 0x200012;
    static constexpr juce::CommandID lyricTrack = 0x20001a;

    static constexpr juce::CommandID simplifyChords = 0x301406;
    static constexpr juce::CommandID playChordWhenClicked = 0x30140a;
    static constexpr juce::CommandID autoPlayChords = 0x30140b;
    static constexpr juce::CommandID resetTrackHeights = 0x305026;
    static constexpr juce::CommandID resetTrackOrdering = 0x305027;
    static constexpr juce::CommandID showStereoAsMono = 0x305029;
    static constexpr juce::CommandID showColourBackground = 0x30502a;

    /** The View command of a lane kind 0..6; 0 for any other number. */
    static juce::CommandID getLaneViewCommand (int laneKind) noexcept;

    /** The application's command manager, or nullptr before there is one. */
    static juce::ApplicationCommandManager* getCommandManager();

    /** Invokes "Toggle Loop" asynchronously; nothing without a command manager. */
    static void invokeToggleLoop();

    /** Invokes a command asynchronously; nothing without a command manager. */
    static void invokeLater (juce::CommandID commandID);

    /** Where the application performs a view-scrolling command around a time (fitting a section, the
        notes or the loop into the view); the main content component installs it, nullptr removes it.
    */
    static void setViewScrollingHandler (std::function<void (juce::CommandID, double)> handler);

    /** Hands a view-scrolling command and a time (seconds) to the application; false without a handler. */
    static bool applyViewScrolling (juce::CommandID commandID, double seconds);
};
