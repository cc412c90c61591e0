/*
 * Builds an instrument group's panel out of small custom buttons, a knob and a combo box, and
 * turns each user action into a call on one listener keyed by the group name. The constructor
 * wires the callbacks, and applyAlgorithm then adapts the knob and the pitch switch to the chosen
 * algorithm. Volumes and pans have no control on the panel itself: the group stores them, and a
 * popup built anew at each opening edits them through the group's setters. Those setters drop
 * unchanged values, which stops echoes between popup, group and listener. The selected flag is
 * separate from the header's toggle state, so both are brought back in line after a click.
 */
#include "ui/pitchviewer/panels/InstrumentUiGroup.h"

#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AssetManager.h"
#include "ui/lookandfeel/ThemeColours.h"

#include <cstring>

namespace InstrumentUiGroupDetail
{
// The icons of the group panels: a note with a play triangle, three mixer faders, a circular arrow.
const char* const midiPlayIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="#ffffff" d="M9 3v10.6A3.5 3.5 0 1 0 11 17V7h5V3z"/><path fill="#ffffff" d="M15 11l7 4.5-7 4.5z"/></svg>)";
const char* const mixerIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="#ffffff" d="M5 2h2v20H5zM11 2h2v20h-2zM17 2h2v20h-2z"/><path fill="#ffffff" d="M3 13h6v3H3zM9 6h6v3H9zM15 15h6v3h-6z"/></svg>)";
const char* const analyzeIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="#ffffff" d="M12 4a8 8 0 1 0 7.7 10h-2.1A6 6 0 1 1 12 6a6 6 0 0 1 4.2 1.8L13 11h8V3l-2.9 2.9A8 8 0 0 0 12 4z"/></svg>)";

/** The header's selection mark: a white tick on a dark disc. */
juce::Image makeSelectionMark()
{
    // The image starts out transparent, so only the disc and the tick cover the header's fill. The
    // coordinates below assume 16 x 16 pixels; the disc runs from 0.5 to 15.5, which keeps its
    // soft edge inside the image.
    juce::Image image (juce::Image::ARGB, 16, 16, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillEllipse (0.5f, 0.5f, 15.0f, 15.0f);
    juce::Path tick;
    tick.startNewSubPath (4.0f, 8.5f);
    tick.lineTo (7.0f, 11.5f);
    tick.lineTo (12.0f, 4.5f);
    g.setColour (juce::Colours::white);
    g.strokePath (tick, juce::PathStrokeType (2.0f));
    return image;
}

// Both tooltips go through TRANS in applyAlgorithm, which looks translations up by the English
// text. Rewording one here therefore needs the same change in the translation entries.
const char* const pitchesTooltip =
    "Controls the sensitivity (or probability) for detecting a midi note (higher values produce fewer results).";
// The 0.5 named in this text is the double-click value that applyAlgorithm gives the knob for
// drums, so the two have to change together.
const char* const drumsTooltip = "Adjusts the per-drum detection thresholds (0.5 uses calibrated thresholds; "
                                 "higher values produce fewer results).";
} // namespace InstrumentUiGroupDetail

//==============================================================================
SvgButton2::SvgButton2 (const juce::String& name, const char* svgText, size_t svgLength) : juce::Button (name)
{
    // The length counts UTF-8 bytes, not characters. Null or empty text and text that is not valid
    // XML leave the icon null, which drawIcon accepts.
    if (svgText != nullptr && svgLength > 0)
        if (auto xml = juce::parseXML (juce::String::fromUTF8 (svgText, (int) svgLength)))
            icon = juce::Drawable::createFromSVG (*xml);
}

void SvgButton2::drawIcon (juce::Graphics& g, const juce::Drawable* which, bool isOver, bool isDown, float inset)
{
    if (which == nullptr)
        return;
    const auto opacity = isDown ? 0.6f : (isOver ? 0.8f : 1.0f);
    which->drawWithin (g, getLocalBounds().toFloat().reduced (inset), juce::RectanglePlacement::centred, opacity);
}

void SvgButton2::paintButton (juce::Graphics& g, bool isOver, bool isDown)
{
    // The "on" colour is passed whatever the toggle state, so this base class does not show
    // toggling; FlatSvgButton2 does that with its own face colour.
    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonOnColourId), isOver, isDown);
    drawIcon (g, icon.get(), isOver, isDown, 3.0f);
}

