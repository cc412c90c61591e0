#pragma once

#include "ui/markers/LabelTextEditorInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MarkerLabelSet;

/** The text part of the marker edit popup: a caption ("Text:"), a text field for the marker label
    and, when the lane has a label-colour scheme, a button that offers the scheme's labels. It is the
    base of the lanes' own label editors, which replace the interface operations they need.

    With more than one line the field is multi-line with word wrap, Return starts a new line and
    the field keeps to its number of lines (LimitedNumLinesFilter). Message thread only.
*/
class LabelTextEditor : public juce::Component, public LabelTextEditorInterface
{
public:
    /** labelSet may be empty (no list button). numLines below 1 is taken as 1. */
    LabelTextEditor (std::shared_ptr<MarkerLabelSet> labelSet, int numLines);
    ~LabelTextEditor() override;

    // LabelTextEditorInterface
    juce::Value& getTextValue() override;
    int getEditorHeight() override;
    juce::Point<int> getPreferredSize() override;
    int getLabelWidth() override;
    void focusEditor (bool grabFocus) override;
    void setNumLines (int numLines) override;
    void setEditedMarkers (MarkerEditControl* popup, std::vector<GenericMarker*>& markers, int editFlags) override;
    bool editorClosing (bool cancelled) override;
    void finishMarkerEdit (int markerIndex) override;

    void resized() override;

    /** Shows the scheme's labels in a menu at the list button; the choice arrives later in
        labelMenuItemChosen.
    */
    void showLabelMenu();

    /** Applies a choice of the label menu (1-based, 0 for none) to the editor, when it still exists:
        the text becomes the label's (except for "<default>") and the popup's colour the label's.
    */
    static void labelMenuItemChosen (int result, juce::Component::SafePointer<LabelTextEditor> editor);

    /** Gives a colour value (text; empty for the default colour) a label's colour: nothing when the
        value already shows it, empty when it is the default colour, else its 8-digit display text.
    */
    static void applyLabelColour (juce::Value& colourValue, juce::Colour defaultColour, juce::Colour labelColour);

    /** The popup that hosts the editor (set by the popup), or null. */
    void setOwner (MarkerEditControl* popup) noexcept { owner = popup; }
    MarkerEditControl* getOwner() const noexcept { return owner; }

    int getNumLines() const noexcept { return numLines; }
    const std::shared_ptr<MarkerLabelSet>& getLabelSet() const noexcept { return labelSet; }
    juce::Label& getCaption() noexcept { return caption; }
    juce::TextEditor& getTextEditor() noexcept { return textEditor; }

    /** The list button, or null without a label set. */
    juce::DrawableButton* getLabelListButton() const noexcept { return labelListButton.get(); }

protected:
    int numLines = 1;
    std::shared_ptr<MarkerLabelSet> labelSet;
    MarkerEditControl* owner = nullptr;
    juce::Label caption;
    juce::TextEditor textEditor;
    std::unique_ptr<juce::DrawableButton> labelListButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelTextEditor)
};
