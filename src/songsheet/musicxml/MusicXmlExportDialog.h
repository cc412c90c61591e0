#pragma once

#include "songsheet/musicxml/MusicXmlWriter.h"
#include "ui/widgets/ExtListbox.h"
#include "ui/widgets/ExtListboxContentData.h"
#include "ui/widgets/ExtListboxItem.h"
#include "ui/widgets/NumericTextFilter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

class UserDialogs;

/** The rows of the MusicXML export dialog: one "musicXmlExportRow" child per track in display
    order, and the tracks' note lists by row id. */
class MusicXmlExportDialogListData : public ExtListboxContentData
{
public:
    explicit MusicXmlExportDialogListData (const std::vector<MusicXmlExportTrackInfo>& tracks);

    juce::var getDragSourceDescription() const override { return "musicXmlExportTracks"; }
    ExtListboxItem* createRowComponent (int row, ExtListbox& list) override;
    ExtListboxItem* updateRowComponent (ExtListboxItem* item, int row, bool selected) override;
    void addPopupMenuItems (juce::PopupMenu&, const juce::SparseSet<int>&) override {}
    void deleteRows (const juce::SparseSet<int>&) override {}

    /** The rows as tracks in display order, sortOrder counted from 0. */
    std::vector<MusicXmlExportTrackInfo> getTracks() const;

private:
    std::map<juce::String, NoteEventList::Ptr> notes;
};

/** Widgets of a row that hand mouse events to the row so that selection and dragging work over them. */
class ForwardingLabel : public juce::Label
{
public:
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
};

class ForwardingToggleButton : public juce::ToggleButton
{
public:
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
};

class ForwardingComboBox : public juce::ComboBox
{
public:
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
};

class ForwardingTextEditor : public juce::TextEditor
{
public:
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
};

/** The grip of a row: every press and drag goes to the row, which starts the row drag. */
class DragHandleComponent : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
};

/** One track row: handle, "Use", name, staff layout and octave transposition. */
class MusicXmlExportRowItem : public ExtListboxItem
{
public:
    MusicXmlExportRowItem (ExtListbox& list, MusicXmlExportDialogListData& data, int row);

    void refresh (int newRow);
    void resized() override;
    void paint (juce::Graphics& g) override;

    DragHandleComponent handle;
    ForwardingToggleButton useToggle;
    ForwardingLabel nameLabel;
    ForwardingComboBox staffCombo;
    ForwardingTextEditor transposeEditor;

private:
    juce::ValueTree rowTree() const;
    void updateTransposeState();

    MusicXmlExportDialogListData& listData;
    bool updating = false;
};

/** The "Export Song as MusicXML" dialog: file, loop and chord-name choices, snap resolution and the
    tracks to write. */
class MusicXmlExportDialog : public juce::Component
{
public:
    using OnClosed = std::function<void (int result, juce::String filePath, const std::vector<MusicXmlExportTrackInfo>& tracks,
                                         bool limitToLoop, bool outputChordNames, MusicXmlSnapResolution snap)>;

    MusicXmlExportDialog (juce::String filePath, const std::vector<MusicXmlExportTrackInfo>& tracks, bool loopAvailable,
                          bool limitToLoop, bool outputChordNames, MusicXmlSnapResolution snap,
                          UserDialogs* dialogs = nullptr);

    /** 282 plus the list's share, which grows with the tracks between 120 and 360. */
    static int heightForTracks (int numTracks);

    static void ShowDialog (juce::String filePath, const std::vector<MusicXmlExportTrackInfo>& tracks, bool loopAvailable,
                            bool limitToLoop, bool outputChordNames, MusicXmlSnapResolution snap, OnClosed onClosed);

    void resized() override;
    void paint (juce::Graphics& g) override;

    juce::String getFilePath() const { return pathEditor.getText(); }
    std::vector<MusicXmlExportTrackInfo> getTracks() const { return listData.getTracks(); }
    bool getLimitToLoop() const { return loopToggle.getToggleState(); }
    bool getOutputChordNames() const { return chordNamesToggle.getToggleState(); }
    MusicXmlSnapResolution getSnap() const;

    juce::TextEditor pathEditor;
    juce::TextButton browseButton { "..." };
    juce::ToggleButton loopToggle { "Limit to active Loop Region" }, chordNamesToggle { "Output chord names" };
    juce::ComboBox snapCombo;
    juce::TextEditor infoText;
    ExtListbox& getList() noexcept { return draggable.getListbox(); }
    MusicXmlExportDialogListData& getListData() noexcept { return listData; }

private:
    juce::Rectangle<int> headerArea() const;
    void browse();

    UserDialogs* dialogs;
    juce::GroupComponent frame;
    juce::Label pathLabel, snapLabel;
    juce::Label headers[5];
    MusicXmlExportDialogListData listData;
    ExtListboxDraggable draggable;
};
