/*
 * Edits which MIDI note each drum is sent to, and saves, imports and selects such mappings. The
 * editor works on a draft: loadMapping() fills it from a stored mapping, the note fields change
 * it, and refreshState() derives buttons, markers and messages from it. Saving writes the draft to
 * the store and then makes it the selected mapping, two steps that can fail separately. While a
 * question, file chooser or name window is open the editor is busy: it refuses other actions and
 * puts off store changes until setBusy (false). Those windows answer later, so their callbacks
 * check that the editor still exists.
 */
#include "ui/drummidi/MappingEditorComponent.h"

namespace DrumMidi
{
//==============================================================================
/** The small modal window in which a new mapping is named, or a custom mapping's name and
    description are changed; asks before it saves over another mapping.
*/
class PresetNameWindow : public juce::DialogWindow
{
public:
    using CheckConflict = std::function<std::optional<MappingStore::SaveConflict> (const juce::String& name)>;
    using Save = std::function<juce::Result (const juce::String& name, const juce::String& description,
                                             const MappingStore::SaveConflict* confirmed)>;

    // The fields and buttons of the window. It decides when saving is possible; the enclosing
    // window attaches the actions to the buttons and shows save errors in errorLabel.
    class Contents : public juce::Component
    {
    public:
        Contents (const Mapping& m, bool dirty, bool asNewMapping)
            : mapping (m), isDirty (dirty), asNew (asNewMapping)
        {
            nameLabel.setText ("Preset name", juce::dontSendNotification);
            nameLabel.setFont (juce::Font (13.0f));
            descriptionLabel.setText ("Description (optional)", juce::dontSendNotification);
            descriptionLabel.setFont (juce::Font (13.0f));
            errorLabel.setFont (juce::Font (12.0f));
            errorLabel.setColour (juce::Label::textColourId, MappingDialogColours::of (*this).error);

            nameEditor.setComponentID ("mappingPresetName");
            nameEditor.setTextToShowWhenEmpty ("e.g. My Studio Kit", juce::Colour (0xff808080));
            // A new mapping has to be given a name of its own, so the field starts empty;
            // otherwise the current name is offered for editing.
            nameEditor.setText (asNew ? juce::String() : toJuce (mapping.name), true);

            descriptionEditor.setComponentID ("mappingPresetDescription");
            descriptionEditor.setMultiLine (true, true);
            descriptionEditor.setReturnKeyStartsNewLine (true);
            // The description of a built-in mapping would not fit a user's own version of it, so
            // it is dropped; one made from a custom mapping keeps its description.
            descriptionEditor.setText (asNew && mapping.builtIn ? juce::String() : toJuce (mapping.description), true);

            confirmButton.setComponentID ("mappingConfirmSave");
            confirmButton.getProperties().set ("mappingPrimary", true);
            cancelButton.setComponentID ("mappingCancelSave");

            for (auto* label : { &nameLabel, &descriptionLabel, &errorLabel })
                label->setInterceptsMouseClicks (false, false);
            for (juce::Component* child : std::initializer_list<juce::Component*> {
                     &nameLabel, &nameEditor, &descriptionLabel, &descriptionEditor, &errorLabel, &confirmButton,
                     &cancelButton })
                addAndMakeVisible (child);

            nameEditor.onTextChange = [this] { updateConfirm(); };
            descriptionEditor.onTextChange = [this] { updateConfirm(); };
            setSize (430, 286);
            // Sets the first state of the Save button: a new mapping starts with an empty name, so
            // Save is disabled until something is typed.
            updateConfirm();
        }

        void updateConfirm()
        {
            const auto name = nameEditor.getText().trim();
            // Spaces at the ends do not count as a change: with the stored name "Kit", typing "Kit
            // " leaves Save disabled unless the notes were edited or the mapping is new.
            const bool changed = asNew || isDirty || name != toJuce (mapping.name)
                                 || descriptionEditor.getText().trim() != toJuce (mapping.description);
            confirmButton.setEnabled (name.isNotEmpty() && changed);
            // An error belongs to the last attempt to save, so the next keystroke clears it.
            errorLabel.setText ({}, juce::dontSendNotification);
        }

        void lookAndFeelChanged() override
        {
            confirmButton.getProperties().set ("mappingPrimary", true);
            // The label holds a fixed colour, not a link to the theme, so it has to be worked out
            // again.
            errorLabel.setColour (juce::Label::textColourId, MappingDialogColours::of (*this).error);
        }

        void paint (juce::Graphics& g) override { g.fillAll (MappingDialogColours::of (*this).background); }

