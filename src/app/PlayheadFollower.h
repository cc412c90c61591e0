#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SongAudioPlayer;

/** Copies the song player's position into the transport once per display frame of a window, so
    that everything that follows the transport's playhead moves with the audio. The window owns it.
*/
class PlayheadFollower
{
public:
    PlayheadFollower (juce::Component& window, SongAudioPlayer& player);

    /** What each display frame does (also callable directly). */
    void refresh();

private:
    SongAudioPlayer& player;
    juce::VBlankAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayheadFollower)
};
