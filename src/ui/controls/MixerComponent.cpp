/*
 * Keeps a fixed pool of stem strips and shows a chosen selection of them, in a chosen order, to
 * the left of three permanent strips. A change of selection goes through setStripOrder, which
 * updates the order, the count and the show flag together; sizing, layout, painting and the bulk
 * updates then read those. User gestures arrive from the strips in the private listener methods
 * and are passed on to the mixer's listener. Engine state comes back through the update and
 * setStrip methods, which write straight into the controls. Label colours come from a shared
 * scheme that the mixer listens to while it holds it.
 */
#include "ui/controls/MixerComponent.h"

#include "audio/MultiMixer.h"
#include "ui/lookandfeel/ThemeColours.h"

MixerComponent::MixerComponent (int visibleTracks, int numStrips)
{
    // A negative count makes no strips. The strips made here stay without a parent until
    // setStripOrder adds the shown ones.
    for (int i = 0; i < juce::jmax (0, numStrips); ++i)
    {
        auto strip = std::make_unique<TrackMixComponent>();
        strip->setComponentID (juce::String (i));
        strip->setStripListener (this);
        stemStrips.push_back (std::move (strip));
    }

    // Holds a reference, so the loop below sets up the member strips themselves although it copies
    // each entry.
    struct FixedStrip
    {
        TrackMixComponent& strip;
        const char* label;
        int index;
    };

    for (auto fixed : { FixedStrip { songMixStrip, "Mix", songStrip }, FixedStrip { metronomeMixStrip, "Metronome", MixerStripsInterface::metronomeStrip },
                        FixedStrip { keyboardMixStrip, "Keyboard", MixerStripsInterface::keyboardStrip } })
    {
        fixed.strip.resetControls (juce::dontSendNotification);
        fixed.strip.setLabelText (fixed.label);
        fixed.strip.getVolumeFader().setOscParameterName ("stemTrack" + juce::String (fixed.index) + "Volume");
        fixed.strip.setComponentID (juce::String (fixed.index));
        // Solo is worked out for stem strips only, in updateTrackControls, so the fixed strips
        // offer no button for it.
        fixed.strip.getSoloButton().setVisible (false);
        fixed.strip.setStripListener (this);
        addAndMakeVisible (fixed.strip);
    }

    // Comes last because the count is clamped to the strips already made. For an empty selection
    // setStripOrder returns early, which is why the fixed strips are added above.
    setNumVisibleTracks (visibleTracks);
}

MixerComponent::~MixerComponent()
{
    // The scheme is shared and can outlive the mixer, so it must not keep a pointer to it.
    if (labelColourScheme != nullptr)
        labelColourScheme->removeListener (this);
    // Only detaches the strips; the members still own them and delete them afterwards.
    removeAllChildren();
}

// A stem strip is found by its index whether or not it is shown, so callers can reach hidden
// strips as well.
TrackMixComponent* MixerComponent::getStrip (int trackIndex)
{
    switch (trackIndex)
    {
        case songStrip: return &songMixStrip;
        case MixerStripsInterface::metronomeStrip: return &metronomeMixStrip;
        case MixerStripsInterface::keyboardStrip: return &keyboardMixStrip;
        default: break;
    }

    if (trackIndex >= 0 && trackIndex < (int) stemStrips.size())
        return stemStrips[(size_t) trackIndex].get();

    return nullptr;
}

//==============================================================================
void MixerComponent::setNumVisibleTracks (int n)
{
    // With six strips, 9 becomes 6 and -2 becomes 0. A count of 1 still records the order {0}, but
    // leaves the stems hidden.
    const int m = juce::jlimit (0, (int) stemStrips.size(), n);
    std::vector<int> order;
    for (int i = 0; i < m; ++i)
        order.push_back (i);

    setStripOrder (order, m > 1);
}

// The caller's order is kept: with six strips, {4, 9, -1, 2} shows stem 4 and then stem 2.
void MixerComponent::setVisibleTracks (const std::vector<int>& stemIndices)
{
    std::vector<int> order;
    for (auto index : stemIndices)
        if (index >= 0 && index < (int) stemStrips.size())
            order.push_back (index);

    const bool show = ! order.empty();
    setStripOrder (order, show);
}

