#pragma once

#include "audio/MixerStripsInterface.h"
#include "document/MarkerLabelSet.h"
#include "ui/controls/TrackMixComponent.h"

#include <memory>
#include <vector>

class MultiMixer;

/** The stem mixer: one strip per shown stem, left, then the fixed "Mix", "Metronome" and "Keyboard"
    strips, right. Every strip gesture goes to the one strip listener (the stem controller), which
    applies it and pushes the engine's state back through the MixerStripsInterface operations.

    A single stem is never shown as a strip: the song's own "Mix" strip stands for it. The solo
    buttons show which stem is heard alone; the solo state itself is not kept here.

    The fixed strips follow the song's, the metronome's and the keyboard's models through the strip
    listener, which pushes every model change back into them. Message thread only.
*/
class MixerComponent : public juce::Component,
                       public MixerStripsInterface,
                       private TrackMixComponent::Listener,
                       private MarkerLabelSet::Listener
{
public:
    static constexpr int defaultStripWidth = 82;

    /** `numStrips` stem strips are made once; the first `numVisibleTracks` of them are shown. */
    MixerComponent (int numVisibleTracks, int numStrips);
    ~MixerComponent() override;

    /** Shows stems 0 … n−1 (n capped to the strips made); one stem or none shows no stem strip. */
    void setNumVisibleTracks (int n);

    /** Shows the strips of the listed stem indices in that order; indices outside the strips are dropped. */
    void setVisibleTracks (const std::vector<int>& stemIndices);

    /** One stem strip's label and settings; an index outside the strips is ignored. */
    void setTrackInfo (int stemIndex, const juce::String& label, float gain, float pan, bool muted);

    /** Colours each shown stem strip after the scheme's label matching its own; nullptr does nothing. */
    void applyLabelColours (const MarkerLabelSet* scheme);

    /** The stems' label-colour scheme (may be null): a stem strip that is given a label takes the
        colour of the scheme's entry matching it, as the stem lanes do; a label the scheme does not
        know gives the plain strip colour. The strips are coloured again whenever the scheme is
        (after its editor, a reset or an import).
    */
    void setLabelColourScheme (MarkerLabelSet::Ptr scheme);

    /** Every shown stem strip back to unity gain, centre, unmuted, not solo. */
    void resetTrackControls();

    /** The width that shows every strip without clipping. */
    int getRequiredWidth() const;

    int getNumVisibleTracks() const noexcept { return numVisibleTracks; }
    bool areStemsShown() const noexcept { return showStems; }
    const std::vector<int>& getStripOrder() const noexcept { return stripOrder; }
    int getNumStemStrips() const noexcept { return (int) stemStrips.size(); }

    /** The strip of a track number (stems 0 up, or songStrip, metronomeStrip, keyboardStrip); nullptr
        for a number that has no strip.
    */
    TrackMixComponent* getStrip (int trackIndex);

    //==============================================================================
    // MixerStripsInterface
    void setStripListener (MixerStripsInterface::Listener* listener) override { mixerListener = listener; }
    void setStripsEnabled (bool enabled) override;
    /** Copies the stem mixer's gains, balances and mutes into the shown stem strips and lights the solo
        button of the only unmuted track with a source. nullptr resets the shown stem strips.
    */
    void updateTrackControls (MultiMixer* mixer) override;
    /** The same for one stem strip; the solo buttons are left alone. */
    void updateTrackControl (int stemIndex, MultiMixer* mixer) override;
    void setStripVolume (int strip, float volume, juce::NotificationType notification) override;
    void setStripBalance (int strip, double balance, juce::NotificationType notification) override;
    void setStripMute (int strip, bool muted, juce::NotificationType notification) override;
    void setStripSolo (int strip, bool soloed, juce::NotificationType notification) override;
    void setStripLabelText (int strip, const juce::String& text) override;

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void trackVolumeChanged (int trackIndex, float gain) override;
    void trackPanChanged (int trackIndex, double pan) override;
    void trackMuteChanged (int trackIndex, bool muted) override;
    void trackSoloChanged (int trackIndex, bool soloed) override;

    void labelSetReloaded (const juce::ValueTree&) override;

    void setStripOrder (const std::vector<int>& order, bool show);
    void copyTrackState (int stemIndex, MultiMixer& mixer);
    void colourFromScheme (TrackMixComponent& strip);

    int numVisibleTracks = 0;
    int stripWidth = defaultStripWidth;
    bool showStems = false;
    std::vector<int> stripOrder;
    MixerStripsInterface::Listener* mixerListener = nullptr;
    MarkerLabelSet::Ptr labelColourScheme;
    std::vector<std::unique_ptr<TrackMixComponent>> stemStrips;
    TrackMixComponent songMixStrip, metronomeMixStrip, keyboardMixStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerComponent)
};
