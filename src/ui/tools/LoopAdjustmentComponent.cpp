/*
 * Lays out twelve arrow buttons around a drawing of the loop and ties each to an application
 * command. Position, edge flags and command name all go by the same index, so the tables must stay
 * in step. Commands are found by their short name, once in the constructor and again whenever the
 * parent hierarchy changes, because the command manager may not be filled when the component is
 * built.
 */
#include "ui/tools/LoopAdjustmentComponent.h"

#include "document/AppContext.h"

// Each name has to equal a command's short name character for character, or its button stays
// without a command. Even entries move something left and odd ones right, which the constructor
// relies on for the arrows.
const std::array<const char*, 12>& LoopAdjustmentComponent::getCommandNames()
{
    static const std::array<const char*, 12> names {
        "Expand loop start to previous bar", "Reduce loop start to next bar",
        "Reduce loop end to prev bar",       "Expand loop end to next bar",
        "Expand loop start a bit backward",  "Reduce loop start a bit forward",
        "Reduce loop end a bit backward",    "Expand loop end a bit forward",
        "Move loop one bar left",            "Move loop one bar right",
        "Move loop left by 'At End' setting", "Move loop right by 'At End' setting",
    };
    return names;
}

LoopAdjustmentComponent::LoopAdjustmentComponent (juce::Colour loopColour, juce::Colour outerLoopColour)
    : juce::GroupComponent ("loopActions", {})
    , innerStart ("B", loopColour)
    , innerEnd ("E", loopColour)
    , outerStart ("oB", outerLoopColour)
    , outerEnd ("oE", outerLoopColour)
    , centre (loopColour)
{
    setSize (200, 110);

    // The pictograms only draw.
    for (juce::Component* pictogram : { (juce::Component*) &centre, (juce::Component*) &outerStart,
                                        (juce::Component*) &outerEnd, (juce::Component*) &innerStart,
                                        (juce::Component*) &innerEnd })
    {
        pictogram->setEnabled (false);
        pictogram->setMouseCursor (juce::MouseCursor::NormalCursor);
        pictogram->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (pictogram);
    }

    // The band is 130 wide and runs from x 35 to 165, where the end markers (151 + 14) finish too.
    const auto band = juce::Rectangle<int> (35, 10, getWidth() - 20 - 50, 19);
    centre.setBounds (band);
    outerStart.setBounds (35, 10, 14, 19);
    outerEnd.setBounds (151, 10, 14, 19);
    innerStart.setBounds (35, 15, 14, 14);
    innerEnd.setBounds (151, 15, 14, 14);

    // The first eight buttons form touching pairs, 20 + 22 = 42 and 136 + 22 = 158, and join their
    // facing edges. The last four stand alone at either side of a caption, which starts at 31 + 22
    // = 53 and ends at 147.
    static constexpr int xs[12] = { 20, 42, 136, 158, 20, 42, 136, 158, 31, 147, 31, 147 };
    static constexpr int ys[12] = { 33, 33, 33, 33, 57, 57, 57, 57, 87, 87, 111, 111 };
    static constexpr juce::Button::ConnectedEdgeFlags edges[12] = {
        juce::Button::ConnectedOnRight, juce::Button::ConnectedOnLeft, juce::Button::ConnectedOnRight,
        juce::Button::ConnectedOnLeft,  juce::Button::ConnectedOnRight, juce::Button::ConnectedOnLeft,
        juce::Button::ConnectedOnRight, juce::Button::ConnectedOnLeft,  {}, {}, {}, {}
    };

    for (size_t i = 0; i < buttons.size(); ++i)
    {
        // ArrowButton2 takes its direction from the name, so "<" and ">" are more than labels
        // here.
        buttons[i] = std::make_unique<ArrowButton2> (i % 2 == 0 ? "<" : ">", juce::String());
        buttons[i]->setConnectedEdges (edges[i]);
        buttons[i]->setBounds (xs[i], ys[i], 22, 22);
        addAndMakeVisible (*buttons[i]);
    }

    barCaption.setBounds (64, 33, 72, 22);
    nudgeCaption.setBounds (64, 57, 72, 22);
    moveBarCaption.setBounds (53, 87, 94, 22);
    moveAtEndCaption.setBounds (53, 111, 94, 22);

    for (auto* caption : { &barCaption, &nudgeCaption, &moveBarCaption, &moveAtEndCaption })
    {
        caption->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (caption);
    }

    if (auto* context = AppContext::getInstance())
        connectCommands (context->getCommandManager());
}

LoopAdjustmentComponent::~LoopAdjustmentComponent() = default;

// Can be called repeatedly: each call looks up all the buttons afresh. The first command with a
// matching short name wins, and a null manager disconnects every button.
void LoopAdjustmentComponent::connectCommands (juce::ApplicationCommandManager* manager)
{
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        const juce::String name (getCommandNames()[i]);
        const juce::ApplicationCommandInfo* found = nullptr;

        if (manager != nullptr)
            for (int c = 0; c < manager->getNumCommands() && found == nullptr; ++c)
                if (auto* info = manager->getCommandForIndex (c); info != nullptr && info->shortName == name)
                    found = info;

        if (found != nullptr)
        {
            // The order matters: passing true asks for a generated tooltip, and setting one
            // afterwards replaces it with the plain description.
            buttons[i]->setCommandToTrigger (manager, found->commandID, true);
            buttons[i]->setTooltip (found->description);
        }
        else
        {
            // Clears an earlier connection, so the button does not go on triggering a command that
            // was not found this time.
            buttons[i]->setCommandToTrigger (nullptr, 0, false);
        }
    }
}

// A missing manager is skipped here, since passing null on would cut the connections already made.
void LoopAdjustmentComponent::parentHierarchyChanged()
{
    // The commands are registered once the main window exists; the board may be built before.
    if (auto* context = AppContext::getInstance(); context != nullptr && context->getCommandManager() != nullptr)
        connectCommands (context->getCommandManager());
}