        void resized() override
        {
            // The size of 430 by 286 leaves 394 by 250 inside the margin. The rows from the top
            // take 206 of that height and the button bar 32, which leaves a gap of 12 between
            // them.
            auto area = getLocalBounds().reduced (18);
            nameLabel.setBounds (area.removeFromTop (22));
            nameEditor.setBounds (area.removeFromTop (30));
            area.removeFromTop (8);
            descriptionLabel.setBounds (area.removeFromTop (22));
            descriptionEditor.setBounds (area.removeFromTop (82));
            errorLabel.setBounds (area.removeFromTop (42));
            auto bar = area.removeFromBottom (32);
            confirmButton.setBounds (bar.removeFromRight (110));
            bar.removeFromRight (10);
            cancelButton.setBounds (bar.removeFromRight (90));
        }

        Mapping mapping;
        bool isDirty, asNew;
        MappingDialogLabel nameLabel, descriptionLabel, errorLabel;
        juce::TextEditor nameEditor, descriptionEditor;
        MappingDialogButton confirmButton { "Save" }, cancelButton { "Cancel" };
    };

    // Shows itself and becomes modal before the constructor returns. The two functions passed in
    // do the work on the store, and onClosedFunction runs however the window is closed by its
    // buttons, Escape in the name field or a completed save.
    PresetNameWindow (const Mapping& mapping, bool isDirty, bool asNew, juce::Component& parent,
                      CheckConflict checkConflictFunction, Save saveFunction, std::function<void()> onClosedFunction)
        : juce::DialogWindow (asNew ? "New Drum Mapping" : "Save Drum Mapping",
                              parent.findColour (juce::ResizableWindow::backgroundColourId), true, true, 1.0f)
        , checkConflict (std::move (checkConflictFunction))
        , save (std::move (saveFunction))
        , onClosed (std::move (onClosedFunction))
    {
        setLookAndFeel (&parent.getLookAndFeel());
        setUsingNativeTitleBar (true);
        contents = new Contents (mapping, isDirty, asNew);
        // The window owns the contents from here on; the raw pointer stays valid as long as the
        // window does.
        setContentOwned (contents, true);
        centreAroundComponent (&parent, getWidth(), getHeight());
        // Follows the parent's always-on-top state, since a normal window could otherwise open
        // behind a parent that stays on top.
        if (auto* top = parent.getTopLevelComponent())
            setAlwaysOnTop (top->isAlwaysOnTop());

        contents->confirmButton.onClick = [this] { attemptSave(); };
        contents->cancelButton.onClick = [this] { close(); };
        contents->nameEditor.onReturnKey = [this]
        {
            // Return must not get round the rules of updateConfirm(), such as the one against an
            // empty name.
            if (contents->confirmButton.isEnabled())
                attemptSave();
        };
        contents->nameEditor.onEscapeKey = [this] { close(); };

        setVisible (true);
        // The last argument keeps the window from being deleted when modality ends, because the
        // editor's unique_ptr owns it.
        enterModalState (true, nullptr, false);
        // Focus can be taken just by a component that is showing, so this follows setVisible().
        contents->nameEditor.grabKeyboardFocus();
        contents->nameEditor.selectAll();
    }

    ~PresetNameWindow() override
    {
        messageBox.reset();
        setLookAndFeel (nullptr);
    }

    void closeButtonPressed() override { close(); }

    Contents* contents = nullptr;

private:
    // Hides the window without deleting it, as this can run inside a click handler of one of its
    // own buttons. The editor deletes it when the next name window is opened or when the editor
    // itself goes. onClosed comes last, so the window is no longer modal when the editor becomes
    // active again.
    void close()
    {
        messageBox.reset();
        exitModalState (0);
        setVisible (false);
        if (onClosed != nullptr)
            onClosed();
    }

    // Saves at once when the name is free. Otherwise it asks first, and the conflict that the user
    // agreed to is passed on to the save, so the store knows which one was confirmed.
    void attemptSave()
    {
        const auto name = contents->nameEditor.getText().trim();
        const auto description = contents->descriptionEditor.getText().trim();
        const auto conflict = checkConflict (name);
        if (!conflict.has_value())
        {
            saveStep (name, description, nullptr);
            return;
        }

        // Blocks the fields while the question is open, so the name cannot change between the
        // question and the save.
        contents->setEnabled (false);
        juce::Component::SafePointer<PresetNameWindow> safe (this);
        const auto question = "A mapping already exists in \"" + conflict->file.getFileName()
                              + "\". Replace it with these settings?";
        messageBox = getUserDialogs().askQuestionAsync (
            "Overwrite drum mapping?", question, "Overwrite", "Cancel", this,
            [safe, name, description, c = *conflict] (int result)
            {
                if (safe == nullptr)
                    return;
                safe->contents->setEnabled (true);
                // 1 stands for the first button, "Overwrite"; with another answer the window stays
                // open with its text untouched, so a different name can be tried.
                if (result == 1)
                    safe->saveStep (name, description, &c);
            });
    }

