#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A titled group of toggle buttons laid out in a grid: one per label (an "x" label leaves its
    cell empty), optionally led by a "none" button with an empty id across the whole width. Each
    button's text and component id is its label. The buttons form one radio group of their own
    (a process-wide id counter gives each group a new id) or toggle independently.

    The group sizes itself in the constructor: its width follows the columns, its height the rows.
*/
class GroupToggleButtons : public juce::GroupComponent, private juce::Button::Listener
{
public:
    /** `labels` fill the grid row by row, `columns` per row, each `buttonWidth` pixels wide; joined
        buttons sit without gaps and connect their edges. The first button starts switched on.
    */
    GroupToggleButtons (const juce::String& title, const juce::StringArray& labels, bool addNone, int buttonWidth,
                        int columns, bool joined, bool radio);
    ~GroupToggleButtons() override;

    /** Called with the component id of a button the user clicked: in a radio group only when the
        button is switched on by it, otherwise on every click.
    */
    std::function<void (const juce::String&)> onSelect;

    void setButtonsEnabled (bool enabled);

    /** The button whose component id is `id`, or nullptr. */
    juce::TextButton* findButton (const juce::String& id) const;

    /** The buttons in the order they were made ("none" first when present). */
    const juce::OwnedArray<juce::TextButton>& getButtons() const noexcept { return buttons; }

    bool isRadio() const noexcept { return radio; }

private:
    void buttonClicked (juce::Button* button) override;

    juce::OwnedArray<juce::TextButton> buttons;
    bool radio = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupToggleButtons)
};
