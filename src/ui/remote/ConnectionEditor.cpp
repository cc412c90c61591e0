/*
 * Edits a list of named MIDI or OSC connections held in a ValueTree, one table row per child, and
 * shows components in a modal dialog window. The base class runs the table, the add and delete
 * commands and the sorting; the two subclasses supply columns, special cells and the calls into
 * their connection manager. Cell components write through the editor into the tree by row number,
 * and a changed name or active flag is then checked against the other rows. A subclass must call
 * init() from its own constructor, because the setup uses its virtual methods.
 */
#include "ui/remote/ConnectionEditor.h"

#include "document/ConnectionIdentifiers.h"
#include "remote/ConnectionListEdits.h"
#include "remote/MidiConnectionManager.h"
#include "remote/OscConnectionManager.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/widgets/DialogPanelWithOkClose.h"
#include "ui/widgets/NumericTextFilter.h"

const juce::Colour ConnectionEditor::lampOn { 0xff32cd32 };
const juce::Colour ConnectionEditor::lampOff { 0xff808080 };

namespace connection_table_detail
{
/** Passes a press or release on a cell to the table as one on its row; the right button opens the popup. */
void forwardCellMouse (ConnectionEditor& owner, int row, const juce::MouseEvent& event, bool released)
{
    // The menu opens on the press, so the release of the same click is swallowed here and does not
    // reach the selection code.
    if (event.mods.isPopupMenu())
    {
        if (!released)
        {
            // The popup's delete command acts on the selection, so the row under the mouse is
            // selected first.
            if (!owner.getTable().isRowSelected (row))
                owner.getTable().selectRow (row);
            owner.showPopupMenu();
        }
        return;
    }
    owner.getTable().selectRowsBasedOnModifierKeys (row, event.mods, released);
}
} // namespace connection_table_detail

// The round lamp of the status column. It stores no connection state: each paint asks
// isConnected() for its row, so a repaint is enough to bring it up to date, which refreshLamps()
// relies on.
class ConnectionEditor::StatusLamp : public juce::Component
{
public:
    StatusLamp (ConnectionEditor& ownerToUse, int rowToUse) : owner (ownerToUse), row (rowToUse)
    {
        setInterceptsMouseClicks (true, false);
    }

    void setRow (int newRow)
    {
        row = newRow;
        repaint();
    }

    void paint (juce::Graphics& g) override
    {
        const auto colour = owner.isConnected (row) ? lampOn : lampOff;
        const auto lamp = getLocalBounds().toFloat().withSizeKeepingCentre (14.0f, 14.0f);
        g.setColour (colour);
        g.fillEllipse (lamp);
        g.setColour (colour.darker());
        g.drawEllipse (lamp, 1.0f);
    }

    void mouseDown (const juce::MouseEvent& e) override { connection_table_detail::forwardCellMouse (owner, row, e, false); }
    void mouseUp (const juce::MouseEvent& e) override { connection_table_detail::forwardCellMouse (owner, row, e, true); }

private:
    ConnectionEditor& owner;
    int row;
};

// A check box bound to one boolean property of a row. The column is fixed at construction and only
// the row changes, so the table can reuse the cell within its column. A click on the box toggles
// the flag; a click beside it selects the row.
class ConnectionEditor::CheckBoxCell : public juce::Component
{
public:
    CheckBoxCell (ConnectionEditor& ownerToUse, int columnToUse) : owner (ownerToUse), column (columnToUse)
    {
        addAndMakeVisible (box);
        box.onClick = [this] { owner.setCellFlag (column, row, box.getToggleState()); };
    }

    void setRow (int newRow)
    {
        row = newRow;
        const auto property = owner.getColumn (column).property;
        // A missing property reads as false. The box is set without notification, so moving the
        // cell to another row does not write to that row.
        box.setToggleState ((bool) owner.getRow (row).getProperty (property, false), juce::dontSendNotification);
    }

    void resized() override { box.setBounds (getLocalBounds().withSizeKeepingCentre (24, 24)); }
    void mouseDown (const juce::MouseEvent& e) override { connection_table_detail::forwardCellMouse (owner, row, e, false); }
    void mouseUp (const juce::MouseEvent& e) override { connection_table_detail::forwardCellMouse (owner, row, e, true); }