    // After a failure the window stays open with the message, so the user can change something and
    // try again. A failure here may also mean that the mapping was stored but could not be
    // selected; see saveDraft().
    void saveStep (const juce::String& name, const juce::String& description, const MappingStore::SaveConflict* conflict)
    {
        juce::Component::SafePointer<PresetNameWindow> safe (this);
        const auto result = save (name, description, conflict);
        // The save function runs code outside this window, so the window's existence is checked
        // before its members are touched again.
        if (safe == nullptr)
            return;
        if (result.failed())
            contents->errorLabel.setText (result.getErrorMessage(), juce::dontSendNotification);
        else
            close();
    }

    CheckConflict checkConflict;
    Save save;
    std::function<void()> onClosed;
    std::unique_ptr<UserDialogs::OpenQuestion> messageBox;
};

//==============================================================================
void MappingEditorComponent::NoteInput::lookAndFeelChanged()
{
    // The slider builds a new text box when the look-and-feel changes, which loses callbacks
    // attached to the old one; they are attached again after the base class has run.
    juce::Slider::lookAndFeelChanged();
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            // The text editor exists just while the user is typing, so the change callback has to
            // be attached each time it appears.
            label->onEditorShow = [this, label]
            {
                if (auto* editor = label->getCurrentTextEditor())
                    editor->onTextChange = [this]
                    {
                        if (onTextEdited != nullptr)
                            onTextEdited();
                    };
            };
            // When typing ends the open text no longer counts, so the state is worked out again
            // even if the value did not change.
            label->onEditorHide = [this]
            {
                if (onTextEdited != nullptr)
                    onTextEdited();
            };
        }
}

namespace detail
{
// Finds the label in which a slider shows its number, or null when the slider has none.
juce::Label* textBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}
} // namespace detail

// Sets up the controls first, then loads the selected mapping, and starts listening to the store
// last, so a store change cannot reach a half-built editor.
MappingEditorComponent::MappingEditorComponent (MappingStore& mappingStore, SelectionSettings selectionSettings)
    : store (mappingStore)
    , selection (std::move (selectionSettings))
{
    draft.loaded = Mapping();
    draft.draftNotes = draft.loaded.notes;

    auto setUpLabel = [] (MappingDialogLabel& label, const juce::String& text, float height)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (juce::Font (height));
        label.setInterceptsMouseClicks (false, false);
    };
    setUpLabel (activeLabel, "Active mapping", 13.0f);
    setUpLabel (kindLabel, {}, 12.0f);
    setUpLabel (unsavedLabel, "Unsaved changes", 12.0f);
    setUpLabel (drumHeader, "Drum", 13.0f);
    setUpLabel (noteHeader, "MIDI note", 13.0f);
    setUpLabel (hintLabel, "MIDI note numbers: 0-127", 12.0f);
    setUpLabel (messageLabel, {}, 12.0f);
    messageLabel.setComponentID ("mappingMessage");
    presetBox.setComponentID ("mappingPresets");
    presetBox.setEditableText (false);
    newButton.setComponentID ("mappingNew");
    newButton.setTooltip ("Create a custom mapping from the selected mapping.");
    importButton.setComponentID ("mappingImport");
    importButton.setTooltip ("Import a custom mapping file from any folder.");
    revertButton.setComponentID ("mappingRevert");
    revertButton.setName ("Text");
    editDetailsButton.setComponentID ("mappingEditDetails");
    editDetailsButton.setName ("Text");
    closeButton.setComponentID ("mappingClose");
    saveButton.setComponentID ("mappingSave");
    saveButton.getProperties().set ("mappingPrimary", true);

    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &activeLabel, &kindLabel, &unsavedLabel, &drumHeader, &noteHeader, &hintLabel, &messageLabel, &presetBox,
             &newButton, &importButton, &revertButton, &editDetailsButton, &closeButton, &saveButton })
        addAndMakeVisible (child);

    for (size_t i = 0; i < (size_t) numDrumClasses; ++i)
    {
        const juce::String name (DrumClassNames[i]);
        setUpLabel (drumLabels[i], name, 14.0f);
        setUpLabel (wasLabels[i], {}, 12.0f);

        auto& input = noteInputs[i];
        input.setSliderStyle (juce::Slider::IncDecButtons);
        input.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 62, 26);
        input.setIncDecButtonsMode (juce::Slider::incDecButtonsNotDraggable);
        input.setRange (0.0, 127.0, 1.0);
        input.setNumDecimalPlacesToDisplay (0);
        input.setName (name);
        input.setComponentID ("mappingNote." + juce::String (DrumClassKeys[i]));
        input.setTooltip ("Destination MIDI note for " + name + " (0-127).");
        // The index is captured by value, since the callback runs long after the loop has ended.
        input.onValueChange = [this, i]
        {
            draft.draftNotes[i] = (int) noteInputs[i].getValue();
            refreshState();
        };
        input.onTextEdited = [this] { refreshState(); };
        // Called by hand once the style is set, so that the first text box gets its callbacks too.
        input.lookAndFeelChanged();

        addAndMakeVisible (drumLabels[i]);
        addAndMakeVisible (input);
        addAndMakeVisible (wasLabels[i]);
    }

    newButton.onClick = [this] { showSavePopup (true); };
    editDetailsButton.onClick = [this] { showSavePopup (false); };
    presetBox.onChange = [this] { presetChosen(); };
    importButton.onClick = [this]
    {
        // A number still being typed is committed first, so that it counts as an edit in the
        // question about discarding.
        commitNoteEdits();
        afterDiscardConfirmation ([this] { chooseImportFile(); });
    };
    revertButton.onClick = [this] { revertToActive(); };
    closeButton.onClick = [this] { RequestClose(); };
    saveButton.onClick = [this] { saveChanges(); };

    juce::StringArray warnings;
    loadMapping (ResolveSelectedMapping (store, selection, &warnings));
    // Comes after loadMapping(), which clears the status and would wipe the warnings.
    if (!warnings.isEmpty())
        setStatus (warnings.joinIntoString (" "), true);

    store.addChangeListener (this);
    saveButton.getProperties().set ("mappingPrimary", true);
    setSize (440, 576);
}

