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