// Expects valid strip indices, which both callers ensure by clamping or filtering; the loops over
// stripOrder index the pool without checking again.
void MixerComponent::setStripOrder (const std::vector<int>& order, bool show)
{
    // Repeating the current selection must not reach the reset below, or it would wipe the
    // settings and labels of the shown strips.
    if (order == stripOrder && show == showStems)
        return;

    stripOrder = order;
    numVisibleTracks = (int) order.size();
    showStems = show;

    // Takes out strips that are no longer selected; they stay in the pool, ready to be shown
    // again.
    removeAllChildren();
    addAndMakeVisible (songMixStrip);
    addAndMakeVisible (metronomeMixStrip);
    addAndMakeVisible (keyboardMixStrip);

    if (showStems)
    {
        for (auto d : stripOrder)
        {
            auto& strip = *stemStrips[(size_t) d];
            addAndMakeVisible (strip);
            // A newly shown selection starts from default controls and number labels, so names and
            // settings have to be supplied after the selection, not before. The reset is silent,
            // so it is not reported as a user's change.
            strip.resetControls (juce::dontSendNotification);
            // The label and the OSC name count from 1, the component ID from 0: stem 2 is labelled
            // "3" and has the ID "2".
            strip.setLabelText (juce::String (d + 1));
            strip.getVolumeFader().setOscParameterName ("stemTrack" + juce::String (d + 1) + "Volume");
            strip.setComponentID (juce::String (d));
        }
    }

    setBounds (getX(), getY(), getRequiredWidth(), getHeight());
}

// Four shown stems at the default strip width of 82 need 4 * 82 + 20 + 3 * 82 = 594 pixels; with
// the stems hidden the gap goes too, leaving 246.
int MixerComponent::getRequiredWidth() const
{
    const int fixedWidth = stripWidth * 3;
    if (! showStems)
        return fixedWidth;

    return stripWidth * numVisibleTracks + stripWidth / 4 + fixedWidth;
}

void MixerComponent::setTrackInfo (int stemIndex, const juce::String& label, float gain, float pan, bool muted)
{
    if (stemIndex < 0 || stemIndex >= (int) stemStrips.size())
        return;

    auto& strip = *stemStrips[(size_t) stemIndex];
    // The label has to be set first, because colourFromScheme looks the colour up by the strip's
    // label text.
    strip.setLabelText (label);
    colourFromScheme (strip);
    // Fader and balance are asked to notify asynchronously, so listeners hear of them after this
    // method has returned; the mute button changes silently.
    strip.getVolumeFader().setValue (gain, juce::sendNotificationAsync);
    strip.setBalance (pan, juce::sendNotificationAsync);
    strip.getMuteButton().setToggleState (muted, juce::dontSendNotification);
}

// Works with the scheme passed in, not the stored one. Unlike colourFromScheme, it leaves a strip
// without a match in its present colour.
void MixerComponent::applyLabelColours (const MarkerLabelSet* scheme)
{
    if (scheme == nullptr || ! showStems)
        return;

    for (auto d : stripOrder)
    {
        auto& strip = *stemStrips[(size_t) d];
        const int labelIndex = scheme->findMatchingLabel (strip.getLabelText());
        if (labelIndex >= 0)
            strip.setStripColour (scheme->getLabelColour (labelIndex).withAlpha (0.8f));
    }
}

// Unregisters from the old scheme before the pointer is replaced, so setting the same scheme again
// leaves one registration.
void MixerComponent::setLabelColourScheme (MarkerLabelSet::Ptr scheme)
{
    if (labelColourScheme != nullptr)
        labelColourScheme->removeListener (this);

    labelColourScheme = std::move (scheme);

    if (labelColourScheme != nullptr)
        labelColourScheme->addListener (this);
    // Recolours the shown strips at once instead of waiting for the scheme's next change. After a
    // null scheme they keep the colours they have.
    labelSetReloaded ({});
}

