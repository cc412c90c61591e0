#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class DialogPanelWithOkClose;

/** The "Simplify Chords" dialog: how far the song's chord labels are simplified ("major-minor",
    "triads", "sevenths" or "all") and whether chords show a bass note that differs from the root.
    Its "Ok" button reads "Re-analyze" when the choice needs a new chord analysis (a finer level than
    the chords have, or the bass switched on) and "Simplify All" otherwise. Message thread only.
*/
class SimplifyChordOptions : public juce::Component, private juce::Button::Listener
{
public:
    static constexpr int numLevels = 4;
    static constexpr int radioGroup = 42321;

    /** Gets 1 for "Simplify All"/"Re-analyze", 0 for "Close", Escape or the close button, and the
        level and bass flag the controls hold then.
    */
    using Callback = std::function<void (int result, int level, bool showBass)>;

    /** The level is clamped to 0..3. */
    SimplifyChordOptions (int level, bool showBass);
    ~SimplifyChordOptions() override;

    /** Shows the dialog modally over the main window and returns at once. */
    static void showDialog (int level, bool showBass, Callback onClose);

    /** The body whose "Ok" text the options keep up to date. */
    void setDialogBody (DialogPanelWithOkClose* body);

    /** "Re-analyze" or "Simplify All", as the controls stand. */
    juce::String getOkButtonText() const;
    void updateOkButtonText();

    /** The first level switched on (the opening level when none is). */
    int getChosenLevel() const;
    bool getChosenShowBass() const { return bassToggle.getToggleState(); }

    juce::ToggleButton& getLevelButton (int index) noexcept { return *levelButtons[(size_t) index]; }
    juce::ToggleButton& getBassToggle() noexcept { return bassToggle; }

    void resized() override;

private:
    void buttonClicked (juce::Button* button) override;

    const int openedLevel;
    const bool openedShowBass;
    int lastClickedLevel = 0;
    juce::GroupComponent group;
    std::vector<std::unique_ptr<juce::ToggleButton>> levelButtons;
    juce::ToggleButton bassToggle;
    juce::Component::SafePointer<DialogPanelWithOkClose> body;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimplifyChordOptions)
};