FlatSvgButton2::FlatSvgButton2 (const juce::String& name, const char* svgText, size_t svgLength, bool toggling)
    : SvgButton2 (name, svgText, svgLength)
{
    // With toggling on, JUCE flips the state before onClick runs, so a handler that reads
    // getToggleState sees the new state.
    setClickingTogglesState (toggling);
    if (icon != nullptr)
    {
        // The copy is taken before either drawing is recoloured, so both start from the same
        // shapes. If the SVG gave no icon, both pointers stay null and only the face is painted.
        darkIcon = icon->createCopy();
        AssetManager::ApplyToggleStyle (*icon, juce::Colours::white, 1.0f, 0.7f, 1.0f);
        AssetManager::ApplyToggleStyle (*darkIcon, juce::Colours::black, 1.0f, 0.7f, 1.0f);
    }
}

void FlatSvgButton2::paintButton (juce::Graphics& g, bool isOver, bool isDown)
{
    const auto face = getToggleState() ? juce::Colours::yellow.darker (0.4f)
                                       : ThemeColours::find (*this, ThemeColours::surface2).brighter (0.2f);
    drawFlatButtonBackground (g, face, getLocalBounds());
    // The icon follows the brightness of the face, not the toggle state, so it stays readable when
    // the theme changes. Yellow darkened by 0.4 has red and green at about 0.71 and a perceived
    // brightness of about 0.69; that is above 0.6, so a toggled button gets the black icon.
    drawIcon (g, face.getPerceivedBrightness() > 0.6f ? darkIcon.get() : icon.get(), isOver, isDown, 4.0f);
}

MidiPlayButton::MidiPlayButton()
    : FlatSvgButton2 ("mixer", InstrumentUiGroupDetail::midiPlayIcon, std::strlen (InstrumentUiGroupDetail::midiPlayIcon),
                      true)
{
}

PitchTrackMixControlsButton::PitchTrackMixControlsButton()
    : FlatSvgButton2 ("mixer", InstrumentUiGroupDetail::mixerIcon, std::strlen (InstrumentUiGroupDetail::mixerIcon), false)
{
}

AnalyzeButton::AnalyzeButton()
    : FlatSvgButton2 ("analyze", InstrumentUiGroupDetail::analyzeIcon,
                      std::strlen (InstrumentUiGroupDetail::analyzeIcon), false)
{
}

//==============================================================================
ColoredTextButton::ColoredTextButton (const juce::String& text) : juce::TextButton (text) {}

void ColoredTextButton::setFillColour (juce::Colour colour)
{
    fill = colour;
    repaint();
}