// Recolours shown strips only; a hidden one is matched again when it is next given a label.
void MixerComponent::labelSetReloaded (const juce::ValueTree&)
{
    if (! showStems)
        return;

    for (auto d : stripOrder)
        colourFromScheme (*stemStrips[(size_t) d]);
}

void MixerComponent::colourFromScheme (TrackMixComponent& strip)
{
    if (labelColourScheme == nullptr)
        return;

    // A strip shows one stem after another: a stem the scheme does not know gets the plain strip
    // colour, not the colour of the stem the strip showed before.
    const int labelIndex = labelColourScheme->findMatchingLabel (strip.getLabelText());
    strip.setStripColour (labelIndex >= 0 ? labelColourScheme->getLabelColour (labelIndex).withAlpha (0.8f)
                                          : TrackMixComponent::defaultStripColour());
}

void MixerComponent::resetTrackControls()
{
    if (stemStrips.empty() || ! showStems)
        return;

    // Asks for notifications, unlike the silent reset in setStripOrder, so that the defaults can
    // reach the listeners.
    for (auto d : stripOrder)
        stemStrips[(size_t) d]->resetControls (juce::sendNotificationAsync);
}

//==============================================================================
void MixerComponent::setStripsEnabled (bool enabled)
{
    // Covers the hidden strips too, so one that is shown later already has the right state.
    for (auto& strip : stemStrips)
        strip->setEnabled (enabled);

    songMixStrip.setEnabled (enabled);
    metronomeMixStrip.setEnabled (enabled);
    keyboardMixStrip.setEnabled (enabled);
}

// The strip index must be valid; both callers check it before calling.
void MixerComponent::copyTrackState (int a, MultiMixer& mixer)
{
    auto& strip = *stemStrips[(size_t) a];
    const bool known = a < mixer.getNumTracks();
    strip.getVolumeFader().setValue (known ? mixer.getTrackGain (a) : 0.0, juce::sendNotificationAsync);
    strip.setBalance (known ? mixer.getTrackPan (a) : 0.0, juce::sendNotificationAsync);
    strip.getMuteButton().setToggleState (known && mixer.isTrackMuted (a), juce::dontSendNotification);
}

// A null mixer resets the shown strips, whereas a mixer without tracks leaves them as they are.
void MixerComponent::updateTrackControls (MultiMixer* mixer)
{
    if (mixer == nullptr)
    {
        resetTrackControls();
        return;
    }

    const int trackCount = mixer->getNumTracks();
    if (! showStems || trackCount == 0)
        return;

    for (auto a : stripOrder)
    {
        if (a >= trackCount || a >= (int) stemStrips.size())
            continue;

        copyTrackState (a, *mixer);
        // Each solo button handled here is cleared first, so that at most one of them is lit again
        // below.
        stemStrips[(size_t) a]->getSoloButton().setToggleState (false, juce::dontSendNotification);
    }

    // A strip shows solo exactly when its track is the only unmuted one that has a source.
    int withSource = 0, muted = 0, lastUnmuted = -1;
    // Counts all the mixer's tracks, shown or not. With four sources and tracks 0, 1 and 3 muted,
    // the result is withSource 4, muted 3 and lastUnmuted 2, so strip 2 lights up.
    for (int i = 0; i < trackCount; ++i)
    {
        if (mixer->getTrackSource (i) == nullptr)
            continue;

        ++withSource;
        if (mixer->isTrackMuted (i))
            ++muted;
        else
            lastUnmuted = i;
    }

    // The search in stripOrder keeps a hidden track from being lit and also proves that the index
    // fits the pool.
    if (withSource > 0 && muted == withSource - 1 && lastUnmuted >= 0
        && std::find (stripOrder.begin(), stripOrder.end(), lastUnmuted) != stripOrder.end())
        stemStrips[(size_t) lastUnmuted]->getSoloButton().setToggleState (true, juce::dontSendNotification);
}

