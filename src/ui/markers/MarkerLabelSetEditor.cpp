/*
 * Shows a label-colour scheme as an editable list with a menu for importing, exporting and
 * recolouring, and changes the scheme while the dialog is still open. Cancelling therefore means
 * restoring: the list data holds a backup of this scheme, and the constructor copies the whole
 * collection for the commands that reach other schemes. showLabelSetEditor puts the editor into a
 * modal dialog whose callback either applies the result or calls restoreScheme. The editor listens
 * to the scheme and its tree for its whole life, except while restoreScheme puts the old values
 * back.
 */
#include "ui/markers/MarkerLabelSetEditor.h"

#include "document/AppContext.h"
#include "document/Identifiers.h"
#include "document/MarkerLabelSetEdits.h"
#include "document/MarkerLabelSets.h"
#include "settings/AppSettings.h"
#include "settings/SettingsSaveBatch.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/widgets/DialogPanelWithOkClose.h"
#include "ui/widgets/FloatingToolWindow.h"
#include "ui/workspace/WaveformWorkArea.h"

namespace detail
{
// Null when there is no application context, so each caller checks the result before using the
// settings.
AppSettings* findLabelSetSettings()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getAppSettings() : nullptr;
}

std::unique_ptr<juce::Button> makeMenuButton()
{
    // The application's look draws its own arrow; under another look a plain JUCE arrow is used,
    // where a direction of 0.25 points down.
    if (auto* appLookAndFeel = dynamic_cast<AppLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        return std::unique_ptr<juce::Button> (appLookAndFeel->createDownArrowButton());
    return std::make_unique<juce::ArrowButton> ("dwn", 0.25, juce::Colours::grey);
}

MarkerLabelSets* findLabelSetCollection()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getMarkerLabelSets() : nullptr;
}

// Searches depth first, testing the component itself before its children, and returns the first
// work area met. A null component counts as not found, so a caller can pass on a main window that
// may not exist.
WaveformWorkArea* findWorkArea (juce::Component* component)
{
    if (component == nullptr)
        return nullptr;
    if (auto* area = dynamic_cast<WaveformWorkArea*> (component))
        return area;
    for (auto* child : component->getChildren())
        if (auto* area = findWorkArea (child))
            return area;
    return nullptr;
}
} // namespace detail

// The scheme must not be null, but the lane may be. The parameter is empty once it has been moved,
// so the list data is built from the member labelSet.
MarkerLabelSetEditor::MarkerLabelSetEditor (MarkerLabelSet::Ptr scheme, MarkerLabelSet::Lane* laneToColour)
    : lane (laneToColour)
    , labelSet (std::move (scheme))
    , menuButton (detail::makeMenuButton())
    , listData (*this, labelSet)
    , list (&listData)
{
    jassert (labelSet != nullptr);
    setName ("MarkerLabelSetEditor");

    getList().setRowHeight (28);
    getList().setMultipleSelectionEnabled (true);
    addAndMakeVisible (list);

    menuButton->onClick = [this]
    {
        // The menu answers later, when the editor may already be deleted; the safe pointer makes
        // such an answer do nothing. A result of 0 means the menu was dismissed without a choice.
        createEditorMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (menuButton.get()),
                                          [safeThis = juce::Component::SafePointer (this)] (int result)
                                          {
                                              if (safeThis != nullptr && result != 0)
                                                  safeThis->performMenuItem (result);
                                          });
    };
    addAndMakeVisible (*menuButton);

    // On unless the settings hold an earlier choice, which the destructor stores.
    bool applyColours = true;
    if (auto* settings = detail::findLabelSetSettings())
        applyColours = settings->windowPos.getProperty (IDs::LabelSetEditor_ApplyColors, true);
    applyColoursToggle.setToggleState (applyColours, juce::dontSendNotification);
    addAndMakeVisible (applyColoursToggle);

    // "Import ALL" and "Reset ALL" change the other schemes too; "Cancel" puts them back as well.
    if (auto* collection = detail::findLabelSetCollection())
        allSchemesBackup = collection->getTree().createCopy();

    // The flag records that both registrations exist, so that the destructor and restoreScheme
    // know they have to remove them.
    labelSet->addListener (this);
    listData.tree.addListener (this);
    listening = true;

    // Called by hand because JUCE calls it only when the look changes, and the list needs its
    // background from the start. Setting the size comes last, as it triggers the layout of the
    // children added above.
    lookAndFeelChanged();
    setSize (initialWidth, initialHeight);
}

