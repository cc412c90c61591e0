#pragma once

#include "document/MarkerLabelSet.h"
#include "ui/markers/MarkerSetListboxData.h"
#include "ui/widgets/ExtListbox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The editor of one label-colour scheme: a two-column list of its entries (name, colour) with a menu
    of list, import/export and colour operations, and a switch that re-colours the lane when the
    dialog is confirmed. Every edit changes the scheme at once (lanes that show it see it); Cancel
    puts the scheme back as it was when the dialog opened. Message thread only.
*/
class MarkerLabelSetEditor : public juce::Component, private juce::ValueTree::Listener, private MarkerLabelSet::Listener
{
public:
    /** Called when the dialog ends with Ok: the result (1), the switch's state and the scheme. */
    using CompletionCallback = std::function<void (int result, bool applyColours, MarkerLabelSet* scheme)>;

    /** `lane` (may be null) is what "Refresh track colors" and the switch re-colour. */
    MarkerLabelSetEditor (MarkerLabelSet::Ptr scheme, MarkerLabelSet::Lane* lane);
    ~MarkerLabelSetEditor() override;

    /** Opens the modal dialog on the scheme and returns at once; it deletes itself when it ends. The
        lane and the component may be null, the texts empty (the switch keeps its own text; no Quick
        Import files), the callback empty (then Ok with the switch on re-colours the lane).
    */
    static void showLabelSetEditor (const juce::String& title, MarkerLabelSet::Ptr scheme, MarkerLabelSet::Lane* lane,
                                    juce::Component* centreAround, const juce::String& toggleText,
                                    CompletionCallback onCompletion, const juce::String& folderName);

    /** Editor menu ids. */
    enum MenuIds
    {
        addNewItem = 1,
        deleteItems = 2,
        importItem = 3,
        exportItem = 4,
        generateColoursItem = 5,
        coverArtColoursItem = 6,
        moreSaturationItem = 7,
        lessSaturationItem = 8,
        lightenItem = 9,
        darkenItem = 10,
        refreshColoursItem = 11,
        importAllItem = 15,
        exportAllItem = 16,
        resetAllItem = 17,
        quickImportBase = 1000
    };

    /** The editor menu, with the Quick Import files of the folder listed anew. */
    juce::PopupMenu createEditorMenu();

    /** Carries out an editor menu choice. */
    void performMenuItem (int itemId);

    /** Adds a new entry at the row (-1: the end) and selects it. */
    void addNewEntry (int row);

    /** Deletes the selected entries (all but the first when all are selected). */
    void deleteSelectedEntries();

    /** Puts the scheme back as it was when the editor was made (without telling itself); after a reset
        or an import of all schemes, every scheme of the collection goes back as it was.
    */
    void restoreScheme();

    void setFolderName (const juce::String& name) { folderName = name; }
    const juce::Array<juce::File>& getQuickImportFiles() const noexcept { return quickImportFiles; }

    juce::ToggleButton& getApplyColoursToggle() noexcept { return applyColoursToggle; }
    ExtListbox& getList() noexcept { return list.getListbox(); }
    juce::Button& getMenuButton() noexcept { return *menuButton; }
    MarkerSetListboxData& getListData() noexcept { return listData; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

    static constexpr int initialWidth = 300, initialHeight = 400;

private:
    void refreshList();
    void applyColourOperation (int itemId);
    void refreshAllLanes();

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { refreshList(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { refreshList(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { refreshList(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { refreshList(); }
    void valueTreeParentChanged (juce::ValueTree&) override { refreshList(); }
    void labelSetReloaded (const juce::ValueTree&) override;

    MarkerLabelSet::Lane* lane = nullptr;
    MarkerLabelSet::Ptr labelSet;
    std::unique_ptr<juce::Button> menuButton;
    MarkerSetListboxData listData;
    ExtListboxDraggable list;
    juce::ToggleButton applyColoursToggle { TRANS ("Refresh track colors") };
    juce::String folderName;
    juce::Array<juce::File> quickImportFiles;
    juce::ValueTree allSchemesBackup; ///< every scheme as it was when the editor was made
    bool allSchemesChanged = false;   ///< a reset or an import of all schemes was made here
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkerLabelSetEditor)
};
