#pragma once

#include "ui/workspace/PianoVerticalPlaceholder.h"
#include "ui/workspace/TrackHeader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PianoVertical;

/** The header left of the pitch viewer ("Notes"): in place of a lane name a vertical keyboard along
    the pitch rows, and a small help button whose pop-up lists the note editor's mouse and key
    gestures. The pitch viewer installs its keyboard (PianoVertical); until then a placeholder
    stands there. Message thread only.
*/
class SpectrogramHeader : public TrackHeader
{
public:
    static constexpr int stripWidth = 28;
    static constexpr int helpButtonSize = 16;
    static constexpr int helpPopupWidth = 385;
    static constexpr float helpFontHeight = 17.0f;

    /** `pitchViewer` is the viewer the keyboard follows (not owned, may be null). */
    SpectrogramHeader (juce::Component* pitchViewer, bool withMenuButton, bool withSendingButton);
    ~SpectrogramHeader() override;

    /** The help text: a title, then one label and description per gesture, in the given colours. */
    static juce::AttributedString createHelpText (juce::Colour textColour, juce::Colour controlPrimary);

    const juce::AttributedString& getHelpText() const noexcept { return helpText; }
    juce::Button& getHelpButton() noexcept { return helpButton; }
    juce::Component& getKeyboard() noexcept;

    /** Puts the pitch viewer's keyboard in place of the placeholder. */
    void installKeyboard (std::unique_ptr<PianoVertical> pianoKeyboard);
    PianoVertical* getPianoVertical() const noexcept { return pianoVertical.get(); }

    /** Moves the keyboard's pointer arrow to a y of the viewer. */
    void setPointerY (int y);
    juce::Component* getPitchViewer() const noexcept { return pitchViewer; }

    /** The pop-up's content: the help text laid out helpPopupWidth pixels wide. */
    static std::unique_ptr<juce::Component> createHelpPopup (const juce::AttributedString& text);

    /** Opens the help pop-up beside the help button. */
    void showHelp();

    void resized() override;
    void lookAndFeelChanged() override;

private:
    /** The help button's icon and the help text in the colours of the look-and-feel in use. */
    void applyHelpColours();

    juce::Component* pitchViewer = nullptr;
    PianoVerticalPlaceholder keyboard;
    std::unique_ptr<PianoVertical> pianoVertical;
    juce::DrawableButton helpButton { "Help", juce::DrawableButton::ImageFitted };
    juce::AttributedString helpText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrogramHeader)
};
