/*
 * Forwards every vertical-blank callback of the window to the player, which must outlive this
 * object's attachment.
 */
#include "app/PlayheadFollower.h"

#include "audio/SongAudioPlayer.h"

PlayheadFollower::PlayheadFollower (juce::Component& window, SongAudioPlayer& playerToFollow)
    : player (playerToFollow)
    , attachment (&window, [this] { refresh(); })
{
}

void PlayheadFollower::refresh()
{
    player.updateTransportPlayhead();
}
