#pragma once

#include "ui/controls/ComboBoxNoButton.h"
#include "ui/controls/FlatTextButton.h"
#include "ui/controls/PanSlider.h"
#include "ui/controls/VolumeFader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A button that draws an embedded SVG icon over the look-and-feel's button background: at opacity
    0.6 while pressed, 0.8 under the mouse, 1.0 otherwise, fitted into the bounds inset by 3 px. An
    icon that does not parse leaves the button without one.
*/
class SvgButton2 : public juce::Button
{
public:
    SvgButton2 (const juce::String& name, const char* svgText, size_t svgLength);

    const juce::Drawable* getIcon() const noexcept { return icon.get(); }

protected:
    void paintButton (juce::Graphics& g, bool isOver, bool isDown) override;
    void drawIcon (juce::Graphics& g, const juce::Drawable* which, bool isOver, bool isDown, float inset);

    std::unique_ptr<juce::Drawable> icon;
};

/** A flat icon button: "Surface 2" brightened by 0.2, yellow darkened by 0.4 while toggled on, the
    icon recoloured white at 70 % (black on a light face, where white would not show) and inset by
    4 px.
*/
class FlatSvgButton2 : public SvgButton2
{
public:
    FlatSvgButton2 (const juce::String& name, const char* svgText, size_t svgLength, bool toggling);

protected:
    void paintButton (juce::Graphics& g, bool isOver, bool isDown) override;

private:
    std::unique_ptr<juce::Drawable> darkIcon;
};

/** Switches a group's MIDI playback on and off. */
class MidiPlayButton : public FlatSvgButton2
{
public:
    MidiPlayButton();
};

/** Opens the Audio and Midi mix popup of its group. */
class PitchTrackMixControlsButton : public FlatSvgButton2
{
public:
    PitchTrackMixControlsButton();
};

/** Starts a new analysis of the group. */
class AnalyzeButton : public FlatSvgButton2
{
public:
    AnalyzeButton();
};

/** A text button filled with its own colour: full while toggled on, else at alpha 0.6 pressed, 1.0
    under the mouse and 0.8 at rest; the text contrasts with the fill.
*/
class ColoredTextButton : public juce::TextButton
{
public:
    explicit ColoredTextButton (const juce::String& text = {});

    void setFillColour (juce::Colour colour);
    juce::Colour getFillColour() const noexcept { return fill; }

    void paintButton (juce::Graphics& g, bool isOver, bool isDown) override;

private:
    juce::Colour fill { juce::Colours::grey };
};

/** The group's header: a coloured text button that shows a selection mark at its right end while
    its group is the one being edited.
*/
class HeaderTextButton : public ColoredTextButton
{
public:
    HeaderTextButton();

    void setShowIcon (bool shouldShow);
    bool isShowingIcon() const noexcept { return showIcon; }

    /** The box the mark is fitted into: height - 4 high, 2 px from the top and right edges. */
    juce::Rectangle<int> getIconBox() const;

    void paintButton (juce::Graphics& g, bool isOver, bool isDown) override;

private:
    juce::Image mark;
    bool showIcon = false;
};

/** The note detection sensitivity knob. */
class RotaryKnob : public juce::Slider
{
public:
    RotaryKnob();
};