MarkerLabelSetEditor::~MarkerLabelSetEditor()
{
    // Unregistered before the notification below, so that it cannot call back into an editor that
    // is being destroyed.
    if (listening)
    {
        labelSet->removeListener (this);
        listData.tree.removeListener (this);
    }
    // Lanes and headers that show the scheme colour themselves again.
    labelSet->notifyChanged();

    // Stored however the dialog was closed: restoring the scheme on Cancel does not take back the
    // toggle.
    if (auto* settings = detail::findLabelSetSettings())
        settings->windowPos.setProperty (IDs::LabelSetEditor_ApplyColors, applyColoursToggle.getToggleState(), nullptr);
}

//==============================================================================
void MarkerLabelSetEditor::showLabelSetEditor (const juce::String& title, MarkerLabelSet::Ptr scheme,
                                               MarkerLabelSet::Lane* lane, juce::Component* centreAround,
                                               const juce::String& toggleText, CompletionCallback onCompletion,
                                               const juce::String& folderName)
{
    if (scheme == nullptr)
        return;

    auto editor = std::make_unique<MarkerLabelSetEditor> (scheme, lane);
    editor->setFolderName (folderName);
    if (toggleText.isNotEmpty())
        editor->applyColoursToggle.setButtonText (toggleText);
    // Taken before the panel receives the editor, since the unique pointer is empty afterwards and
    // the modal callback still has to reach the toggle and the scheme.
    juce::Component::SafePointer<MarkerLabelSetEditor> safeEditor (editor.get());

    auto body = std::make_unique<DialogPanelWithOkClose> (std::move (editor), 10, ThemeColours::surface2, TRANS ("Ok"),
                                                          TRANS ("Cancel"), true);
    body->getFirstButton().addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    body->getSecondButton().addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    // Read while body still owns the panel; it is released to the launch options below, and the
    // size is needed for centring.
    const auto width = body->getWidth(), height = body->getHeight();

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    options.content.setOwned (body.release());
    options.componentToCentreAround = centreAround;
    options.dialogBackgroundColour =
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = true;

    // The window is created without being shown. The final true passed to enterModalState makes
    // JUCE delete it when the modal state ends, so nothing here may delete it.
    auto* window = options.create();
    // Centred on the given component only while that is on screen: a centre of (500, 400) and a
    // panel of 300 by 200 give a top left corner of (350, 300). Otherwise the position stays empty
    // and the placement is left to placeWindow.
    std::optional<juce::Point<int>> position;
    if (centreAround != nullptr && centreAround->isShowing())
        position = centreAround->getScreenBounds().getCentre() - juce::Point<int> (width / 2, height / 2);
    FloatingToolWindow::placeWindow (*window, IDs::LabelSetEditor.toString(), window->getWidth(), window->getHeight(),
                                     position);
    window->setResizeLimits (200, 300, 600, 1000);

    juce::Component::SafePointer<juce::DialogWindow> safeWindow (window);
    // The callback holds the scheme through its owning pointer, but the lane as a plain pointer,
    // so the lane must outlive the dialog.
    window->enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [safeEditor, safeWindow, scheme, lane, onCompletion] (int result)
            {
                // Read here because the toggle belongs to the editor; an editor already gone
                // counts as switched off.
                const bool applyColours =
                    safeEditor != nullptr ? safeEditor->applyColoursToggle.getToggleState() : false;
                // A completion callback replaces the default action: it receives the toggle state
                // and the lane is not coloured here. Result 0 is Cancel, which takes the edits
                // back.
                if (result != 0)
                {
                    if (onCompletion != nullptr)
                        onCompletion (result, applyColours, scheme.get());
                    else if (applyColours && lane != nullptr)
                        scheme->applyToTrack (*lane);
                }
                else if (safeEditor != nullptr)
                {
                    safeEditor->restoreScheme();
                }

                if (safeWindow != nullptr)
                    FloatingToolWindow::rememberWindowState (*safeWindow, IDs::LabelSetEditor.toString());
            }),
        true);
}

