#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A combo box without an arrow button whose centred text fills the box. It is not editable and
    shows empty texts when nothing is selected and when there are no choices. The look-and-feel
    recognises the type and gives it its own font, text position and pop-up options.
*/
class ComboBoxNoButton : public juce::ComboBox
{
public:
    explicit ComboBoxNoButton (const juce::String& name = {}) : juce::ComboBox (name)
    {
        setEditableText (false);
        setJustificationType (juce::Justification::centred);
        setTextWhenNothingSelected ({});
        setTextWhenNoChoicesAvailable ({});
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxNoButton)
};