void MixerComponent::updateTrackControl (int stemIndex, MultiMixer* mixer)
{
    if (mixer == nullptr || stemIndex < 0 || stemIndex >= (int) stemStrips.size() || stemIndex >= mixer->getNumTracks())
        return;

    copyTrackState (stemIndex, *mixer);
}

// Like the other setStrip methods, this ignores a number without a strip and leaves it to the
// caller whether listeners are told.
void MixerComponent::setStripVolume (int strip, float volume, juce::NotificationType notification)
{
    if (auto* s = getStrip (strip))
        s->getVolumeFader().setValue (volume, notification);
}

void MixerComponent::setStripBalance (int strip, double balance, juce::NotificationType notification)
{
    if (auto* s = getStrip (strip))
        s->setBalance (balance, notification);
}

void MixerComponent::setStripMute (int strip, bool muted, juce::NotificationType notification)
{
    if (auto* s = getStrip (strip))
        s->getMuteButton().setToggleState (muted, notification);
}

void MixerComponent::setStripSolo (int strip, bool soloed, juce::NotificationType notification)
{
    if (auto* s = getStrip (strip))
        s->getSoloButton().setToggleState (soloed, notification);
}

void MixerComponent::setStripLabelText (int strip, const juce::String& text)
{
    if (auto* s = getStrip (strip))
    {
        s->setLabelText (text);
        // Numbers below 0 are not stems and keep their colour whatever their label says.
        if (strip >= 0)
            colourFromScheme (*s);
    }
}

//==============================================================================
void MixerComponent::trackVolumeChanged (int trackIndex, float gain)
{
    if (mixerListener != nullptr)
        mixerListener->trackVolumeChanged (trackIndex, gain);
}

void MixerComponent::trackPanChanged (int trackIndex, double pan)
{
    if (mixerListener != nullptr)
        mixerListener->trackBalanceChanged (trackIndex, pan);
}

void MixerComponent::trackMuteChanged (int trackIndex, bool muted)
{
    if (mixerListener != nullptr)
        mixerListener->trackMuteChanged (trackIndex, muted);
}

void MixerComponent::trackSoloChanged (int trackIndex, bool soloed)
{
    if (mixerListener != nullptr)
        mixerListener->trackSoloChanged (trackIndex, soloed);
}

//==============================================================================
void MixerComponent::resized()
{
    auto area = getLocalBounds().reduced (3);
    int x = area.getX();
    int remaining = area.getWidth();

    auto place = [&] (TrackMixComponent& strip)
    {
        // A slot never exceeds the space left, so strips beyond the right edge shrink to nothing
        // instead of getting a negative width. The border of 3 pixels on each side therefore comes
        // out of the last slots.
        const int slot = juce::jmin (stripWidth, remaining);
        strip.setBounds (x + 1, area.getY(), juce::jmax (0, slot - 2), area.getHeight());
        x += slot;
        remaining -= slot;
    };

    if (showStems)
    {
        for (auto d : stripOrder)
            place (*stemStrips[(size_t) d]);

        const int gap = juce::jmin (stripWidth / 4, remaining);
        x += gap;
        remaining -= gap;
    }

    place (songMixStrip);
    place (metronomeMixStrip);
    place (keyboardMixStrip);
}

void MixerComponent::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::find (*this, ThemeColours::surface1));

    if (! showStems)
        return;

    const auto bounds = getLocalBounds();
    // Puts the divider in the middle of the gap: with four stems the gap runs from 331 to 351 and
    // the divider from 340 to 342. Capping the offset at the width keeps the divider's width from
    // going negative.
    const int offset = juce::jmin (bounds.getWidth(), stripWidth * numVisibleTracks + stripWidth / 8 + 2);
    const int dividerWidth = juce::jmin (2, bounds.getWidth() - offset);
    g.setColour (juce::Colours::grey.darker (0.4f));
    g.drawRect (juce::Rectangle<int> (bounds.getX() + offset, bounds.getY() + 50, dividerWidth,
                                      juce::jmax (0, bounds.getHeight() - 100)),
                1);
}