//==============================================================================
juce::PopupMenu MarkerLabelSetEditor::createEditorMenu()
{
    juce::PopupMenu menu;
    const auto selected = getList().getSelectedRows();
    menu.addItem (addNewItem, TRANS ("Add new..."));
    listData.addDeleteItem (menu, deleteItems, selected);
    menu.addSeparator();
    menu.addItem (refreshColoursItem, TRANS ("Refresh track colors"));
    menu.addSeparator();

    // Filled again for each menu, because the quick import ids are positions in this list.
    // performMenuItem must therefore run against the list built for the menu that was shown.
    quickImportFiles.clear();
    if (folderName.isNotEmpty())
        if (auto* settings = detail::findLabelSetSettings())
        {
            const auto folder = settings->getMarkerLabelSetsFolder().getChildFile (folderName);
            if (folder.isDirectory())
                quickImportFiles = folder.findChildFiles (juce::File::findFiles, false, "*.mset");
        }
    // The folder search promises no order, so the files are sorted by full path to give the menu a
    // steady one.
    std::sort (quickImportFiles.begin(), quickImportFiles.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });

    juce::PopupMenu quickImport;
    // The third file, at index 2, gets the id quickImportBase + 2, and performMenuItem subtracts
    // the base again to find it.
    for (int i = 0; i < quickImportFiles.size(); ++i)
        quickImport.addItem (quickImportBase + i, quickImportFiles.getReference (i).getFileNameWithoutExtension());
    // The placeholder shares the first file's id but is disabled. Even if the id arrived, index 0
    // would fail the range check on an empty list.
    if (quickImportFiles.isEmpty())
        quickImport.addItem (quickImportBase, TRANS ("No Label-Color scheme files found"), false);
    menu.addSubMenu (TRANS ("Quick Import"), quickImport);

    menu.addItem (importItem, TRANS ("Import..."));
    menu.addItem (importAllItem, TRANS ("Import Label-Color Schemes from ALL tracks..."));
    menu.addItem (exportItem, TRANS ("Export..."));
    menu.addItem (exportAllItem, TRANS ("Export Label-Color Schemes from ALL tracks..."));
    menu.addSeparator();
    menu.addItem (resetAllItem, TRANS ("Reset DEFAULT Label-Color Schemes for ALL tracks"));
    menu.addSeparator();
    menu.addItem (generateColoursItem, TRANS ("Generate colors"));
    menu.addItem (coverArtColoursItem, TRANS ("Generate colors from Cover Art"));
    menu.addItem (moreSaturationItem, TRANS ("Increase saturation"));
    menu.addItem (lessSaturationItem, TRANS ("Decrease saturation"));
    menu.addItem (lightenItem, TRANS ("Lighten"));
    menu.addItem (darkenItem, TRANS ("Darken"));
    return menu;
}

void MarkerLabelSetEditor::performMenuItem (int itemId)
{
    auto* context = AppContext::getInstance();
    auto* collection = context != nullptr ? context->getMarkerLabelSets() : nullptr;

    // Quick import ids have no upper limit, so they are taken out before the switch. The fixed
    // menu ids have to stay below quickImportBase to reach their cases.
    if (itemId >= quickImportBase)
    {
        const auto index = itemId - quickImportBase;
        if (juce::isPositiveAndBelow (index, quickImportFiles.size()) &&
            labelSet->importFromFile (quickImportFiles.getReference (index)))
            refreshList();
        return;
    }

    // Cases that end with break go on to refreshList below; those that return skip it.
    switch (itemId)
    {
        case addNewItem:
        {
            // The first selected row is handed on, or row 0 when nothing is selected.
            const auto selected = getList().getSelectedRows();
            addNewEntry (selected.isEmpty() ? 0 : selected[0]);
            break;
        }
        case deleteItems:
            deleteSelectedEntries();
            break;
        case refreshColoursItem:
            if (lane != nullptr)
                labelSet->applyToTrack (*lane);
            return;
        case importItem:
            labelSet->chooseImportFile();
            break;
        case importAllItem:
            // The flag widens a later Cancel from this scheme to the whole collection. It is set
            // only when the import reports success, while the lanes are refreshed either way.
            if (collection != nullptr && collection->importAll())
                allSchemesChanged = true;
            refreshAllLanes();
            break;
        case exportItem:
            labelSet->exportToFile();
            return;
        case exportAllItem:
            if (collection != nullptr)
                collection->exportAll();
            return;
        case resetAllItem:
            if (auto* settings = detail::findLabelSetSettings())
            {
                // The reset reaches the other schemes too, so Cancel has to bring back the whole
                // collection and not just this scheme.
                settings->resetMarkerLabelSets();
                allSchemesChanged = true;
            }
            refreshAllLanes();
            break;
        default:
            // Every id without a case of its own is taken as a colour operation; one unknown there
            // as well ends in an empty default.
            applyColourOperation (itemId);
            return;
    }
    refreshList();
}

