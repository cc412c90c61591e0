#pragma once

#include <juce_events/juce_events.h>

class MultiMixer;

/** The channel strips of the mixer panel as the stem controller drives them: one strip for the song,
    one for the metronome, one for the on-screen keyboard and one per stem, each with a volume fader,
    a balance knob, a mute button and (stems) a solo button.

    Strips are numbered songStrip (-1), metronomeStrip (-2), keyboardStrip (-3) and 0 upwards for the
    stem tracks. The mixer panel's strip component implements this; message thread only.
*/
class MixerStripsInterface
{
public:
    static constexpr int songStrip = -1;
    static constexpr int metronomeStrip = -2;
    static constexpr int keyboardStrip = -3;

    /** The user's gestures on the strips, by strip number. */
    struct Listener
    {
        virtual ~Listener() = default;

        virtual void trackVolumeChanged (int strip, float volume) = 0;
        virtual void trackBalanceChanged (int strip, double balance) = 0;
        virtual void trackMuteChanged (int strip, bool muted) = 0;
        virtual void trackSoloChanged (int strip, bool soloed) = 0;
    };

    virtual ~MixerStripsInterface() = default;

    /** The one listener of the gestures; nullptr for none. */
    virtual void setStripListener (Listener* listener) = 0;

    virtual void setStripsEnabled (bool enabled) = 0;

    /** Sets every stem strip's volume, balance and mute from the stems model; nullptr clears the stem
        strips' controls.
    */
    virtual void updateTrackControls (MultiMixer* mixer) = 0;

    /** The same for one stem strip. */
    virtual void updateTrackControl (int track, MultiMixer* mixer) = 0;

    /** A strip's fader, knob and buttons as the models have them. */
    virtual void setStripVolume (int strip, float volume, juce::NotificationType notification) = 0;
    virtual void setStripBalance (int strip, double balance, juce::NotificationType notification) = 0;
    virtual void setStripMute (int strip, bool muted, juce::NotificationType notification) = 0;
    virtual void setStripSolo (int strip, bool soloed, juce::NotificationType notification) = 0;

    /** A strip's label; repainted only when it changed. */
    virtual void setStripLabelText (int strip, const juce::String& text) = 0;
};