    juce::ToggleButton box;

private:
    ConnectionEditor& owner;
    const int column;
    int row = 0;
};

// Editable text bound to one property of a row. A single click selects the row and a double click
// opens the editor; the finished text goes through setCellText() to cellTextChanged(), which a
// subclass may override.
class ConnectionEditor::TextCell : public juce::Label
{
public:
    TextCell (ConnectionEditor& ownerToUse, int columnToUse, juce::String allowedCharacters)
        : owner (ownerToUse)
        , column (columnToUse)
        , allowed (std::move (allowedCharacters))
    {
        // Only the double click starts an edit. The last argument keeps the typed text when the
        // editor loses focus instead of discarding it.
        setEditable (false, true, false);
        setFont (owner.cellFont);
        setMinimumHorizontalScale (1.0f);
        onTextChange = [this] { owner.setCellText (column, row, getText()); };
    }

    void setRow (int newRow)
    {
        row = newRow;
        setText (owner.getRow (row)[owner.getColumn (column).property].toString(), juce::dontSendNotification);
        setColour (textColourId, owner.findColour (juce::ListBox::textColourId));
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        connection_table_detail::forwardCellMouse (owner, row, e, false);
        juce::Label::mouseDown (e);
    }
    void mouseUp (const juce::MouseEvent& e) override { connection_table_detail::forwardCellMouse (owner, row, e, true); }

protected:
    juce::TextEditor* createEditorComponent() override
    {
        auto* editor = juce::Label::createEditorComponent();
        // The length -1 sets no limit, and the final true hands the filter to the text editor,
        // which deletes it. An empty `allowed` installs no filter.
        if (allowed.isNotEmpty())
            editor->setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (-1, allowed), true);
        return editor;
    }

private:
    ConnectionEditor& owner;
    const int column;
    const juce::String allowed;
    int row = 0;
};

ConnectionEditor::ConnectionEditor (juce::ValueTree listToEdit, ConnectionDir directionToUse,
                                    std::vector<Column> columnsToUse, bool isMidi)
    : list (std::move (listToEdit))
    , direction (directionToUse)
    , midi (isMidi)
    , columns (std::move (columnsToUse))
{
    // Table column ids start at 1, so a placeholder at index 0 lets an id index the vector
    // directly. In both subclasses' layouts id 3 is then the name.
    columns.insert (columns.begin(), Column {});
    // A ValueTree handle shares its data with the caller's, so edits here change the caller's
    // list. Listeners belong to this one handle, which is why the destructor unregisters through
    // the same member.
    list.addListener (this);
}

ConnectionEditor::~ConnectionEditor()
{
    list.removeListener (this);
}

// Builds the controls and the table. It calls getDescription() directly and other virtual methods
// through the table and the name check, so it has to run in the subclass constructor, once the
// manager reference is set; during the base constructor the overrides would not be reached.
void ConnectionEditor::init()
{
    addAndMakeVisible (frame);
    addAndMakeVisible (description);
    description.setReadOnly (true);
    description.setMultiLine (true, true);
    description.setFont (juce::Font (16.0f));
    description.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    description.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    description.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    description.setColour (juce::TextEditor::textColourId, ThemeColours::findCurrent (ThemeColours::onSurface));
    description.setText (getDescription(), false);

    addAndMakeVisible (addButton);
    addAndMakeVisible (deleteButton);
    addButton.setTooltip ("Add a new connection to the list.");
    deleteButton.setTooltip ("Remove the selected connection(s) in the list.");
    addButton.onClick = [this]
    {
        addNewConnection();
        table.updateContent();
    };
    deleteButton.onClick = [this] { deleteSelectedConnections(); };

    addAndMakeVisible (table);
    table.setModel (this);
    table.setRowHeight (30);
    table.setOutlineThickness (1);
    table.setColour (juce::ListBox::outlineColourId, juce::Colour (0xff808080));
    table.setMultipleSelectionEnabled (false);
    auto& header = table.getHeader();
    for (int id = 1; id < (int) columns.size(); ++id)
    {
        const auto& column = columns[(size_t) id];
        auto flags = juce::TableHeaderComponent::resizable | juce::TableHeaderComponent::draggable;
        // The status column has no property in the tree, so there is nothing to sort it by.
        if (id != statusColumn)
            flags |= juce::TableHeaderComponent::sortable;
        // A hidden column, such as the MIDI DevID, is still added to the header, so its id stays
        // valid.
        if (!column.visible)
            flags = flags & ~juce::TableHeaderComponent::visible;
        else
            flags |= juce::TableHeaderComponent::visible;
        header.addColumn (column.title, id, column.width, column.minimumWidth, column.maximumWidth, flags);
    }
    header.setStretchToFitActive (true);
    header.setPopupMenuActive (false);

    setSize (500, 300);

    // The name check covers the whole list once before the editor is used; later edits check a
    // single row. Rows it reports go to activeChanged().
    ConnectionListEdits::enforceUniqueActiveNames (list, getColumn (activeColumn).property,
                                                   getColumn (nameColumn).property, [this] (int row) { activeChanged (row); });
    refreshLamps();
}

