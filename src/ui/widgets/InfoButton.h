#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A small round "?" button that opens a pop-up with its help text, on click or (when asked) as soon
    as the mouse comes over it. The help is plain text (17-pixel font, lines of at most 400 pixels)
    or a styled text laid out at a preferred width. Message thread only.
*/
class InfoButton : public juce::Button
{
public:
    InfoButton();
    ~InfoButton() override;

    /** Sets plain help; an empty text keeps the previous help. The preferred width becomes the
        text's width in a 17-pixel font, at most 300, and the line estimate grows with it.
    */
    void setHelpText (const juce::String& text);
    const juce::String& getHelpText() const noexcept { return helpText; }

    /** Sets styled help, laid out at the preferred width. */
    void setRichText (const juce::AttributedString& text, int preferredWidth);

    /** The preferred pop-up width (300 until help is set). */
    int getPopupWidth() const noexcept { return preferredWidth; }
    int getLineEstimate() const noexcept { return lineEstimate; }

    void setOpenOnHover (bool shouldOpenOnHover) noexcept { openOnHover = shouldOpenOnHover; }

    /** 0: the call-out finds its own place; 1: above the button, or right of it when the space
        above is too small.
    */
    void setPlacementMode (int mode) noexcept { placementMode = mode; }

    /** Opens the pop-up pointing at the button. */
    void showInfoWindow();
    bool isShowingHelp() const noexcept { return callOut != nullptr; }

    /** Dismisses an open pop-up; it goes once the message loop has handled that. */
    void hideHelp();

    /** The area placement mode 1 fits a call-out of the size into, for a button (screen bounds) on
        a display with the user area.
    */
    static juce::Rectangle<int> placementArea (juce::Rectangle<int> button, juce::Rectangle<int> userArea,
                                               juce::Rectangle<int> callOutSize);

    /** The pop-up's content: the help text drawn in the tooltip text colour. */
    class InfoWindow : public juce::Component
    {
    public:
        explicit InfoWindow (const juce::String& plainText);
        InfoWindow (const juce::AttributedString& richText, int preferredWidth);

        /** The size plain help takes: its text arranged from (5, 20) in lines of at most 400
            pixels, plus 20 x 16.
        */
        static juce::Rectangle<int> plainSize (const juce::String& text);

        void paint (juce::Graphics& g) override;

    private:
        juce::String text;
        juce::AttributedString rich;
        bool richMode = false;
    };

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void clicked() override;
    void mouseEnter (const juce::MouseEvent& e) override;

private:
    juce::String helpText;
    juce::AttributedString richText;
    bool richMode = false;
    int preferredWidth = 300;
    int lineEstimate = 1;
    bool openOnHover = false;
    int placementMode = 0;
    juce::Component::SafePointer<juce::CallOutBox> callOut;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoButton)
};