void ColoredTextButton::paintButton (juce::Graphics& g, bool isOver, bool isDown)
{
    // The toggle state is tested first, so a button that is on looks the same at rest, under the
    // mouse and pressed.
    const auto alpha = getToggleState() ? 1.0f : (isDown ? 0.6f : (isOver ? 1.0f : 0.8f));
    const auto face = fill.withMultipliedAlpha (alpha);
    g.setColour (face);
    g.fillRect (getLocalBounds());
    // The contrast is computed from the face after its alpha is applied. The font is asked for
    // with a fixed height of 24 rather than the button's own height.
    g.setColour (face.contrasting());
    g.setFont (getLookAndFeel().getTextButtonFont (*this, 24));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

HeaderTextButton::HeaderTextButton() : mark (InstrumentUiGroupDetail::makeSelectionMark()) {}

void HeaderTextButton::setShowIcon (bool shouldShow)
{
    if (showIcon != shouldShow)
    {
        showIcon = shouldShow;
        repaint();
    }
}

juce::Rectangle<int> HeaderTextButton::getIconBox() const
{
    // A 22 px high header gives h = 18, and the square mark then gives w = 18 * 16 / 16 = 18. In a
    // header 100 px wide the box starts at x = 100 - 2 - 18 = 80. The jmax calls keep a very low
    // header from producing a negative height or a zero width.
    const auto h = juce::jmax (0, getHeight() - 4);
    const auto w = mark.isValid() ? juce::jmax (1, h * mark.getWidth() / juce::jmax (1, mark.getHeight())) : 1;
    return { getWidth() - 2 - w, 2, w, h };
}

void HeaderTextButton::paintButton (juce::Graphics& g, bool isOver, bool isDown)
{
    ColoredTextButton::paintButton (g, isOver, isDown);
    // onlyReduceInSize keeps the mark from being enlarged: in an 18 px box the 16 px mark is drawn
    // at its own size with 1 px around it, and in a lower header it shrinks.
    if (showIcon && mark.isValid())
        g.drawImageWithin (mark, getIconBox().getX(), getIconBox().getY(), getIconBox().getWidth(),
                           getIconBox().getHeight(), juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
}

RotaryKnob::RotaryKnob()
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // JUCE measures these angles clockwise from the top. 1.25 pi is 225 degrees, at the lower
    // left, and 2.75 pi is 495 degrees, at the lower right, which makes a sweep of 270 degrees.
    // The last argument stops a drag at the ends instead of wrapping round.
    setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    setPopupDisplayEnabled (false, false, nullptr);
}

//==============================================================================
InstrumentUiGroup::InstrumentUiGroup (const juce::String& name, const juce::String& display, juce::Colour colour)
    : groupName (name)
    , displayName (display)
    , groupColour (colour)
{
    using namespace InstrumentUiGroupDetail;
    // Every group gets this same component name, so code that has to tell groups apart needs
    // getGroupName.
    setName ("insgrp");

    header.setButtonText (displayName);
    header.setFillColour (colour);
    header.setClickingTogglesState (true);
    header.onClick = [this]
    {
        // A click on the header of the selected group has just toggled it off. It is switched back
        // on without a notification and the listener is not told, so a group cannot be deselected
        // by its own header.
        if (selected)
        {
            header.setToggleState (true, juce::dontSendNotification);
            return;
        }
        if (listener != nullptr)
            listener->instrumentSelected (groupName);

        // The click toggled the header on; it stays on only when the group became the edited one
        // (a group without its MIDI layer shown is not selected).
        header.setToggleState (selected, juce::dontSendNotification);
    };
    addAndMakeVisible (header);

    soloButton.setTooltip (TRANS ("Solo audio"));
    soloButton.setClickingTogglesState (true);
    soloButton.onClick = [this]
    {
        if (listener != nullptr)
            listener->soloChanged (groupName, soloButton.getToggleState());
    };
    muteButton.setTooltip (TRANS ("Mute audio"));
    muteButton.setClickingTogglesState (true);
    muteButton.onClick = [this]
    {
        if (listener != nullptr)
            listener->muteChanged (groupName, muteButton.getToggleState());
    };
    midiPlayButton.setTooltip (TRANS ("Toggle playing/muting midi playback"));
    midiPlayButton.onClick = [this]
    {
        if (listener != nullptr)
            listener->playMidiChanged (groupName, midiPlayButton.getToggleState());
    };
    mixButton.setTooltip (TRANS ("Display Audio & Midi mix controls"));
    mixButton.onClick = [this] { showMixControls(); };

    // The "All" group gets no solo button. The button is still configured and given bounds in
    // resized, so its slot stays empty and the other buttons keep their columns.
    if (groupName != "All")
        addAndMakeVisible (soloButton);
    addAndMakeVisible (muteButton);
    addAndMakeVisible (midiPlayButton);
    addAndMakeVisible (mixButton);

    specButton.setTooltip (TRANS ("Show the spectrogram"));
    pitchButton.setTooltip (TRANS ("Show pitchogram"));
    midiButton.setTooltip (TRANS ("Show midi notes"));
    addLayerButton (specButton, "spec");
    addLayerButton (pitchButton, "pitch");
    addLayerButton (midiButton, "midi");
    onsetsButton.setClickingTogglesState (true);

    algoLabel.setText (TRANS ("Algo:"), juce::dontSendNotification);
    addAndMakeVisible (algoLabel);
    // The item ids depend on the group: "drums" is 1 in a drum group and 4 elsewhere. The
    // callbacks therefore work with the item's text, which is also what applyAlgorithm and the
    // listener receive.
    if (groupName.containsIgnoreCase ("drum"))
        algoBox.addItem ("drums", 1);
    else
    {
        algoBox.addItem ("general", 1);
        algoBox.addItem ("guitar dist", 2);
        algoBox.addItem ("grand piano", 3);
        if (groupName != "All")
            algoBox.addItem ("drums", 4);
    }
    algoBox.onChange = [this]
    {
        const auto text = algoBox.getText();
        // The knob's range and the pitch switch are updated before the listener hears of the
        // change, so a listener that sets the sensitivity in response works on the new range.
        applyAlgorithm (text);
        if (listener != nullptr)
            listener->algorithmChanged (groupName, text);
    };
    addAndMakeVisible (algoBox);

    analyzeButton.setTooltip (TRANS ("Re-analyze the track"));
    analyzeButton.onClick = [this]
    {
        if (listener != nullptr)
            listener->reanalyzeRequested (groupName, algoBox.getText());
    };
    addAndMakeVisible (analyzeButton);

    knob.setName ("sensitivity");
    knob.onValueChange = [this]
    {
        if (listener != nullptr)
            listener->sensitivityChanged (groupName, (float) knob.getValue());
    };
    addAndMakeVisible (knob);
    sensitivityLabel.setText (TRANS ("Sensitivity"), juce::dontSendNotification);
    sensitivityLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (sensitivityLabel);

    // This has to come after addLayerButton, which makes the pitch switch visible; for a drum
    // group this call hides it again. It sets up the controls only and selects nothing in the
    // algorithm box.
    applyAlgorithm (groupName.containsIgnoreCase ("drum") ? "drums" : "general");
}

InstrumentUiGroup::~InstrumentUiGroup() = default;

void InstrumentUiGroup::setDisplayName (const juce::String& name)
{
    displayName = name;
    header.setButtonText (name);
}

void InstrumentUiGroup::setGroupColour (juce::Colour colour)
{
    groupColour = colour;
    header.setFillColour (colour);
    repaint();
}

// The component name, such as "spec", identifies the layer to the listener, while the button's
// text is only for display. Capturing the button by reference holds because the callback is stored
// in that same button and goes away with it.
void InstrumentUiGroup::addLayerButton (juce::TextButton& button, const juce::String& layerName)
{
    button.setClickingTogglesState (true);
    button.setName (layerName);
    button.onClick = [this, &button]
    {
        if (listener != nullptr)
            listener->layerButtonClicked (this, &button);
    };
    addAndMakeVisible (button);
}

// Any name other than "drums", an empty one included, gets the settings for pitched instruments.
// The listener is not called from here, so this can also be used to follow a change made
// elsewhere.
void InstrumentUiGroup::applyAlgorithm (const juce::String& algorithm)
{
    using namespace InstrumentUiGroupDetail;
    const auto drums = algorithm == "drums";
    pitchButton.setVisible (!drums);
    if (drums)
    {
        knob.setRange (0.0, 1.0, 0.001);
        knob.setDoubleClickReturnValue (true, 0.5);
        knob.setTooltip (TRANS (drumsTooltip));
    }
    else
    {
        // Changing the range pulls a value outside it to the nearest limit: 1.0 set under drums
        // becomes 0.95 here, and 0.02 becomes 0.1. The double-click value is only what a
        // double-click returns to; setting it does not move the knob.
        knob.setRange (0.1, 0.95, 0.001);
        knob.setDoubleClickReturnValue (true, algorithm == "guitar dist" ? 0.3 : 0.6);
        knob.setTooltip (TRANS (pitchesTooltip));
    }
    // Hiding or showing a child does not make JUCE lay out its parent again, so the layout is run
    // by hand.
    resized();
}

// The value is stored before it is reported, so a listener that reads the getter during the
// callback sees the new one, and setting the same value again from there ends at the comparison.
// No range is enforced. The three setters below work the same way.
void InstrumentUiGroup::setAudioVolume (float value)
{
    if (value != audioVolume)
    {
        audioVolume = value;
        if (listener != nullptr)
            listener->audioVolumeChanged (groupName, value);
    }
}

void InstrumentUiGroup::setAudioPan (float value)
{
    if (value != audioPan)
    {
        audioPan = value;
        if (listener != nullptr)
            listener->audioPanChanged (groupName, value);
    }
}

void InstrumentUiGroup::setMidiVolume (float value)
{
    if (value != midiVolume)
    {
        midiVolume = value;
        if (listener != nullptr)
            listener->midiVolumeChanged (groupName, value);
    }
}

void InstrumentUiGroup::setMidiPan (float value)
{
    if (value != midiPan)
    {
        midiPan = value;
        if (listener != nullptr)
            listener->midiPanChanged (groupName, value);
    }
}

void InstrumentUiGroup::setSelected (bool isNowSelected)
{
    selected = isNowSelected;
    // The toggle is set without a notification because a notifying change would run the header's
    // onClick, which could ask the listener to select the group again.
    header.setToggleState (isNowSelected, juce::dontSendNotification);
    header.setShowIcon (isNowSelected);
    repaint();
}

void InstrumentUiGroup::showMixControls()
{
    juce::PopupMenu menu;
    // The menu owns the controls, which are created for this one opening and read the group's
    // stored values then. showMenuAsync returns at once, so the popup outlives this call and
    // reaches the group through a SafePointer.
    menu.addCustomItem (-1, std::make_unique<PitchTrackMixControls> (this), nullptr, {});
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&mixButton));
}

