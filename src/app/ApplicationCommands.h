#pragma once

#include "app/AnalysisCommands.h"
#include "app/CommandState.h"
#include "settings/DeploymentConfig.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class ToolsPanel;

/** The application object's own commands: help and web pages, the About and keyboard-help windows,
    the update check, the recent-files list, the trainer switches, the fixed main-window sizes, the
    grid edits of the Bars menu (BarCommands) and its editor of the bars in the loop, and the
    analysis commands (AnalysisCommands).

    Commands whose window, dialog or model is not part of the application stay in the command
    list but are never active. What the commands do to windows goes through the Host, which the
    application object implements. Message thread only.
*/
class ApplicationCommands
{
public:
    class Host
    {
    public:
        virtual ~Host() = default;

        virtual void showAboutWindow() = 0;
        virtual void showKeyboardHelp() = 0;

        /** The audio device settings dialog under the given title. */
        virtual void showAudioSettings (const juce::String& title) = 0;
        virtual void startVersionCheck (bool interactive) = 0;

        /** Hands a web page to the system's browser. */
        virtual void openWebPage (const juce::URL& page) = 0;

        /** Sets the main window's size in pixels (nothing without a main window). */
        virtual void resizeMainWindow (int width, int height) = 0;

        /** The items that menus build from the application's lists (recent files) changed. */
        virtual void menuItemsChanged() = 0;

        /** True once songs and media files can be opened (the application's file opening exists). */
        virtual bool canOpenFiles() = 0;

        /** The song-file chooser; the chosen song is opened. */
        virtual void selectSongFile() = 0;

        /** The audio and video file chooser; the chosen file is opened by its kind. */
        virtual void selectMediaFile() = 0;

        /** True while the main window switches to a song it accepted and has not shown yet. */
        virtual bool isSongSwitchPending() { return false; }

        /** The "Modify Bars in Region" editor for the loop that plays. */
        virtual void showBarEditorForLoop() = 0;

        /** The application's settings dialog (hosts without one ignore the command). */
        virtual void showSettings() {}

        /** The External Connections window on the tab it was last closed on (hosts without one ignore
            the command).
        */
        virtual void showExternalConnections() {}

        /** True once the MIDI and OSC connections exist, so the window has something to edit. */
        virtual bool canShowExternalConnections() { return false; }

        /** The main window's work area, where the bar ruler and the reference lanes are (none: the
            commands that need it are not available).
        */
        virtual WaveformWorkArea* findWorkArea() { return nullptr; }

        /** Opens (true) or closes the floating karaoke lyrics window (hosts without one ignore it). */
        virtual void showKaraokeWindow (bool show) { juce::ignoreUnused (show); }
        virtual bool isKaraokeWindowShown() { return false; }
        virtual bool canShowKaraokeWindow() { return false; }

        /** The bottom panel's Tools page, whose metronome opens its options and whose running
            trainer steps to its previous or next tempo or key (none: "Metronome Options..." and
            the trainer steps are not available).
        */
        virtual ToolsPanel* findToolsPanel() { return nullptr; }
    };

    explicit ApplicationCommands (Host& host);

    /** True for the commands that perform carries out. */
    static bool handles (juce::CommandID commandID);

    /** Fills the info of one of the application's commands from the command table, inactive while
        it cannot be carried out or a count-in is shown. False for other ids.
    */
    bool getCommandInfo (juce::CommandID commandID, const CommandState& state, juce::ApplicationCommandInfo& info);

    /** Carries out a command; explicitState is the state a remote-control invocation asks a toggle
        to take. False for commands not handled here.
    */
    bool perform (juce::CommandID commandID, std::optional<bool> explicitState);

    /** The re-analyses the analysis commands run (their options, their reference lanes). */
    ReanalysisFlows& getReanalysisFlows() noexcept { return analysisCommands.getFlows(); }
    ReferenceTrackHost& getReferenceTracks() noexcept { return analysisCommands.getReferenceTracks(); }

    /** The video-tutorials page of a web site: the path "/pages/videos" on the site's host; empty
        when the site is not a web page address.
    */
    static juce::String getVideoTutorialsPage (const juce::String& website);

    /** The deployment's web addresses are read once, at the first command that needs them; this
        replaces them (tests).
    */
    void setDeploymentConfig (const DeploymentConfig& config) { deployment = config; }

private:
    const DeploymentConfig& getDeploymentConfig();
    bool canPerform (juce::CommandID commandID);
    void clearRecentFiles();

    /** The song or media chooser, once the shown song's changes are saved or let go. */
    void openWithChooser (bool songChooser);

    Host& host;
    std::optional<DeploymentConfig> deployment;
    AnalysisCommands analysisCommands { [this] { return host.findWorkArea(); } };

    JUCE_DECLARE_NON_COPYABLE (ApplicationCommands)
};
