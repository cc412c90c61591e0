/*
 * Builds a grid of toggle buttons and reports clicks as component ids through one callback. The
 * constructor does all the layout: it places the buttons, switches the first one on and derives
 * the component's size from the grid. Afterwards clicks arrive at buttonClicked, which filters
 * them for radio groups before calling onSelect.
 */
#include "ui/markers/GroupToggleButtons.h"

#include <atomic>

namespace group_toggle_buttons_detail
{
constexpr int buttonHeight = 24;

std::atomic<int> nextRadioGroupId { 4321 };
} // namespace group_toggle_buttons_detail

GroupToggleButtons::GroupToggleButtons (const juce::String& title, const juce::StringArray& labels, bool addNone,
                                        int buttonWidth, int columns, bool joined, bool isRadio)
    : juce::GroupComponent ("grp", title),
      radio (isRadio)
{
    using namespace group_toggle_buttons_detail;

    // At least one column is needed for the divisions below. The row count rounds up: 7 labels in
    // 3 columns give 3 rows.
    columns = juce::jmax (1, columns);
    const auto gap = joined ? 0 : 4;
    const auto rows = (labels.size() + columns - 1) / columns;
    const auto innerWidth = gap * (columns - 1) + buttonWidth * columns;
    const auto radioGroupId = nextRadioGroupId.fetch_add (1);

    auto addButton = [this, radioGroupId] (const juce::String& text, const juce::String& id) {
        auto* button = buttons.add (std::make_unique<juce::TextButton> (text));
        button->setName ("-noUp-");
        button->setComponentID (id);
        button->setClickingTogglesState (true);

        if (radio)
            button->setRadioGroupId (radioGroupId);

        button->addListener (this);
        addAndMakeVisible (button);
        return button;
    };

    auto firstRowY = 30;

    if (addNone)
    {
        addButton ("none", {})->setBounds (10, 30, innerWidth, buttonHeight);
        // The grid moves below the "none" button: its top of 30, its height of 24 and the gap, so
        // 58 with a gap of 4.
        firstRowY = gap + 54;
    }

    for (int k = 0; k < labels.size(); ++k)
    {
        // The index still advances for a skipped label, which is what leaves its cell empty.
        if (labels[k] == "x")
            continue;

        const auto row = k / columns;
        const auto column = k % columns;
        auto* button = addButton (labels[k], labels[k]);
        button->setBounds (column * (buttonWidth + 2) + 10, firstRowY + row * (gap + buttonHeight), buttonWidth,
                           buttonHeight);

        if (joined)
            button->setConnectedEdges ((column > 0 ? juce::Button::ConnectedOnLeft : 0)
                                       | (column < columns - 1 ? juce::Button::ConnectedOnRight : 0));
    }

    // No notification is sent for this initial state, so a caller that depends on it has to read
    // it from the buttons.
    if (!buttons.isEmpty())
        buttons.getFirst()->setToggleState (true, juce::dontSendNotification);

    // Two rows with a gap of 4 and no "none" button give a height of 48 + 5 + 4 + 30 = 87.
    setSize (innerWidth + 20, rows * buttonHeight + 5 + (rows - 1) * gap + firstRowY);
}

GroupToggleButtons::~GroupToggleButtons()
{
    for (auto* button : buttons)
        button->removeListener (this);
}

void GroupToggleButtons::setButtonsEnabled (bool enabled)
{
    for (auto* button : buttons)
        button->setEnabled (enabled);
}

juce::TextButton* GroupToggleButtons::findButton (const juce::String& id) const
{
    for (auto* button : buttons)
        if (button->getComponentID() == id)
            return button;

    return nullptr;
}

void GroupToggleButtons::buttonClicked (juce::Button* button)
{
    // Switching a radio button on makes JUCE switch the previous one off, which also arrives here
    // as a click. Testing the toggle state drops that second call, so one click reports one id.
    if (onSelect == nullptr || (radio && !button->getToggleState()))
        return;

    onSelect (button->getComponentID());
}
