#pragma once

#include "jobs/SongJobGuard.h"
#include "ui/widgets/FloatingToolWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The content of the "Modify Bars in Region" window: re-lays the bars inside the loop that plays
    either as a number of equal bars or at a fixed tempo.

    ShowBarEditorForLoopedRegions opens it for the transport's inner loop region; on "Ok" the edit is
    one undoable step of the song, unless the loop holds a time-signature change, which is refused
    with a message, or another song is shown by then, which keeps its bars (a notice says so).
    Message thread only.
*/
class BarEditorInLoopRegion : public juce::Component, private juce::Slider::Listener
{
public:
    /** Bars and tempo shown at the start (the tempo is truncated to whole beats per minute). */
    BarEditorInLoopRegion (int bars, float tempo);
    ~BarEditorInLoopRegion() override;

    /** Runs when the editor closes: true when cancelled (Cancel, the close button, Escape). */
    std::function<void (bool cancelled)> onClose;

    bool usesNumberOfBars() const { return barCountToggle.getToggleState(); }
    int getBarCount() const { return juce::roundToInt (barCountSlider.getValue()); }
    double getTempo() const { return tempoSlider.getValue(); }

    juce::Slider& getTempoSlider() noexcept { return tempoSlider; }
    juce::Slider& getBarCountSlider() noexcept { return barCountSlider; }
    juce::ToggleButton& getFixedBpmToggle() noexcept { return fixedBpmToggle; }
    juce::ToggleButton& getBarCountToggle() noexcept { return barCountToggle; }
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    void resized() override;

    /** The number of bars confirmed last in this run (8 before the first confirmation). */
    static int getLastConfirmedBars();

    /** Opens the editor for the transport's inner loop region in `holder` (deleting the window it held),
        with the last confirmed number of bars and the tempo at the loop's start. Nothing without the
        beats and transport models.
    */
    static void ShowBarEditorForLoopedRegions (FloatingToolWindow::OwnerSlot& holder);

    /** The editor in `holder` closed: unless cancelled, applies it to the inner loop region (or refuses
        a region with a time-signature change, or a song other than the one it was opened for); in
        every case deletes the window.
    */
    static void onBarEditorClosed (FloatingToolWindow::OwnerSlot& holder, bool cancelled);

    static constexpr const char* windowTitle = "Modify Bars in Region";

private:
    void sliderValueChanged (juce::Slider* slider) override;

    juce::GroupComponent group { "group", {} };
    juce::ToggleButton fixedBpmToggle { "use fixed bpm:" };
    juce::Slider tempoSlider;
    juce::ToggleButton barCountToggle { "use number of bars:" };
    juce::Slider barCountSlider;
    juce::TextButton okButton { "Ok" };
    juce::TextButton cancelButton { "Cancel" };
    SongJobGuard openedFor; ///< the song whose loop the editor was opened for

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarEditorInLoopRegion)
};