MappingEditorComponent::~MappingEditorComponent()
{
    // Stops store notifications before the editor starts to come apart.
    store.removeChangeListener (this);
    messageBox.reset();
    nameWindow.reset();
}

juce::DialogWindow* MappingEditorComponent::getNameWindow() const noexcept
{
    return nameWindow.get();
}

//==============================================================================
bool MappingEditorComponent::hasUnsavedChanges() const
{
    // A number being typed reaches the draft when it is committed, so the text of open editors is
    // compared as well. With 36 stored and "38" typed but not confirmed, the editor already
    // reports unsaved changes.
    std::array<std::optional<juce::String>, numDrumClasses> typed;
    for (size_t i = 0; i < typed.size(); ++i)
        if (auto* label = detail::textBoxOf (const_cast<NoteInput&> (noteInputs[i])))
            if (auto* editor = label->getCurrentTextEditor())
                typed[i] = editor->getText();
    return draft.hasUnsavedChanges (typed);
}

// Replaces the draft and drops edits, status text and a remembered selection failure. Callers that
// want to show a message or keep that failure must set it afterwards.
void MappingEditorComponent::loadMapping (const Mapping& mapping)
{
    draft.load (mapping);
    selectionFailed = false;
    statusText.clear();
    statusIsError = false;
    // No notification is sent, because onValueChange would write the values back into the draft
    // and refresh once per drum.
    for (size_t i = 0; i < noteInputs.size(); ++i)
        noteInputs[i].setValue (draft.draftNotes[i], juce::dontSendNotification);
    rebuildPresetList();
    refreshState();
}

// Fills the box from the store and selects the loaded mapping again without notification, so
// presetChosen() does not take it for a choice by the user.
void MappingEditorComponent::rebuildPresetList()
{
    presets = makePresetList (store);
    presetBox.clear (juce::dontSendNotification);
    presetBox.addSectionHeading ("Built-in");
    for (size_t k = 0; k < presets.size(); ++k)
    {
        if (presets[k].startsCustomSection)
        {
            presetBox.addSeparator();
            presetBox.addSectionHeading ("Custom");
        }
        // IDs start at 1 because a combo box uses 0 for no selection; presetChosen() subtracts the
        // 1 again.
        presetBox.addItem (presets[k].text, (int) k + 1);
        if (presets[k].mapping.id == draft.loaded.id)
            presetBox.setSelectedId ((int) k + 1, juce::dontSendNotification);
    }
    // The loaded mapping is not in the store's list, perhaps because it was removed; its name is
    // still shown, so the user can see what the draft is based on.
    if (presetBox.getSelectedId() == 0)
        presetBox.setText (toJuce (draft.loaded.name) + " (unavailable)", juce::dontSendNotification);
}

// The one place that turns the editor's state into what is seen. It has to run after a change to
// the draft, busy, selectionFailed or the status text.
void MappingEditorComponent::refreshState()
{
    const auto colours = MappingDialogColours::of (*this);
    const bool dirty = hasUnsavedChanges();
    const bool builtIn = draft.loaded.builtIn;

    // A failed selection keeps Save enabled even without edits, so that the selection can be tried
    // again. A built-in mapping cannot be saved over; edits to it are kept through "New".
    saveButton.setEnabled (!busy && (dirty || selectionFailed) && !builtIn);
    saveButton.setTooltip (saveButtonTooltip (selectionFailed, builtIn));
    editDetailsButton.setVisible (!builtIn);
    editDetailsButton.setEnabled (!busy);
    unsavedLabel.setColour (juce::Label::textColourId, colours.accent);
    unsavedLabel.setVisible (dirty);
    kindLabel.setText (builtIn ? "Built-in" : "Custom mapping", juce::dontSendNotification);
    // Revert is also offered when there is just a message, because loading the mapping again
    // clears it.
    revertButton.setEnabled (!busy && (dirty || selectionFailed || statusText.isNotEmpty()));

    for (int i = 0; i < numDrumClasses; ++i)
    {
        wasLabels[(size_t) i].setColour (juce::Label::textColourId, colours.accent);
        wasLabels[(size_t) i].setText (draft.wasText (i), juce::dontSendNotification);
        noteInputs[(size_t) i].setColour (juce::Slider::textBoxOutlineColourId,
                                          draft.isNoteChanged (i) ? colours.accent : colours.outline);
    }

    // A status message takes precedence over the note about shared notes, which is a hint and does
    // not prevent saving.
    if (statusText.isNotEmpty())
        messageLabel.setText (statusText, juce::dontSendNotification);
    else if (draft.hasSharedNotes())
        messageLabel.setText ("Multiple drums share a MIDI note.", juce::dontSendNotification);
    else
        messageLabel.setText ({}, juce::dontSendNotification);
    messageLabel.setColour (juce::Label::textColourId, statusIsError ? colours.error : colours.accent);
    repaint();
}

