/*
 * Builds and runs the modal dialog that collects the settings for a MusicXML export. The track
 * list is copied into a value tree with one child per row; row widgets write their edits straight
 * into that tree, and getTracks reads it back in its current order. Row widgets pass mouse events
 * up to their row, because JUCE would otherwise deliver them to the widget alone. ShowDialog
 * returns at once, and the choices reach the caller through onClosed when the modal state ends.
 * The header and the rows take their columns from the same function, so they must be changed
 * together.
 */
#include "songsheet/musicxml/MusicXmlExportDialog.h"

#include "document/AppContext.h"
#include "document/UserDialogs.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

namespace
{
// The order is tied to the enum values: the combo box id is the index plus 1, and getSnap casts
// the id minus 1 back.
const char* const snapTexts[] = { "1/8 notes (and triplets)", "1/16 notes (and triplets)", "1/32 notes (and triplets)",
                                  "1/64 notes (and triplets)", "Finest (most detail)" };
// The index is the stored staffLayout value and the combo box id is one more, so the drum staff is
// id 4, which updateTransposeState tests for.
const char* const staffTexts[] = { "Treble Staff", "Bass Staff", "Grand Staff", "Drum Staff" };

// heightForTracks repeats this value as a literal 34, so the two belong together.
constexpr int rowHeight = 34;

/** The columns shared by the header and the rows: handle, "Use", track, staff, transpose. */
std::array<juce::Rectangle<int>, 5> rowColumns (juce::Rectangle<int> r)
{
    // The height is held at 0 or more because a row can be laid out before it has a size.
    auto inner = juce::Rectangle<int> (r.getX(), r.getY() + 2, r.getWidth(), std::max (0, r.getHeight() - 4));
    inner.removeFromLeft (4);
    inner.removeFromRight (4);
    std::array<juce::Rectangle<int>, 5> cols;
    cols[0] = inner.removeFromLeft (16);
    inner.removeFromLeft (2);
    cols[1] = inner.removeFromLeft (36);
    // The fixed columns are cut from both ends first, so the track name takes what is left. At a
    // width of 480 that is 472 - 54 - 236 = 182 pixels.
    cols[4] = inner.removeFromRight (100);
    inner.removeFromRight (8);
    cols[3] = inner.removeFromRight (120);
    inner.removeFromRight (8);
    cols[2] = inner.withWidth (std::max (0, inner.getWidth()));
    return cols;
}

// The handler is a pointer to a virtual member, so the parent's override runs. The event is
// converted to the parent's coordinates first, otherwise the row would see positions relative to
// the small widget.
void forward (juce::Component& from, const juce::MouseEvent& e, void (juce::Component::*handler) (const juce::MouseEvent&))
{
    if (auto* parent = from.getParentComponent())
        (parent->*handler) (e.getEventRelativeTo (parent));
}

// An explicitly given object wins over the application's. The result is null when there is
// neither, so callers test it.
UserDialogs* dialogsOrApp (UserDialogs* dialogs)
{
    if (dialogs != nullptr)
        return dialogs;
    auto* context = AppContext::getInstance();
    return context != nullptr ? &context->getUserDialogs() : nullptr;
}
} // namespace

//==============================================================================
MusicXmlExportDialogListData::MusicXmlExportDialogListData (const std::vector<MusicXmlExportTrackInfo>& tracks)
{
    tree = juce::ValueTree ("musicXmlExportRows");
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        const auto& t = tracks[i];
        juce::ValueTree row ("musicXmlExportRow");
        // The id comes from the initial index and stays with the row when it moves, so the note
        // list is still found after reordering. The nulls below mean that no undo manager records
        // these changes.
        const auto uid = "musicXmlExportRow_" + juce::String ((int) i);
        row.setProperty ("uid", uid, nullptr);
        row.setProperty ("displayName", t.displayName, nullptr);
        row.setProperty ("instrumentName", t.instrumentName, nullptr);
        row.setProperty ("selected", t.selected, nullptr);
        row.setProperty ("drumTrack", t.drumTrack, nullptr);
        row.setProperty ("staffLayout", t.staffLayout, nullptr);
        row.setProperty ("transposeOctaves", t.octaveTranspose, nullptr);
        tree.appendChild (row, nullptr);
        // The note list is kept beside the tree under the same id, and getTracks joins the two
        // again.
        notes[uid] = t.notes;
    }
}

