/*
 * Frames a content component with one or two buttons and runs it as a modal dialog whose result
 * reaches the caller through a callback. The opener hands the body to a dialog window; a button
 * click then goes through close, which may be vetoed, and ends that window's modal state. The
 * window owns the body and the body owns its content, so all three go together when the dialog
 * ends.
 */
#include "ui/widgets/DialogPanelWithOkClose.h"

DialogPanelWithOkClose::DialogPanelWithOkClose (std::unique_ptr<juce::Component> contentToShow, int marginToUse,
                                                ThemeColours::Id backgroundId, const juce::String& firstButtonText,
                                                const juce::String& secondButtonText, bool showSecondButton)
    : content (std::move (contentToShow))
    , margin (marginToUse)
    , background (backgroundId)
{
    addAndMakeVisible (*content);
    first.setButtonText (firstButtonText);
    second.setButtonText (secondButtonText);
    addAndMakeVisible (first);
    addChildComponent (second);
    // Settled before the setSize call below, because resized reads this visibility to place the
    // first button.
    second.setVisible (showSecondButton);

    first.onClick = [this] { close (1); };
    second.onClick = [this] { close (0); };
    // Return confirms from anywhere in the dialog that does not take the key itself; the windows
    // close on Escape themselves.
    first.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    // The three margins lie above the content, between content and buttons, and below the buttons.
    // Content of 400 x 300 with a margin of 10 gives 420 x 358, from which resized hands exactly
    // 400 x 300 back to the content.
    setSize (content->getWidth() + 2 * margin, content->getHeight() + 3 * margin + buttonHeight);
}

DialogPanelWithOkClose::~DialogPanelWithOkClose() = default;

void DialogPanelWithOkClose::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::find (*this, background));
}

void DialogPanelWithOkClose::resized()
{
    auto area = getLocalBounds().reduced (margin);
    auto buttons = area.removeFromBottom (buttonHeight);
    area.removeFromBottom (margin);
    content->setBounds (area);
    // Slots are cut from the right edge inwards, so the first button moves into the corner when
    // the second is hidden.
    if (second.isVisible())
    {
        second.setBounds (buttons.removeFromRight (buttonWidth));
        buttons.removeFromRight (margin);
    }
    first.setBounds (buttons.removeFromRight (buttonWidth));
}

void DialogPanelWithOkClose::close (int result)
{
    // A refusal leaves the dialog open and its modal state untouched. Only the two buttons come
    // through here; Escape and the title bar's close button act on the window directly, without
    // asking canClose.
    if (canClose != nullptr && !canClose (result == 1))
        return;

    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (result);
}

juce::DialogWindow* DialogPanelWithOkClose::showModal (std::unique_ptr<DialogPanelWithOkClose> body,
                                                       const juce::String& title, juce::Component* centreAround,
                                                       std::function<void (int result)> onResult)
{
    juce::DialogWindow::LaunchOptions launch;
    launch.dialogTitle = title;
    launch.content.setOwned (body.release());
    launch.componentToCentreAround = centreAround;
    launch.dialogBackgroundColour =
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    launch.escapeKeyTriggersCloseButton = true;
    launch.useNativeTitleBar = true;
    launch.resizable = false;

    auto* window = launch.create();
    // The last argument makes the window delete itself once its modal state ends, after the
    // callback has run. The returned pointer is therefore not the caller's to delete and dangles
    // after that.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [onResult = std::move (onResult)] (int result)
                                 {
                                     if (onResult != nullptr)
                                         onResult (result);
                                 }),
                             true);
    return window;
}