void MappingEditorComponent::commitNoteEdits()
{
    // The argument false keeps what was typed; true would throw it away.
    for (auto& input : noteInputs)
        input.hideTextBox (false);
}

void MappingEditorComponent::setStatus (const juce::String& text, bool isError)
{
    statusText = text;
    statusIsError = isError;
    refreshState();
}

// Brackets the time in which another window waits for an answer. Each setBusy (true) needs a
// matching setBusy (false) on all ways out, including cancel, or the controls stay disabled.
void MappingEditorComponent::setBusy (bool isBusy)
{
    busy = isBusy;
    for (juce::Component* control : std::initializer_list<juce::Component*> { &presetBox, &importButton, &newButton,
                                                                              &closeButton })
        control->setEnabled (!busy);
    refreshState();
    if (!busy)
        changeListenerCallback (&store);
}

// The draft is replaced after the selection has been stored; on failure the current draft and its
// edits stay as they are.
juce::Result MappingEditorComponent::selectMapping (const std::string& id)
{
    const auto result = SelectMapping (store, selection, id);
    if (result.wasOk())
        if (const auto found = store.FindMapping (id))
            loadMapping (*found);
    return result;
}

// Selects the mapping that was just saved. If that fails the mapping is still in the store, so
// selectionFailed is set to let a later save repeat this step alone.
juce::Result MappingEditorComponent::activateSavedMapping()
{
    const auto result = selectMapping (draft.loaded.id);
    if (result.wasOk())
        return result;
    selectionFailed = true;
    const auto text = "Mapping saved, but selection could not be saved: " + result.getErrorMessage();
    setStatus (text, true);
    return juce::Result::fail (text);
}

// Stores the draft under the given name and then selects it. asNew is in and out: it becomes false
// once the store has accepted the mapping, so a second attempt after a failed selection updates
// that mapping and does not create another.
juce::Result MappingEditorComponent::saveDraft (const juce::String& name, const juce::String& description,
                                                const MappingStore::SaveConflict* confirmed, bool& asNew)
{
    // Nothing differs from what is stored and just the selection failed last time, so writing the
    // mapping again is left out.
    if (selectionFailed && !asNew && !hasUnsavedChanges() && toStd (name.trim()) == draft.loaded.name
        && toStd (description.trim()) == draft.loaded.description)
        return activateSavedMapping();

    const auto toSave = draft.toSave (name, description);
    const auto base = draft.loaded;
    std::string savedId;
    auto result = store.SaveUserPreset (toSave, savedId, &base, confirmed, asNew);
    if (result.wasOk())
    {
        asNew = false;
        if (const auto saved = store.FindMapping (savedId))
            loadMapping (*saved);
        // The result of the selection replaces that of the save, so the caller sees a failure even
        // though the mapping was stored. loadMapping() has just cleared selectionFailed, which is
        // why this runs after it.
        result = activateSavedMapping();
    }
    return result;
}

void MappingEditorComponent::saveChanges()
{
    if (busy || draft.loaded.builtIn)
        return;
    // Must come before the check for changes and before the draft is saved; otherwise a number
    // still in its text editor would not be part of the draft's notes.
    commitNoteEdits();
    if (hasUnsavedChanges())
    {
        bool asNew = false;
        const auto result = saveDraft (toJuce (draft.loaded.name), toJuce (draft.loaded.description), nullptr, asNew);
        if (result.failed())
            setStatus (result.getErrorMessage(), true);
    }
    else if (selectionFailed)
    {
        activateSavedMapping();
    }
}

// Goes back to the mapping the settings select, which need not be the one the draft came from:
// after a saved mapping could not be selected, this returns to the earlier selection.
void MappingEditorComponent::revertToActive()
{
    juce::StringArray warnings;
    loadMapping (ResolveSelectedMapping (store, selection, &warnings));
    if (!warnings.isEmpty())
        setStatus (warnings.joinIntoString ("\n"), true);
}