ExtListboxItem* MusicXmlExportDialogListData::createRowComponent (int row, ExtListbox& list)
{
    return new MusicXmlExportRowItem (list, *this, row);
}

ExtListboxItem* MusicXmlExportDialogListData::updateRowComponent (ExtListboxItem* item, int row, bool selected)
{
    // An item of another type, or null, is handed back unchanged. The selection flag is set before
    // refresh because refresh ends with the repaint that shows it.
    if (auto* r = dynamic_cast<MusicXmlExportRowItem*> (item))
    {
        r->isSelected = selected;
        r->refresh (row);
    }
    return item;
}

// Rows with "Use" unchecked are returned too, with selected set to false, so the receiver has to
// filter them.
std::vector<MusicXmlExportTrackInfo> MusicXmlExportDialogListData::getTracks() const
{
    std::vector<MusicXmlExportTrackInfo> tracks;
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto row = tree.getChild (i);
        // A row without a stored note list is left out. The sort order is taken from the size of
        // the result, so it has no gaps even then.
        const auto it = notes.find (row.getProperty ("uid").toString());
        if (it == notes.end())
            continue;
        MusicXmlExportTrackInfo t;
        t.displayName = row.getProperty ("displayName").toString();
        t.instrumentName = row.getProperty ("instrumentName").toString();
        t.notes = it->second;
        t.staffLayout = (int) row.getProperty ("staffLayout", 0);
        t.octaveTranspose = (int) row.getProperty ("transposeOctaves", 0);
        t.sortOrder = (int) tracks.size();
        t.drumTrack = (bool) row.getProperty ("drumTrack", false);
        t.selected = (bool) row.getProperty ("selected", false);
        tracks.push_back (t);
    }
    return tracks;
}

//==============================================================================
void ForwardingLabel::mouseMove (const juce::MouseEvent& e) { forward (*this, e, &Component::mouseMove); }
// The label's enter, exit and press go to the row alone; the label's own handlers are not called.
void ForwardingLabel::mouseEnter (const juce::MouseEvent& e) { forward (*this, e, &Component::mouseEnter); }
void ForwardingLabel::mouseExit (const juce::MouseEvent& e) { forward (*this, e, &Component::mouseExit); }
void ForwardingLabel::mouseDown (const juce::MouseEvent& e) { forward (*this, e, &Component::mouseDown); }
// The row handles the release first, then the label gets it for its own behaviour.
void ForwardingLabel::mouseUp (const juce::MouseEvent& e)
{
    forward (*this, e, &Component::mouseUp);
    juce::Label::mouseUp (e);
}

void ForwardingToggleButton::mouseEnter (const juce::MouseEvent& e) { forward (*this, e, &Component::mouseEnter); }
void ForwardingToggleButton::mouseExit (const juce::MouseEvent& e) { forward (*this, e, &Component::mouseExit); }
// The press goes to the row first and then to the button. Without the second call the button would
// not see the press and could not toggle; without the first, the row would not learn of it.
void ForwardingToggleButton::mouseDown (const juce::MouseEvent& e)
{
    forward (*this, e, &Component::mouseDown);
    juce::ToggleButton::mouseDown (e);
}
void ForwardingToggleButton::mouseUp (const juce::MouseEvent& e)
{
    forward (*this, e, &Component::mouseUp);
    juce::ToggleButton::mouseUp (e);
}

void ForwardingComboBox::mouseEnter (const juce::MouseEvent& e) { forward (*this, e, &Component::mouseEnter); }
void ForwardingComboBox::mouseExit (const juce::MouseEvent& e) { forward (*this, e, &Component::mouseExit); }
// The base call is what opens the combo box's menu; the row has already seen the press by then.
void ForwardingComboBox::mouseDown (const juce::MouseEvent& e)
{
    forward (*this, e, &Component::mouseDown);
    juce::ComboBox::mouseDown (e);
}
void ForwardingComboBox::mouseUp (const juce::MouseEvent& e)
{
    forward (*this, e, &Component::mouseUp);
    juce::ComboBox::mouseUp (e);
}

