#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Fills a flat button's face and gives it thin grey edges: brightest at the top, faintest at the bottom. */
void drawFlatButtonBackground (juce::Graphics& g, juce::Colour colour, juce::Rectangle<int> r);

/** A flat text button with a face in the panel surface colour that turns green when toggled on. The
    text is drawn with a small dark shadow. Subclasses choose other colours through getButtonColours.
*/
class FlatTextButton : public juce::TextButton
{
public:
    explicit FlatTextButton (const juce::String& text = {});

    /** The face and text colours for a state; a disabled button keeps its face and greys its text. */
    virtual void getButtonColours (bool toggledOn, bool isDown, bool isOver, juce::Colour& background,
                                   juce::Colour& text);

    void paint (juce::Graphics& g) override;

protected:
    /** "Surface 2" brightened by 0.2: the face of every flat button at rest. */
    juce::Colour getRestingFace() const;

    static inline const juce::Colour disabledText { 0xff555555 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlatTextButton)
};

/** A flat button in one signal colour: the text in that colour at rest, the face in it when toggled
    on or pressed, and a faint face of it under the mouse.
*/
class SignalFlatButton : public FlatTextButton
{
public:
    SignalFlatButton (const juce::String& text, juce::Colour signalColour);

    void getButtonColours (bool toggledOn, bool isDown, bool isOver, juce::Colour& background,
                           juce::Colour& text) override;

private:
    juce::Colour signal;
};

/** The red "M" button of the mixer strips. */
class MuteButton : public SignalFlatButton
{
public:
    explicit MuteButton (const juce::String& text = {}) : SignalFlatButton (text, juce::Colour::fromRGB (206, 45, 37)) {}
};

/** The green "S" button of the mixer strips. */
class SoloButton : public SignalFlatButton
{
public:
    explicit SoloButton (const juce::String& text = {}) : SignalFlatButton (text, juce::Colour::fromRGB (20, 176, 49)) {}
};