void MappingEditorComponent::presetChosen()
{
    const auto k = presetBox.getSelectedId() - 1;
    if (k < 0 || k >= (int) presets.size())
        return;
    // Copied first, because rebuilding the list replaces the entry it comes from.
    const auto id = presets[(size_t) k].mapping.id;
    // Puts the box back on the loaded mapping until the choice takes effect, so it shows the right
    // name if the user keeps editing or the selection fails.
    rebuildPresetList();
    if (id == draft.loaded.id)
        return;

    commitNoteEdits();
    afterDiscardConfirmation (
        [this, id]
        {
            const auto result = selectMapping (id);
            if (result.failed())
                setStatus (result.getErrorMessage(), true);
        });
}

// Runs the action at once when there is nothing to lose, otherwise after the user agrees to
// discard. Edits are not dropped here: the action must load a mapping itself, so a failed
// selection or a cancelled file chooser leaves the draft intact.
void MappingEditorComponent::afterDiscardConfirmation (std::function<void()> then)
{
    if (busy)
        return;
    if (!hasUnsavedChanges())
    {
        then();
        return;
    }

    setBusy (true);
    juce::Component::SafePointer<MappingEditorComponent> safe (this);
    messageBox = getUserDialogs().askQuestionAsync ("Discard unsaved changes?", "Your mapping edits have not been saved.",
                                                    "Discard", "Keep Editing", this,
                                                    [safe, then = std::move (then)] (int result)
                                                    {
                                                        if (safe == nullptr)
                                                            return;
                                                        // Busy ends before the action runs, because the
                                                        // action may begin a busy period of its own, as
                                                        // chooseImportFile() does. The pointer is checked
                                                        // again, since ending it runs other code first.
                                                        safe->setBusy (false);
                                                        if (result == 1 && safe != nullptr)
                                                            then();
                                                    });
}

// Called for the Close button and the window's own close button. While another window waits for an
// answer, that window comes to the front and nothing is closed.
void MappingEditorComponent::RequestClose()
{
    if (busy)
    {
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->toFront (true);
        return;
    }

    commitNoteEdits();
    juce::Component::SafePointer<MappingEditorComponent> safe (this);
    afterDiscardConfirmation (
        [safe]
        {
            if (safe == nullptr)
                return;
            // Takes the draft back to the loaded mapping, because the host may just hide the
            // editor, which then goes on listening to the store and should not hold discarded
            // edits.
            safe->loadMapping (safe->draft.loaded);
            if (safe->onClose != nullptr)
                safe->onClose();
        });
}

void MappingEditorComponent::showSavePopup (bool asNew)
{
    if (busy || (!asNew && draft.loaded.builtIn))
        return;

    commitNoteEdits();
    const bool dirty = hasUnsavedChanges();
    setBusy (true);

    // Shared by the two functions below: when saveDraft() clears the flag after storing a new
    // mapping, the next conflict check also treats it as an existing one.
    auto createNew = std::make_shared<bool> (asNew);
    juce::Component::SafePointer<MappingEditorComponent> safe (this);
    auto checkConflict = [safe, createNew] (const juce::String& name) -> std::optional<MappingStore::SaveConflict>
    {
        if (safe == nullptr)
            return std::nullopt;
        // The store is read again first, so a mapping that was added since it was last loaded is
        // taken into account.
        safe->store.Reload();
        auto copy = safe->draft.loaded;
        copy.name = toStd (name);
        return safe->store.CheckSaveConflict (copy, *createNew);
    };
    auto save = [safe, createNew] (const juce::String& name, const juce::String& description,
                                   const MappingStore::SaveConflict* confirmed)
    {
        if (safe == nullptr)
            return juce::Result::fail ("The mapping editor was closed.");
        return safe->saveDraft (name, description, confirmed, *createNew);
    };
    // Runs after a cancel as well as after a save, which is what gives the editor its controls
    // back.
    auto onClosed = [safe]
    {
        if (safe != nullptr)
            safe->setBusy (false);
    };

    nameWindow.reset();
    // The dirty state was taken before setBusy (true) and is fixed for the life of the window; it
    // lets Save be used for changed notes when name and description are the same.
    nameWindow = std::make_unique<PresetNameWindow> (draft.loaded, dirty, asNew, *this, std::move (checkConflict),
                                                     std::move (save), std::move (onClosed));
}

void MappingEditorComponent::chooseImportFile()
{
    setBusy (true);
    juce::Component::SafePointer<MappingEditorComponent> safe (this);
    getUserDialogs().chooseFileToOpenAsync (
        "Import a custom drum mapping", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.json",
        this,
        [safe] (std::optional<juce::File> chosen)
        {
            if (safe != nullptr)
                safe->importFileChosen (chosen);
        });
}