void ForwardingTextEditor::mouseEnter (const juce::MouseEvent& e) { forward (*this, e, &Component::mouseEnter); }
void ForwardingTextEditor::mouseExit (const juce::MouseEvent& e) { forward (*this, e, &Component::mouseExit); }
// The base call places the caret, so a click both reaches the row and starts editing.
void ForwardingTextEditor::mouseDown (const juce::MouseEvent& e)
{
    forward (*this, e, &Component::mouseDown);
    juce::TextEditor::mouseDown (e);
}
void ForwardingTextEditor::mouseUp (const juce::MouseEvent& e)
{
    forward (*this, e, &Component::mouseUp);
    juce::TextEditor::mouseUp (e);
}

void DragHandleComponent::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::TextEditor::textColourId).withAlpha (0.45f));
    const float w = (float) getWidth(), h = (float) getHeight();
    // Two columns and three rows of 3-pixel squares, centred: they span 5 pixels either side of
    // the middle and 6.5 above and below it.
    for (float x : { w / 2 - 5, w / 2 + 2 })
        for (float y : { h / 2 - 6.5f, h / 2 - 1.5f, h / 2 + 3.5f })
            g.fillRect (x, y, 3.0f, 3.0f);
}
void DragHandleComponent::mouseEnter (const juce::MouseEvent& e) { forward (*this, e, &Component::mouseEnter); }
void DragHandleComponent::mouseExit (const juce::MouseEvent& e) { forward (*this, e, &Component::mouseExit); }
void DragHandleComponent::mouseDown (const juce::MouseEvent& e) { forward (*this, e, &Component::mouseDown); }
// Among the row's widgets only the handle passes drags on, so a drag that starts on the name or a
// control does not reach the row.
void DragHandleComponent::mouseDrag (const juce::MouseEvent& e) { forward (*this, e, &Component::mouseDrag); }
void DragHandleComponent::mouseUp (const juce::MouseEvent& e) { forward (*this, e, &Component::mouseUp); }

//==============================================================================
MusicXmlExportRowItem::MusicXmlExportRowItem (ExtListbox& list, MusicXmlExportDialogListData& data, int newRow)
    : ExtListboxItem (list, data, newRow, ExtListboxContentData::highlightSelected),
      listData (data)
{
    addAndMakeVisible (handle);
    addAndMakeVisible (useToggle);
    nameLabel.setFont (juce::Font (15.0f));
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (nameLabel);
    // Ids start at 1 because JUCE uses 0 for "nothing selected".
    for (int i = 0; i < 4; ++i)
        staffCombo.addItem (TRANS (staffTexts[i]), i + 1);
    addAndMakeVisible (staffCombo);
    transposeEditor.setJustification (juce::Justification::centred);
    // The editor takes ownership of the filter, as the true says.
    transposeEditor.setInputFilter (new NumericTextFilter (-12, 12), true);
    addAndMakeVisible (transposeEditor);

    useToggle.onClick = [this]
    {
        // The updating flag keeps values that refresh puts into the widgets from being written
        // back to the tree.
        if (!updating && rowTree().isValid())
            rowTree().setProperty ("selected", useToggle.getToggleState(), nullptr);
    };
    staffCombo.onChange = [this]
    {
        auto t = rowTree();
        if (updating || !t.isValid())
            return;
        const int id = staffCombo.getSelectedId();
        // An id outside 1 to 4 falls back to layout 0, the treble staff.
        const int layout = id >= 1 && id <= 4 ? id - 1 : 0;
        t.setProperty ("staffLayout", layout, nullptr);
        // Choosing the drum staff clears the transposition in both the tree and the editor. Going
        // back to another staff does not bring the old value back.
        if (layout == (int) MusicXmlStaffLayout::Drum)
        {
            t.setProperty ("transposeOctaves", 0, nullptr);
            transposeEditor.setText ("0", false);
        }
        updateTransposeState();
    };
    transposeEditor.onTextChange = [this]
    {
        auto t = rowTree();
        const auto text = transposeEditor.getText().trim();
        // An empty text and a lone minus sign are stages of typing and are not stored. Going from
        // 2 to -1 passes through both, and the tree keeps 2 until "-1" is complete.
        if (!updating && t.isValid() && text.isNotEmpty() && text != "-")
            t.setProperty ("transposeOctaves", text.getIntValue(), nullptr);
    };
    // Shows the stored value again, so an entry left at "-" turns back into the last complete
    // number. The false suppresses the change callback.
    auto restore = [this]
    {
        const auto t = rowTree();
        if (t.isValid())
            transposeEditor.setText (juce::String ((int) t.getProperty ("transposeOctaves", 0)), false);
    };
    transposeEditor.onReturnKey = restore;
    transposeEditor.onFocusLost = restore;
    // Fills the widgets last, when the items and callbacks exist.
    refresh (newRow);
}

