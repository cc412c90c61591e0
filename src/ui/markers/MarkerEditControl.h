#pragma once

#include "jobs/LambdaTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class ColorEditorComponent;
class GenericMarker;
class LabelTextEditor;
class MarkerLabelSet;
class MarkerTrack;

/** The marker edit popup shared by every marker lane: the label text editor on top (plain, or the
    lane's own), below it the colour field with "+" (adds the text and colour to the lane's
    label-colour scheme) and "..." (the scheme editor), "Change all with same text", previous/next
    navigation, "Delete" and, for some lanes, Ok and Cancel.

    Edits are applied to the markers at once through the lane's undo manager: successive edits of
    one field are one undo step, switching between text and colour starts the next. Each lane builds
    its popup in MarkerTrack::CreateMarkerEditor; the lane's edit window hosts it. Message thread only.
*/
class MarkerEditControl : public juce::Component, private juce::Value::Listener
{
public:
    /** editor is taken over; null makes a plain LabelTextEditor on labelSet with numLines lines. */
    MarkerEditControl (MarkerTrack* track, int numLines, bool showPreviousNext, bool showOkCancel, bool showChangeAll,
                       std::shared_ptr<MarkerLabelSet> labelSet, LabelTextEditor* editor, bool showDelete);
    ~MarkerEditControl() override;

    /** Loads the markers to edit (at least one; the last is the current marker, whose values the
        fields show) and hands them to the editor with the edit flags.
    */
    virtual void setMarkers (std::vector<GenericMarker*>& markersToEdit, int editFlags);

    /** (width, height) in pixels for the editor's preferred size. */
    virtual juce::Point<int> getPreferredSize();

    /** Positions the children; the edit window calls it after building the popup. */
    void layoutControls();

    /** Finishes the current marker, marks the popup as closing and calls the editor's editorClosing
        and onFinished with the flag.
    */
    void closeEditor (bool cancelled);

    /** Moves to the previous or next marker of the lane (nothing at the ends). */
    void showPreviousMarker();
    void showNextMarker();

    /** Deletes the lane's selected markers, moving to the next marker first when the popup shows
        previous/next; a popup that cannot move closes with the marker it edits.
    */
    void deleteSelectedMarkers();

    /** Adds the current text and colour to the lane's scheme (asking when an entry matches). */
    void addCurrentLabelToScheme();

    /** Opens the lane's scheme editor. */
    void showSchemeEditor();

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** Called with the edited markers each time setMarkers has loaded them (optional). */
    std::function<void (std::vector<GenericMarker*>&)> onMarkersSet;

    /** Called when the popup closes; must be set before it can close. */
    std::function<void (bool cancelled)> onFinished;

    /** Opens the scheme editor for the "..." button (title, scheme, lane, the button to centre on);
        the application installs the scheme editor here. Without it "..." does nothing.
    */
    static std::function<void (const juce::String& title, std::shared_ptr<MarkerLabelSet> labelSet,
                               MarkerTrack* track, juce::Component& centreOn)>
        showLabelSetEditor;

    /** Set by an embedded editor that applies text and colour itself; the popup then applies no edits. */
    bool editorHandlesValues = false;

    /** Set once the popup closes; the edit window reads it. */
    bool closing = false;

    LabelTextEditor& getEditor() const noexcept { return *editor; }
    MarkerTrack* getTrack() const noexcept { return track; }
    const std::shared_ptr<MarkerLabelSet>& getLabelSet() const noexcept { return labelSet; }
    const std::vector<GenericMarker*>& getMarkers() const noexcept { return markers; }
    /** The lane's markers that shared the edited marker's text when it was loaded and are still in
        the lane ("Change all with same text" edits them).
    */
    std::vector<GenericMarker*> getSameTextMarkers() const { return findLiveMarkers (sameTextTrees); }

    /** The lane is about to delete the marker: the popup lets go of it, and closes when it was the
        last marker it edits.
    */
    void forgetMarker (GenericMarker* marker);
    int getCurrentIndex() const noexcept { return currentIndex; }
    int getEditFlags() const noexcept { return editFlags; }
    bool isLoading() const noexcept { return loading; }

    /** The current marker's text and colour (the colour as text; empty stands for defaultColour). */
    juce::Value& getTextValue() noexcept { return textValue; }
    juce::Value& getColourValue() noexcept { return colourValue; }

    /** The current marker's colour as loaded: the colour field's default colour. */
    juce::Colour getDefaultColour() const noexcept { return colour; }

    ColorEditorComponent& getColourEditor() const noexcept { return *colourEditor; }
    juce::Label& getColourLabel() noexcept { return colourLabel; }
    juce::TextButton& getAddLabelButton() noexcept { return addLabelButton; }
    juce::TextButton& getSchemeButton() noexcept { return schemeButton; }
    juce::ToggleButton& getChangeAllToggle() noexcept { return changeAllToggle; }
    juce::TextButton& getPreviousButton() noexcept { return previousButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }
    juce::TextButton& getDeleteButton() noexcept { return deleteButton; }
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    static constexpr int margin = 10;

private:
    void valueChanged (juce::Value& value) override;
    void stepTo (int newIndex);
    void updateNavigationButtons();
    juce::UndoManager* getUndoManager() const;
    void beginNewTransaction();

    /** The lane's markers whose trees are among those given, in that order; a tree no longer in the
        lane (its marker was removed) has none.
    */
    std::vector<GenericMarker*> findLiveMarkers (const std::vector<juce::ValueTree>& trees) const;

    std::vector<GenericMarker*> markers; // let go through forgetMarker when the lane removes one
    // Held by tree, not by marker: a marker of the same text removed meanwhile (an undo, a split
    // taken back) is deleted by its lane without being selected, and an edit must never reach it.
    std::vector<juce::ValueTree> sameTextTrees;
    MarkerTrack* track = nullptr;
    int editFlags = 0;
    int currentIndex = -1;
    int numLines = 1;
    juce::Value textValue;
    juce::Value colourValue;
    juce::Colour colour;
    juce::Value* lastEditedValue = nullptr;
    bool loading = false;
    const bool showPreviousNext, showOkCancel, showChangeAll, showDelete;

    std::unique_ptr<LabelTextEditor> editor;
    std::shared_ptr<MarkerLabelSet> labelSet;
    juce::Label colourLabel;
    std::unique_ptr<ColorEditorComponent> colourEditor;
    juce::TextButton addLabelButton { "+" };
    juce::TextButton schemeButton { "..." };
    juce::ToggleButton changeAllToggle;
    juce::TextButton previousButton { "<" };
    juce::TextButton nextButton { ">" };
    juce::TextButton deleteButton;
    juce::TextButton okButton;
    juce::TextButton cancelButton;
    LambdaTimer loadTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkerEditControl)
};
