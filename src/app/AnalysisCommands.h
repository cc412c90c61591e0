#pragma once

#include "app/CommandState.h"
#include "ui/workspace/ReanalysisFlows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class WaveformWorkArea;

/** The analysis commands of the application: "Re-run all algorithms", the re-analysis of the
    sections, beats, chords and key, the bar ruler's edit modes ("Edit bar times", "Edit as fixed
    bpm") and "Toggle Stem activation". The Bars, Chords and Sections menus and the Analyzers panel
    reach them through the command manager; the grid edits of the Bars menu are BarCommands.

    Whether a command is available is the command table's rule (a song whose automatic analyses are
    idle and whose analysis of that kind does not run); a command whose models or work area are not
    there is never available. Message thread only.
*/
class AnalysisCommands
{
public:
    /** findWorkArea: the main window's work area, or nullptr (the reference lanes and the bar ruler
        live there).
    */
    explicit AnalysisCommands (std::function<WaveformWorkArea*()> findWorkArea,
                               ReanalysisFlows::JobLaunchers launchers = ReanalysisFlows::JobLaunchers::onJobPool());
    ~AnalysisCommands();

    /** True for the commands that perform carries out. */
    static bool handles (juce::CommandID commandID);

    /** Whether what the command needs is there (models, a song document, the bar ruler). */
    bool canPerform (juce::CommandID commandID);

    /** The ticks of the bar ruler's edit modes, after the table's rules were applied. */
    void addTicks (juce::CommandID commandID, juce::ApplicationCommandInfo& info);

    /** Carries out a command; explicitState is the state a remote-control invocation asks the stem
        switch to take. False for commands not handled here or not available.
    */
    bool perform (juce::CommandID commandID, std::optional<bool> explicitState);

    ReanalysisFlows& getFlows() noexcept { return flows; }

    /** The work area as the host of reference lanes (lanes go nowhere while it is missing). */
    ReferenceTrackHost& getReferenceTracks() noexcept;

private:
    struct WorkAreaTracks;

    std::function<WaveformWorkArea*()> findWorkArea;
    std::unique_ptr<WorkAreaTracks> workAreaTracks;
    ReanalysisFlows flows;

    JUCE_DECLARE_NON_COPYABLE (AnalysisCommands)
};