void ConnectionEditor::refreshSoon()
{
    // Tree changes come in bursts (a sort moves every row); the table follows once they are over.
    if (refreshPending)
        return;
    // Stays set until the queued call runs, so ten changes in one burst cost a single refresh.
    refreshPending = true;
    // The editor can be deleted before the message is delivered; the weak reference then reads as
    // null and the call does nothing.
    juce::WeakReference<ConnectionEditor> weak (this);
    juce::MessageManager::callAsync (
        [weak]
        {
            if (weak == nullptr)
                return;
            // Cleared before the update, so that a change made from here on can queue another
            // refresh.
            weak->refreshPending = false;
            weak->table.updateContent();
            weak->refreshLamps();
        });
}

// The table has no component for a row scrolled out of view, hence the null test. Such a row needs
// no repaint, as its lamp asks for the state when it is next shown.
void ConnectionEditor::refreshLamps()
{
    for (int row = 0; row < getNumRows(); ++row)
        if (auto* lamp = table.getCellComponent (statusColumn, row))
            lamp->repaint();
}

// Call this after the row's new values are in the tree, since the helper works on the list and not
// on values passed in. Rows it reports are passed to activeChanged() so that the subclass can act
// on them.
void ConnectionEditor::enforceUniqueActiveName (int row)
{
    ConnectionListEdits::enforceUniqueActiveName (list, row, getColumn (activeColumn).property,
                                                  getColumn (nameColumn).property, [this] (int other) { activeChanged (other); });
    table.updateContent();
    refreshLamps();
}

// Inserts before the selected row, or at the end when nothing is selected: with 3 rows and no
// selection, position is 3 and the new entry becomes row 3 of 4. The entry is added inactive and
// switched on afterwards, so it is already in place when activeChanged() looks up its name.
void ConnectionEditor::addNewConnection()
{
    auto position = table.getSelectedRow (0);
    if (position < 0)
        position = getNumRows();

    const auto name = ConnectionListEdits::nextNewName (list, getColumn (nameColumn).property);
    addConnection (createConnectionTree (name), position);
    // Keeps the index inside the list even if the insertion did not make it long enough for
    // `position`.
    const auto added = juce::jmin (position, getNumRows() - 1);
    getRow (added).setProperty (getColumn (activeColumn).property, true, nullptr);
    activeChanged (added);
    enforceUniqueActiveName (added);
    table.updateContent();
    table.selectRow (added);
}

// Works from the highest row down, because each removal shifts the rows after it. With rows 1 and
// 3 to delete, removing 3 first leaves 1 in place; the other way round, index 3 would hit the
// former row 4.
void ConnectionEditor::deleteSelectedConnections()
{
    const auto selected = table.getSelectedRows();
    for (int range = selected.getNumRanges(); --range >= 0;)
    {
        const auto rows = selected.getRange (range);
        for (int row = rows.getEnd(); --row >= rows.getStart();)
            removeConnection (row);
    }
    // The selection is kept as row numbers, which would now point at whichever rows moved up.
    table.deselectAllRows();
    table.updateContent();
    refreshLamps();
}

// Entry point for the text cells. A cell knows only its row number, so an edit for a row that no
// longer has an entry is dropped.
void ConnectionEditor::setCellText (int column, int row, const juce::String& text)
{
    if (getRow (row).isValid())
        cellTextChanged (column, row, text);
}

