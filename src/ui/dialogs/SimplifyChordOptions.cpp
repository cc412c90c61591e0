/*
 * Lets the user pick a simplification level and a bass option, and hands both to a callback when
 * the dialog closes. showDialog() builds the options, wraps them in a panel with two buttons and
 * runs that panel in a modal window. While it is open, clicks on the controls change the caption
 * of the first button, which depends on the state the dialog was opened with. The panel owns the
 * options, and the options point back to it without owning it.
 */
#include "ui/dialogs/SimplifyChordOptions.h"

#include "document/AppContext.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

// The opening state is kept unchanged for the dialog's whole life, because the button caption
// compares the current choice with it. A level of 7 is clamped to 3, so it can index levelButtons.
SimplifyChordOptions::SimplifyChordOptions (int level, bool showBass)
    : openedLevel (juce::jlimit (0, numLevels - 1, level))
    , openedShowBass (showBass)
{
    setName ("simplify chords");
    group.setName ("grp");
    group.setText (TRANS ("Simplify chords to"));
    addAndMakeVisible (group);

    int index = 0;
    for (const auto* text : { "major-minor", "triads", "sevenths", "all" })
    {
        auto button = std::make_unique<juce::ToggleButton> (TRANS (text));
        // The ID holds the button's index as text, from "0" to "3"; buttonClicked() turns it back
        // into a level.
        button->setComponentID (juce::String (index++));
        button->setRadioGroupId (radioGroup, juce::dontSendNotification);
        button->addListener (this);
        addAndMakeVisible (*button);
        levelButtons.push_back (std::move (button));
    }
    levelButtons[(size_t) openedLevel]->setToggleState (true, juce::dontSendNotification);

    bassToggle.setButtonText (TRANS ("Show bass (when not equal to root)"));
    bassToggle.setToggleState (showBass, juce::dontSendNotification);
    bassToggle.onClick = [this] { updateOkButtonText(); };
    addAndMakeVisible (bassToggle);

    // Comes after the buttons exist, because setSize() triggers resized(), which places them. The
    // height is 25 * 3 + 96 = 171, and the bass toggle ends at 141 + 25 = 166.
    setSize (220, 25 * (numLevels - 1) + 96);
}

SimplifyChordOptions::~SimplifyChordOptions()
{
    for (auto& button : levelButtons)
        button->removeListener (this);
}

void SimplifyChordOptions::setDialogBody (DialogPanelWithOkClose* dialogBody)
{
    body = dialogBody;
}

juce::String SimplifyChordOptions::getOkButtonText() const
{
    // Switching the bass off needs no new analysis; this case holds just when it was off at
    // opening and is on now.
    if (bassToggle.getToggleState() != openedShowBass && bassToggle.getToggleState())
        return TRANS ("Re-analyze");
    // Opened at level 1, a click on level 3 gives "Re-analyze" and a click on level 0 does not.
    // Before the first click lastClickedLevel is 0, which is never above the opening level.
    if (lastClickedLevel > openedLevel)
        return TRANS ("Re-analyze");
    return TRANS ("Simplify All");
}

void SimplifyChordOptions::updateOkButtonText()
{
    if (body != nullptr)
        body->getFirstButton().setButtonText (getOkButtonText());
}

int SimplifyChordOptions::getChosenLevel() const
{
    for (size_t i = 0; i < levelButtons.size(); ++i)
        if (levelButtons[i]->getToggleState())
            return (int) i;
    return openedLevel;
}

void SimplifyChordOptions::buttonClicked (juce::Button* button)
{
    // A button that is going off in the radio group is ignored, so it cannot overwrite the level
    // just chosen.
    if (button->getToggleState() && body != nullptr)
        lastClickedLevel = button->getComponentID().getIntValue();
    updateOkButtonText();
}

void SimplifyChordOptions::resized()
{
    group.setBounds (getLocalBounds());
    for (size_t i = 0; i < levelButtons.size(); ++i)
        levelButtons[i]->setBounds (20, 33 + 25 * (int) i, 190, 25);
    bassToggle.setBounds (12, 33 + 25 * numLevels + 8, 190, 25);
}

void SimplifyChordOptions::showDialog (int level, bool showBass, Callback onClose)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto options = std::make_unique<SimplifyChordOptions> (level, showBass);
    // Taken before the move below, which leaves the unique_ptr empty.
    juce::Component::SafePointer<SimplifyChordOptions> content (options.get());
    auto body = std::make_unique<DialogPanelWithOkClose> (std::move (options), 10, ThemeColours::surface2,
                                                          TRANS ("Simplify All"), TRANS ("Close"), true);
    body->getFirstButton().addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    body->getSecondButton().addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    body->setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    content->setDialogBody (body.get());

    auto* context = AppContext::getInstance();
    juce::DialogWindow::LaunchOptions launch;
    launch.dialogTitle = TRANS ("Simplify Chords");
    // The window takes ownership of the panel here, and with it the options inside.
    launch.content.setOwned (body.release());
    launch.componentToCentreAround = context != nullptr ? context->getMainWindowComponent() : nullptr;
    launch.dialogBackgroundColour =
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    launch.escapeKeyTriggersCloseButton = true;
    launch.useNativeTitleBar = false;
    launch.resizable = false;

    auto* window = launch.create();
    // The window deletes itself once dismissed. The callback reads the choices from the controls,
    // so it is skipped when they no longer exist.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [content, onClose = std::move (onClose)] (int result)
                                 {
                                     if (onClose != nullptr && content != nullptr)
                                         onClose (result, content->getChosenLevel(), content->getChosenShowBass());
                                 }),
                             true);
}
