#pragma once

#include "ui/widgets/ExtListboxContentData.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ExtListbox;

/** The row component of an ExtListbox: draws the row's background, selection, hover and drop
    indicator, then lets the content data draw the content; with the menuButton option it shows a
    "..." button that opens the list's menu for this row. Rows dropped on it are moved above or below
    it (by the half of the row they land on) as one undoable step. Message thread only.
*/
class ExtListboxItem : public juce::Component, public juce::DragAndDropTarget
{
public:
    ExtListboxItem (ExtListbox& list, ExtListboxContentData& contentData, int rowNumber, int options);
    ~ExtListboxItem() override;

    /** Opens the owner list's menu (for subclasses that offer it from their own controls). */
    void showListPopupMenu();

    void paint (juce::Graphics& g) override;
    void resized() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    bool shouldDrawDragImageWhenOver() override { return true; }

    ExtListbox& owner;
    ExtListboxContentData& data;
    int row = 0;
    int optionFlags = 0;
    bool isMouseOver = false, isSelected = false, dropBelow = false, dropAbove = false;
    int minWidthForButton = 0;
    juce::Colour itemColour { 0x00000000 };
    juce::Rectangle<int> contentArea;
    juce::TextButton menuButton { "Text" };

private:
    void passToParent (const juce::MouseEvent& e, void (juce::Component::*handler) (const juce::MouseEvent&));
    void setDropIndicator (const SourceDetails& details);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExtListboxItem)
};