void ConnectionEditor::cellTextChanged (int column, int row, const juce::String& text)
{
    // The null undo manager means the edit is not recorded for undo. The property is written
    // before the name check, which reads it from the list.
    getRow (row).setProperty (getColumn (column).property, text, nullptr);
    if (column == nameColumn)
        enforceUniqueActiveName (row);
}

// Entry point for the check boxes. Each flag is stored, but only the active one has further
// effects: activeChanged() runs first, then the name check. Another flag, such as the OSC page's
// LV box, ends at the property write.
void ConnectionEditor::setCellFlag (int column, int row, bool state)
{
    auto entry = getRow (row);
    if (!entry.isValid())
        return;
    entry.setProperty (getColumn (column).property, state, nullptr);
    if (column == activeColumn)
    {
        activeChanged (row);
        enforceUniqueActiveName (row);
    }
}

juce::PopupMenu ConnectionEditor::createPopupMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (1, "Add new...");
    const auto selectedRows = table.getNumSelectedRows();
    // Deleting from the menu needs a selection and at least two connections, so this item is
    // greyed out for the last remaining one.
    menu.addItem (2, selectedRows > 1 ? "Delete items" : "Delete item", list.getNumChildren() >= 2 && selectedRows > 0);
    return menu;
}

// Returns at once; the choice arrives later, when the editor may already be gone, hence the weak
// reference. A result of 0 means the menu was dismissed.
void ConnectionEditor::showPopupMenu()
{
    juce::WeakReference<ConnectionEditor> weak (this);
    createPopupMenu().showMenuAsync (juce::PopupMenu::Options(),
                                     [weak] (int choice)
                                     {
                                         if (weak == nullptr || choice == 0)
                                             return;
                                         if (choice == 1)
                                             weak->addNewConnection();
                                         else
                                             weak->deleteSelectedConnections();
                                         weak->table.updateContent();
                                     });
}

int ConnectionEditor::getNumRows()
{
    return list.getNumChildren();
}

// Odd rows get a 3 % tint towards the text colour, while even rows are left unpainted so that the
// list's own background shows. The selection is translucent, which keeps the stripes visible
// beneath it.
void ConnectionEditor::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected)
{
    const auto background = findColour (juce::ListBox::backgroundColourId);
    if (row % 2 == 1)
        g.fillAll (background.interpolatedWith (findColour (juce::ListBox::textColourId), 0.03f));
    if (selected)
    {
        const auto highlight = findColour (juce::DirectoryContentsDisplayComponent::highlightColourId);
        g.fillAll (highlight.withAlpha (0.3f));
        g.setColour (highlight.withAlpha (0.7f));
        g.drawRect (0, 0, width, height, 1);
    }
}

// The contents come from the cell components, so only a one-pixel separator at the right edge is
// drawn here.
void ConnectionEditor::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    juce::ignoreUnused (row, column);
    g.setColour (findColour (juce::ListBox::backgroundColourId));
    g.fillRect (width - 1, 0, 1, height);
}

// The table requires that `existing` is either returned or deleted here, and it owns whatever is
// returned. A cell of the right type is reused and just given its new row; one of another type is
// deleted and replaced.
juce::Component* ConnectionEditor::refreshComponentForCell (int row, int column, bool, juce::Component* existing)
{
    if (row < 0 || row >= getNumRows() || column <= 0 || column >= (int) columns.size())
    {
        delete existing;
        return nullptr;
    }

    if (column == statusColumn)
    {
        auto* lamp = dynamic_cast<StatusLamp*> (existing);
        if (lamp == nullptr)
        {
            delete existing;
            lamp = new StatusLamp (*this, row);
        }
        lamp->setRow (row);
        return lamp;
    }

    // A null result means the subclass has no special cell for this column. It must then leave
    // `existing` undeleted, because the code below still uses it.
    if (auto* custom = createCustomCell (row, column, existing))
        return custom;

    auto* text = dynamic_cast<TextCell*> (existing);
    if (text == nullptr)
    {
        delete existing;
        text = new TextCell (*this, column, {});
    }
    text->setRow (row);
    return text;
}

void ConnectionEditor::cellClicked (int, int, const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
        showPopupMenu();
}

// Covers the area below the last row, so the menu can also be reached while the list is empty.
void ConnectionEditor::backgroundClicked (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
        showPopupMenu();
}