// The row is looked up by its index on each call, since its position can change. A ValueTree is a
// reference to shared data, so setting a property on the result changes the list's own row; an
// index out of range gives an invalid tree.
juce::ValueTree MusicXmlExportRowItem::rowTree() const { return listData.tree.getChild (row); }

// Points the component at another row and loads that row's values. If the row does not exist, the
// widgets keep what they showed.
void MusicXmlExportRowItem::refresh (int newRow)
{
    row = newRow;
    const auto t = rowTree();
    if (!t.isValid())
        return;
    // The flag returns to its former value when the function ends, whichever way it is left.
    const juce::ScopedValueSetter<bool> guard (updating, true);
    const auto name = t.getProperty ("displayName").toString();
    nameLabel.setText (name, juce::dontSendNotification);
    nameLabel.setTooltip (name);
    useToggle.setToggleState ((bool) t.getProperty ("selected", true), juce::dontSendNotification);
    const int layout = (int) t.getProperty ("staffLayout", 0);
    staffCombo.setSelectedId (layout >= 0 && layout <= 3 ? layout + 1 : 1, juce::dontSendNotification);
    // A drum track keeps its staff choice fixed, so the combo box is disabled for it.
    staffCombo.setEnabled (!(bool) t.getProperty ("drumTrack", false));
    transposeEditor.setText (juce::String ((int) t.getProperty ("transposeOctaves", 0)), false);
    // This must follow the staff selection above, because it reads the combo box and not the tree.
    updateTransposeState();
    repaint();
}

void MusicXmlExportRowItem::updateTransposeState()
{
    // Id 4 is the drum staff. An empty tooltip removes the explanation for the other staves.
    const bool drum = staffCombo.getSelectedId() == 4;
    transposeEditor.setEnabled (!drum);
    transposeEditor.setTooltip (drum ? TRANS ("Drum sounds are not transposed.") : juce::String());
}

void MusicXmlExportRowItem::resized()
{
    ExtListboxItem::resized();
    const auto cols = rowColumns (getLocalBounds());
    handle.setBounds (cols[0]);
    useToggle.setBounds (cols[1].reduced (3));
    nameLabel.setBounds (cols[2]);
    // The control sits 2 pixels inside the column at top and bottom: in a row of 34 the column is
    // 30 high and the control 26.
    staffCombo.setBounds (cols[3].withTrimmedTop (2).withHeight (std::max (0, cols[3].getHeight() - 4)));
    transposeEditor.setBounds (cols[4].withTrimmedTop (2).withHeight (std::max (0, cols[4].getHeight() - 4)));
}

void MusicXmlExportRowItem::paint (juce::Graphics& g)
{
    if (isSelected)
        g.fillAll (findColour (juce::TextEditor::highlightColourId).withAlpha (0.35f));
}

