#pragma once

#include "transcription/PitchDataModel.h"
#include "ui/workspace/NoteToolbarIconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

/** The strip of note-editing buttons in the bottom panel's tab bar, right of the tabs, active only
    while the "Pitches" page shows: the note editing mode, the Smart, Split and Delete tools, five
    note actions, a menu of every note action and a help popup. The buttons trigger the note
    editor's commands through the application's command manager; the toolbar edits nothing.

    What the note editor is doing comes from `editorStateProvider`; while the program has no note
    editor it reports none, so every button is greyed out. The buttons are refreshed whenever the
    commands' states change and whenever the pitch model ("Pitch") shows or hides a group's layer or
    changes its editing instrument or MIDI edit mode. Message thread only.
*/
class NoteEditorToolbar : public juce::Component,
                          private juce::ApplicationCommandManagerListener,
                          private PitchDataModel::Listener
{
public:
    /** The note editor's commands (their names and keys are the note editor's). */
    enum CommandIds : int
    {
        quantizeNotesCommand = 0x302200,
        quantizeStartsCommand = 0x302201,
        quantizeDurationsCommand = 0x302202,
        joinNotesCommand = 0x302205,
        removeOverlapMonoCommand = 0x302207,
        velocityEditingCommand = 0x302208,
        noteEditingCommand = 0x302209,
        removeOverlapNotesCommand = 0x302211,
        smartToolCommand = 0x302213,
        splitToolCommand = 0x302214,
        deleteToolCommand = 0x302215,
        legatoCommand = 0x302216,
        fixedLengthCommand = 0x302217,
        chordifyNotesCommand = 0x302224
    };

    /** The buttons, in the order they are built. */
    enum ButtonIndex
    {
        smart,
        split,
        remove,
        edit,
        quantizeStarts,
        quantizeDurations,
        join,
        legato,
        fixedLength,
        actions,
        help,
        numButtons
    };

    /** What the note editor reports; all false while there is none. */
    struct EditorState
    {
        bool pitchViewerExists = false; ///< the work area has its pitch viewer
        bool pitchMode = false;         ///< the work area shows the pitch viewer (view mode 2)
        bool editMode = false;          ///< the pitch model's "MidiEditMode"
        bool anyGroupShowsMidi = false; ///< at least one instrument group has "ShowMidi"
        bool canSplit = false;          ///< an active note layer that is not a drum layer
        int mouseTool = 0;              ///< 0 Smart, 1 Split, 2 Delete
    };

    /** One arrangement of the buttons for a width: which show, their bounds and the separators. */
    struct Arrangement
    {
        std::array<bool, numButtons> visible {};
        std::array<juce::Rectangle<int>, numButtons> bounds {};
        int firstSeparator = -1;
        int secondSeparator = -1;
        int width = 0;
    };

    /** The widest arrangement that fits `width` (none below 24 or when inactive), placed in a strip
        of that width and `height`.
    */
    static Arrangement arrange (int width, int height, bool active);

    /** Which buttons a state enables (Edit, Smart, Split, Delete, Actions, Help; the others follow
        their commands).
    */
    struct Enablement
    {
        bool edit = false, smart = false, split = false, remove = false, actions = false, help = false;
    };
    static Enablement enablementFor (const EditorState& state, bool active);

    NoteEditorToolbar();
    ~NoteEditorToolbar() override;

    /** Set by the bottom panel: its "Pitches" page is current. */
    bool active = false;

    /** The width of the widest arrangement that fits `availableWidth`; 0 when not active. */
    int getPreferredWidth (int availableWidth) const;

    void layoutButtons();
    void refreshState();
    void refreshToolButtons();
    void showActionsMenu();
    void showHelp();

    /** The note editor's state; an empty provider reports no note editor. */
    std::function<EditorState()> editorStateProvider;

    NoteToolbarIconButton& getButton (ButtonIndex index) noexcept { return *buttons[(size_t) index]; }
    int getFirstSeparator() const noexcept { return separators[0]; }
    int getSecondSeparator() const noexcept { return separators[1]; }

    /** The help text at the width it is wrapped to. */
    static juce::AttributedString buildHelpText (juce::LookAndFeel& lookAndFeel);

    class NoteEditorHelpPopup;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo&) override {}
    void applicationCommandListChanged() override;

    // PitchDataModel::Listener
    void layerVisibilityChanged (juce::String groupName, int kind, bool visible) override;
    void viewSettingChanged (int setting, float value, juce::String text) override;

    EditorState currentEditorState() const;
    void addCommandItem (juce::PopupMenu& menu, int commandId, const juce::String& shortcut);

    std::array<std::unique_ptr<NoteToolbarIconButton>, numButtons> buttons;
    std::array<int, 2> separators { -1, -1 };
    juce::ApplicationCommandManager* commandManager = nullptr;
    PitchDataModel* pitchModel = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteEditorToolbar)
};
