#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One stem's row in the audio lane's header: the stem's name in its colour, its solo "S" and mute
    "M" buttons. The waveform view draws the stem's lane beside it, as high as the row.
*/
class stemTrackHeader : public juce::Component
{
public:
    stemTrackHeader();
    ~stemTrackHeader() override;

    /** Takes the stem's index, its first channel among all the mixer's channels, its name, colour and
        channel count, and the states of its solo and mute buttons (set without notification).
    */
    void init (int stemIndex, int firstChannel, const juce::String& name, juce::Colour colour, int numChannels,
               bool solo, bool mute);

    int getStemIndex() const noexcept { return stemIndex; }
    int getFirstChannel() const noexcept { return firstChannel; }
    int getNumChannels() const noexcept { return numChannels; }
    juce::Colour getColour() const noexcept { return stemColour; }
    bool isMuted() const { return muteButton.getToggleState(); }
    bool isSoloed() const { return soloButton.getToggleState(); }

protected:
    int stemIndex = -1;
    int firstChannel = 0;
    double heightScale = 1.0;
    int numChannels = 0;
    juce::Colour stemColour;
    juce::TextButton soloButton { "S" };
    juce::TextButton muteButton { "M" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (stemTrackHeader)
};