/** One instrument group's small control panel on the Pitches page: its header (selects the group
    for note editing), the Spec, Pitch and Midi layer switches, solo, mute, MIDI playback and the
    mix popup, the transcription algorithm with a re-analyze button, and the sensitivity knob.
    It reports every request to its listener, keyed by the group name. Message thread only.
*/
class InstrumentUiGroup : public juce::Component
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void layerButtonClicked (InstrumentUiGroup* group, juce::Button* button) = 0;
        virtual void instrumentSelected (juce::String group) = 0;
        virtual void muteChanged (juce::String group, bool on) = 0;
        virtual void soloChanged (juce::String group, bool on) = 0;
        virtual void audioVolumeChanged (juce::String group, float value) = 0;
        virtual void audioPanChanged (juce::String group, float value) = 0;
        virtual void profileChanged (juce::String group, juce::String profile) = 0;
        virtual void playMidiChanged (juce::String group, bool on) = 0;
        virtual void midiVolumeChanged (juce::String group, float value) = 0;
        virtual void midiPanChanged (juce::String group, float value) = 0;
        virtual void algorithmChanged (juce::String group, juce::String algorithm) = 0;
        virtual void reanalyzeRequested (juce::String group, juce::String algorithm) = 0;
        virtual void sensitivityChanged (juce::String group, float value) = 0;
    };

    InstrumentUiGroup (const juce::String& name, const juce::String& displayName, juce::Colour colour);
    ~InstrumentUiGroup() override;

    void setListener (Listener* newListener) noexcept { listener = newListener; }

    const juce::String& getGroupName() const noexcept { return groupName; }
    const juce::String& getDisplayName() const noexcept { return displayName; }
    void setDisplayName (const juce::String& name);
    void setGroupColour (juce::Colour colour);

    /** Makes the button a toggling layer switch named after its layer and adds it. */
    void addLayerButton (juce::TextButton& button, const juce::String& layerName);

    /** Pitch switch, knob range, double-click value and tooltip for an algorithm name. */
    void applyAlgorithm (const juce::String& algorithm);

    /** Store the value; report it only when it differs from the stored one. */
    void setAudioVolume (float value);
    void setAudioPan (float value);
    void setMidiVolume (float value);
    void setMidiPan (float value);

    /** Store without reporting (values that come from the models). */
    void storeAudioVolume (float value) noexcept { audioVolume = value; }
    void storeAudioPan (float value) noexcept { audioPan = value; }
    void storeMidiVolume (float value) noexcept { midiVolume = value; }
    void storeMidiPan (float value) noexcept { midiPan = value; }

    float getAudioVolume() const noexcept { return audioVolume; }
    float getAudioPan() const noexcept { return audioPan; }
    float getMidiVolume() const noexcept { return midiVolume; }
    float getMidiPan() const noexcept { return midiPan; }

    /** Selected flag, header toggle and header mark together. */
    void setSelected (bool selected);
    bool isSelected() const noexcept { return selected; }

    /** Opens the Audio and Midi mix popup at the mix button. */
    void showMixControls();

    void paint (juce::Graphics& g) override;
    void resized() override;

    HeaderTextButton header;
    SoloButton soloButton { "S" };
    MuteButton muteButton { "M" };
    MidiPlayButton midiPlayButton;
    PitchTrackMixControlsButton mixButton;
    FlatTextButton specButton { "Spec" };
    FlatTextButton pitchButton { "Pitch" };
    FlatTextButton midiButton { "Midi" };
    FlatTextButton onsetsButton { "Onsets" };
    juce::Label algoLabel { "l", "Algo:" };
    ComboBoxNoButton algoBox;
    AnalyzeButton analyzeButton;
    RotaryKnob knob;
    juce::Label sensitivityLabel { "l", "Sensitivity" };

private:
    juce::String groupName, displayName;
    juce::Colour groupColour;
    float audioVolume = 1.0f, audioPan = 0.0f, midiVolume = 1.0f, midiPan = 0.0f;
    bool selected = false;
    Listener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentUiGroup)
};

/** The popup with a group's audio and MIDI volume and pan: an "Audio" half on the left and a "Midi"
    half on the right, each with a pan slider above a volume fader. Changes go to the group, which
    reports them.
*/
class PitchTrackMixControls : public juce::PopupMenu::CustomComponent
{
public:
    explicit PitchTrackMixControls (InstrumentUiGroup* group);

    void getIdealSize (int& width, int& height) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    VolumeFader audioVolume { "audioVolume" };
    PanSlider audioPan;
    VolumeFader midiVolume { "midiVolume" };
    PanSlider midiPan;

private:
    juce::Component::SafePointer<InstrumentUiGroup> group;
};