void ConnectionEditor::sortOrderChanged (int column, bool ascending)
{
    // Id 0 stands for no sort column, and the status column has no property; both leave the order
    // alone.
    if (column <= statusColumn || column >= (int) columns.size())
        return;
    // This reorders the tree itself and not just the view, so row numbers change and the new order
    // is part of the edited data.
    ConnectionListEdits::sortByProperty (list, getColumn (column).property, ascending);
    table.updateContent();
    refreshLamps();
}

// Columns with a lamp, a check box or the last column's small control keep their set width. The
// others fit their longest text: 80.3 px rounds up to 81 and gives 89 with the margin, and an
// empty list gives 32 + 8 = 40.
int ConnectionEditor::getColumnAutoSizeWidth (int column)
{
    if (column == statusColumn || column == activeColumn || column == lastColumn)
        return getColumn (column).width;

    int widest = 32;
    for (const auto& entry : list)
        widest = juce::jmax (widest, juce::roundToInt (std::ceil (cellFont.getStringWidthFloat (
                                         entry[getColumn (column).property].toString()))));
    return widest + 8;
}

// At the initial 500 by 300 the inset leaves 492 by 292. The buttons take 26, the frame 66 for
// MIDI or 86 for OSC and the gap 5, so the table is 195 or 175 high. The jmin calls keep each
// strip within what is left when the editor is very small.
void ConnectionEditor::resized()
{
    auto area = getLocalBounds().reduced (4);
    auto buttons = area.removeFromBottom (juce::jmin (26, area.getHeight()));
    frame.setBounds (area.removeFromTop (juce::jmin (midi ? 66 : 86, area.getHeight())));
    description.setBounds (frame.getBounds().reduced (10));
    area.removeFromTop (juce::jmin (5, area.getHeight()));
    table.setBounds (area);

    buttons.removeFromTop (juce::jmin (buttons.getHeight(), 5));
    deleteButton.setBounds (buttons.removeFromRight (juce::jmin (buttons.getWidth(), 120)).reduced (2, 0));
    addButton.setBounds (buttons.removeFromRight (juce::jmin (buttons.getWidth(), 120)).reduced (2, 0));
}

//==============================================================================
class MidiConnectionsEditor::DeviceCombo : public juce::ComboBox
{
public:
    DeviceCombo (MidiConnectionsEditor& ownerToUse) : owner (ownerToUse)
    {
        setTextWhenNoChoicesAvailable (juce::String ("No MIDI ") +
                                       (owner.direction == ConnectionDir::input ? "Inputs" : "Outputs") + " Enabled");
        onChange = [this] { owner.chooseDevice (row, getText()); };
    }

    void setRow (int newRow)
    {
        row = newRow;
        // The items come first, because rebuilding them also clears the shown text. A stored
        // device that is not present matches no item, yet its name is still displayed.
        offerPresentDevices();
        setText (owner.getRow (row)[ConnIDs::midiConnDeviceName].toString(), juce::dontSendNotification);
    }

    /** The devices present now, in device order, with ids from 1. */
    void offerPresentDevices()
    {
        juce::StringArray present, offered;
        for (const auto& device : owner.manager.getAvailableDevices (owner.direction))
            present.add (device.name);
        for (int i = 0; i < getNumItems(); ++i)
            offered.add (getItemText (i));
        // An unchanged device list is left as it is, so an ordinary refresh does not rebuild the
        // items.
        if (present == offered)
            return;
        clear (juce::dontSendNotification);
        addItemList (present, 1);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        connection_table_detail::forwardCellMouse (owner, row, e, false);
        // The right button belongs to the table's popup; passing it on would open the combo's own
        // list as well.
        if (!e.mods.isPopupMenu())
            juce::ComboBox::mouseDown (e);
    }

private:
    MidiConnectionsEditor& owner;
    int row = 0;
};

// Channel list whose item ids are the channel plus 1, since a combo box uses id 0 for no
// selection: omni is channel 0 with id 1, and channel 16 has id 17. Only inputs offer omni.
class MidiConnectionsEditor::ChannelCombo : public juce::ComboBox
{
public:
    ChannelCombo (MidiConnectionsEditor& ownerToUse) : owner (ownerToUse)
    {
        if (owner.direction == ConnectionDir::input)
            addItem ("omni", 1);
        for (int channel = 1; channel <= 16; ++channel)
            addItem (juce::String (channel), channel + 1);
        onChange = [this] { owner.chooseChannel (row, getSelectedId()); };
    }