void InstrumentUiGroup::paint (juce::Graphics& g)
{
    if (auto* lnf = dynamic_cast<AppLookAndFeel*> (&getLookAndFeel()))
        lnf->drawPanelGradient (g, getLocalBounds().toFloat(), 1.0f);
    else
        g.fillAll (ThemeColours::find (*this, ThemeColours::surface2));

    g.setColour (groupColour.darker (0.4f));
    // The line lies in the 8 px gap that resized leaves under the header, so even the 4 px version
    // for a selected group stays clear of the layer switches.
    g.fillRect (0, header.getBottom(), getWidth(), selected ? 4 : 2);

    g.setColour (juce::Colours::black);
    // Finds the area that a row's visible buttons span. Filling it in black, enlarged by 1 px,
    // gives the row a frame and shows through the 1 px gaps between buttons. Hidden buttons are
    // left out, so a missing one at either end shortens the fill.
    auto rowOf = [] (std::initializer_list<juce::Component*> row)
    {
        juce::Rectangle<int> area;
        for (auto* c : row)
            if (c->isVisible())
                area = area.isEmpty() ? c->getBounds() : area.getUnion (c->getBounds());
        return area;
    };
    g.fillRect (rowOf ({ &specButton, &pitchButton, &midiButton }).expanded (1));
    g.fillRect (rowOf ({ &soloButton, &muteButton, &midiPlayButton, &mixButton }).expanded (1));
}

