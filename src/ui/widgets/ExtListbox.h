#pragma once

#include "ui/widgets/ExtListboxContentData.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A list box whose rows are the children of its content data's tree, each drawn by a row component
    (ExtListboxItem or one of the content's own). It is its own list model and hands the model's
    questions to the content data. Rows are selected several at a time, dragged to a new place, and
    acted on through the content's menu (right click, or a row's "..." button); Ctrl+Z and
    Ctrl+Shift+Z undo and redo the list's own changes. Message thread only.
*/
class ExtListbox : public juce::ListBox, public juce::ListBoxModel
{
public:
    ExtListbox();
    ~ExtListbox() override;

    /** The content (not owned: the list's owner keeps it alive longer than the list). */
    void setContentData (ExtListboxContentData* contentData);
    ExtListboxContentData* getContentData() const noexcept { return data; }

    /** Shows the content's menu for the selected rows, when the content puts any item into it. */
    void showPopupMenu();

    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe) override;

    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void refreshAfterEdit();

    ExtListboxContentData* data = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExtListbox)
};

/** Holds an ExtListbox over its whole area and lets its rows be dragged. */
class ExtListboxDraggable : public juce::Component, public juce::DragAndDropContainer
{
public:
    /** The list with an empty name, rows 40 high and multiple selection on, showing `contentData`. */
    explicit ExtListboxDraggable (ExtListboxContentData* contentData = nullptr);

    ExtListbox& getListbox() noexcept { return listbox; }
    void resized() override { listbox.setBounds (getLocalBounds()); }

private:
    ExtListbox listbox;
};