    void setRow (int newRow)
    {
        row = newRow;
        // A missing channel property counts as channel 1 and so selects id 2. Without
        // notification, showing a row does not store its channel again.
        setSelectedId ((int) owner.getRow (row).getProperty (ConnIDs::midiConnChannel, 1) + 1, juce::dontSendNotification);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        connection_table_detail::forwardCellMouse (owner, row, e, false);
        if (!e.mods.isPopupMenu())
            juce::ComboBox::mouseDown (e);
    }

private:
    MidiConnectionsEditor& owner;
    int row = 0;
};

MidiConnectionsEditor::MidiConnectionsEditor (MidiConnectionManager& managerToUse, juce::ValueTree listToEdit,
                                              ConnectionDir directionToUse)
    : ConnectionEditor (std::move (listToEdit), directionToUse,
                        { { {}, "Status", 50, 50, 50, true },
                          { ConnIDs::midiConnIsActive, "Active", 50, 50, 50, true },
                          { ConnIDs::midiConnName, "Name", 150, 50, 300, true },
                          { ConnIDs::midiConnDeviceName, "Device Name", 150, 50, 300, true },
                          { ConnIDs::midiConnDeviceIdentifier, "DevID", 150, 50, 1000, false },
                          { ConnIDs::midiConnChannel, "Channel", 70, 70, 70, true } },
                        true)
    , manager (managerToUse)
{
    init();
    // Registered after init(), so the manager's callbacks find a finished table.
    manager.addListener (this);
}

MidiConnectionsEditor::~MidiConnectionsEditor()
{
    manager.removeListener (this);
}

juce::String MidiConnectionsEditor::getDescription() const
{
    return juce::String ("Use the list below to associate a connection 'Name' with a Midi ") +
           (direction == ConnectionDir::input ? "Input" : "Output") + " device name. " +
           (direction == ConnectionDir::input ? "These may be foot pedals to control Lyrevale hands free." : "");
}

// The new entry is inactive until addNewConnection() has inserted it. Channel 0 is what the input
// list shows as omni.
juce::ValueTree MidiConnectionsEditor::createConnectionTree (const juce::String& name)
{
    MidiConnectionData connection;
    connection.isInput = direction == ConnectionDir::input;
    connection.isActive = false;
    connection.name = name;
    connection.channel = 0;
    return connection.toValueTree();
}

// An inactive row counts as not connected without asking the manager. For an active one the
// manager is asked by connection name, not by row.
bool MidiConnectionsEditor::isConnected (int row)
{
    const auto entry = getRow (row);
    if (!(bool) entry.getProperty (ConnIDs::midiConnIsActive, false))
        return false;
    const auto name = entry[ConnIDs::midiConnName].toString();
    return direction == ConnectionDir::input ? manager.isInputConnected (name) : manager.isOutputConnected (name);
}

// The manager does the inserting, so the editor does not add the child to its list itself. The
// tree made by createConnectionTree() is converted to the manager's data type on the way.
void MidiConnectionsEditor::addConnection (const juce::ValueTree& connection, int index)
{
    manager.addConnection (MidiConnectionData::fromValueTree (connection), index);
}

void MidiConnectionsEditor::removeConnection (int index)
{
    manager.removeConnection (direction, index);
}

// For an input the manager is given the previous device identifier along with the connection name;
// for an output only the name is passed.
void MidiConnectionsEditor::deviceChanged (int row, const juce::String& oldIdentifier)
{
    const auto name = getRow (row)[ConnIDs::midiConnName].toString();
    if (direction == ConnectionDir::input)
        manager.inputDeviceChanged (name, oldIdentifier);
    else
        manager.getMidiOutput (name, true);
}

void MidiConnectionsEditor::activeChanged (int row)
{
    const auto name = getRow (row)[ConnIDs::midiConnName].toString();
    if (direction == ConnectionDir::input)
        manager.inputActiveChanged (name);
    else
        manager.getMidiOutput (name, true);
}

