#pragma once

#include "ui/tools/NumericTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KeyTrainerDataModel;

/** The "Key Trainer Settings" dialog: how many loop passes each key holds, how often the whole
    sequence repeats, and the key sequence, typed or taken from six predefined sequences built from
    the song's key. OK checks the sequence and keeps the dialog open with a warning while a key
    name is invalid. Message thread only.
*/
class KeyTrainerDialog : public juce::Component, private juce::ComboBox::Listener
{
public:
    /** Called once the dialog closed: result 1 for OK, the two repeat counts, the text and the id. */
    using Completion = std::function<void (int result, int keyRepeats, int sequenceRepeats, const juce::String& text,
                                           int predefinedId)>;

    KeyTrainerDialog (KeyTrainerDataModel& keyModel, int keyRepeats, int sequenceRepeats, const juce::String& text,
                      int predefinedId);
    ~KeyTrainerDialog() override;

    /** Opens the dialog as an asynchronous modal window centred on the main window. */
    static void ShowDialog (KeyTrainerDataModel& keyModel, const juce::String& title, int keyRepeats,
                            int sequenceRepeats, const juce::String& text, int predefinedId, Completion onClose);

    /** Whether the dialog may close: always on cancel; on OK only with a valid key sequence, else a
        warning names the offending key.
    */
    bool validateOnOk (bool ok);

    int getKeyRepeats() const { return (int) keyRepsEditor.getLeadingNumber(); }
    int getSequenceRepeats() const { return (int) seqRepsEditor.getLeadingNumber(); }
    juce::String getSequenceText() const { return sequenceBox.getText(); }
    int getPredefinedId() const noexcept { return predefinedId; }

    juce::ComboBox& getSequenceBox() noexcept { return sequenceBox; }
    juce::TextButton& getClearKeyRepsButton() noexcept { return clearKeyRepsButton; }

private:
    void comboBoxChanged (juce::ComboBox* box) override;

    KeyTrainerDataModel& keyModel;
    int predefinedId;

    juce::Label sequenceRepsCaption { {}, "Sequence repeats:" }, keyRepsCaption { {}, "Key repeats:" },
        sequenceCaption { {}, "Key Sequence:" };
    NumericTextEditor keyRepsEditor { "keyReps", 0.0, 20.0, 1.0, {}, 3, 500, false };
    NumericTextEditor seqRepsEditor { "seqReps", 0.0, 20.0, 1.0, {}, 1, 500, false };
    juce::ComboBox sequenceBox;
    juce::TextButton clearKeyRepsButton { "clear" }, clearSeqRepsButton { "clear" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyTrainerDialog)
};
