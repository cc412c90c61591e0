#include "remote/StemsModelOscAccess.h"

#include "audio/MultiMixer.h"
#include "stems/StemsDataModel.h"

int StemsModelOscAccess::getNumTracks() const
{
    // The model keeps the tracks of stems that were let go of, to carry their settings over to the
    // next set of the same names; the controllers are told of the stems that play.
    const auto mixer = stems.getStemMixer();
    return mixer != nullptr ? mixer->getNumTracks() : 0;
}

bool StemsModelOscAccess::isPlayingTrack (int track) const
{
    return track >= 0 && track < getNumTracks();
}

std::optional<OscStemAccess::TrackInfo> StemsModelOscAccess::getTrackInfo (int track) const
{
    // A kept track of stems let go of is no track of the song's: the controllers were told of none.
    if (!isPlayingTrack (track))
        return std::nullopt;
    TrackInfo info;
    stems.getTrackInfo (track, info.displayName, info.volume, info.pan, info.mute, info.solo);
    return info;
}

void StemsModelOscAccess::setTrackVolume (int track, float volume)
{
    if (isPlayingTrack (track))
        stems.setTrackVolume (track, volume);
}

void StemsModelOscAccess::setTrackPan (int track, float pan)
{
    if (isPlayingTrack (track))
        stems.setTrackPan (track, pan);
}

void StemsModelOscAccess::setTrackMute (int track, bool mute)
{
    if (isPlayingTrack (track))
        stems.setTrackMute (track, mute, nullptr, true);
}

void StemsModelOscAccess::setSoloTrack (int track)
{
    if (track == -1 ? getNumTracks() > 0 : isPlayingTrack (track))
        stems.setSoloTrack (track);
}
