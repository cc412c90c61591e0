/*
 * Lays out the loop box and keeps its controls in step with the transport's loop properties. Three
 * number boxes are bound to their properties, while five toggles form a radio group that stands
 * for one loop mode. A click travels through buttonClicked into transport.loopMode; a mode set
 * elsewhere returns through loopModeChanged, which moves the toggle silently so that the two paths
 * do not feed each other. The constructor registers with the models after the controls are set up,
 * and the destructor unregisters while they still exist.
 */
#include "ui/tools/LoopControlComponent.h"

#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/tools/BindSliderToProperty.h"

namespace detail::loopcontrol
{
constexpr int radioGroup = 1234;

// Asks the default look and feel because it runs in the constructor's initialiser list, before the
// component has a parent to inherit one from. The colour is fixed at that moment; a later theme
// change does not reach it through here.
juce::Colour findLoopColour (int colourId)
{
    return juce::LookAndFeel::getDefaultLookAndFeel().findColour (colourId).withAlpha (0.3f);
}
} // namespace detail::loopcontrol

LoopControlComponent::LoopControlComponent (PhraseTrainerDataModel& phrase, TransportModel& transportModel)
    : transport (transportModel)
    , phraseModel (phrase)
    , loopAdjust (detail::loopcontrol::findLoopColour (AppLookAndFeel::innerLoopColourId),
                  detail::loopcontrol::findLoopColour (AppLookAndFeel::loopColourId))
{
    setSize (210, 220);
    loopGroup.setBounds (0, 0, 210, 220);
    AppLookAndFeel::styleGroupComponent (loopGroup);
    addAndMakeVisible (loopGroup);

    numTimesLabel.setBounds (8, 30, 127, 24);
    addAndMakeVisible (numTimesLabel);

    const struct
    {
        juce::Slider& box;
        juce::CachedValue<int>& value;
        const char* tooltip;
    } boxes[] = {
        { numTimesBox, transport.looperNumRepeats,
          "Number of times to play the looping region; 0 will loop continuously" },
        { numBeatsBox, transport.looperBeatsToMove, "The number of beats to move the loop" },
        { percentBox, transport.looperPercentOfLoop, "" },
    };

    for (const auto& b : boxes)
    {
        bindSliderToProperty (b.box, b.value);
        b.box.setValue (b.value.get(), juce::sendNotificationAsync);
        b.box.setTooltip (b.tooltip);
    }

    numTimesBox.setBounds (92, 31, 60, 22);
    addAndMakeVisible (numTimesBox);

    clearButton.setName ("Outlined");
    clearButton.setTooltip ("Clear to allow 'infinite' looping");
    clearButton.setBounds (158, 30, 45, 22);
    // Goes through the box instead of writing the property, so clearing takes the same route as a
    // number typed by the user.
    clearButton.onClick = [this] { numTimesBox.setValue (0.0, juce::sendNotificationAsync); };
    addAndMakeVisible (clearButton);

    const struct
    {
        juce::ToggleButton& toggle;
        int y, width;
        const char* tooltip;
    } toggles[] = {
        { stopToggle, 26, 100, "After Num Times, don't move the loop" },
        { numBeatsToggle, 48, 100, "After Num Times, move the loop region by a number of beats" },
        { percentToggle, 70, 100, "After Num Times, move the loop region by a percent of the loop length" },
        { nextNoteToggle, 92, 150, "After Num Times, move the loop region to the next Note marker" },
        { nextSectionToggle, 114, 150, "After Num Times, move the loop region to the next section" },
    };

    for (const auto& t : toggles)
    {
        t.toggle.setBounds (14, t.y, t.width, 24);
        t.toggle.setTooltip (t.tooltip);
        // JUCE applies a radio group among siblings, so the toggles must keep sharing atEndGroup
        // as their parent for one to switch the others off.
        t.toggle.setRadioGroupId (detail::loopcontrol::radioGroup);
        t.toggle.addListener (this);
        atEndGroup.addAndMakeVisible (t.toggle);
    }

    numBeatsBox.setBounds (111, 50, 70, 20);
    percentBox.setBounds (111, 72, 70, 20);
    atEndGroup.addAndMakeVisible (numBeatsBox);
    atEndGroup.addAndMakeVisible (percentBox);
    atEndGroup.setSize (190, 222 - numTimesBox.getBottom());

    tabs.setOutline (0);
    tabs.setIndent (0);
    tabs.getTabbedButtonBar().setMinimumTabScaleFactor (0.5);
    tabs.setTabBarDepth (20);
    // The box ends at y = 53, so the tabs start at 63 and are 157 high, which brings them exactly
    // to the component's bottom edge at 220.
    tabs.setBounds (8, numTimesBox.getBottom() + 10, 194, 210 - numTimesBox.getBottom());
    // The final false leaves ownership of both pages with this class, where they are plain
    // members.
    tabs.addTab ("Adjust", juce::Colours::transparentBlack, &loopAdjust, false);
    tabs.addTab ("At end", juce::Colours::transparentBlack, &atEndGroup, false);
    addAndMakeVisible (tabs);

    lookAndFeelChanged();
    transport.addListener (this);
    phraseModel.addListener (this);
    // Shows the mode already stored; the toggles must have joined their radio group by now.
    loopModeChanged ((int) transport.loopMode.get());
}