void InstrumentUiGroup::resized()
{
    // Rows are cut from the top with fixed heights that add up to 202 px; in a lower panel the
    // last rows shrink or vanish first. The algorithm row needs 35 + 63 + 2 + 24 = 124 px of
    // width.
    auto area = getLocalBounds();
    const auto w = getWidth();
    header.setBounds (area.removeFromTop (22));

    area.removeFromTop (8);
    auto layers = area.removeFromTop (22);
    if (groupName == "Drums")
    {
        specButton.setBounds (layers.removeFromLeft (w / 2));
        layers.removeFromLeft (1);
        midiButton.setBounds (layers);
    }
    else
    {
        // The last button of a row takes what is left, which absorbs the rounding. At w = 124 the
        // first two are 124 / 3 - 2 = 39 px wide, and Midi gets 124 - 39 - 1 - 39 - 1 = 44.
        specButton.setBounds (layers.removeFromLeft (w / 3 - 2));
        layers.removeFromLeft (1);
        pitchButton.setBounds (layers.removeFromLeft (w / 3 - 2));
        layers.removeFromLeft (1);
        midiButton.setBounds (layers);
    }

    area.removeFromTop (2);
    auto mixer = area.removeFromTop (22);
    // The same scheme in quarters: at w = 124 three buttons are 31 px wide and the mix button gets
    // the remaining 28.
    soloButton.setBounds (mixer.removeFromLeft (w / 4));
    mixer.removeFromLeft (1);
    muteButton.setBounds (mixer.removeFromLeft (w / 4));
    mixer.removeFromLeft (1);
    midiPlayButton.setBounds (mixer.removeFromLeft (w / 4));
    mixer.removeFromLeft (1);
    mixButton.setBounds (mixer);

    area.removeFromTop (10);
    auto algo = area.removeFromTop (24);
    algoLabel.setBounds (algo.removeFromLeft (35));
    algoBox.setBounds (algo.removeFromLeft (63));
    algo.removeFromLeft (2);
    analyzeButton.setBounds (algo.removeFromLeft (24));

    area.removeFromTop (15);
    knob.setBounds (area.removeFromTop (57).withSizeKeepingCentre (55, 55));
    sensitivityLabel.setBounds (area.removeFromTop (20));
}

