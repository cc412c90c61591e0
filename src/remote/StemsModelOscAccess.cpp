#include "remote/StemsModelOscAccess.h"

#include "stems/StemsDataModel.h"

int StemsModelOscAccess::getNumTracks() const
{
    return stems.getNumTracks();
}

std::optional<OscStemAccess::TrackInfo> StemsModelOscAccess::getTrackInfo (int track) const
{
    if (track < 0 || track >= stems.getNumTracks())
        return std::nullopt;
    TrackInfo info;
    stems.getTrackInfo (track, info.displayName, info.volume, info.pan, info.mute, info.solo);
    return info;
}

void StemsModelOscAccess::setTrackVolume (int track, float volume)
{
    stems.setTrackVolume (track, volume);
}

void StemsModelOscAccess::setTrackPan (int track, float pan)
{
    stems.setTrackPan (track, pan);
}

void StemsModelOscAccess::setTrackMute (int track, bool mute)
{
    stems.setTrackMute (track, mute, nullptr, true);
}

void StemsModelOscAccess::setSoloTrack (int track)
{
    stems.setSoloTrack (track);
}
