#pragma once

#include "document/AppTip.h"
#include "document/UserDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The content of a one-time tip's dialog: title, explanation, a list of points under a heading and
    the check box "Don't show this tip again".

    showTip opens it as a modal dialog with the tip's buttons; a ticked check box is remembered in the
    settings under the tip's key ("UiState", "Tip." + key + ".Suppressed"). Message thread only.
*/
class AppTipDialog : public juce::Component
{
public:
    explicit AppTipDialog (const AppTip& tip);

    /** False for an empty key; otherwise true unless the user asked not to see the tip again. */
    static bool shouldShowTip (const juce::String& key);

    /** Shows the tip modally over `parent` (or the application's main window, or the screen's centre)
        and returns at once; `onClose` runs when the dialog closes.
    */
    static void showTip (const AppTip& tip, juce::Component* parent, UserDialogs::TipCallback onClose);

    /** The width and height the content asks for. */
    static constexpr int width = 500;
    static int getHeightFor (const AppTip& tip);

    bool isDontShowAgainTicked() const { return dontShowAgain != nullptr && dontShowAgain->getToggleState(); }
    juce::ToggleButton* getDontShowAgainButton() noexcept { return dontShowAgain.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Rectangle<int> getCardBounds() const;

    const AppTip tip;
    juce::Label titleLabel;
    juce::TextEditor textEditor;
    juce::Label headingLabel;
    juce::TextEditor pointsEditor;
    std::unique_ptr<juce::ToggleButton> dontShowAgain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppTipDialog)
};