LoopControlComponent::~LoopControlComponent()
{
    phraseModel.removeListener (this);
    transport.removeListener (this);
    // The pages are declared after the tabs and so destroyed before them; they are detached here
    // while both sides are alive.
    tabs.clearTabs();
}

void LoopControlComponent::lookAndFeelChanged()
{
    if (auto* lf = dynamic_cast<AppLookAndFeel*> (&getLookAndFeel()))
        lf->styleSliderLabel (numTimesLabel, nullptr, true);
}

void LoopControlComponent::setRepeatControlsEnabled (bool enabled)
{
    numTimesLabel.setEnabled (enabled);
    numTimesBox.setEnabled (enabled);
    clearButton.setEnabled (enabled);
}

// An unlisted mode falls back to "stop", so the returned reference is valid for any value.
juce::ToggleButton& LoopControlComponent::getModeToggle (LoopMode mode)
{
    switch (mode)
    {
        case LoopMode::moveByBeats: return numBeatsToggle;
        case LoopMode::toNextNoteMarker: return nextNoteToggle;
        case LoopMode::toNextSection: return nextSectionToggle;
        case LoopMode::moveByPercent: return percentToggle;
        case LoopMode::stop:
        default: return stopToggle;
    }
}

void LoopControlComponent::loopModeChanged (int newMode)
{
    // A mode this version does not know leaves the toggles as they are.
    if (newMode < 0 || newMode > (int) LoopMode::moveByPercent)
        return;

    // Without a notification, buttonClicked is not called and showing a mode never writes it back.
    getModeToggle ((LoopMode) newMode).setToggleState (true, juce::dontSendNotification);
}

void LoopControlComponent::buttonClicked (juce::Button* button)
{
    // The loop and the range check in loopModeChanged both treat moveByPercent as the highest
    // mode; one added above it would be ignored in both places.
    for (int mode = 0; mode <= (int) LoopMode::moveByPercent; ++mode)
    {
        // A radio group also sends a click for the toggle it switches off, so only the one now on
        // may set the mode.
        if (button == &getModeToggle ((LoopMode) mode) && button->getToggleState())
        {
            // A default mode reads as equal although nothing is stored; testing for the property
            // lets a click on it record the choice explicitly.
            if ((int) transport.loopMode.get() != mode || !transport.state.hasProperty (IDs::loopMode))
                transport.loopMode.setValue ((LoopMode) mode, nullptr);

            return;
        }
    }
}