//==============================================================================
MusicXmlExportDialog::MusicXmlExportDialog (juce::String filePath, const std::vector<MusicXmlExportTrackInfo>& tracks,
                                            bool loopAvailable, bool limitToLoop, bool outputChordNames,
                                            MusicXmlSnapResolution snap, UserDialogs* userDialogs)
    : dialogs (userDialogs),
      listData (tracks),
      draggable (&listData)
{
    // The frame is added first so that it lies behind the info text, which is placed inside it.
    addAndMakeVisible (frame);
    pathLabel.setText (TRANS ("Save to:"), juce::dontSendNotification);
    // An attached label follows its editor on the left and joins the same parent, so it is neither
    // added nor positioned here. The editor's left margin of 60 leaves room for it.
    pathLabel.attachToComponent (&pathEditor, true);
    pathEditor.setText (filePath, false);
    pathEditor.setWantsKeyboardFocus (true);
    addAndMakeVisible (pathEditor);
    browseButton.setTooltip (TRANS ("Click to change the filename for the MusicXML file"));
    browseButton.onClick = [this] { browse(); };
    addAndMakeVisible (browseButton);

    loopToggle.setButtonText (TRANS ("Limit to active Loop Region"));
    loopToggle.setEnabled (loopAvailable);
    // Without a loop region the box is both disabled and unticked, so a requested limit cannot
    // remain set where the user could not clear it.
    loopToggle.setToggleState (loopAvailable && limitToLoop, juce::dontSendNotification);
    addAndMakeVisible (loopToggle);
    chordNamesToggle.setButtonText (TRANS ("Output chord names"));
    chordNamesToggle.setToggleState (outputChordNames, juce::dontSendNotification);
    addAndMakeVisible (chordNamesToggle);

    snapLabel.setText (TRANS ("Snap notes to:"), juce::dontSendNotification);
    snapLabel.attachToComponent (&snapCombo, true);
    for (int i = 0; i < 5; ++i)
        snapCombo.addItem (TRANS (snapTexts[i]), i + 1);
    const int snapValue = (int) snap;
    // A value outside 0 to 4 selects id 3, the 1/32 grid, which is also the fallback of getSnap.
    snapCombo.setSelectedId (snapValue >= 0 && snapValue <= 4 ? snapValue + 1 : 3, juce::dontSendNotification);
    snapCombo.setTooltip (TRANS ("Notes and rests are snapped to this straight/triplet resolution. For the cleanest "
                                 "result, quantize before exporting."));
    addAndMakeVisible (snapCombo);

    // A read-only editor serves as wrapping text; the transparent colours hide its box so that
    // only the frame shows.
    infoText.setReadOnly (true);
    infoText.setMultiLine (true, true);
    infoText.setFont (juce::Font (16.0f));
    infoText.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    infoText.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    infoText.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    infoText.setColour (juce::TextEditor::textColourId, findColour (ThemeColours::onSurface));
    infoText.setText (tracks.empty() ? TRANS ("No note tracks are currently available. Export will create a chord sheet only.")
                                     : TRANS ("Drag rows by the handle to reorder parts. Uncheck rows to omit them from the "
                                              "MusicXML export. Don't select any rows for a chord sheet."),
                      false);
    addAndMakeVisible (infoText);

    // The order must match the columns of rowColumns; the first one, above the handles, has no
    // title.
    const char* headerTexts[] = { "", "Use", "Track", "Staff Layout", "Transpose (octaves)" };
    for (int i = 0; i < 5; ++i)
    {
        headers[i].setText (TRANS (headerTexts[i]), juce::dontSendNotification);
        headers[i].setFont (juce::Font (15.0f));
        headers[i].setJustificationType (juce::Justification::centredLeft);
        headers[i].setColour (juce::Label::textColourId, findColour (juce::TableHeaderComponent::textColourId));
        addAndMakeVisible (headers[i]);
    }

    auto& list = getList();
    list.setRowHeight (rowHeight);
    list.setMultipleSelectionEnabled (true);
    list.setColour (juce::ListBox::backgroundColourId, findColour (ThemeColours::surface2));
    list.setColour (juce::ListBox::outlineColourId, juce::Colour (0xff808080));
    list.setOutlineThickness (1);
    addAndMakeVisible (draggable);

    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    // Setting the size calls resized at once, so it comes after the children have been set up.
    setSize (490, heightForTracks ((int) tracks.size()));
}

int MusicXmlExportDialog::heightForTracks (int numTracks)
{
    // Up to 3 tracks give the minimum, 282 + 120 = 402. Four tracks give 282 + 144 = 426, and from
    // 11 tracks on the height stays at 642 and the list has to scroll.
    return 282 + std::clamp (34 * numTracks + 8, 120, 360);
}

MusicXmlSnapResolution MusicXmlExportDialog::getSnap() const
{
    const int id = snapCombo.getSelectedId();
    return id >= 1 && id <= 5 ? (MusicXmlSnapResolution) (id - 1) : MusicXmlSnapResolution::ThirtySeconds;
}

juce::Rectangle<int> MusicXmlExportDialog::headerArea() const
{
    // The strip from 204 to 226 lies between the frame, which ends at 194, and the list, which
    // starts at 230. It has the list's left edge and width, so the columns line up.
    return { 5, 204, std::max (0, getWidth() - 10), 22 };
}