void MarkerLabelSetEditor::applyColourOperation (int itemId)
{
    using namespace MarkerLabelSetEdits;
    // Every entry changes: the settings that hold the scheme are written once.
    const auto batch = SettingsSaveBatch::forApplicationSettings();
    // Read at the moment of the choice, so choosing an item again builds on the result of the last
    // time and not on the colours the dialog opened with.
    const auto colours = labelSet->getColours();
    switch (itemId)
    {
        case generateColoursItem:
            // Asks for as many colours as the scheme has now; the random start hue lets a repeated
            // choice give a different set.
            labelSet->setColours (generateColours (colours.size(), randomStartHue()));
            break;
        case coverArtColoursItem:
            // Only the application's look has a marker palette, so under another look this item
            // changes nothing.
            if (auto* appLookAndFeel = dynamic_cast<AppLookAndFeel*> (&getLookAndFeel()))
            {
                juce::Array<juce::Colour> palette;
                for (const auto& colour : appLookAndFeel->getMarkerColourPalette())
                    palette.add (colour);
                labelSet->setColours (palette);
            }
            break;
        case moreSaturationItem:
            // The two saturation factors do not cancel exactly: 1.4 times 0.7 is 0.98, so an
            // increase followed by a decrease need not return to the start.
            labelSet->setColours (scaleSaturation (colours, 1.4f));
            break;
        case lessSaturationItem:
            labelSet->setColours (scaleSaturation (colours, 0.7f));
            break;
        case lightenItem:
            // The white layer has twice the alpha of the black one below, 0.2 against 0.1, so one
            // darkening does not undo one lightening.
            labelSet->setColours (overlay (colours, juce::Colours::white.withAlpha (0.2f)));
            break;
        case darkenItem:
            labelSet->setColours (overlay (colours, juce::Colours::black.withAlpha (0.1f)));
            break;
        default:
            break;
    }
}

void MarkerLabelSetEditor::addNewEntry (int row)
{
    const auto index = MarkerLabelSetEdits::addNewEntry (*labelSet, row);
    // The list has to learn of the new row before it can be selected, as a list box ignores rows
    // beyond the count it knows. The selected index is the one reported by the insertion, not the
    // row asked for.
    refreshList();
    getList().selectRow (index);
}

void MarkerLabelSetEditor::deleteSelectedEntries()
{
    // Deleted while the selection still names the right rows. It is cleared afterwards because the
    // same indices would now point at entries that moved up.
    listData.deleteRows (getList().getSelectedRows());
    getList().deselectAllRows();
    refreshList();
}

void MarkerLabelSetEditor::restoreScheme()
{
    // The scheme lives in the settings, written on every change: the whole scheme is written once.
    const auto batch = SettingsSaveBatch::forApplicationSettings();
    // The restoring below would otherwise call back into the editor with every change; refreshList
    // brings the list up to date once at the end. The flag stays set, because the listeners are
    // added again further down.
    if (listening)
    {
        labelSet->removeListener (this);
        listData.tree.removeListener (this);
    }
    auto* collection = detail::findLabelSetCollection();
    // The conditions are tested from left to right, so copyAllFrom runs only when other schemes
    // were changed and a valid backup exists. Its own result decides whether the restore counts as
    // complete.
    const bool restoreAll = allSchemesChanged && collection != nullptr && allSchemesBackup.isValid() &&
                            collection->copyAllFrom (allSchemesBackup);
    // A full restore covers this scheme only when its tree is a child of the collection. A scheme
    // kept elsewhere, or a full restore that was not made, needs the scheme's own backup. The
    // collection is not null when its tree is read, since restoreAll requires it.
    if (!restoreAll || labelSet->getTree().getParent() != collection->getTree())
        labelSet->copyFrom (listData.backupTree);
    if (listening)
    {
        labelSet->addListener (this);
        listData.tree.addListener (this);
    }
    refreshList();

    // The lanes were recoloured from the changed schemes; they take the restored ones.
    if (restoreAll)
    {
        // The collection matches the backup again, so a further restore has to deal with this
        // scheme alone.
        allSchemesChanged = false;
        refreshAllLanes();
    }
}

void MarkerLabelSetEditor::refreshAllLanes()
{
    auto* context = AppContext::getInstance();
    // Recolouring needs a running application with a song on show; without one the schemes keep
    // their changes and no lane is touched.
    if (context == nullptr || context->isShuttingDown() || context->getShownSongDocument() == nullptr)
        return;
    auto* workArea = detail::findWorkArea (context->getMainWindowComponent());
    if (workArea == nullptr)
        return;

    // The two transactions enclose the recolouring: the first separates it from earlier edits, the
    // second keeps the next edit out of it, so one undo takes back all the tracks together.
    // Without an undo manager the colours are still refreshed.
    auto* undo = context->getShownSongUndoManager();
    if (undo != nullptr)
        undo->beginNewTransaction (TRANS ("Refresh All track colors"));
    workArea->refreshAllTrackColors();
    if (undo != nullptr)
        undo->beginNewTransaction();
}

