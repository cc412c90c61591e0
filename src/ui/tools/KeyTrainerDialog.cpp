/*
 * Edits two repeat counts and a key sequence, and hands them back through a completion callback.
 * ShowDialog wraps the panel in an OK/Cancel body, gives that body to a modal window and returns
 * at once. OK first passes through validateOnOk, which can keep the window open; after closing,
 * the callback reads the values from the panel before the window is deleted. Choosing a predefined
 * sequence replaces its name in the box with the keys built for the song, while its id is
 * remembered separately.
 */
#include "ui/tools/KeyTrainerDialog.h"

#include "document/AppContext.h"
#include "document/UserDialogs.h"
#include "models/KeyTrainerDataModel.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/tools/KeyTrainerSettings.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

KeyTrainerDialog::KeyTrainerDialog (KeyTrainerDataModel& model, int keyRepeats, int sequenceRepeats,
                                    const juce::String& text, int predefined)
    : keyModel (model)
    , predefinedId (predefined)
{
    setName ("keyTrainer");
    // Tall enough for the last row (y 70, 28 high), so that its label's descenders are not cut off.
    setSize (350, 98);

    sequenceBox.setEditableText (true);
    sequenceBox.setTooltip ("The sequence of key modulations");
    // Ids start at 1 because a combo box reports 0 when no item is selected.
    for (int id = 1; id <= 6; ++id)
        sequenceBox.addItem (KeyTrainerDataModel::getPredefinedSequenceName (id), id);

    keyRepsEditor.setTooltip ("The number of times to repeat the loop with the same KEY before advancing to the next key");
    seqRepsEditor.setTooltip ("The number of times to repeat the entire key SEQUENCE before stopping");
    clearKeyRepsButton.setName ("Outlined");
    clearSeqRepsButton.setName ("Outlined");
    clearKeyRepsButton.setTooltip (
        "Clear to loop continuously at current loop settings, then, when ready, click 'Next Key' to continue");
    clearSeqRepsButton.setTooltip ("Clear to loop continuously");
    // 0 stands for looping without end. The suffix is added again because setText replaces the
    // whole text.
    clearKeyRepsButton.onClick = [this] { keyRepsEditor.setText ("0" + keyRepsEditor.suffix, juce::dontSendNotification); };
    clearSeqRepsButton.onClick = [this] { seqRepsEditor.setText ("0" + seqRepsEditor.suffix, juce::dontSendNotification); };

    for (auto* child : std::initializer_list<juce::Component*> { &sequenceRepsCaption, &keyRepsCaption,
                                                                  &sequenceCaption, &keyRepsEditor, &seqRepsEditor,
                                                                  &sequenceBox, &clearKeyRepsButton, &clearSeqRepsButton })
        addAndMakeVisible (child);

    sequenceBox.setBounds (120, 10, 220, 24);
    keyRepsEditor.setBounds (120, 40, 35, 28);
    clearKeyRepsButton.setBounds (keyRepsEditor.getRight() + 5, 41, 45, 22);
    seqRepsEditor.setBounds (120, 70, 35, 28);
    clearSeqRepsButton.setBounds (seqRepsEditor.getRight() + 5, 71, 45, 22);

    // The captions get no bounds of their own: attached on the left, they follow their control and
    // have to fit into the 120 pixels beside it.
    const auto attach = [] (juce::Label& caption, juce::Component& control) {
        caption.setJustificationType (juce::Justification::centredRight);
        caption.attachToComponent (&control, true);
    };
    attach (sequenceCaption, sequenceBox);
    attach (keyRepsCaption, keyRepsEditor);
    attach (sequenceRepsCaption, seqRepsEditor);

    // The predefined choice is delivered first; the text set after it (which is no item's text)
    // leaves no item selected, so that its own change message does nothing.
    sequenceBox.setSelectedId (predefinedId, juce::sendNotificationAsync);
    keyRepsEditor.setText (juce::String (keyRepeats) + keyRepsEditor.suffix, juce::dontSendNotification);
    seqRepsEditor.setText (juce::String (sequenceRepeats) + seqRepsEditor.suffix, juce::dontSendNotification);
    sequenceBox.setText (text, juce::sendNotificationAsync);
    // The messages sent above are asynchronous, so they arrive after the constructor and still
    // reach this listener. By then the typed text has reset the selected id to 0, and
    // comboBoxChanged leaves both the text and predefinedId as they were passed in.
    sequenceBox.addListener (this);
}

KeyTrainerDialog::~KeyTrainerDialog()
{
    sequenceBox.removeListener (this);
}

// Turns a chosen item into its key sequence. Typed text has no item and reports id 0, so it ends
// here and predefinedId keeps the last choice; KeyTrainerSettings::store drops that id if the text
// no longer matches it.
void KeyTrainerDialog::comboBoxChanged (juce::ComboBox* box)
{
    const auto id = box->getSelectedId();

    if (id == 0)
        return;

    // Setting free text clears the selection, so the message this sends comes back with id 0 and
    // stops at the check above. The id has to be kept in predefinedId because the box no longer
    // knows it.
    box->setText (keyModel.buildPredefinedSequence (id, keyModel.referenceKey), juce::sendNotificationAsync);
    predefinedId = id;
}

bool KeyTrainerDialog::validateOnOk (bool ok)
{
    if (!ok)
        return true;

    // The text is checked as it stands in the box, whether typed or predefined. A problem is shown
    // and false returned, which leaves the dialog open for correction.
    if (const auto problem = KeyTrainerSettings::findProblem (keyModel, sequenceBox.getText()))
    {
        AppContext::getInstance()->getUserDialogs().showNotice (KeyTrainerSettings::invalidKeyTitle, *problem, "OK");
        return false;
    }

    return true;
}

void KeyTrainerDialog::ShowDialog (KeyTrainerDataModel& keyModel, const juce::String& title, int keyRepeats,
                                   int sequenceRepeats, const juce::String& text, int predefinedId, Completion onClose)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto dialog = std::make_unique<KeyTrainerDialog> (keyModel, keyRepeats, sequenceRepeats, text, predefinedId);
    // Taken before the panel is moved into the body, as the unique pointer is empty afterwards.
    // The safe pointer does not own the panel and turns null when it is deleted.
    juce::Component::SafePointer<KeyTrainerDialog> content (dialog.get());
    auto body = std::make_unique<DialogPanelWithOkClose> (std::move (dialog), 10, ThemeColours::surface2, "OK",
                                                          "Cancel", true);
    // With the panel gone there is nothing left to check, so closing is allowed.
    body->canClose = [content] (bool ok) { return content == nullptr || content->validateOnOk (ok); };

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    // Ownership passes from the body pointer to the options and on to the window made by create().
    options.content.setOwned (body.release());
    options.componentToCentreAround = juce::TopLevelWindow::getActiveTopLevelWindow();
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.dialogBackgroundColour = ThemeColours::findCurrent (ThemeColours::surface2);

    auto* window = options.create();
    // The last argument lets the modal manager delete the window after the callback has run, so
    // the panel can still be read inside it. The callback also runs on cancel, so onClose has to
    // look at the result before using the values.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [content, onClose = std::move (onClose)] (int result)
                                 {
                                     if (onClose != nullptr && content != nullptr)
                                         onClose (result, content->getKeyRepeats(), content->getSequenceRepeats(),
                                                  content->getSequenceText(), content->getPredefinedId());
                                 }),
                             true);
}