void MusicXmlExportDialog::resized()
{
    const int w = getWidth(), h = getHeight();
    // The 99 pixels are the left margin of 60, a gap of 4, the button's 30 and a right margin of
    // 5.
    pathEditor.setBounds (60, 8, std::max (0, w - 99), 24);
    browseButton.setBounds (pathEditor.getRight() + 4, 8, 30, 24);
    loopToggle.setBounds (60, 38, std::max (0, w - 65), 24);
    chordNamesToggle.setBounds (60, 70, std::max (0, w - 65), 24);
    snapCombo.setBounds (95, 102, std::max (0, std::min (w - 100, 230)), 24);
    frame.setBounds (5, 136, std::max (0, w - 10), 58);
    infoText.setBounds (15, 146, std::max (0, w - 30), 38);
    const auto cols = rowColumns (headerArea());
    for (int i = 0; i < 5; ++i)
        headers[i].setBounds (cols[(size_t) i]);
    // The list takes the remaining height down to a margin of 5, so it absorbs the growth from
    // heightForTracks.
    draggable.setBounds (5, 230, std::max (0, w - 10), std::max (0, h - 5 - 230));
}

void MusicXmlExportDialog::paint (juce::Graphics& g)
{
    const auto list = draggable.getBounds();
    // rowColumns insets the labels by 2 pixels, so adding 2 on each side restores the full strip
    // from 204 to 226. The labels are children and are drawn over this background.
    const int top = headers[1].getY() - 2, bottom = headers[1].getBottom() + 2;
    g.setColour (findColour (juce::TableHeaderComponent::backgroundColourId));
    g.fillRect (list.getX(), top, list.getWidth(), bottom - top);
    g.setColour (findColour (ThemeColours::surface2).withAlpha (0.35f));
    // The separators start at the second column, each 4 pixels left of its label.
    for (int i = 1; i < 5; ++i)
        g.drawVerticalLine (headers[i].getX() - 4, (float) top, (float) bottom);
}

void MusicXmlExportDialog::browse()
{
    // With no dialogs object nothing happens, and when no file is chosen the path stays as it was.
    if (auto* d = dialogsOrApp (dialogs))
        if (auto chosen = d->chooseFileToSave (TRANS ("Export to MusicXML"), juce::File (pathEditor.getText()),
                                               "*.musicxml", true))
            pathEditor.setText (chosen->getFullPathName());
}

void MusicXmlExportDialog::ShowDialog (juce::String filePath, const std::vector<MusicXmlExportTrackInfo>& tracks,
                                       bool loopAvailable, bool limitToLoop, bool outputChordNames,
                                       MusicXmlSnapResolution snap, OnClosed onClosed)
{
    auto dialog = std::make_unique<MusicXmlExportDialog> (filePath, tracks, loopAvailable, limitToLoop,
                                                          outputChordNames, snap);
    // The pointer is taken before the move below empties the unique_ptr. It becomes null when the
    // component is deleted, which the callbacks further down test for.
    juce::Component::SafePointer<MusicXmlExportDialog> content (dialog.get());
    auto body = std::make_unique<DialogPanelWithOkClose> (std::move (dialog), 10, ThemeColours::surface2,
                                                          TRANS ("Export"), TRANS ("Cancel"), true);
    body->canClose = [content] (bool ok)
    {
        // Cancelling is allowed whatever the path holds; only confirming needs an absolute path.
        if (!ok || content == nullptr)
            return true;
        if (juce::File::isAbsolutePath (content->getFilePath().trim()))
            return true;
        if (auto* d = dialogsOrApp (content->dialogs))
            d->showNotice (TRANS ("Export Error"), TRANS ("Please choose a valid MusicXML filename."), TRANS ("OK"));
        // Returning false keeps the dialog open so that the path can be corrected.
        return false;
    };

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = TRANS ("Export Song as MusicXML");
    // Ownership passes from the unique_ptr to the window, which deletes the panel and the dialog
    // inside it.
    options.content.setOwned (body.release());
    options.dialogBackgroundColour =
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    auto* window = options.create();
    window->centreWithSize (window->getWidth(), window->getHeight());
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [content, onClosed = std::move (onClosed)] (int result)
                                 {
                                     // This runs on cancel as well as on export, so the receiver
                                     // must look at the result. JUCE calls it before deleting the
                                     // window, so the widgets can still be read.
                                     if (onClosed != nullptr && content != nullptr)
                                         onClosed (result, content->getFilePath(), content->getTracks(),
                                                   content->getLimitToLoop(), content->getOutputChordNames(),
                                                   content->getSnap());
                                 }),
                             true);
    // The focus is requested in a later message, once the window has been shown. The dialog may
    // have been closed by then, hence the test.
    juce::MessageManager::callAsync (
        [content]
        {
            if (content != nullptr && content->pathEditor.isShowing())
                content->pathEditor.grabKeyboardFocus();
        });
}