void MappingEditorComponent::importFileChosen (std::optional<juce::File> chosen)
{
    // Ends the busy period before the cancel check, so a cancelled chooser enables the controls
    // too, and before the import, so that the import's message is the last one set.
    setBusy (false);
    if (!chosen.has_value() || *chosen == juce::File())
        return;
    const auto result = importFile (*chosen);
    if (result.failed())
        setStatus (result.getErrorMessage(), true);
}

// Reads the file, adds its mappings to the store and selects the mapping if there was exactly one.
// With several, such as 3, the selection stays as it was and the user is asked to choose.
juce::Result MappingEditorComponent::importFile (const juce::File& file)
{
    juce::String text;
    if (const auto read = MappingStore::ReadImportFile (file, text); read.failed())
        return read;

    std::vector<std::string> ids;
    const auto imported = store.ImportUserPresets (text, MappingStore::ImportConflict::Copy, ids);
    if (imported.failed())
        return imported;

    if (ids.size() == 1)
    {
        const auto selected = selectMapping (ids.front());
        if (selected.failed())
        {
            // The imported mapping is in the store although it is not selected, so the list is
            // rebuilt to offer it.
            rebuildPresetList();
            return juce::Result::fail ("Mapping imported, but the active mapping could not be changed: "
                                       + selected.getErrorMessage());
        }
        setStatus ("Imported 1 custom mapping.", false);
        return juce::Result::ok();
    }

    loadMapping (ResolveSelectedMapping (store, selection, nullptr));
    setStatus ("Imported " + juce::String ((int) ids.size()) + " custom mappings. Choose one from Active mapping to use it.",
               false);
    return juce::Result::ok();
}

// Brings the editor in line with the store. Without edits it follows the selected mapping; with
// edits it keeps the draft and just tells the user what changed.
void MappingEditorComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (busy)
        return;
    // The draft holds a saved mapping that is not the selected one. Going on would load the
    // selected mapping in its place and lose the chance to try the selection again.
    if (selectionFailed)
    {
        rebuildPresetList();
        return;
    }

    if (!hasUnsavedChanges())
    {
        const auto active = ResolveSelectedMapping (store, selection, nullptr);
        // An unchanged mapping is not loaded again, because that would clear a message such as the
        // one after an import.
        if (draft.differsFromLoaded (active))
            loadMapping (active);
        else
            rebuildPresetList();
        return;
    }

    rebuildPresetList();
    // Two cases are told apart: the mapping under the draft was removed or altered, or it is the
    // same but another one has been selected. The first is reported when both hold.
    const auto stored = store.FindMapping (draft.loaded.id);
    if (!stored.has_value() || draft.differsFromLoaded (*stored))
        setStatus ("This preset changed elsewhere. Revert to load the saved mapping.", true);
    else if (ResolveSelectedMapping (store, selection, nullptr).id != draft.loaded.id)
        setStatus ("The active mapping changed elsewhere. Save this draft to use it, or Revert.", true);
}

void MappingEditorComponent::lookAndFeelChanged()
{
    saveButton.getProperties().set ("mappingPrimary", true);
    refreshState();
}

//==============================================================================
void MappingEditorComponent::resized()
{
    // At 440 by 576 this leaves 404 by 540. The rows above the table take 22 + 32 + 10 + 28 + 8 =
    // 100, so the table starts at y = 118 and its first drum row at 144.
    auto area = getLocalBounds().reduced (18);
    auto cut = [] (juce::Rectangle<int>& from, int amount) { return from.removeFromTop (juce::jmax (0, amount)); };

    activeLabel.setBounds (cut (area, 22));
    auto selectorRow = cut (area, 32);
    importButton.setBounds (selectorRow.removeFromRight (104));
    selectorRow.removeFromRight (8);
    newButton.setBounds (selectorRow.removeFromRight (64));
    selectorRow.removeFromRight (8);
    presetBox.setBounds (selectorRow);
    cut (area, 10);

    auto stateRow = cut (area, 28);
    revertButton.setBounds (stateRow.removeFromRight (65));
    editDetailsButton.setBounds (stateRow.removeFromRight (96));
    kindLabel.setBounds (stateRow.removeFromLeft (100));
    unsavedLabel.setBounds (stateRow);
    cut (area, 8);

    auto header = cut (area, 26);
    const auto tableTop = header.getY();
    drumHeader.setBounds (header.withWidth (juce::jmin (180, header.getWidth())).reduced (10, 0));
    noteHeader.setBounds (header.withTrimmedLeft (juce::jmin (180, header.getWidth())).reduced (10, 0));

    // A copy, so that cutting the columns leaves area whole for the rows. With the left edge at
    // 18, the note field starts at 18 + 180 + 12 = 210 and the last column at 210 + 108 + 14 =
    // 332.
    auto columns = area;
    columns.removeFromLeft (180);
    columns.removeFromLeft (12);
    const auto noteCell = columns.removeFromLeft (108);
    columns.removeFromLeft (14);
    const auto thirdColumn = columns;

    for (size_t i = 0; i < (size_t) numDrumClasses; ++i)
    {
        // Takes less than 34 when the space runs out, so rows do not extend below the area.
        const auto row = cut (area, juce::jmin (34, area.getHeight()));
        drumLabels[i].setBounds (drumHeader.getX(), row.getY(), drumHeader.getWidth(), row.getHeight());
        noteInputs[i].setBounds (noteCell.getX() + (noteCell.getWidth() - 108) / 2, row.getY() + (row.getHeight() - 26) / 2,
                                 108, 26);
        wasLabels[i].setBounds (thirdColumn.getX(), row.getY(), thirdColumn.getWidth(), row.getHeight());
    }
    // Measured after the rows have been cut, so area.getY() is the bottom of the last row. paint()
    // draws the table from these bounds.
    tableBounds = { area.getX(), tableTop, getLocalBounds().reduced (18).getWidth(), area.getY() - tableTop };

    cut (area, 6);
    hintLabel.setBounds (cut (area, 22));
    messageLabel.setBounds (cut (area, 38));

    // Cut from the full bounds, not from what the rows left over, so the buttons stay at the
    // bottom: at the default height they start at 524 and the line above them is at 512.
    auto bar = getLocalBounds().reduced (18).removeFromBottom (34);
    saveButton.setBounds (bar.removeFromRight (146));
    bar.removeFromRight (12);
    closeButton.setBounds (bar.removeFromRight (90));
    footerLineY = bar.getY() - 12;
}