// Stores the device picked in a row's combo box. Picking the name already stored returns early, so
// the manager is not called for an unchanged device.
void MidiConnectionsEditor::chooseDevice (int row, const juce::String& deviceName)
{
    auto entry = getRow (row);
    if (!entry.isValid() || entry[ConnIDs::midiConnDeviceName].toString() == deviceName)
        return;

    // Read before the loop below overwrites it, because deviceChanged() needs the identifier of
    // the former device.
    const auto oldIdentifier = entry[ConnIDs::midiConnDeviceIdentifier].toString();
    entry.setProperty (ConnIDs::midiConnDeviceName, deviceName, nullptr);
    for (const auto& device : manager.getAvailableDevices (direction))
    {
        // The combo box delivers only a name, so the identifier is looked up here. If two devices
        // share a name, the first one listed supplies it.
        if (device.name == deviceName)
        {
            entry.setProperty (ConnIDs::midiConnDeviceIdentifier, device.identifier, nullptr);
            break;
        }
    }
    deviceChanged (row, oldIdentifier);
    refreshLamps();
}

// Undoes the id mapping of the channel list: id 1 stores 0 and id 17 stores 16. Id 0, no
// selection, is not stored.
void MidiConnectionsEditor::chooseChannel (int row, int comboId)
{
    if (auto entry = getRow (row); entry.isValid() && comboId > 0)
        entry.setProperty (ConnIDs::midiConnChannel, comboId - 1, nullptr);
}

// Supplies the check box, device list and channel list. For the name column it returns null
// without touching `existing`, and the base class makes a plain text cell.
juce::Component* MidiConnectionsEditor::createCustomCell (int row, int column, juce::Component* existing)
{
    if (column == activeColumn)
    {
        auto* box = dynamic_cast<CheckBoxCell*> (existing);
        if (box == nullptr)
        {
            delete existing;
            box = new CheckBoxCell (*this, column);
        }
        box->setRow (row);
        return box;
    }
    if (column == addressColumn)
    {
        auto* combo = dynamic_cast<DeviceCombo*> (existing);
        if (combo == nullptr)
        {
            delete existing;
            combo = new DeviceCombo (*this);
        }
        combo->setRow (row);
        return combo;
    }
    if (column == lastColumn)
    {
        auto* combo = dynamic_cast<ChannelCombo*> (existing);
        if (combo == nullptr)
        {
            delete existing;
            combo = new ChannelCombo (*this);
        }
        combo->setRow (row);
        return combo;
    }
    return nullptr;
}

//==============================================================================
OscConnectionsEditor::OscConnectionsEditor (OscConnectionManager& managerToUse, juce::ValueTree listToEdit,
                                            ConnectionDir directionToUse)
    : ConnectionEditor (std::move (listToEdit), directionToUse,
                        { { {}, "Status", 50, 50, 50, true },
                          { ConnIDs::oscConnIsActive, "Active", 50, 50, 50, true },
                          { ConnIDs::oscConnName, "Name", 150, 50, 300, true },
                          { ConnIDs::oscConnIP, "IP Address", 200, 50, 150, true },
                          { ConnIDs::oscConnPort, "Port", 100, 50, 100, true },
                          { ConnIDs::oscSendLVData, "LV", 50, 50, 50, true } },
                        false)
    , manager (managerToUse)
{
    init();
}

juce::String OscConnectionsEditor::getDescription() const
{
    return "Use the list below to associate a connection 'Name' with  an OSC device that is using an IP/Port "
           "address. Check 'LV' if you want Lyrevale to send additional data to the device.";
}

// The new entry is inactive until addNewConnection() has inserted it. Address and port are
// starting values that can be edited in the table, with port 9000 for an input and 8000 for an
// output.
juce::ValueTree OscConnectionsEditor::createConnectionTree (const juce::String& name)
{
    OscConnectionDef connection;
    connection.isInput = direction == ConnectionDir::input ? 1 : 0;
    connection.isActive = false;
    connection.name = name;
    connection.address = "0.0.0.0";
    connection.port = direction == ConnectionDir::input ? 9000 : 8000;
    connection.sendLvData = false;
    connection.uid = -1;
    return connection.toValueTree();
}

// The row must be active, its address must not be empty, and the sender found under its name must
// report a connection. A missing sender counts as not connected.
bool OscConnectionsEditor::isConnected (int row)
{
    const auto entry = getRow (row);
    if (!(bool) entry.getProperty (ConnIDs::oscConnIsActive, false) || entry[ConnIDs::oscConnIP].toString().isEmpty())
        return false;
    const auto sender = manager.getSender (entry[ConnIDs::oscConnName].toString());
    return sender != nullptr && sender->isConnected();
}