//==============================================================================
PitchTrackMixControls::PitchTrackMixControls (InstrumentUiGroup* owner) : group (owner)
{
    // Faders and pan sliders are different classes, so the casts give the list the single element
    // type it needs.
    for (auto* slider : { static_cast<juce::Slider*> (&audioVolume), static_cast<juce::Slider*> (&audioPan),
                          static_cast<juce::Slider*> (&midiVolume), static_cast<juce::Slider*> (&midiPan) })
        addAndMakeVisible (*slider);

    if (group != nullptr)
    {
        // Asynchronous notifications arrive after this constructor has returned, when the
        // onValueChange handlers below are in place. They then reach the group's setters, which do
        // not report a value equal to the stored one. With a null owner the sliders keep their own
        // defaults.
        audioVolume.setValue (group->getAudioVolume(), juce::sendNotificationAsync);
        audioPan.setValue (group->getAudioPan(), juce::sendNotificationAsync);
        midiVolume.setValue (group->getMidiVolume(), juce::sendNotificationAsync);
        midiPan.setValue (group->getMidiPan(), juce::sendNotificationAsync);
    }

    audioVolume.onValueChange = [this]
    {
        // The pointer turns null if the group is deleted while the popup is open; moving a slider
        // then has no effect.
        if (group != nullptr)
            group->setAudioVolume ((float) audioVolume.getValue());
    };
    audioPan.onValueChange = [this]
    {
        if (group != nullptr)
            group->setAudioPan ((float) audioPan.getValue());
    };
    midiVolume.onValueChange = [this]
    {
        if (group != nullptr)
            group->setMidiVolume ((float) midiVolume.getValue());
    };
    midiPan.onValueChange = [this]
    {
        if (group != nullptr)
            group->setMidiPan ((float) midiPan.getValue());
    };
}

void PitchTrackMixControls::getIdealSize (int& width, int& height)
{
    width = 150;
    height = 180;
}

namespace InstrumentUiGroupDetail
{
// Shared by paint and resized so that the backgrounds and the sliders line up. At the ideal 150 x
// 180, the 5 px border leaves 140 x 170, split into 70 and 70; trimming 3 px from each inner side
// gives two halves 67 px wide with 6 px between them.
std::pair<juce::Rectangle<int>, juce::Rectangle<int>> mixHalves (juce::Rectangle<int> bounds)
{
    auto area = bounds.reduced (5);
    auto left = area.removeFromLeft (area.getWidth() / 2);
    return { left.withTrimmedRight (3), area.withTrimmedLeft (3) };
}
} // namespace InstrumentUiGroupDetail

void PitchTrackMixControls::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::find (*this, ThemeColours::surface2));
    const auto [audioHalf, midiHalf] = InstrumentUiGroupDetail::mixHalves (getLocalBounds());
    const auto titleColour = findColour (juce::Label::textColourId).brighter (0.4f);

    for (auto [half, title] : { std::pair { audioHalf, "Audio" }, std::pair { midiHalf, "Midi" } })
    {
        // The flat fill above already covers the popup, so under another look-and-feel the halves
        // just go without the gradient.
        if (auto* lnf = dynamic_cast<AppLookAndFeel*> (&getLookAndFeel()))
            lnf->drawPanelGradient (g, half.toFloat(), 1.0f);
        const auto strip = half.withHeight (juce::jmin (24, half.getHeight()));
        g.setColour (juce::Colours::limegreen.withAlpha (0.4f));
        g.fillRect (strip);
        g.setColour (titleColour);
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText (TRANS (title), strip, juce::Justification::centred, false);
    }
}

void PitchTrackMixControls::resized()
{
    const auto [audioHalf, midiHalf] = InstrumentUiGroupDetail::mixHalves (getLocalBounds());
    auto place = [] (juce::Rectangle<int> half, juce::Slider& pan, juce::Slider& volume)
    {
        // The 36 px clear the 24 px title strip drawn in paint and leave 12 px below it. In a 170
        // px high half, 134 px remain: 30 for the pan slider, 2 for the gap and 102 for the fader.
        auto inner = half.reduced (5, 0).withTrimmedTop (36);
        pan.setBounds (inner.removeFromTop (30));
        inner.removeFromTop (2);
        volume.setBounds (inner);
    };
    place (audioHalf, audioPan, audioVolume);
    place (midiHalf, midiPan, midiVolume);
}
