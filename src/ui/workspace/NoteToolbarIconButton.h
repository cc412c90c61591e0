#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** An icon button of the note editor toolbar, drawn from SVG text in white: the normal image tinted
    with the look-and-feel's "On ControlBar" darkened by 0.18 (again on every look-and-feel change),
    and a green copy shown while the button is on. It never takes the keyboard focus.
*/
class NoteToolbarIconButton : public juce::Button
{
public:
    static constexpr float tintDarkening = 0.18f;

    NoteToolbarIconButton (const juce::String& name, const juce::String& svgText, const juce::String& tooltip);
    ~NoteToolbarIconButton() override;

    /** The colour the normal image is drawn in now. */
    juce::Colour getTint() const noexcept { return tint; }
    bool hasImage() const noexcept { return normalImage != nullptr; }

    /** The drawing opacity of the image for a button state. */
    static float getOpacity (bool enabled, bool down, bool over) noexcept;

    /** Where the image goes in a button of that size. */
    static juce::Rectangle<float> getImageArea (juce::Rectangle<int> localBounds) noexcept;

    void paintButton (juce::Graphics& g, bool over, bool down) override;
    void lookAndFeelChanged() override;

private:
    void applyTint();

    std::unique_ptr<juce::Drawable> normalImage;
    std::unique_ptr<juce::Drawable> onImage;
    juce::Colour tint = juce::Colours::white;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteToolbarIconButton)
};