void OscConnectionsEditor::addConnection (const juce::ValueTree& connection, int index)
{
    manager.addConnection (OscConnectionDef::fromValueTree (connection), index);
}

void OscConnectionsEditor::removeConnection (int index)
{
    manager.removeConnection (direction, index);
}

// Differs from the base version in two ways: renaming an active connection is passed to the
// manager, and editing the address or port also runs the name check.
void OscConnectionsEditor::cellTextChanged (int column, int row, const juce::String& text)
{
    auto entry = getRow (row);
    // The edited row is renamed (not whichever row is selected), so its sender goes with the old name.
    if (column == nameColumn && (bool) entry.getProperty (ConnIDs::oscConnIsActive, false) &&
        entry[ConnIDs::oscConnName].toString() != text)
        manager.renameConnection (direction, row, text);

    // Written only after the rename test above, which compares the stored name with the new text;
    // written earlier, the two would be equal and the manager would not hear of the rename.
    entry.setProperty (getColumn (column).property, text, nullptr);
    if (column == nameColumn || column == addressColumn || column == detailColumn)
        enforceUniqueActiveName (row);
}

juce::Component* OscConnectionsEditor::createCustomCell (int row, int column, juce::Component* existing)
{
    if (column == activeColumn || column == lastColumn)
    {
        auto* box = dynamic_cast<CheckBoxCell*> (existing);
        if (box == nullptr)
        {
            delete existing;
            box = new CheckBoxCell (*this, column);
        }
        box->setRow (row);
        return box;
    }
    if (column == addressColumn || column == detailColumn)
    {
        auto* text = dynamic_cast<TextCell*> (existing);
        if (text == nullptr)
        {
            delete existing;
            // The column picks the characters that can be typed: digits, dot and colon for the
            // address, digits alone for the port. A cell stays in its column, so the filter never
            // has to change.
            text = new TextCell (*this, column, column == addressColumn ? "1234567890.:" : "1234567890");
        }
        text->setRow (row);
        return text;
    }
    return nullptr;
}

//==============================================================================
namespace connection_table_detail
{
/** A dialog window whose close button and Escape key end it as a Cancel would. */
class PanelWindow : public juce::DialogWindow
{
public:
    PanelWindow (const juce::String& title, juce::Colour background) : juce::DialogWindow (title, background, false, true)
    {
        setUsingNativeTitleBar (false);
    }

    void closeButtonPressed() override { exitModalState (0); }
    // Returning true marks the key as handled, so it is not passed on to other components.
    bool escapeKeyPressed() override
    {
        exitModalState (0);
        return true;
    }
};
} // namespace connection_table_detail

// Returns while the dialog is still open; `onClose` receives the result once it is dismissed, and
// may be empty. The window deletes itself at that point, so a caller must neither delete the
// returned pointer nor use it afterwards.
juce::DialogWindow* showDialogPanel (const juce::String& title, std::unique_ptr<juce::Component> component,
                                     std::function<void (int result)> onClose)
{
    auto panel = std::make_unique<DialogPanelWithOkClose> (std::move (component), 2, ThemeColours::surface2, "Ok",
                                                           "Cancel", false);
    panel->setWantsKeyboardFocus (false);
    panel->setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    panel->getFirstButton().addShortcut (juce::KeyPress (juce::KeyPress::returnKey));

    auto* window = new connection_table_detail::PanelWindow (title, juce::LookAndFeel::getDefaultLookAndFeel().findColour (
                                                       juce::ResizableWindow::backgroundColourId));
    // Ownership of the panel moves to the window. The second argument sizes the window to the
    // panel, which has to happen before the centring below reads its width and height.
    window->setContentOwned (panel.release(), true);
    window->setResizable (true, true);
    window->setResizeLimits (300, 200, 800, 1000);
    window->centreAroundComponent (juce::TopLevelWindow::getActiveTopLevelWindow(), window->getWidth(),
                                   window->getHeight());
    window->setVisible (true);
    // `onClose` is copied into the callback, so it outlives this call. The closing true is what
    // makes the window delete itself on dismissal.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([onClose] (int result) {
                                 if (onClose != nullptr)
                                     onClose (result);
                             }),
                             true);
    return window;
}
