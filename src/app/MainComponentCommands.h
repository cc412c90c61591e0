#pragma once

#include "app/EditingCommands.h"
#include "app/FileCommands.h"
#include "app/TransportCommands.h"
#include "app/ViewCommands.h"
#include "app/WorkAreaCommands.h"
#include "app/WorkspaceCommands.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AppContext;
class WaveformWorkArea;
class WorkspaceComponent;

/** The command target side of the main content component: it lists the component's commands in
    their fixed order, answers their info from the command table and the application's state, and
    carries out those it can (transport and loop, view, editing and file commands) after the checks
    every command of the component passes.

    Commands whose view, panel or model is not part of the application stay in the list, inactive.
    The transport, beats, notes, sections and DSP models come from the context's data-model store.
    Message thread only.
*/
class MainComponentCommands : private TransportCommands::Host, private EditingCommands::Host
{
public:
    /** What the commands need of the component that holds them. */
    class Owner
    {
    public:
        virtual ~Owner() = default;

        /** The A,S,D navigation choice: true for note markers, false for sub-sections. */
        virtual bool doAsdKeysControlNotes() = 0;

        /** Invokes a command on the component later, from the message queue. */
        virtual void invokeLater (juce::CommandID commandID) = 0;

        /** True when the owner can show the count-in overlay. */
        virtual bool canShowCountIn() { return false; }

        /** Shows the count-in overlay, which starts playback at its end. */
        virtual void showCountIn (const CountInRequest&) {}

        /** The main window's workspace, or nullptr while there is none. */
        virtual WorkspaceComponent* getWorkspace() { return nullptr; }
    };

    /** The context's store must hold the transport ("Transport") and beats ("Bars") models. */
    MainComponentCommands (Owner& owner, AppContext& context);
    ~MainComponentCommands() override;

    void getAllCommands (juce::Array<juce::CommandID>& commands) const;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result);

    /** Carries out a command. False (not handled) for commands it does not carry out, and for
        commands that need a song while the application shuts down, has no main window or shows no
        song.
    */
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo& info);

    /** Starts playback from the paused state with the device check and the count-in. */
    void startPlaying();

    /** Zooms the view to the section, note interval or loop around a time; see ViewCommands. */
    void applyViewScrolling (juce::CommandID commandID, double time);

    /** The commands that are carried out without a song: panels, lanes, viewers and playlists. */
    static bool runsWithoutSong (juce::CommandID commandID);

    /** True for the commands that perform carries out (some only while what they act on exists). */
    static bool handles (juce::CommandID commandID);

    /** True when a command can act now: handled, and its dialog or view exists. */
    bool canCarryOut (juce::CommandID commandID);

private:
    /** The workspace's work area, or nullptr while there is none. */
    WaveformWorkArea* findWorkArea();

    /** True while the work area's sub-section lane has the focus (the user last pressed on it). */
    bool isSubSectionLaneCurrent();

    // TransportCommands::Host
    bool hasAudioDevice() override;
    bool isPlayerAtEnd() override;
    bool restoreAudioDevice() override;
    void showAudioSettings (const juce::String& title) override;
    std::optional<CountInSettings> getCountInSettings() override;
    void startCountIn (const CountInRequest& request) override;
    bool doesSongNeedAnalysis() override;
    double getPixelDuration() override;
    bool doAsdKeysControlNotes() override;
    void invokeLater (juce::CommandID commandID) override;

    // EditingCommands::Host
    bool hasWorkspace() override;
    bool canShowSimplifyChordsDialog() override;
    void showSimplifyChordsDialog (int level, bool showBass,
                                   std::function<void (int action, int level, bool showBass)> onChoice) override;

    Owner& owner;
    AppContext& context;
    TransportCommands transportCommands;
    ViewCommands viewCommands;
    EditingCommands editingCommands;
    FileCommands fileCommands;

    JUCE_DECLARE_NON_COPYABLE (MainComponentCommands)
};
