#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class AppContext;
class SongDocument;

/** The editing commands of the main content component: undo and redo of the shown song, the
    transactions around the standard editing commands, deleting all sections, sub-sections or
    chords, the chord notation and the chord options, the A,S,D navigation choice, the spacebar
    action, the chord simplification choice and the song information dialog.

    Edits of the song go through its undo manager as named transactions. Models come from the
    context's data-model store when a command runs; a command whose model is not registered, or
    that needs the workspace while there is none, does nothing. Message thread only.
*/
class EditingCommands
{
public:
    /** What the commands need of the main content component. */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** True while the main content shows its workspace. */
        virtual bool hasWorkspace() = 0;

        /** The A,S,D navigation choice: true for note markers, false for sub-sections. */
        virtual bool doAsdKeysControlNotes() = 0;

        /** True when a chord simplification dialog can be shown. */
        virtual bool canShowSimplifyChordsDialog() = 0;

        /** Shows the chord simplification dialog with the current level (0 major-minor, 1 triads,
            2 sevenths, 3 all) and bass display; `onChoice` later receives the dialog's result (above 0
            for "Simplify All"), the chosen level and the chosen bass display.
        */
        virtual void showSimplifyChordsDialog (int level, bool showBass,
                                               std::function<void (int action, int level, bool showBass)> onChoice) = 0;
    };

    EditingCommands (Host& host, AppContext& context);
    ~EditingCommands();

    /** True for the commands that perform carries out. */
    static bool handles (juce::CommandID commandID);

    /** False for a handled command that cannot act now: the chord options without the workspace,
        "Simplify Chords..." without its dialog.
    */
    bool isAvailable (juce::CommandID commandID);

    /** Carries out a command; explicitState is the state a remote-control invocation asks a
        toggle to take. True for every command it handles.
    */
    bool perform (juce::CommandID commandID, std::optional<bool> explicitState);

    /** Takes the choice of the chord simplification dialog: stores the level and bass display as
        the settings "SimplifyChords" and "SimplifyChordsShowBass" and sets the chord model's level.
        For "Simplify All" (action above 0) a finer level than before, or the bass display switched
        on, needs the chords analysed again: after the user agrees, "Re-Analyze Chords" is invoked
        later through the command manager. The chords are those of the song shown now.
    */
    void applySimplifyChordsChoice (int action, int level, bool showBass);

    /** The undo-transaction names of the marker commands. */
    static constexpr const char* deleteAllSectionsTransaction = "delete all section markers";
    static constexpr const char* deleteAllSubSectionsTransaction = "delete all sub-section markers";
    static constexpr const char* deleteAllChordsTransaction = "delete all chord markers";

private:
    void undoOrRedo (bool undo);
    void startTwoTransactions();
    void deleteAllSections (bool main);
    void deleteAllChords();
    void setChordOption (juce::CommandID commandID, std::optional<bool> explicitState);
    void showSimplifyChordsDialog();
    void applySimplifyChordsChoiceFor (SongDocument* song, int action, int level, bool showBass);
    static void sayChordsLeftForOtherSong (AppContext& appContext);

    Host& host;
    AppContext& context;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EditingCommands)
    JUCE_DECLARE_NON_COPYABLE (EditingCommands)
};
