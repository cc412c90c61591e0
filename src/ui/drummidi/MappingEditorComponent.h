#pragma once

#include "drummidi/MappingEditorDraft.h"
#include "drummidi/MappingStore.h"
#include "document/UserDialogs.h"
#include "ui/drummidi/MappingDialogWidgets.h"

namespace DrumMidi
{
class PresetNameWindow;

/** The drum mapping editor: the user picks the mapping that drum MIDI export uses, changes the
    notes of the nine drum classes, and saves them to a custom mapping, makes new custom mappings
    (also from built-ins) and imports mapping files. The notes stay a draft until saved, reverted
    or discarded. Works on the store and the selection given at construction. Message thread only.
*/
class MappingEditorComponent : public juce::Component, private juce::ChangeListener
{
public:
    /** A note box that reports every keystroke before the value is committed. */
    class NoteInput : public juce::Slider
    {
    public:
        std::function<void()> onTextEdited;
        void lookAndFeelChanged() override;
    };

    MappingEditorComponent (MappingStore& store, SelectionSettings selection);
    ~MappingEditorComponent() override;

    /** Asks to close; after a discard question when there are unsaved changes, calls onClose. */
    void RequestClose();

    /** Called when the editor has agreed to close. */
    std::function<void()> onClose;

    const MappingEditorDraft& getDraft() const noexcept { return draft; }
    bool isBusy() const noexcept { return busy; }
    const juce::String& getStatusText() const noexcept { return statusText; }
    bool isStatusError() const noexcept { return statusIsError; }
    bool hasUnsavedChanges() const;

    /** The name window last opened (hidden once closed); nullptr before the first. */
    juce::DialogWindow* getNameWindow() const noexcept;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void afterDiscardConfirmation (std::function<void()> then);
    void showSavePopup (bool asNew);
    void chooseImportFile();
    void importFileChosen (std::optional<juce::File> chosen);
    juce::Result importFile (const juce::File& file);
    void loadMapping (const Mapping& mapping);
    void rebuildPresetList();
    void refreshState();
    juce::Result selectMapping (const std::string& id);
    juce::Result activateSavedMapping();
    juce::Result saveDraft (const juce::String& name, const juce::String& description,
                            const MappingStore::SaveConflict* confirmed, bool& asNew);
    void saveChanges();
    void revertToActive();
    void presetChosen();
    void commitNoteEdits();
    void setBusy (bool isBusy);
    void setStatus (const juce::String& text, bool isError);

    MappingStore& store;
    SelectionSettings selection;
    MappingEditorDraft draft;
    std::vector<PresetListItem> presets;
    bool busy = false;
    bool selectionFailed = false;
    juce::String statusText;
    bool statusIsError = false;
    juce::Rectangle<int> tableBounds;
    int footerLineY = 0;

    MappingDialogLabel activeLabel, kindLabel, unsavedLabel, drumHeader, noteHeader, hintLabel, messageLabel;
    juce::ComboBox presetBox;
    MappingDialogButton newButton { "New" }, importButton { "Import..." }, revertButton { "Revert" },
        editDetailsButton { "Edit details..." }, closeButton { "Close" }, saveButton { "Save Changes" };
    std::array<MappingDialogLabel, numDrumClasses> drumLabels;
    std::array<NoteInput, numDrumClasses> noteInputs;
    std::array<MappingDialogLabel, numDrumClasses> wasLabels;

    std::unique_ptr<PresetNameWindow> nameWindow;
    std::unique_ptr<UserDialogs::OpenQuestion> messageBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingEditorComponent)
};

/** Shows the drum mapping window held by `window`: brings a visible one to the front, or replaces
    a closed one by a new window (with a new editor) centred on `parent`.
*/
void ShowMappingDialog (std::unique_ptr<juce::Component>& window, MappingStore& store, SelectionSettings selection,
                        juce::Component& parent);

/** Makes and shows a new drum mapping window and hands it to the caller. */
std::unique_ptr<juce::Component> CreateMappingDialog (MappingStore& store, SelectionSettings selection,
                                                      juce::Component& parent);
} // namespace DrumMidi