void MappingEditorComponent::paint (juce::Graphics& g)
{
    const auto colours = MappingDialogColours::of (*this);
    g.fillAll (colours.background);
    const auto table = tableBounds.toFloat();
    g.setColour (colours.background.contrasting (0.045f));
    g.fillRoundedRectangle (table, 4.0f);

    g.setColour (colours.outline);
    g.drawRoundedRectangle (table, 4.0f, 1.0f);
    for (int k = 0; k < numDrumClasses; ++k)
    {
        // 26 and 34 repeat the header and row heights of resized(), and 180 below repeats its
        // first column; they must be changed together or the lines will not meet the rows.
        const auto y = (float) (tableBounds.getY() + 26 + 34 * k);
        g.drawLine (table.getX(), y, table.getRight(), y, 1.0f);
    }
    g.drawLine (table.getX() + 180.0f, table.getY(), table.getX() + 180.0f, table.getBottom(), 1.0f);
    g.drawLine (18.0f, (float) footerLineY, (float) getWidth() - 18.0f, (float) footerLineY, 1.0f);
}

//==============================================================================
/** The window that hosts the drum mapping editor; closing only hides it. */
class MappingDialogWindow : public juce::DialogWindow
{
public:
    // Takes its look-and-feel and always-on-top state from the parent and shows itself before the
    // constructor returns.
    MappingDialogWindow (MappingStore& store, SelectionSettings selection, juce::Component& parent)
        : juce::DialogWindow ("Drum Mapping", parent.findColour (juce::ResizableWindow::backgroundColourId), true, true,
                              1.0f)
    {
        setLookAndFeel (&parent.getLookAndFeel());
        setUsingNativeTitleBar (true);
        // The window owns the editor as its content; the raw pointer is kept for
        // closeButtonPressed().
        editor = new MappingEditorComponent (store, std::move (selection));
        setContentOwned (editor, true);

        juce::Component::SafePointer<MappingDialogWindow> safe (this);
        editor->onClose = [safe]
        {
            if (safe != nullptr)
                safe->setVisible (false);
        };

        centreAroundComponent (&parent, getWidth(), getHeight());
        if (auto* top = parent.getTopLevelComponent())
            setAlwaysOnTop (top->isAlwaysOnTop());
        setVisible (true);
        toFront (true);
    }

    // Lets go of the look-and-feel borrowed from the parent before the base class is destroyed.
    ~MappingDialogWindow() override { setLookAndFeel (nullptr); }

    void closeButtonPressed() override
    {
        // Goes through the editor, so unsaved edits are asked about before the window is hidden
        // through onClose.
        if (editor != nullptr)
            editor->RequestClose();
    }

private:
    MappingEditorComponent* editor = nullptr;
};

std::unique_ptr<juce::Component> CreateMappingDialog (MappingStore& store, SelectionSettings selection,
                                                      juce::Component& parent)
{
    return std::make_unique<MappingDialogWindow> (store, std::move (selection), parent);
}

// A visible window is brought to the front with its edits, and the store and selection passed in
// are then not used. A hidden one is replaced, so the new editor starts from the mapping selected
// now; the old window is deleted after the new one has been built.
void ShowMappingDialog (std::unique_ptr<juce::Component>& window, MappingStore& store, SelectionSettings selection,
                        juce::Component& parent)
{
    if (window != nullptr && window->isVisible())
    {
        window->toFront (true);
        return;
    }
    window = CreateMappingDialog (store, std::move (selection), parent);
}
} // namespace DrumMidi