void MarkerLabelSetEditor::refreshList()
{
    // Makes the list read its row count again. The list is also repainted explicitly, since texts
    // and colours can change while the count stays the same.
    getList().updateContent();
    resized();
    repaint();
    getList().repaint();
}

void MarkerLabelSetEditor::labelSetReloaded (const juce::ValueTree&)
{
    // An import may have given the scheme another tree.
    if (listData.tree != labelSet->getTree())
    {
        // The listener comes off before the assignment because a ValueTree with listeners reports
        // being redirected to another tree. It is then added again, so that later edits of the new
        // tree are heard.
        listData.tree.removeListener (this);
        listData.tree = labelSet->getTree();
        listData.tree.addListener (this);
    }
    // The recorded steps belong to the contents before the reload, so they are dropped even when
    // the tree is still the same one.
    listData.undoManager.clearUndoHistory();
    getList().updateContent();
    getList().repaint();
}

//==============================================================================
void MarkerLabelSetEditor::lookAndFeelChanged()
{
    // The list stores this colour as a fixed value, so it has to be looked up again after each
    // change of look.
    getList().setColour (juce::ListBox::backgroundColourId, ThemeColours::find (*this, ThemeColours::surface2));
}

void MarkerLabelSetEditor::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const auto x = bounds.getX(), y = bounds.getY();
    // Leaves 8 pixels free on each side, clamped at zero for tiny sizes. The header height of 26
    // must match the one in resized, or the list would overlap the bar or leave a gap.
    const auto w = std::max (0, bounds.getWidth() - 16), h = std::max (0, bounds.getHeight() - 16);
    const auto headerHeight = h == 0 ? 0 : std::min (h, 26);

    g.fillAll (ThemeColours::find (*this, ThemeColours::surface1));
    g.setColour (ThemeColours::find (*menuButton, ThemeColours::surface2)
                     .overlaidWith (ThemeColours::find (*menuButton, ThemeColours::controlPrimary).withAlpha (0.08f)));
    g.fillRect (x + 8, y + 8, w, headerHeight);

    g.setColour (ThemeColours::find (*this, ThemeColours::groupTitle));
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    // Splits the header into two columns: with a component 400 wide, w is 384 and half is 192, so
    // "Text" starts at 12 and "Color" at 204, each 184 wide.
    const auto half = std::min (w, w / 2);
    g.drawText (TRANS ("Text"), x + 12, y + 8, std::max (0, half - 8), headerHeight, juce::Justification::centredLeft,
                true);
    g.drawText (TRANS ("Color"), x + half + 12, y + 8, std::max (0, w - (half + 8)), headerHeight,
                juce::Justification::centredLeft, true);
}

void MarkerLabelSetEditor::resized()
{
    const auto bounds = getLocalBounds();
    const auto x = bounds.getX(), y = bounds.getY();
    const auto w = std::max (0, bounds.getWidth() - 16), h = std::max (0, bounds.getHeight() - 16);

    // Placed inside the right end of the header bar: at a width of 400 the button spans 366 to
    // 390, and the bar ends at 392.
    menuButton->setBounds (x + w - 18, y + 9, 24, 24);
    // Height goes to the header first, then to the toggle, and the list takes the rest, so a small
    // window loses its list first. At a height of 500, h is 484 and the list area gets 484 - 26 -
    // 32 = 426.
    const auto headerHeight = std::min (h, 26);
    const auto switchHeight = std::min (h - headerHeight, 32);
    const auto listHeight = h - headerHeight - switchHeight;
    const auto listTop = y + headerHeight + 8;
    // Continuing with a height of 500, listTop is 34 and the toggle starts at 467 with a height of
    // 23. The nested limits keep that height from going negative when the strip is only a few
    // pixels high.
    applyColoursToggle.setBounds (x + 8, listHeight + listTop + 7, w, std::max (0, std::max (0, switchHeight - 4) - 5));
    // Starts 2 pixels below the header, or less when the area is smaller than that, and gives up
    // the same amount of height so that its bottom edge stays put.
    list.setBounds (x + 8, listTop + std::min (listHeight, 2), w, listHeight - std::min (listHeight, 2));
}
