#pragma once

#include "app/MainComponentCommands.h"

#include <juce_gui_basics/juce_gui_basics.h>

class BeatsDataModel;
class ControlBar;
class CountInComponent;
class SongDocument;
class SpectrogramViewer;
class WorkspaceComponent;
class TransportModel;
class ViewAreaDataModel;

/** The main window's content and the application's main command target: the first target that
    the application installs after start-up, after which the command manager tries the main window
    and then the application itself. Its commands are those of MainComponentCommands.

    Below the control bar's band at the top it shows the workspace (built once, when the settings
    and the audio model exist), binds each shown song's "Workspace" tree to it and routes the View
    commands to it. It knows which song the main window shows (none between the retiring of one song and the
    installing of the next) and keeps the A,S,D navigation flag in step with the settings.
    Message thread only.
*/
class MainComponent : public juce::Component,
                      public juce::ApplicationCommandTarget,
                      private juce::ValueTree::Listener,
                      private MainComponentCommands::Owner
{
public:
    MainComponent (juce::ApplicationCommandManager& commandManager, TransportModel& transport, BeatsDataModel& beats,
                   ViewAreaDataModel& viewArea);
    ~MainComponent() override;

    /** The song the main window shows, or nullptr (not owned). */
    void setDocument (SongDocument* song);
    SongDocument* getDocument() const noexcept { return document; }

    /** True when the A, S and D keys (and the combined note and sub-section commands) move between
        note markers: the setting "ASD_KeysControlNotes", followed as it changes.
    */
    bool doAsdKeysControlNotes() override { return asdKeysControlNotes; }

    /** Starts playback from the paused state as the play command does (device check, count-in). */
    void startPlaying();

    /** Zooms the view to fit the section (0x300076), the note interval (0x300077) or the loop
        (0x300078) around a time in seconds; the timeline lanes call it too.
    */
    void applyViewScrolling (juce::CommandID commandID, double time);

    /** The bottom panel's Mixer/Stems page has become visible: switches the main viewer to the stems
        where that fits (see WorkspaceCommands::mixerPageShown).
    */
    void mixerPageShown();

    /** The initial size: the primary display's user area, at most 1280 by 720. */
    static juce::Rectangle<int> getInitialSize();

    /** The height of the control bar's band at the top (less when the component is lower). */
    static constexpr int controlBarHeight = 80;

    /** The workspace below the control bar, or nullptr when the application has none. */
    WorkspaceComponent* getWorkspace() override { return workspace.get(); }

    /** Enables the timeline's lane groups by the shown song's pending analyses (see
        WaveformWorkArea::enableLaneGroups); nothing without a workspace.
    */
    void enableLaneGroups (bool barsHidden, bool timeSigsAndChordsHidden, bool sectionsHidden,
                           bool notesAndControllersHidden, bool lyricsEnabled);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** While the pitch viewer is the work area's main viewer, a key goes to its note editor first
        and its answer is returned; otherwise false, so the key mappings apply.
    */
    bool keyPressed (const juce::KeyPress& key) override;

    /** The control bar across the top (controlBarHeight pixels); nullptr when the models it shows
        are not registered.
    */
    ControlBar* getControlBar() const noexcept { return controlBar.get(); }

    /** The count-in overlay of the last count-in, or nullptr. */
    CountInComponent* getCountIn() const noexcept { return countIn.get(); }

    /** Where a count-in's box is centred: the middle of the main viewer that shows (the waveform,
        the pitch viewer or the song sheet), else of the area below the control bar.
    */
    juce::Point<float> getCountInCentre() const;

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

private:
    SpectrogramViewer* getPitchViewer() const;
    void connectNoteEditorToolbar();

    // MainComponentCommands::Owner
    void invokeLater (juce::CommandID commandID) override;
    bool canShowCountIn() override;
    void showCountIn (const CountInRequest& request) override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    juce::ApplicationCommandManager& commandManager;
    TransportModel& transport;
    BeatsDataModel& beats;
    ViewAreaDataModel& viewArea;
    SongDocument* document = nullptr;
    bool asdKeysControlNotes = true;
    juce::ValueTree settingsTree;
    std::unique_ptr<WorkspaceComponent> workspace;
    std::unique_ptr<MainComponentCommands> commands;
    std::unique_ptr<ControlBar> controlBar;
    std::unique_ptr<CountInComponent> countIn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
