#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The rows of the themes list: one theme name per row, drawn in the control colours of the theme
    (swapped for the selected row); a double click runs the action with the row.
*/
class ThemesListBoxModel : public juce::ListBoxModel
{
public:
    juce::StringArray names;
    std::function<void (int row)> onDoubleClick;

    int getNumRows() override { return names.size(); }
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
};
