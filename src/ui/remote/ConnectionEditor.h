#pragma once

#include "remote/ConnectionDir.h"
#include "remote/MidiConnectionManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class OscConnectionManager;

/** The table in which the user keeps a list of named connections: one row per connection with a
    status lamp, an "active" box, the editable name and the connection's address columns. It edits the
    list tree in place, so every edit reaches the owning manager at once; among rows of one name at
    most one is active. The MIDI and OSC tables below fix the columns.
*/
class ConnectionEditor : public juce::Component, public juce::TableListBoxModel, private juce::ValueTree::Listener
{
public:
    struct Column
    {
        juce::Identifier property; ///< empty for the lamp
        juce::String title;
        int width = 50, minimumWidth = 50, maximumWidth = 50;
        bool visible = true;
    };

    enum ColumnId
    {
        statusColumn = 1,
        activeColumn,
        nameColumn,
        addressColumn,
        detailColumn,
        lastColumn
    };

    ConnectionEditor (juce::ValueTree list, ConnectionDir direction, std::vector<Column> columns, bool midi);
    ~ConnectionEditor() override;

    /** Sets up the description, buttons and table, and makes the names of active rows unique. */
    void init();

    const juce::ValueTree& getList() const noexcept { return list; }
    juce::TableListBox& getTable() noexcept { return table; }
    juce::TextButton& getAddButton() noexcept { return addButton; }
    juce::TextButton& getDeleteButton() noexcept { return deleteButton; }
    ConnectionDir getDirection() const noexcept { return direction; }

    /** Adds a connection with the next free name before the selected row (at the end without one),
        active, and selects it.
    */
    void addNewConnection();

    /** Removes every selected row. */
    void deleteSelectedConnections();

    /** The rows' text, as the user edits it. */
    void setCellText (int column, int row, const juce::String& text);

    /** The row's boolean property of the column (the check boxes). */
    void setCellFlag (int column, int row, bool state);

    /** The popup of the table: "Add new..." and "Delete item(s)". */
    juce::PopupMenu createPopupMenu() const;
    void showPopupMenu();

    // juce::TableListBoxModel
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int column, bool selected, juce::Component* existing) override;
    void cellClicked (int row, int column, const juce::MouseEvent&) override;
    void backgroundClicked (const juce::MouseEvent&) override;
    void sortOrderChanged (int column, bool ascending) override;
    int getColumnAutoSizeWidth (int column) override;

    void resized() override;

    static const juce::Colour lampOn, lampOff;

protected:
    /** Updates the rows, their cells and lamps once the current burst of changes is over. */
    void refreshSoon();

    virtual juce::ValueTree createConnectionTree (const juce::String& name) = 0;
    virtual bool isConnected (int row) = 0;
    virtual void addConnection (const juce::ValueTree& connection, int index) = 0;
    virtual void removeConnection (int index) = 0;
    virtual void deviceChanged (int row, const juce::String& oldIdentifier) { juce::ignoreUnused (row, oldIdentifier); }
    virtual void activeChanged (int row) { juce::ignoreUnused (row); }
    virtual void cellTextChanged (int column, int row, const juce::String& text);

    /** The custom cell of a column other than the lamp and text columns; null for a text cell. */
    virtual juce::Component* createCustomCell (int row, int column, juce::Component* existing) = 0;

    virtual juce::String getDescription() const = 0;

    juce::ValueTree getRow (int row) const { return list.getChild (row); }
    const Column& getColumn (int column) const { return columns[(size_t) column]; }
    void enforceUniqueActiveName (int row);
    void refreshLamps();

    juce::ValueTree list;
    const ConnectionDir direction;
    const bool midi;
    juce::Font cellFont { 18.0f };

    class StatusLamp;
    class CheckBoxCell;
    class TextCell;
    friend class StatusLamp;
    friend class CheckBoxCell;
    friend class TextCell;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { refreshSoon(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { refreshSoon(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { refreshSoon(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { refreshSoon(); }

    std::vector<Column> columns; // indexed by column id, entry 0 empty
    juce::GroupComponent frame;
    juce::TextEditor description;
    juce::TableListBox table;
    juce::TextButton addButton { "Add connection" }, deleteButton { "Del connection" };
    bool refreshPending = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ConnectionEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectionEditor)
};

/** The table of MIDI input or output connections of the MIDI connection manager. It follows the
    devices as they come and go: the lamps and the devices offered are those present now.
*/
class MidiConnectionsEditor : public ConnectionEditor, private MidiConnectionManager::Listener
{
public:
    MidiConnectionsEditor (MidiConnectionManager& manager, juce::ValueTree list, ConnectionDir direction);
    ~MidiConnectionsEditor() override;

    /** The row's device becomes the present device of that name (its identifier too, when present). */
    void chooseDevice (int row, const juce::String& deviceName);

    /** The row's channel from the channel box's id ("omni", id 1, is channel 0). */
    void chooseChannel (int row, int comboId);

protected:
    juce::ValueTree createConnectionTree (const juce::String& name) override;
    bool isConnected (int row) override;
    void addConnection (const juce::ValueTree& connection, int index) override;
    void removeConnection (int index) override;
    void deviceChanged (int row, const juce::String& oldIdentifier) override;
    void activeChanged (int row) override;
    juce::Component* createCustomCell (int row, int column, juce::Component* existing) override;
    juce::String getDescription() const override;

private:
    class DeviceCombo;
    class ChannelCombo;

    void midiConnectionsChanged (const juce::ValueTree&) override { refreshSoon(); }

    MidiConnectionManager& manager;
};

/** The table of OSC output connections of the OSC connection manager. */
class OscConnectionsEditor : public ConnectionEditor
{
public:
    OscConnectionsEditor (OscConnectionManager& manager, juce::ValueTree list, ConnectionDir direction);

protected:
    juce::ValueTree createConnectionTree (const juce::String& name) override;
    bool isConnected (int row) override;
    void addConnection (const juce::ValueTree& connection, int index) override;
    void removeConnection (int index) override;
    void cellTextChanged (int column, int row, const juce::String& text) override;
    juce::Component* createCustomCell (int row, int column, juce::Component* existing) override;
    juce::String getDescription() const override;

private:
    OscConnectionManager& manager;
};

/** Shows a component (such as a connection table) in a window of its own with an "Ok" button below,
    centred on the main window; Escape closes it as a Cancel. The callback gets the result (1 for Ok,
    0 otherwise) when it closes. Returns the window.
*/
juce::DialogWindow* showDialogPanel (const juce::String& title, std::unique_ptr<juce::Component> component,
                                     std::function<void (int result)> onClose);
