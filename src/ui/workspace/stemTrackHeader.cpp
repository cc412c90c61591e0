#include "ui/workspace/stemTrackHeader.h"

stemTrackHeader::stemTrackHeader() = default;

stemTrackHeader::~stemTrackHeader() = default;

void stemTrackHeader::init (int index, int channel, const juce::String& name, juce::Colour colour, int channels,
                            bool solo, bool mute)
{
    stemIndex = index;
    firstChannel = channel;
    setName (name);
    stemColour = colour;
    numChannels = channels;
    soloButton.setToggleState (solo, juce::dontSendNotification);
    muteButton.setToggleState (mute, juce::dontSendNotification);
}
